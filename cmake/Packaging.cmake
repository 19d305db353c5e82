# Install rules, manual pages and the Debian package of maskforge and edgefill.
#
# Everything a user gets is in the "tools" component: the two programs in bin/
# and their manual pages, gzipped as Debian expects, in share/man/man1/.
include(GNUInstallDirs)

set(IMAGETOOLS_MAN_PAGES maskforge.1 edgefill.1)

foreach(tool maskforge edgefill)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()

# gzip -n leaves the name and time out of the header, so the package is the
# same from one build to the next.
find_program(IMAGETOOLS_GZIP gzip)
set(man_outputs)
foreach(page ${IMAGETOOLS_MAN_PAGES})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/${page})
  if(IMAGETOOLS_GZIP)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${IMAGETOOLS_GZIP} -9 -n -c ${source} > ${output}
      DEPENDS ${source}
      COMMENT "Compressing manual page ${page}"
      VERBATIM)
  else()
    set(output ${source})
  endif()
  list(APPEND man_outputs ${output})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

# Debian package: only the tools component goes in, whatever else the build
# tree might install. stb, qoi and miniz are linked in statically, so the
# run-time dependencies are the C and C++ libraries only; dpkg-shlibdeps
# states them with the versions the binaries actually need.
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};tools;/")
set(CPACK_PACKAGE_NAME maskforge-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "imagetools developers")
set(CPACK_PACKAGE_CONTACT "imagetools developers <imagetools@example.org>")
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
