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
# tree might install. stb, qoi, miniz and the C++ run-time are linked in
# statically, so the one run-time dependency is the C library; dpkg-shlibdeps
# states it with the version the binaries actually need.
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

if(BUILD_TESTING)
  set(checks ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging)
  # Exit status 77 marks a test skipped for a missing tool (it says which).
  add_test(NAME man_pages_lint
    COMMAND sh ${checks}/lint_man_pages.sh ${CMAKE_CURRENT_SOURCE_DIR}/man ${PROJECT_VERSION})
  set_tests_properties(man_pages_lint PROPERTIES SKIP_RETURN_CODE 77 LABELS packaging)

  if(TARGET maskforge AND TARGET edgefill)
    add_test(NAME install_destdir
      COMMAND sh ${checks}/install_destdir.sh ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
    set_tests_properties(install_destdir PROPERTIES SKIP_RETURN_CODE 77 LABELS packaging)

    # The package is a release artefact: a sanitizer build would (rightly)
    # pull in the sanitizer run-time libraries, so it is not packaged there.
    if(NOT IMAGETOOLS_SANITIZE)
      get_filename_component(cmake_bin_dir ${CMAKE_COMMAND} DIRECTORY)
      add_test(NAME debian_package
        COMMAND sh ${checks}/debian_package.sh ${CMAKE_BINARY_DIR} ${cmake_bin_dir}/cpack ${PROJECT_VERSION})
      set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77 LABELS packaging)
    endif()

    set(recipes ${CMAKE_CURRENT_SOURCE_DIR}/tests/pipeline)
    set(tool_dirs "$<TARGET_FILE_DIR:maskforge>:$<TARGET_FILE_DIR:edgefill>")
    foreach(recipe folder make failures)
      add_test(NAME pipeline_${recipe}
        COMMAND bash ${recipes}/run_recipe.sh ${recipe} ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${tool_dirs})
      set_tests_properties(pipeline_${recipe} PROPERTIES SKIP_RETURN_CODE 77 LABELS pipeline)
    endforeach()
  endif()
endif()
