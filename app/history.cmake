# vemba_history: the chat history kept in SQLite. Plain C++ and sqlite3, no toolkit, so that
# it and its tests build in every configuration, the sanitizer builds without the GUI too.
find_package(SQLite3 REQUIRED)
add_library(vemba_history STATIC
  ${CMAKE_SOURCE_DIR}/app/historystore.cpp
  ${CMAKE_SOURCE_DIR}/app/sqlstatement.cpp)
target_include_directories(vemba_history PUBLIC ${CMAKE_SOURCE_DIR}/app)
target_compile_options(vemba_history PRIVATE ${DRAVIK_WARNINGS})
target_link_libraries(vemba_history PRIVATE SQLite::SQLite3)
