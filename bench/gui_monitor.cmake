# The protocol monitor benchmark (include from bench/CMakeLists.txt when the GUI is built).
# Needs an X display: scripts/with-display.sh build/bench/gui_monitor_bench. Prints figures
# and asserts nothing.
add_executable(gui_monitor_bench ${CMAKE_CURRENT_LIST_DIR}/gui_monitor_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/guiloopfigures.cpp ${CMAKE_CURRENT_LIST_DIR}/benchtoolkit.cpp)
target_compile_options(gui_monitor_bench PRIVATE ${DRAVIK_WARNINGS})
target_compile_definitions(gui_monitor_bench
  PRIVATE DRAVIK_RESOURCES_XRS="${CMAKE_BINARY_DIR}/resources.xrs")
target_link_libraries(gui_monitor_bench PRIVATE vemba)
add_dependencies(gui_monitor_bench resources_xrs)
