# Where the C library goes under the install prefix: with a compiler that
# names a multiarch triplet (Debian's), lib/<triplet>, which the dynamic
# loader, pkg-config and find_package search under /usr and /usr/local alike;
# else the usual lib folder.
include(GNUInstallDirs)
if(WIN32)
  set(IMAGETOOLS_LIBRARY_LIBDIR lib)
elseif(CMAKE_LIBRARY_ARCHITECTURE)
  set(IMAGETOOLS_LIBRARY_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(IMAGETOOLS_LIBRARY_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()
# Kept in the cache for the install tests, which read it there.
set(IMAGETOOLS_LIBRARY_LIBDIR ${IMAGETOOLS_LIBRARY_LIBDIR} CACHE INTERNAL "")
