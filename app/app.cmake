# Application start and the main window; the ornivo executable.
target_sources(ornivo_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppContext.h
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowUi.h
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowUi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrnivoApp.h
  ${CMAKE_CURRENT_LIST_DIR}/OrnivoApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit1.h
  ${CMAKE_CURRENT_LIST_DIR}/Unit1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit1Layout.cpp
)
add_executable(ornivo ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(ornivo PRIVATE ornivo_gui)
