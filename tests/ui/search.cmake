# The search tests; joined to tests/ui/CMakeLists.txt as one of its fragments.
if(NOT TARGET ravel_ui OR NOT TARGET ravel_gui_test_support)
  return()
endif()

add_executable(search_tests ${CMAKE_CURRENT_LIST_DIR}/search_test.cpp)
target_link_libraries(search_tests PRIVATE ravel_gui_test_support ravel_ui)
gtest_discover_tests(search_tests
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60)
