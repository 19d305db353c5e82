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
# Installs, in COMPONENT, the copyright file into DOC_DIR; further ARGN are
# install() options (EXCLUDE_FROM_ALL). A name of its own per install: the
# package and install tests run at once.
function(imagetools_install_copyright component doc_dir)
  install(CODE "set(IMAGETOOLS_COPYRIGHT_IN \"${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/copyright.in\")
    string(RANDOM LENGTH 12 copyright_suffix)
    set(IMAGETOOLS_COPYRIGHT_OUT \"${CMAKE_CURRENT_BINARY_DIR}/debian/copyright.\${copyright_suffix}\")
    set(IMAGETOOLS_STB_INCLUDE_DIR \"${STB_INCLUDE_DIR}\")
    set(IMAGETOOLS_QOI_INCLUDE_DIR \"${QOI_INCLUDE_DIR}\")
    set(IMAGETOOLS_MINIZ_DIR \"${IMAGETOOLS_MINIZ_DIR}\")
    set(IMAGETOOLS_LIBSTDCXX \"${libstdcxx}\")
    include(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/imagetools-copyright.cmake\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${doc_dir}\" TYPE FILE
      FILES \"\${IMAGETOOLS_COPYRIGHT_OUT}\" RENAME copyright)
    file(REMOVE \"\${IMAGETOOLS_COPYRIGHT_OUT}\")"
    COMPONENT ${component} ${ARGN})
endfunction()
imagetools_install_copyright(tools ${IMAGETOOLS_DOC_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/LibraryDirs.cmake)
set(IMAGETOOLS_LIBRARY_DESTINATION ${IMAGETOOLS_LIBRARY_LIBDIR})
set(IMAGETOOLS_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
set(IMAGETOOLS_INCLUDE_DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(IMAGETOOLS_STRIP_SHARED_LIBRARY ON)
include(${CMAKE_CURRENT_LIST_DIR}/LibraryInstall.cmake)

# Debian packages, one per component: maskforge-tools (the tools), and from
# the C library libmaskforge-tools1 (the shared library),
# libmaskforge-tools-dev (header, static library, pkg-config, CMake targets,
# manual page) and python3-maskforge-tools (the module). stb, qoi, miniz and
# the C++ run-time are linked in statically, so the one run-time dependency of
# the binaries is the C library; dpkg-shlibdeps states it with the version
# they actually need. The library packages' documentation folders (the
# copyright file and the changelog, which Debian asks of every package) are
# installed only into the packages, not by a plain cmake --install.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_COMPONENTS_ALL tools)
set(CPACK_PACKAGE_NAME ${IMAGETOOLS_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The maskforge and edgefill developers")
set(CPACK_PACKAGE_CONTACT "${IMAGETOOLS_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${IMAGETOOLS_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack's own default summary, which it does not prepend to a package's
# description: the first line of each package's description is its summary.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${IMAGETOOLS_PACKAGE})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION graphics)
# CPack indents these lines and turns the empty one into the paragraph mark;
# the first line is the summary.
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
"sprite coverage masks and alpha-bleed fill for asset pipelines
maskforge turns one image into a soft coverage mask: resampled with a cubic
B-spline, optionally blurred with a Gaussian, centred on a power-of-two
canvas, written as PNG or QOI.

edgefill gives the fully transparent pixels of images the colour of the
nearby visible pixels and rewrites each file in place as an 8-bit RGBA PNG,
so that texture filtering does not bleed black into sprite edges.")
if(TARGET imagetools_library)
  include(${CMAKE_CURRENT_LIST_DIR}/LibraryPackaging.cmake)
endif()
include(CPack)
