# find_package(maskforge-tools): the installed programs as the imported
# executables maskforge-tools::maskforge and maskforge-tools::edgefill, and the
# asset-build functions maskforge_add_mask and edgefill_add_filled; where the
# C library is installed, maskforge-tools::library (shared) and
# maskforge-tools::library_static.
include("${CMAKE_CURRENT_LIST_DIR}/maskforge-tools-targets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/maskforge-tools-library-targets.cmake" OPTIONAL)
include("${CMAKE_CURRENT_LIST_DIR}/maskforge-tools-functions.cmake")
