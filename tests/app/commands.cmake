# The refresh, entry command and greeting tests; included by tests/app/CMakeLists.txt.
if(NOT RAVELPORT_GUI OR NOT TARGET ravel_app OR NOT TARGET ravel_http OR NOT TARGET ravel_gui_test_support)
  return()
endif()

add_executable(refresh_entry_commands_tests
  ${CMAKE_CURRENT_LIST_DIR}/refresh_repository_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/refresh_mirror_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_commands_test.cpp
)
target_include_directories(refresh_entry_commands_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(refresh_entry_commands_tests PRIVATE ravel_gui_test_support ravel_app)
gtest_discover_tests(refresh_entry_commands_tests
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60)

find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(greeting_tests ${CMAKE_CURRENT_LIST_DIR}/greeting_test.cpp)
target_link_libraries(greeting_tests PRIVATE ravel_gui_test_support ravel_app Qt6::Gui)
gtest_discover_tests(greeting_tests
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60)

add_executable(greeting_missing_font_tests ${CMAKE_CURRENT_LIST_DIR}/greeting_missing_font_test.cpp)
target_link_libraries(greeting_missing_font_tests PRIVATE ravel_app GTest::gtest Qt6::Gui)
gtest_discover_tests(greeting_missing_font_tests
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60)

# The system's version tools read this string straight from the executable.
if(TARGET ravelportgui)
  add_test(NAME embedded_version_string
    COMMAND grep -qaF "$VER: RavelportGUI 1.2 (03.04.08)" $<TARGET_FILE:ravelportgui>)
endif()
