# The program's font and Qt's Russian texts (included by src/ui/CMakeLists.txt).
add_library(korl_appearance STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Appearance.h
  ${CMAKE_CURRENT_LIST_DIR}/Appearance.cpp)
target_include_directories(korl_appearance PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(korl_appearance PUBLIC Qt6::Widgets)
