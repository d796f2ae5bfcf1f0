# Tests of the content archives, the effect cipher and the front-panel model, with
# fixture archives packed from content/ at build time, and the archive fuzzer.
include(${CMAKE_SOURCE_DIR}/tools/content/ContentTools.cmake)

set(_src ${CMAKE_CURRENT_SOURCE_DIR}/content)
set(_fx ${CMAKE_CURRENT_BINARY_DIR}/content_fixtures)
file(GLOB_RECURSE _content_sources CONFIGURE_DEPENDS ${_src}/*)

rx_content_archive(OUTPUT ${_fx}/layout/layout.bin
  ARGS ${_src}/layout --second ${_src}/layout-second DEPENDS ${_content_sources})
# The same name twice: the later record decides, the offsets still advance past both.
rx_content_archive(OUTPUT ${_fx}/dup/dup.bin
  ARGS d.txt=${_src}/layout/b.txt d.txt=${_src}/layout/a/x.txt e.txt=${_src}/layout/b.txt
  DEPENDS ${_content_sources})
rx_content_archive(OUTPUT ${_fx}/store/alpha.bin ARGS ${_src}/alpha DEPENDS ${_content_sources})
rx_content_archive(OUTPUT ${_fx}/store/beta.bin ARGS --list ${_src}/beta.list DEPENDS ${_content_sources})
add_custom_command(OUTPUT ${_fx}/store/junk.bin
  COMMAND ${CMAKE_COMMAND} -E copy ${_src}/junk.txt ${_fx}/store/junk.bin
  DEPENDS ${_src}/junk.txt VERBATIM)
rx_content_cipher(MODE encipher INPUT ${_src}/effect.txt OUTPUT ${_fx}/cipher/effect.enc)
add_custom_command(OUTPUT ${_fx}/cipher/effect.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${_src}/effect.txt ${_fx}/cipher/effect.txt
  DEPENDS ${_src}/effect.txt VERBATIM)

set(_fixtures ${_fx}/layout/layout.bin ${_fx}/dup/dup.bin ${_fx}/store/alpha.bin ${_fx}/store/beta.bin
    ${_fx}/store/junk.bin ${_fx}/cipher/effect.enc ${_fx}/cipher/effect.txt)
add_custom_target(engine_content_fixtures DEPENDS ${_fixtures})

# Paths are relative to the test's working folder (its build folder), so they read
# the same under Wine.
rx_test(engine_content_tests
  SOURCES
    DbFileWrapperTest.cpp DiskImageTest.cpp EffectCipherTest.cpp GraphicalObjectsTest.cpp
  LIBS rx_engine
  DEPENDS engine_content_fixtures)

# Seed corpus: the fixture archives.
set(_corpus ${CMAKE_CURRENT_BINARY_DIR}/disk_image_corpus)
add_custom_command(OUTPUT ${_corpus}/.made
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_corpus}
  COMMAND ${CMAKE_COMMAND} -E copy ${_fx}/layout/layout.bin ${_fx}/dup/dup.bin ${_fx}/store/alpha.bin
          ${_fx}/store/beta.bin ${_fx}/store/junk.bin ${_corpus}
  COMMAND ${CMAKE_COMMAND} -E touch ${_corpus}/.made
  DEPENDS ${_fixtures} VERBATIM)
add_custom_target(disk_image_corpus DEPENDS ${_corpus}/.made)
rx_fuzzer(disk_image_fuzzer
  SOURCES DiskImageFuzzer.cpp
  LIBS rx_engine
  CORPUS ${_corpus}
  CORPUS_TARGET disk_image_corpus)
