# The DOS and Exec services on POSIX: files, locks, paths, time, commands, patterns, lists, signals.
add_library(ravel_dos STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dos_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_locks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_pump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pattern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exec_lists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exec_signals.cpp
)
target_include_directories(ravel_dos PUBLIC ${CMAKE_SOURCE_DIR}/src)
