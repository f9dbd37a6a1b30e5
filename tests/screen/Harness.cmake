# The screen tests' harness as a library of its own: private X servers with a
# session bus, the processes a test starts, nested compositors, and what /proc
# and folders show. The screen tests and the start-up bench link it.
if(TARGET marvo_screen_harness)
  return()
endif()
find_package(X11 REQUIRED)
add_library(marvo_screen_harness STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AccessibleMenus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NestedFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NestedSway.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NestedWeston.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcessTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Waiting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XWindows.cpp)
target_include_directories(marvo_screen_harness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(marvo_screen_harness PUBLIC PkgConfig::GLIB X11::X11 X11::Xtst)
