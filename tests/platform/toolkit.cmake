# Tests of the window toolkit on Qt's offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(ravel_toolkit_tests
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_listbrowser_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_requester_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_graphics_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_layout_test.cpp
)
target_link_libraries(ravel_toolkit_tests PRIVATE ravel_toolkit Qt6::Widgets GTest::gtest)
target_compile_definitions(ravel_toolkit_tests PRIVATE RAVEL_TOOLKIT_SHOTS="${CMAKE_BINARY_DIR}/shots/toolkit")
gtest_discover_tests(ravel_toolkit_tests DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
