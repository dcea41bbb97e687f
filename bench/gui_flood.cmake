# The program under floods (included from bench/CMakeLists.txt when the GUI is built, after
# gui.cmake, which provides zolt_peer when the tests are not built). Needs root and an X
# display with a window manager: scripts/with-display.sh build/bench/gui_flood_bench. Prints
# figures and asserts nothing.
add_executable(gui_flood_bench ${CMAKE_CURRENT_LIST_DIR}/gui_flood_bench.cpp)
target_compile_options(gui_flood_bench PRIVATE ${DRAVIK_WARNINGS})
target_compile_definitions(gui_flood_bench PRIVATE
  DRAVIK_PROGRAM="$<TARGET_FILE:dravik>"
  ZOLT_PEER_PROGRAM="$<TARGET_FILE:zolt_peer>")
target_link_libraries(gui_flood_bench PRIVATE e2e_support)
add_dependencies(gui_flood_bench dravik zolt_peer resources_xrs)
