# The Build run (no windows), the results file and ornivo-list.
target_sources(ornivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BuildUi.h
  ${CMAKE_CURRENT_LIST_DIR}/BuildRun.h ${CMAKE_CURRENT_LIST_DIR}/BuildRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BuildTexts.h ${CMAKE_CURRENT_LIST_DIR}/BuildTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathTerms.h ${CMAKE_CURRENT_LIST_DIR}/PathTerms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultsFile.h ${CMAKE_CURRENT_LIST_DIR}/ResultsFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextDecoding.h ${CMAKE_CURRENT_LIST_DIR}/TextDecoding.cpp
)

add_executable(ornivo-list
  ${CMAKE_CURRENT_LIST_DIR}/cli/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli/CliArgs.h ${CMAKE_CURRENT_LIST_DIR}/cli/CliArgs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli/CliUi.h ${CMAKE_CURRENT_LIST_DIR}/cli/CliUi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli/ExcludeGlobs.h ${CMAKE_CURRENT_LIST_DIR}/cli/ExcludeGlobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli/GitIgnore.h ${CMAKE_CURRENT_LIST_DIR}/cli/GitIgnore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli/IgnoreRules.h ${CMAKE_CURRENT_LIST_DIR}/cli/IgnoreRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli/RecordFile.h ${CMAKE_CURRENT_LIST_DIR}/cli/RecordFile.cpp
)
target_link_libraries(ornivo-list PRIVATE ornivo_core)
