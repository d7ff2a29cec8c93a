# The settings store; the per-user key it sits on is in platform/.
target_sources(ornivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppSettings.h
  ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.h
  ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.cpp
)
