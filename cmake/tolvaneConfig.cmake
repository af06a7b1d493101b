# find_package(tolvane) for a firmware build: the imported executable tolvane::tolvane and the
# function tolvane_add_signatures (see tolvaneSignatures.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/tolvaneTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/tolvaneSignatures.cmake")
