# Tests of effect files: text scanning, opening and unscrambling, the graph readers with
# real modules, parameter tweaks, the sections after the graph, the front-panel block and
# user preset folders; fixtures enciphered and packed from effects/ at build time.
# Also the effect-file fuzzer and the open-and-build benchmark.
include(${CMAKE_SOURCE_DIR}/tools/content/ContentTools.cmake)

set(_efx_src ${CMAKE_CURRENT_SOURCE_DIR}/effects)
set(_efx ${CMAKE_CURRENT_BINARY_DIR}/effect_fixtures)

rx_content_cipher(MODE encipher INPUT ${_efx_src}/Rhyvex3.txt OUTPUT ${_efx}/stage/Rhyvex3.enc)
rx_content_cipher(MODE encipher INPUT ${_efx_src}/bench.txt OUTPUT ${_efx}/stage/Bench.enc)
# The shipped layout: the enciphered graph in the first archive, plain graphs in another.
rx_content_archive(OUTPUT ${_efx}/archives/RX3Base.bin
  ARGS CommonFiles/Rhyvex3.enc=${_efx}/stage/Rhyvex3.enc
       CommonFiles/Bench.enc=${_efx}/stage/Bench.enc
  DEPENDS ${_efx}/stage/Rhyvex3.enc ${_efx}/stage/Bench.enc)
rx_content_archive(OUTPUT ${_efx}/archives/RX3System1.bin
  ARGS Effects/graph-v3.txt=${_efx_src}/graph-v3.txt
       Effects/graph-v4.txt=${_efx_src}/graph-v4.txt
       Effects/graph-v8.txt=${_efx_src}/graph-v8.txt
       Effects/trailer-v8.txt=${_efx_src}/trailer-v8.txt
       Effects/panel-v9.txt=${_efx_src}/panel-v9.txt
       Effects/loops-v3.txt=${_efx_src}/loops-v3.txt
  DEPENDS ${_efx_src}/graph-v3.txt ${_efx_src}/graph-v4.txt ${_efx_src}/graph-v8.txt
          ${_efx_src}/trailer-v8.txt ${_efx_src}/panel-v9.txt ${_efx_src}/loops-v3.txt)
set(_efx_archives ${_efx}/archives/RX3Base.bin ${_efx}/archives/RX3System1.bin)
add_custom_target(engine_effect_fixtures DEPENDS ${_efx_archives})

rx_test(engine_effect_tests
  SOURCES
    EffectTextTest.cpp EffectFileTest.cpp EffectGraphTest.cpp ParamTweaksTest.cpp
    EffectPanelTest.cpp UserPresetFolderTest.cpp EffectWriterTest.cpp
  LIBS rx_modules rx_engine
  DEPENDS engine_effect_fixtures)

# Seed corpus: the plain graphs of every version, the trailer sections, a front panel
# with every section and a graph wired in loops.
set(_efx_corpus ${CMAKE_CURRENT_BINARY_DIR}/effect_file_corpus)
add_custom_command(OUTPUT ${_efx_corpus}/.made
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_efx_corpus}
  COMMAND ${CMAKE_COMMAND} -E copy ${_efx_src}/graph-v3.txt ${_efx_src}/graph-v4.txt
          ${_efx_src}/graph-v8.txt ${_efx_src}/Rhyvex3.txt ${_efx_src}/trailer-v8.txt
          ${_efx_src}/panel-v9.txt ${_efx_src}/loops-v3.txt ${_efx_corpus}
  COMMAND ${CMAKE_COMMAND} -E touch ${_efx_corpus}/.made
  DEPENDS ${_efx_src}/graph-v3.txt ${_efx_src}/graph-v4.txt ${_efx_src}/graph-v8.txt
          ${_efx_src}/Rhyvex3.txt ${_efx_src}/trailer-v8.txt ${_efx_src}/panel-v9.txt
          ${_efx_src}/loops-v3.txt
  VERBATIM)
add_custom_target(effect_file_corpus DEPENDS ${_efx_corpus}/.made)
rx_fuzzer(effect_file_fuzzer
  SOURCES EffectFileFuzzer.cpp
  LIBS rx_modules rx_engine
  CORPUS ${_efx_corpus}
  CORPUS_TARGET effect_file_corpus)

rx_benchmark(effect_file_bench SOURCES EffectFileBench.cpp LIBS rx_modules rx_engine)
if(TARGET effect_file_bench)
  add_dependencies(effect_file_bench engine_effect_fixtures)
  target_compile_definitions(effect_file_bench PRIVATE RX_EFFECT_ARCHIVES="${_efx}/archives")
endif()
