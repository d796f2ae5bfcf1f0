# Presets and their text blocks, stored presets and programs, MIDI dispatch, parameter
# views and module removal.
rx_test(engine_preset_tests
  SOURCES
    PresetTextTest.cpp PresetOpsTest.cpp CompoundMidiTest.cpp CompoundEditTest.cpp
  LIBS rx_engine)

# The fuzzers of program and bank chunks and user preset files, on the front-panel fixture's
# graph; their seeds are that graph's state written by the engine, and crafted ones made from
# them (PresetChunkSeeds.cpp).
if(RX_FUZZ)
  set(_pcf_graph ${CMAKE_CURRENT_SOURCE_DIR}/effects/panel-v9.txt)
  set(_pcf_corpus ${CMAKE_CURRENT_BINARY_DIR}/preset_chunk_corpus)
  add_executable(preset_chunk_seeds PresetChunkSeeds.cpp)
  target_compile_options(preset_chunk_seeds PRIVATE ${RX_WARNINGS})
  target_compile_definitions(preset_chunk_seeds PRIVATE RX_PRESET_FUZZ_GRAPH="${_pcf_graph}")
  target_include_directories(preset_chunk_seeds PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(preset_chunk_seeds PRIVATE rx_modules rx_engine)
  add_custom_command(OUTPUT ${_pcf_corpus}/.made
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_pcf_corpus}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pcf_corpus}
    COMMAND preset_chunk_seeds ${_pcf_corpus}
    COMMAND ${CMAKE_COMMAND} -E touch ${_pcf_corpus}/.made
    DEPENDS preset_chunk_seeds ${_pcf_graph}
    VERBATIM)
  add_custom_target(preset_chunk_corpus DEPENDS ${_pcf_corpus}/.made)
  rx_fuzzer(preset_chunk_fuzzer
    SOURCES PresetChunkFuzzer.cpp
    LIBS rx_modules rx_engine
    CORPUS ${_pcf_corpus}
    CORPUS_TARGET preset_chunk_corpus)
  target_compile_definitions(preset_chunk_fuzzer PRIVATE RX_PRESET_FUZZ_GRAPH="${_pcf_graph}")
  # The plug-in's check and read of a host's chunk on the same seeds: the check answers as
  # the read, a chunk taken is written and taken again.
  rx_fuzzer(chunk_check_fuzzer
    SOURCES ChunkCheckFuzzer.cpp
    LIBS rx_engine
    CORPUS ${_pcf_corpus}
    CORPUS_TARGET preset_chunk_corpus)
endif()
