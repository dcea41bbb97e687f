# The chat window's flood benchmark (included from bench/CMakeLists.txt when the GUI is
# built). Needs an X display: scripts/with-display.sh build/bench/gui_chat_bench. Prints
# figures and asserts nothing. It compares with a bare wxRichTextCtrl, hence the rich-text
# library, looked for in a function so that the other targets keep their wxWidgets set.
function(dravik_add_gui_chat_bench)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS richtext xml html core base)
  add_executable(gui_chat_bench ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/gui_chat_bench.cpp ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/guiloopfigures.cpp ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/benchtoolkit.cpp)
  target_compile_options(gui_chat_bench PRIVATE ${DRAVIK_WARNINGS})
  target_compile_definitions(gui_chat_bench
    PRIVATE DRAVIK_RESOURCES_XRS="${CMAKE_BINARY_DIR}/resources.xrs")
  target_link_libraries(gui_chat_bench PRIVATE vemba ${wxWidgets_LIBRARIES})
  add_dependencies(gui_chat_bench resources_xrs)
endfunction()
dravik_add_gui_chat_bench()
