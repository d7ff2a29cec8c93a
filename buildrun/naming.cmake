# Results naming and the results shortcuts (window-independent).
target_sources(ornivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ResultsNaming.h
  ${CMAKE_CURRENT_LIST_DIR}/ResultsNaming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultsShortcuts.h
  ${CMAKE_CURRENT_LIST_DIR}/ResultsShortcuts.cpp
)
