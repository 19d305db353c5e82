# The Debian packages of the C library and the Python module, beside the
# tools' (Packaging.cmake includes this after its own CPack settings).
set(IMAGETOOLS_LIBRARY_PACKAGE libmaskforge-tools${PROJECT_VERSION_MAJOR})
set(IMAGETOOLS_DEV_PACKAGE libmaskforge-tools-dev)
set(IMAGETOOLS_PYTHON_PACKAGE python3-maskforge-tools)

# Each package's documentation folder: the copyright file and the changelog.
foreach(pair library:${IMAGETOOLS_LIBRARY_PACKAGE} development:${IMAGETOOLS_DEV_PACKAGE}
             python:${IMAGETOOLS_PYTHON_PACKAGE})
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  imagetools_install_copyright(${component} ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} EXCLUDE_FROM_ALL)
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component}
    EXCLUDE_FROM_ALL)
endforeach()

list(APPEND CPACK_COMPONENTS_ALL library development)
if(TARGET imagetools_python_module)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()

# The shared library: its shlibs file, and ldconfig run by a trigger once per
# dpkg run (not by maintainer scripts of its own).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${IMAGETOOLS_LIBRARY_PACKAGE})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE ${CMAKE_BINARY_DIR}/debian/library/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/library/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianLibraryRepack.cmake)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
"C library of maskforge's masks and edgefill's alpha bleed
libmaskforge_tools runs the work of maskforge and edgefill in-process, on a
program's own pixels: loading images to 8-bit RGBA, coverage masks, the two
alpha-bleed fills, PNG and QOI encoding and the tools' safe save, with the
reason for every failure.

This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${IMAGETOOLS_DEV_PACKAGE})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The tools' package holds the CMake package's config file, which includes the library's targets.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${IMAGETOOLS_LIBRARY_PACKAGE} (= ${PROJECT_VERSION}), ${IMAGETOOLS_PACKAGE} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"C library of maskforge's masks and edgefill's alpha bleed (development files)
libmaskforge_tools runs the work of maskforge and edgefill in-process, on a
program's own pixels, with the same bytes as the tools.

This package holds the header maskforge_tools.h, the static library, the
pkg-config file, the CMake targets and the manual page.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${IMAGETOOLS_PYTHON_PACKAGE})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy, ${IMAGETOOLS_LIBRARY_PACKAGE} (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
"maskforge's masks and edgefill's alpha bleed on numpy arrays
The Python module maskforge_tools calls libmaskforge_tools: load, mask,
fill, encode and save images held as numpy arrays, with the tools' bytes,
without the GIL, so that a thread pool fills a batch on every core.")
