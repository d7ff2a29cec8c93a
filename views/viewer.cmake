# Results Viewer, Help and About windows.
target_sources(ornivo_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProductInfo.h
  ${CMAKE_CURRENT_LIST_DIR}/ViewerText.h ${CMAKE_CURRENT_LIST_DIR}/ViewerText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit2.h ${CMAKE_CURRENT_LIST_DIR}/Unit2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit3.h ${CMAKE_CURRENT_LIST_DIR}/Unit3.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit4.h ${CMAKE_CURRENT_LIST_DIR}/Unit4.cpp
)

# Time for a large listing to appear in the viewer (not a test: run by hand).
add_executable(viewer_bench ${CMAKE_SOURCE_DIR}/bench/viewer_bench.cpp)
target_link_libraries(viewer_bench PRIVATE ornivo_gui)
