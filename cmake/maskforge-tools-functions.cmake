# Asset-build rules around maskforge and edgefill, for projects that use them
# through find_package(maskforge-tools) or add_subdirectory of this repository.
#
#   maskforge_add_mask(<output> <input> [SCALE s] [RADIUS r] [SIGMA g])
#   edgefill_add_filled(<output> <input> [FAST])
#
# Each adds one custom command that makes <output> from <input>; list the
# outputs in a target (add_custom_target(assets ALL DEPENDS ...)) to build
# them. A relative <input> is taken from the current source directory, a
# relative <output> goes to the current binary directory. The command runs
# again when the input or the program changes.
#
# The programs answer status 0 for a file they could not process, so the
# command checks their line instead: the build step fails, naming the input,
# unless the line ends in " OK". A failed step leaves an earlier output as it
# was and creates none.
#
# Each output has one rule: a second call for an output that any call made
# before, in whatever directory, stops the configure, since the two steps
# would race for the file. With Ninja the target may be in any directory; with
# Makefiles, list the outputs in a target of the directory whose
# CMakeLists.txt made their rules: Make knows a custom command only in the
# targets of its own directory.
include_guard(GLOBAL)

# maskforge_add_mask(<output> <input> [SCALE s] [RADIUS r] [SIGMA g]): the
# mask of <input>; values as on maskforge's command line, defaults included.
function(maskforge_add_mask output input)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "SCALE;RADIUS;SIGMA" "")
  _maskforge_tools_check_arguments(maskforge_add_mask "${arg_UNPARSED_ARGUMENTS}" "${arg_KEYWORDS_MISSING_VALUES}")
  set(number "^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$")
  if(DEFINED arg_SCALE AND NOT arg_SCALE MATCHES "${number}")
    message(FATAL_ERROR "maskforge_add_mask: SCALE ${arg_SCALE} is not a number")
  endif()
  if(DEFINED arg_RADIUS AND NOT arg_RADIUS MATCHES "^[0-9]+$")
    message(FATAL_ERROR "maskforge_add_mask: RADIUS ${arg_RADIUS} is not a whole number, 0 or more")
  endif()
  if(DEFINED arg_SIGMA AND NOT arg_SIGMA MATCHES "${number}")
    message(FATAL_ERROR "maskforge_add_mask: SIGMA ${arg_SIGMA} is not a number")
  endif()
  if(DEFINED arg_SIGMA AND NOT DEFINED arg_RADIUS)
    message(FATAL_ERROR "maskforge_add_mask: SIGMA ${arg_SIGMA} without RADIUS has no effect")
  endif()
  # Positional on the command line, so scale and radius are always given.
  set(scale 0.5)
  set(radius 0)
  if(DEFINED arg_SCALE)
    set(scale "${arg_SCALE}")
  endif()
  if(DEFINED arg_RADIUS)
    set(radius "${arg_RADIUS}")
  endif()
  set(values "${scale}|${radius}")
  if(DEFINED arg_SIGMA)
    string(APPEND values "|${arg_SIGMA}")
  endif()
  _maskforge_tools_add_step(maskforge_add_mask maskforge "${output}" "${input}" "${values}" "Making mask")
endfunction()

# edgefill_add_filled(<output> <input> [FAST]): a copy of <input> with its
# transparent pixels filled (wavefront order, or distance order with FAST),
# written as an 8-bit RGBA PNG; <input> itself is never changed.
function(edgefill_add_filled output input)
  cmake_parse_arguments(PARSE_ARGV 2 arg "FAST" "" "")
  _maskforge_tools_check_arguments(edgefill_add_filled "${arg_UNPARSED_ARGUMENTS}" "")
  set(values "")
  if(arg_FAST)
    set(values "--fast")
  endif()
  _maskforge_tools_add_step(edgefill_add_filled edgefill "${output}" "${input}" "${values}" "Filling")
endfunction()

function(_maskforge_tools_check_arguments caller unparsed missing)
  if(unparsed)
    message(FATAL_ERROR "${caller}: unknown arguments: ${unparsed}")
  endif()
  if(missing)
    message(FATAL_ERROR "${caller}: ${missing} needs a value")
  endif()
endfunction()

# One custom command running maskforge-tools-run.cmake for TOOL; VALUES holds
# the tool's extra arguments separated by "|", a list that survives the
# command line intact.
function(_maskforge_tools_add_step caller tool output input values comment)
  if(NOT TARGET maskforge-tools::${tool})
    message(FATAL_ERROR "${caller}: the target maskforge-tools::${tool} is not defined; "
      "use find_package(maskforge-tools) or add_subdirectory of its repository first")
  endif()
  get_filename_component(input "${input}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  if(input STREQUAL output)
    message(FATAL_ERROR "${caller}: the output ${output} must differ from its input")
  endif()
  # Inside a function this is the caller's file.
  set(here "${caller} in ${CMAKE_CURRENT_LIST_FILE}")
  string(SHA1 key "${output}")
  get_property(first GLOBAL PROPERTY _maskforge_tools_output_${key})
  if(first)
    message(FATAL_ERROR "${caller}: ${output} is already made by ${first}; "
      "a second rule, ${here}, would race with it for the file: give one of them another output")
  endif()
  set_property(GLOBAL PROPERTY _maskforge_tools_output_${key} "${here}")
  # Beside this file, in the source tree and once installed.
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/maskforge-tools-run.cmake")
  # A target built here is depended on by name (built first, and the command
  # runs again when it changes); an installed program by its file.
  get_target_property(imported maskforge-tools::${tool} IMPORTED)
  if(imported)
    set(program_dependency "$<TARGET_FILE:maskforge-tools::${tool}>")
  else()
    get_target_property(program_dependency maskforge-tools::${tool} ALIASED_TARGET)
  endif()
  file(RELATIVE_PATH shown "${CMAKE_BINARY_DIR}" "${output}")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}"
      "-DTOOL=${tool}" "-DPROGRAM=$<TARGET_FILE:maskforge-tools::${tool}>"
      "-DINPUT=${input}" "-DOUTPUT=${output}" "-DVALUES=${values}"
      -P "${script}"
    DEPENDS "${input}" ${program_dependency} "${script}"
    COMMENT "${comment} ${shown}"
    VERBATIM)
  # Ninja writes a custom command's rule only for a target of the command's
  # own directory that lists its output. Each directory's outputs are listed
  # in a target of that directory, built only when asked for, so that a
  # target in any other directory finds their rules.
  string(SHA1 directory_key "${CMAKE_CURRENT_BINARY_DIR}")
  string(SUBSTRING "${directory_key}" 0 16 directory_key)
  set(holder "maskforge_tools_rules_${directory_key}")
  if(NOT TARGET ${holder})
    add_custom_target(${holder})
  endif()
  target_sources(${holder} PRIVATE "${output}")
endfunction()
