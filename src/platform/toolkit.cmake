# The window toolkit on Qt 6 Widgets: static library ravel_toolkit.
# Global, so the program, its tests and the benchmarks all see the same Qt targets.
find_package(Qt6 REQUIRED COMPONENTS Widgets GLOBAL)
add_library(ravel_toolkit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_chooser_node.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_gadgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_getfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_graphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_listbrowser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_listbrowser_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_pens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_requesters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_testing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit_window.cpp
)
target_include_directories(ravel_toolkit PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(ravel_toolkit PUBLIC ravel_dos PRIVATE Qt6::Widgets)
