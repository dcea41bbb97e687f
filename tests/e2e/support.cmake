# Test support shared by the end-to-end tests (tests/e2e) and the benchmarks (bench/); both
# include this file and whichever comes first defines the libraries.
#   netns_support  processes and traffic inside private network namespaces: the test network,
#                  child processes (dravik, the scripted peer), a crowd of simulated hosts
#                  behind one socket and its floods, figures from /proc. No X.
#   e2e_support    the X display side: a display held for the test, windows found, read,
#                  driven and pinged. Built with the GUI only (the GUI tests use it too).
#   e2e_fixture    the end-to-end fixture (the programs under test in a test network) and
#                  its process-wide set-up, for tests/e2e and tests/cli.
include_guard(GLOBAL)

set(dravik_support_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(netns_support STATIC
  ${dravik_support_dir}/announce.cpp
  ${dravik_support_dir}/childprocess.cpp
  ${dravik_support_dir}/crowdrange.cpp
  ${dravik_support_dir}/crowdsocket.cpp
  ${dravik_support_dir}/dravikprocess.cpp
  ${dravik_support_dir}/flood.cpp
  ${dravik_support_dir}/peerdatagrams.cpp
  ${dravik_support_dir}/peerprocess.cpp
  ${dravik_support_dir}/procstat.cpp
  ${dravik_support_dir}/socketdrops.cpp
  ${PROJECT_SOURCE_DIR}/tests/zolt/tempdir.cpp
  ${PROJECT_SOURCE_DIR}/tests/zolt/testnetwork.cpp)
target_include_directories(netns_support PUBLIC
  ${dravik_support_dir} ${PROJECT_SOURCE_DIR}/tests/zolt)
target_compile_options(netns_support PRIVATE ${DRAVIK_WARNINGS})
target_compile_definitions(netns_support PRIVATE
  DRAVIK_NETNS_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/netns.sh")
target_link_libraries(netns_support PUBLIC zolt)

if(DRAVIK_GUI)
  find_package(X11 REQUIRED)
  add_library(e2e_support STATIC
    ${dravik_support_dir}/displayslot.cpp
    ${dravik_support_dir}/stallwatch.cpp
    ${dravik_support_dir}/testdisplay.cpp
    ${dravik_support_dir}/windowpid.cpp
    ${dravik_support_dir}/xsession.cpp)
  target_include_directories(e2e_support PRIVATE ${X11_INCLUDE_DIR})
  target_compile_options(e2e_support PRIVATE ${DRAVIK_WARNINGS})
  target_link_libraries(e2e_support PUBLIC netns_support X11::X11)
endif()

if(DRAVIK_GUI AND DRAVIK_DISPLAY_TESTS)
  add_library(e2e_fixture STATIC
    ${dravik_support_dir}/conversationline.cpp
    ${dravik_support_dir}/e2eenvironment.cpp
    ${dravik_support_dir}/endtoend.cpp)
  target_compile_options(e2e_fixture PRIVATE ${DRAVIK_WARNINGS})
  target_compile_definitions(e2e_fixture PRIVATE
    DRAVIK_PROGRAM="$<TARGET_FILE:dravik>"
    ZOLT_PEER_PROGRAM="$<TARGET_FILE:zolt_peer>"
    DRAVIK_NETNS_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/netns.sh")
  target_link_libraries(e2e_fixture PUBLIC e2e_support GTest::gtest)
endif()
