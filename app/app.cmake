# Application start and the main window; the ornivo executable.
target_sources(ornivo_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppContext.h
  ${CMAKE_CURRENT_LIST_DIR}/HistoryLineEdit.h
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

# Speed check of a build started from the window; see bench/run.sh for ornivo-list's side.
add_executable(ornivo-window-bench ${CMAKE_CURRENT_LIST_DIR}/WindowBench.cpp)
target_link_libraries(ornivo-window-bench PRIVATE ornivo_gui)
