# Tests of the DOS and Exec services: paths, files, locks, time, commands, patterns, lists, signals.
add_executable(ravel_dos_tests
  ${CMAKE_CURRENT_LIST_DIR}/dos_paths_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_locks_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_time_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_signals_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pattern_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exec_list_test.cpp
)
target_link_libraries(ravel_dos_tests PRIVATE ravel_dos GTest::gtest_main)
gtest_discover_tests(ravel_dos_tests DISCOVERY_TIMEOUT 30)
