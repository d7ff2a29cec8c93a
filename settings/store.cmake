# The settings store and the per-user key it sits on.
target_sources(ornivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppSettings.h
  ${CMAKE_CURRENT_LIST_DIR}/RegistryKey.h
  ${CMAKE_CURRENT_LIST_DIR}/RegistryFileKey.h
  ${CMAKE_CURRENT_LIST_DIR}/RegistryFileKey.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.h
  ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.cpp
)
