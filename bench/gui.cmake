# Benchmarks of the GUI program (included from bench/CMakeLists.txt when the GUI is built).
#   minimal_wx  the smallest comparable wxWidgets program, the yardstick
#   gui_bench   start-up, memory, idle CPU and chat latency of dravik; run it through
#               bench/gui_bench.sh (needs root and Xvfb)
# zolt_peer, the scripted peer, comes from tests/e2e; it is defined here when the tests are
# not built.
add_executable(minimal_wx ${CMAKE_CURRENT_LIST_DIR}/minimal_wx.cpp)
target_include_directories(minimal_wx SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(minimal_wx PRIVATE ${wxWidgets_DEFINITIONS})
target_compile_options(minimal_wx PRIVATE ${DRAVIK_WARNINGS})
target_link_libraries(minimal_wx PRIVATE ${wxWidgets_LIBRARIES})

if(NOT TARGET zolt_peer)
  add_executable(zolt_peer ${PROJECT_SOURCE_DIR}/tests/e2e/zolt_peer.cpp)
  target_compile_options(zolt_peer PRIVATE ${DRAVIK_WARNINGS})
  target_link_libraries(zolt_peer PRIVATE zolt)
endif()

add_executable(gui_bench ${CMAKE_CURRENT_LIST_DIR}/gui_bench.cpp)
target_compile_options(gui_bench PRIVATE ${DRAVIK_WARNINGS})
target_compile_definitions(gui_bench PRIVATE
  DRAVIK_PROGRAM="$<TARGET_FILE:dravik>"
  MINIMAL_WX_PROGRAM="$<TARGET_FILE:minimal_wx>"
  ZOLT_PEER_PROGRAM="$<TARGET_FILE:zolt_peer>")
target_link_libraries(gui_bench PRIVATE e2e_support ${CMAKE_DL_LIBS})
add_dependencies(gui_bench dravik minimal_wx zolt_peer resources_xrs)
