# Writes the Debian copyright file from packaging/debian/copyright.in at
# install (and so package) time, with the versions of the components the
# build was made from: stb, qoi and the GCC run-time as the installed Debian
# packages that hold their files give them, miniz from its npm package.
# Included by an install script that sets IMAGETOOLS_COPYRIGHT_IN and
# IMAGETOOLS_COPYRIGHT_OUT (template and result), IMAGETOOLS_STB_INCLUDE_DIR,
# IMAGETOOLS_QOI_INCLUDE_DIR, IMAGETOOLS_MINIZ_DIR and IMAGETOOLS_LIBSTDCXX
# (the static C++ library the programs are linked with).
include_guard()

# " VERSION" from the first line of HEADER, "/* NAME - vVERSION - ...", or "".
function(_imagetools_header_version header name result)
  file(STRINGS "${header}" first LIMIT_COUNT 1)
  set(version "")
  if(first MATCHES "^/[*] ${name} - v([0-9.]+) ")
    set(version " ${CMAKE_MATCH_1}")
  endif()
  set(${result} "${version}" PARENT_SCOPE)
endfunction()

# "from the Debian package NAME (VERSION)" for the package that installed
# FILE, or "from FILE" when no package did.
function(_imagetools_origin file result)
  set(origin "from ${file}")
  find_program(dpkg_query dpkg-query)
  if(dpkg_query)
    execute_process(COMMAND ${dpkg_query} -S "${file}" OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND owner MATCHES "^([^:, ]+)")
      set(package "${CMAKE_MATCH_1}")
      execute_process(COMMAND ${dpkg_query} -W -f=\${Version} "${package}"
        OUTPUT_VARIABLE version RESULT_VARIABLE status ERROR_QUIET)
      if(status EQUAL 0 AND version)
        set(origin "from the Debian package ${package} (${version})")
      endif()
    endif()
  endif()
  set(${result} "${origin}" PARENT_SCOPE)
endfunction()

_imagetools_header_version("${IMAGETOOLS_STB_INCLUDE_DIR}/stb_image.h" stb_image STB_IMAGE_VERSION)
_imagetools_header_version("${IMAGETOOLS_STB_INCLUDE_DIR}/stb_image_write.h" stb_image_write STB_IMAGE_WRITE_VERSION)
_imagetools_origin("${IMAGETOOLS_STB_INCLUDE_DIR}/stb_image.h" STB_ORIGIN)
_imagetools_origin("${IMAGETOOLS_QOI_INCLUDE_DIR}/qoi.h" QOI_ORIGIN)
set(MINIZ_VERSION "")
if(EXISTS "${IMAGETOOLS_MINIZ_DIR}/package.json")
  file(READ "${IMAGETOOLS_MINIZ_DIR}/package.json" miniz_package)
  string(JSON miniz_version ERROR_VARIABLE miniz_error GET "${miniz_package}" version)
  if(NOT miniz_error)
    set(MINIZ_VERSION " ${miniz_version}")
  endif()
endif()
_imagetools_origin("${IMAGETOOLS_LIBSTDCXX}" GCC_ORIGIN)
# Debian keeps the exception's text with the compiler's base package.
set(GCC_EXCEPTION_TEXT "GCC's source files")
if(IMAGETOOLS_LIBSTDCXX MATCHES "/gcc/[^/]+/([0-9]+)/")
  set(GCC_EXCEPTION_TEXT "/usr/share/doc/gcc-${CMAKE_MATCH_1}-base/copyright")
endif()
configure_file("${IMAGETOOLS_COPYRIGHT_IN}" "${IMAGETOOLS_COPYRIGHT_OUT}" @ONLY)
