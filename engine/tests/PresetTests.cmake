# Presets and their text blocks, stored presets and programs, MIDI dispatch, parameter
# views and module removal.
rx_test(engine_preset_tests
  SOURCES
    PresetTextTest.cpp PresetOpsTest.cpp CompoundMidiTest.cpp CompoundEditTest.cpp
  LIBS rx_engine)
