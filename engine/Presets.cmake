# Presets and their text blocks, stored presets and programs, MIDI dispatch, parameter
# views, text parameters and the engine's messages for the user.
target_sources(rx_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Preset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StringParam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompoundPresets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompoundPresetText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompoundPrograms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompoundMidi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompoundEdit.cpp)
