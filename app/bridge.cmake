# vemba_bridge: the engine's bridge to the toolkit's events and its worker thread. wxBase
# only: the GUI library links it, and the bridge's thread tests run without a display.
add_library(vemba_bridge STATIC
  ${CMAKE_SOURCE_DIR}/app/pendingevents.cpp
  ${CMAKE_SOURCE_DIR}/app/zoltclient.cpp
  ${CMAKE_SOURCE_DIR}/app/zoltclientthread.cpp
  ${CMAKE_SOURCE_DIR}/app/zoltevent.cpp)
target_include_directories(vemba_bridge PUBLIC ${CMAKE_SOURCE_DIR}/app)
target_include_directories(vemba_bridge SYSTEM PUBLIC ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(vemba_bridge PUBLIC ${wxWidgets_DEFINITIONS})
target_compile_options(vemba_bridge PRIVATE ${DRAVIK_WARNINGS} ${wxWidgets_CXX_FLAGS})
target_link_libraries(vemba_bridge PUBLIC zolt ${wxWidgets_LIBRARIES})
