# The listing engine: options and type test, folder walk, patterns, size and date text.
target_sources(ornivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BuildOptions.h ${CMAKE_CURRENT_LIST_DIR}/BuildOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Patterns.h ${CMAKE_CURRENT_LIST_DIR}/Patterns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SizeDateText.h ${CMAKE_CURRENT_LIST_DIR}/SizeDateText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultLines.h ${CMAKE_CURRENT_LIST_DIR}/ResultLines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderScan.h ${CMAKE_CURRENT_LIST_DIR}/FolderScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderWalk.h ${CMAKE_CURRENT_LIST_DIR}/FolderWalk.cpp
)
