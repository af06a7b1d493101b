# find_package(tolvane) for a firmware build: the imported executable tolvane::tolvane and the
# function tolvane_add_signatures (see tolvaneSignatures.cmake); where the library is
# installed too, the static library tolvane::core with <tolvane/tolvane.h> for host programs.
include("${CMAKE_CURRENT_LIST_DIR}/tolvaneTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/tolvaneSignatures.cmake")
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/tolvaneCoreTargets.cmake")
  include(CMakeFindDependencyMacro)
  find_dependency(Threads)
  include("${CMAKE_CURRENT_LIST_DIR}/tolvaneCoreTargets.cmake")
endif()
