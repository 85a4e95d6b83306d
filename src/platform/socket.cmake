# The socket library (bsdsocket.library) and Exec's library calls, on the host's TCP sockets.
add_library(ravel_socket STATIC
  ${CMAKE_CURRENT_LIST_DIR}/library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_host.cpp)
target_include_directories(ravel_socket PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ravel_socket PUBLIC ravel_dos)
