# The network diagnostics window with 1,000 peers listed (include from bench/CMakeLists.txt
# when the GUI is built). Needs root and an X display:
# scripts/with-display.sh build/bench/gui_network_bench. Prints figures, asserts nothing.
add_executable(gui_network_bench ${CMAKE_CURRENT_LIST_DIR}/gui_network_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crowd.cpp ${CMAKE_CURRENT_LIST_DIR}/benchtoolkit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/guiloopfigures.cpp)
target_include_directories(gui_network_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(gui_network_bench PRIVATE ${DRAVIK_WARNINGS})
target_compile_definitions(gui_network_bench
  PRIVATE DRAVIK_RESOURCES_XRS="${CMAKE_BINARY_DIR}/resources.xrs")
target_link_libraries(gui_network_bench PRIVATE vemba netns_support Threads::Threads)
add_dependencies(gui_network_bench resources_xrs)
