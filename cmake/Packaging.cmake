# Install rules, manual pages, the CMake package and the Debian package of
# maskforge and edgefill. Included by the top-level project only.
#
# The "tools" component holds the two programs in bin/, their manual pages,
# gzipped as Debian expects, in share/man/man1/, the CMake package in
# lib/cmake/maskforge-tools/, and in share/doc/maskforge-tools/ LICENSE,
# THIRD-PARTY-NOTICES (each notice word for word, as the licences ask), the
# machine-readable copyright file and the changelog; the "library" component
# the C library (LibraryInstall.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(IMAGETOOLS_PACKAGE maskforge-tools)
set(IMAGETOOLS_MAINTAINER "The maskforge and edgefill developers <maintainers@example.org>"
  CACHE STRING "Maintainer of the Debian package, \"Name <address>\" (Maintainer field and changelog)")
set(IMAGETOOLS_MAN_PAGES maskforge.1 edgefill.1)
set(IMAGETOOLS_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${IMAGETOOLS_PACKAGE})
set(IMAGETOOLS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${IMAGETOOLS_PACKAGE})

# A stripped install (cmake --install --strip, and the Debian package) also
# drops the compilers' .comment and .note sections, as Debian's dh_strip does.
foreach(tool maskforge edgefill)
  if(TARGET ${tool})
    install(TARGETS ${tool} EXPORT maskforge-tools-targets
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    if(CMAKE_OBJCOPY)
      install(CODE "if(CMAKE_INSTALL_DO_STRIP)
          execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${tool}>\"
            COMMAND_ERROR_IS_FATAL ANY)
        endif()" COMPONENT tools)
    endif()
  endif()
endforeach()

# find_package(maskforge-tools): imported programs, the functions and the
# script their build steps run. The programs serve any architecture's
# project, so the version file does not compare pointer sizes.
install(EXPORT maskforge-tools-targets NAMESPACE maskforge-tools::
  DESTINATION ${IMAGETOOLS_CMAKE_DIR} FILE maskforge-tools-targets.cmake COMPONENT tools)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/maskforge-tools-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/maskforge-tools-config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/maskforge-tools-config-version.cmake
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/maskforge-tools-functions.cmake
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/maskforge-tools-run.cmake
  DESTINATION ${IMAGETOOLS_CMAKE_DIR} COMPONENT tools)

# gzip -n leaves the name and time out of the header, so the package is the
# same from one build to the next.
find_program(IMAGETOOLS_GZIP gzip)
# Appends to OUTPUTS the file to install for SOURCE: SOURCE gzipped into DIR,
# or SOURCE itself when there is no gzip.
function(imagetools_gzip source dir outputs)
  get_filename_component(name ${source} NAME)
  if(IMAGETOOLS_GZIP)
    set(output ${dir}/${name}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${IMAGETOOLS_GZIP} -9 -n -c ${source} > ${output}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
  else()
    set(output ${source})
  endif()
  set(${outputs} ${${outputs}} ${output} PARENT_SCOPE)
endfunction()

set(man_outputs)
foreach(page ${IMAGETOOLS_MAN_PAGES})
  imagetools_gzip(${CMAKE_CURRENT_SOURCE_DIR}/man/${page} ${CMAKE_CURRENT_BINARY_DIR}/man man_outputs)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

# The Debian changelog names the maintainer chosen at configure time.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog.in
  ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
set(changelog)
imagetools_gzip(${CMAKE_CURRENT_BINARY_DIR}/debian/changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/compressed changelog)
add_custom_target(debian_changelog ALL DEPENDS ${changelog})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/THIRD-PARTY-NOTICES ${changelog}
  DESTINATION ${IMAGETOOLS_DOC_DIR} COMPONENT tools)

# The copyright file names the versions of stb, qoi, miniz and the GCC
# run-time that are installed when the package is made, so it is written then.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
  OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
get_filename_component(libstdcxx "${libstdcxx}" REALPATH)
# A name of its own per install: the package and install tests run at once.
install(CODE "set(IMAGETOOLS_COPYRIGHT_IN \"${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/copyright.in\")
  string(RANDOM LENGTH 12 copyright_suffix)
  set(IMAGETOOLS_COPYRIGHT_OUT \"${CMAKE_CURRENT_BINARY_DIR}/debian/copyright.\${copyright_suffix}\")
  set(IMAGETOOLS_STB_INCLUDE_DIR \"${STB_INCLUDE_DIR}\")
  set(IMAGETOOLS_QOI_INCLUDE_DIR \"${QOI_INCLUDE_DIR}\")
  set(IMAGETOOLS_MINIZ_DIR \"${IMAGETOOLS_MINIZ_DIR}\")
  set(IMAGETOOLS_LIBSTDCXX \"${libstdcxx}\")
  include(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/imagetools-copyright.cmake\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${IMAGETOOLS_DOC_DIR}\" TYPE FILE
    FILES \"\${IMAGETOOLS_COPYRIGHT_OUT}\" RENAME copyright)
  file(REMOVE \"\${IMAGETOOLS_COPYRIGHT_OUT}\")"
  COMPONENT tools)

set(IMAGETOOLS_LIBRARY_DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(IMAGETOOLS_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
set(IMAGETOOLS_INCLUDE_DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(IMAGETOOLS_STRIP_SHARED_LIBRARY ON)
include(${CMAKE_CURRENT_LIST_DIR}/LibraryInstall.cmake)

# Debian package: only the tools component goes in, whatever else the build
# tree might install. stb, qoi, miniz and the C++ run-time are linked in
# statically, so the one run-time dependency is the C library; dpkg-shlibdeps
# states it with the version the binaries actually need.
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};tools;/")
set(CPACK_PACKAGE_NAME ${IMAGETOOLS_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The maskforge and edgefill developers")
set(CPACK_PACKAGE_CONTACT "${IMAGETOOLS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sprite coverage masks and alpha-bleed fill for asset pipelines")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack indents these lines and turns the empty one into the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"maskforge turns one image into a soft coverage mask: resampled with a cubic
B-spline, optionally blurred with a Gaussian, centred on a power-of-two
canvas, written as PNG or QOI.

edgefill gives the fully transparent pixels of images the colour of the
nearby visible pixels and rewrites each file in place as an 8-bit RGBA PNG,
so that texture filtering does not bleed black into sprite edges.")
include(CPack)
