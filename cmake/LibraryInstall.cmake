# Install rules of the C library (capi/): the shared library with its SONAME
# link, the static library, the header, a pkg-config file and, in the CMake
# package, the imported targets maskforge-tools::library (shared) and
# maskforge-tools::library_static (maskforge-tools-library-targets.cmake,
# which the package's config file includes when it is there) and the manual
# page maskforge_tools(3): the shared library (and its SONAME link) in the
# "library" component, everything a build against it needs in "development";
# the Python module is python/'s, in "python". Included by Packaging.cmake
# and PackagingWindows.cmake, with IMAGETOOLS_LIBRARY_DESTINATION,
# IMAGETOOLS_RUNTIME_DESTINATION and IMAGETOOLS_INCLUDE_DESTINATION set.
if(NOT TARGET imagetools_library)
  return()
endif()

install(TARGETS imagetools_library imagetools_library_static EXPORT maskforge-tools-library-targets
  RUNTIME DESTINATION ${IMAGETOOLS_RUNTIME_DESTINATION} COMPONENT library
  LIBRARY DESTINATION ${IMAGETOOLS_LIBRARY_DESTINATION} COMPONENT library NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${IMAGETOOLS_LIBRARY_DESTINATION} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/maskforge_tools.h DESTINATION ${IMAGETOOLS_INCLUDE_DESTINATION}
  COMPONENT development)
if(IMAGETOOLS_STRIP_SHARED_LIBRARY AND CMAKE_OBJCOPY)
  # As for the programs: a stripped install drops .comment and .note too.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${IMAGETOOLS_LIBRARY_DESTINATION}/$<TARGET_FILE_NAME:imagetools_library>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT library)
endif()

if(DEFINED IMAGETOOLS_CMAKE_DIR)
  install(EXPORT maskforge-tools-library-targets NAMESPACE maskforge-tools::
    DESTINATION ${IMAGETOOLS_CMAKE_DIR} FILE maskforge-tools-library-targets.cmake COMPONENT development)
endif()

if(NOT WIN32)
  # The manual page, gzipped as the programs' are.
  set(library_man)
  imagetools_gzip(${PROJECT_SOURCE_DIR}/man/maskforge_tools.3 ${CMAKE_BINARY_DIR}/man library_man)
  add_custom_target(library_man_page ALL DEPENDS ${library_man})
  install(FILES ${library_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
  # Relocatable: the prefix is found from the .pc file's own folder.
  file(RELATIVE_PATH IMAGETOOLS_PC_PREFIX /prefix/${IMAGETOOLS_LIBRARY_DESTINATION}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" IMAGETOOLS_PC_PREFIX "${IMAGETOOLS_PC_PREFIX}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/maskforge-tools.pc.in ${CMAKE_BINARY_DIR}/maskforge-tools.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/maskforge-tools.pc DESTINATION ${IMAGETOOLS_LIBRARY_DESTINATION}/pkgconfig
    COMPONENT development)
endif()
