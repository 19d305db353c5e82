# One build step of maskforge_add_mask or edgefill_add_filled, run as
#   cmake -DTOOL=maskforge|edgefill -DPROGRAM=path -DINPUT=path -DOUTPUT=path
#         -DVALUES=a|b|c -P maskforge-tools-run.cmake
# It fails (status 1, naming INPUT) unless the program printed exactly one
# line ending in " OK" and exited with 0: the programs answer 0 for a file
# they could not process. OUTPUT is only ever replaced by a finished file.
cmake_minimum_required(VERSION 3.25)

foreach(variable TOOL PROGRAM INPUT OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "maskforge-tools-run.cmake: ${variable} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" values "${VALUES}")
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
get_filename_component(output_name "${OUTPUT}" NAME)
file(MAKE_DIRECTORY "${output_dir}")

if(TOOL STREQUAL "maskforge")
  # maskforge itself writes beside the output and renames only a complete
  # file over it, and writes nothing when it fails.
  set(work_file "${OUTPUT}")
  set(command "${PROGRAM}" "${INPUT}" "${OUTPUT}" ${values})
  set(failure "maskforge_add_mask: no mask made from ${INPUT}")
elseif(TOOL STREQUAL "edgefill")
  # edgefill rewrites the file it is given, so it gets a copy, which becomes
  # the output once filled. The copy's name is this run's own: two runs for
  # one output (two targets listing it, with Makefiles) never share a copy.
  string(RANDOM LENGTH 12 run)
  set(work_file "${output_dir}/.unfilled.${run}.${output_name}")
  file(COPY_FILE "${INPUT}" "${work_file}")
  set(command "${PROGRAM}" ${values} "${work_file}")
  set(failure "edgefill_add_filled: ${INPUT} could not be filled")
else()
  message(FATAL_ERROR "maskforge-tools-run.cmake: unknown TOOL ${TOOL}")
endif()

execute_process(COMMAND ${command}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE printed
  ERROR_VARIABLE printed)
string(REGEX REPLACE "\n$" "" line "${printed}")

if(status STREQUAL "0" AND line MATCHES " OK$" AND NOT line MATCHES "\n")
  if(TOOL STREQUAL "edgefill")
    file(RENAME "${work_file}" "${OUTPUT}")
  endif()
else()
  if(TOOL STREQUAL "edgefill")
    file(REMOVE "${work_file}")
  endif()
  # Unwrapped, so that the input's name stays whole for a log search.
  string(REPLACE "\n" "\n    " line "${line}")
  message(NOTICE "${failure}\n  ${TOOL} printed (exit status ${status}):\n    ${line}")
  message(FATAL_ERROR "${TOOL} did not end with \" OK\"")
endif()
