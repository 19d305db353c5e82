# The Windows zip, made by CPack from the windows preset's build:
# maskforge-tools-<version>-windows-x86_64.zip, one folder holding the two
# programs (statically linked: no DLL goes with them), the C library, the licence, the
# third-party notices (the MinGW-w64 run-time's among them) and a README on
# use from PowerShell and cmd.
foreach(tool maskforge edgefill)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION . COMPONENT tools)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT tools)
# The notices of the libraries in every build, then those of the MinGW-w64
# run-time that only the Windows programs contain.
file(READ ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES notices)
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/mingw-w64-notices.txt mingw_notices)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt "${notices}${mingw_notices}")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION . COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION . COMPONENT tools)

# The C library: its DLL beside the programs, its import library and the
# static one in lib/, the header in include/.
set(IMAGETOOLS_LIBRARY_DESTINATION lib)
set(IMAGETOOLS_RUNTIME_DESTINATION .)
set(IMAGETOOLS_INCLUDE_DESTINATION include)
include(${CMAKE_CURRENT_LIST_DIR}/LibraryInstall.cmake)

set(CPACK_GENERATOR ZIP)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};tools;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};library;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};development;/")
set(CPACK_PACKAGE_NAME maskforge-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The maskforge and edgefill developers")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_STRIP_FILES ON)
include(CPack)
