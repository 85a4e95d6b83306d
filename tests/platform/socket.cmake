# Tests of the socket library against loopback peers.
add_executable(socket_tests
  ${CMAKE_CURRENT_LIST_DIR}/socket_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_peer.cpp)
target_link_libraries(socket_tests PRIVATE ravel_socket GTest::gtest_main)
gtest_discover_tests(socket_tests DISCOVERY_TIMEOUT 60)
