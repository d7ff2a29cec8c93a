# Results Viewer, Help and About windows.
target_sources(ornivo_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProductInfo.h
  ${CMAKE_CURRENT_LIST_DIR}/DesignScale.h
  ${CMAKE_CURRENT_LIST_DIR}/ViewerText.h ${CMAKE_CURRENT_LIST_DIR}/ViewerText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit2.h ${CMAKE_CURRENT_LIST_DIR}/Unit2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit3.h ${CMAKE_CURRENT_LIST_DIR}/Unit3.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit4.h ${CMAKE_CURRENT_LIST_DIR}/Unit4.cpp
)
