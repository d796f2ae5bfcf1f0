# The content tools rxpack, rxcipher, rxsample (sample fixtures), rxbitmaps (test bitmaps),
# rxbank (kit banks), rxsmf (MIDI files from listings), rxcursor (a test cursor), rxstyle (the
# default styles as rxsmf listings), rxonsets (checks and draws rendered drums), rxgraph (the
# instrument's effect file, built through the module factory) and rxpanel (the default front
# panel: pictures, text tables and the graph with its panel), rxfont (a test TrueType font), and
# functions that run them at build time:
#   rx_content_archive(OUTPUT <file.bin> ARGS <rxpack sources...> [DEPENDS <files...>])
#   rx_content_cipher(MODE encipher|decipher INPUT <file> OUTPUT <file>)
#   rx_fixture_bitmaps(OUTPUT <file.bin>): the test bitmaps packed into one archive
#   rx_text_system_archives(FOLDER <dir> TEXT <file> OUTPUTS <var>): the three system
#     archives the plug-in's entry asks for, each holding only that text
#   rx_cursor_files(DIR <folder> OUTPUT <stamp>): the program's cursors and the .cur fixtures
#   rx_cursor_resources(DIR <folder> RC <file.rc>): those cursors as resources 1001 to 1018
#   rx_bmp_files(DIR <folder> OUTPUT <stamp>): the BMP reader's fixtures
#   rx_font_file(OUTPUT <file.ttf>): the font "Quorvanix Fixture Sans"
# They run on the build machine: a cross build takes them from RX_HOST_TOOLS, or makes them
# with the host compiler in a native engine build of its own; a fuzz build takes them from
# RX_HOST_TOOLS when it is set, or makes them.
# Included from several places (this folder, tests that need fixtures); defined once.
include_guard(GLOBAL)

set(_rx_content_dir ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(_rx_content_root ${_rx_content_dir}/../.. ABSOLUTE)

set(RX_HOST_TOOLS "" CACHE PATH
    "A cross build takes its content tools from this folder (a native build's tools/content) instead of building them")
set(_rx_tool_names rxpack rxcipher rxsample rxbitmaps rxbank rxsmf rxcursor rxstyle rxonsets rxpanel rxgraph rxfont)
if(CMAKE_CROSSCOMPILING OR (RX_FUZZ AND RX_HOST_TOOLS))
  if(RX_HOST_TOOLS)
    set(_rx_host ${RX_HOST_TOOLS})
    add_custom_target(rx_content_tools_host)
  else()
    # A native engine build of the project that makes only the tools (rxgraph links the
    # engine, modules and samplers).
    include(ExternalProject)
    set(_rx_host_build ${CMAKE_BINARY_DIR}/_host_tools)
    set(_rx_host ${_rx_host_build}/tools/content)
    set(_rx_host_targets "")
    set(_rx_host_files "")
    foreach(t IN LISTS _rx_tool_names)
      list(APPEND _rx_host_targets --target ${t})
      list(APPEND _rx_host_files ${_rx_host}/${t})
    endforeach()
    ExternalProject_Add(rx_content_tools_host
      SOURCE_DIR ${_rx_content_root}
      BINARY_DIR ${_rx_host_build}
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DRX_ENGINE_ONLY=ON -DRX_RUN_TESTS=OFF
                 -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
                 -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
                 -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${_rx_host_build} ${_rx_host_targets}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${_rx_host_files}
      LOG_CONFIGURE ON
      LOG_OUTPUT_ON_FAILURE ON)
  endif()
  # The scripts (the demo) find the tools through this file.
  file(WRITE ${CMAKE_BINARY_DIR}/content-tools-dir.txt "${_rx_host}\n")
  foreach(t IN LISTS _rx_tool_names)
    string(TOUPPER ${t} name)
    string(REGEX REPLACE "^RX" "" name ${name})
    set_property(GLOBAL PROPERTY RX_${name}_COMMAND ${_rx_host}/${t})
    set_property(GLOBAL PROPERTY RX_${name}_TOOL_DEPENDS rx_content_tools_host ${_rx_host}/${t})
  endforeach()
  set_property(GLOBAL PROPERTY RX_CONTENT_TOOL_DEPENDS rx_content_tools_host ${_rx_host}/rxpack
                                                      ${_rx_host}/rxcipher)
else()
  # The cipher source is the engine's own, so tool and plug-in share the one key.
  add_executable(rxpack ${_rx_content_dir}/PackMain.cpp ${_rx_content_dir}/ArchiveWriter.cpp)
  add_executable(rxcipher ${_rx_content_dir}/CipherMain.cpp ${_rx_content_root}/engine/content/EffectCipher.cpp)
  add_executable(rxbank ${_rx_content_dir}/BankMain.cpp)
  add_executable(rxsmf ${_rx_content_dir}/SmfMain.cpp)
  add_executable(rxcursor ${_rx_content_dir}/CursorMain.cpp)
  add_executable(rxstyle ${_rx_content_dir}/StyleMain.cpp)
  add_executable(rxfont ${_rx_content_dir}/FontMain.cpp)
  foreach(t rxpack rxcipher rxbank rxsmf rxcursor rxstyle rxfont)
    target_include_directories(${t} PRIVATE ${_rx_content_root})
    target_compile_options(${t} PRIVATE -Wall -Wextra -Werror)
    target_compile_features(${t} PRIVATE cxx_std_17)
  endforeach()
  # rxsample encodes with libFLAC and libvorbisenc; the decoders link libvorbisfile.
  find_path(RX_VORBISENC_INC vorbis/vorbisenc.h)
  find_library(RX_VORBISENC_LIB vorbisenc)
  find_library(RX_VORBIS_LIB vorbis)
  find_library(RX_OGG_LIB ogg)
  find_library(RX_FLAC_LIB FLAC)
  if(RX_VORBISENC_INC AND RX_VORBISENC_LIB AND RX_VORBIS_LIB AND RX_OGG_LIB AND RX_FLAC_LIB)
    add_executable(rxsample ${_rx_content_dir}/SampleMain.cpp ${_rx_content_dir}/SampleEncoders.cpp
                            ${_rx_content_dir}/DrumSynth.cpp ${_rx_content_dir}/DefaultKits.cpp
                            ${_rx_content_dir}/DefaultPhrases.cpp)
    target_include_directories(rxsample PRIVATE ${_rx_content_root} ${RX_VORBISENC_INC})
    target_compile_options(rxsample PRIVATE -Wall -Wextra -Werror)
    target_compile_features(rxsample PRIVATE cxx_std_17)
    target_link_libraries(rxsample PRIVATE ${RX_FLAC_LIB} ${RX_VORBISENC_LIB} ${RX_VORBIS_LIB} ${RX_OGG_LIB} m)
  else()
    message(FATAL_ERROR "rxsample needs libFLAC and libvorbisenc: run scripts/setup.sh")
  endif()
  # rxbitmaps writes PNGs with the build machine's libpng (Debian's libpng-dev).
  find_package(PNG REQUIRED)
  add_library(rx_content_images STATIC ${_rx_content_dir}/ContentImages.cpp)
  target_include_directories(rx_content_images PUBLIC ${_rx_content_root})
  target_link_libraries(rx_content_images PUBLIC PNG::PNG)
  add_executable(rxbitmaps ${_rx_content_dir}/BitmapsMain.cpp)
  add_executable(rxonsets ${_rx_content_dir}/OnsetsMain.cpp)
  # The panel writer is a library of its own too: the native tests read what it writes.
  add_library(rx_panel_graph STATIC ${_rx_content_dir}/PanelGraph.cpp)
  target_include_directories(rx_panel_graph PUBLIC ${_rx_content_root})
  add_executable(rxpanel ${_rx_content_dir}/PanelMain.cpp)
  target_link_libraries(rxpanel PRIVATE rx_panel_graph)
  foreach(t rx_content_images rx_panel_graph rxbitmaps rxonsets rxpanel)
    if(NOT t MATCHES "^rx_")
      target_link_libraries(${t} PRIVATE rx_content_images)
    endif()
    target_compile_options(${t} PRIVATE -Wall -Wextra -Werror)
    target_compile_features(${t} PRIVATE cxx_std_17)
  endforeach()
  set_property(GLOBAL PROPERTY RX_PACK_COMMAND rxpack)
  set_property(GLOBAL PROPERTY RX_CIPHER_COMMAND rxcipher)
  set_property(GLOBAL PROPERTY RX_CONTENT_TOOL_DEPENDS rxpack rxcipher)
  set_property(GLOBAL PROPERTY RX_SAMPLE_COMMAND $<TARGET_FILE:rxsample>)
  set_property(GLOBAL PROPERTY RX_SAMPLE_TOOL_DEPENDS rxsample)
  set_property(GLOBAL PROPERTY RX_BITMAPS_COMMAND $<TARGET_FILE:rxbitmaps>)
  set_property(GLOBAL PROPERTY RX_BITMAPS_TOOL_DEPENDS rxbitmaps)
  set_property(GLOBAL PROPERTY RX_BANK_COMMAND $<TARGET_FILE:rxbank>)
  set_property(GLOBAL PROPERTY RX_BANK_TOOL_DEPENDS rxbank)
  set_property(GLOBAL PROPERTY RX_SMF_COMMAND $<TARGET_FILE:rxsmf>)
  set_property(GLOBAL PROPERTY RX_SMF_TOOL_DEPENDS rxsmf)
  set_property(GLOBAL PROPERTY RX_CURSOR_COMMAND $<TARGET_FILE:rxcursor>)
  set_property(GLOBAL PROPERTY RX_CURSOR_TOOL_DEPENDS rxcursor)
  set_property(GLOBAL PROPERTY RX_STYLE_COMMAND $<TARGET_FILE:rxstyle>)
  set_property(GLOBAL PROPERTY RX_STYLE_TOOL_DEPENDS rxstyle)
  set_property(GLOBAL PROPERTY RX_FONT_COMMAND $<TARGET_FILE:rxfont>)
  set_property(GLOBAL PROPERTY RX_FONT_TOOL_DEPENDS rxfont)
  set_property(GLOBAL PROPERTY RX_ONSETS_COMMAND $<TARGET_FILE:rxonsets>)
  set_property(GLOBAL PROPERTY RX_PANEL_COMMAND $<TARGET_FILE:rxpanel>)
  set_property(GLOBAL PROPERTY RX_PANEL_TOOL_DEPENDS rxpanel)
  # rxgraph links the project's engine, modules and samplers.
  add_executable(rxgraph ${_rx_content_dir}/GraphMain.cpp)
  target_link_libraries(rxgraph PRIVATE rx_samplers rx_modules rx_engine)
  target_compile_options(rxgraph PRIVATE -Wall -Wextra -Werror)
  target_compile_features(rxgraph PRIVATE cxx_std_17)
  set_property(GLOBAL PROPERTY RX_GRAPH_COMMAND $<TARGET_FILE:rxgraph>)
  set_property(GLOBAL PROPERTY RX_GRAPH_TOOL_DEPENDS rxgraph)
  # All in one folder, which a cross build can take as its RX_HOST_TOOLS.
  set_target_properties(${_rx_tool_names} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/content)
  # The tools that run for a moment compile as the test programs do (RX_TEST_FLAGS: the test
  # presets' level, sanitisers kept); rxsample's synthesis and encoding and rxonsets, which
  # work through audio, keep the build's.
  if(RX_TEST_FLAGS)
    foreach(t rxpack rxcipher rxbank rxsmf rxcursor rxstyle rxfont rxbitmaps rxpanel rx_panel_graph rxgraph)
      target_compile_options(${t} PRIVATE ${RX_TEST_FLAGS})
    endforeach()
    set_source_files_properties(${_rx_content_dir}/SampleMain.cpp ${_rx_content_dir}/DefaultKits.cpp
                                ${_rx_content_dir}/DefaultPhrases.cpp
                                PROPERTIES COMPILE_OPTIONS "${RX_TEST_FLAGS}")
  endif()
endif()

function(rx_content_archive)
  cmake_parse_arguments(A "" "OUTPUT" "ARGS;DEPENDS" ${ARGN})
  get_property(tool GLOBAL PROPERTY RX_PACK_COMMAND)
  get_property(tools GLOBAL PROPERTY RX_CONTENT_TOOL_DEPENDS)
  get_filename_component(dir ${A_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${A_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${tool} -o ${A_OUTPUT} ${A_ARGS}
    DEPENDS ${tools} ${A_DEPENDS}
    COMMENT "Packing content archive ${A_OUTPUT}"
    VERBATIM)
endfunction()

function(rx_content_cipher)
  cmake_parse_arguments(A "" "MODE;INPUT;OUTPUT" "" ${ARGN})
  get_property(tool GLOBAL PROPERTY RX_CIPHER_COMMAND)
  get_property(tools GLOBAL PROPERTY RX_CONTENT_TOOL_DEPENDS)
  get_filename_component(dir ${A_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${A_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${tool} ${A_MODE} ${A_INPUT} ${A_OUTPUT}
    DEPENDS ${tools} ${A_INPUT}
    COMMENT "Running rxcipher ${A_MODE} for ${A_OUTPUT}"
    VERBATIM)
endfunction()

function(rx_fixture_bitmaps)
  cmake_parse_arguments(A "" "OUTPUT" "" ${ARGN})
  get_property(bitmaps GLOBAL PROPERTY RX_BITMAPS_COMMAND)
  get_property(pack GLOBAL PROPERTY RX_PACK_COMMAND)
  get_property(tools GLOBAL PROPERTY RX_CONTENT_TOOL_DEPENDS)
  get_property(bitmapTools GLOBAL PROPERTY RX_BITMAPS_TOOL_DEPENDS)
  set(files ${A_OUTPUT}.files)
  add_custom_command(OUTPUT ${A_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${files}
    COMMAND ${bitmaps} ${files}
    COMMAND ${pack} -o ${A_OUTPUT} ${files}
    DEPENDS ${tools} ${bitmapTools}
    COMMENT "Writing fixture bitmaps ${A_OUTPUT}"
    VERBATIM)
endfunction()

function(rx_text_system_archives)
  cmake_parse_arguments(A "" "FOLDER;TEXT;OUTPUTS" "" ${ARGN})
  set(out "")
  foreach(i 1 2 3)
    rx_content_archive(OUTPUT ${A_FOLDER}/RX3System${i}.bin
      ARGS System/RX3System${i}.txt=${A_TEXT}
      DEPENDS ${A_TEXT})
    list(APPEND out ${A_FOLDER}/RX3System${i}.bin)
  endforeach()
  set(${A_OUTPUTS} ${out} PARENT_SCOPE)
endfunction()

# rxbitmaps run with one of its folder options (--cursors, --bmps) into DIR, stamped by OUTPUT.
function(_rx_bitmaps_into option)
  cmake_parse_arguments(A "" "DIR;OUTPUT" "" ${ARGN})
  get_property(bitmaps GLOBAL PROPERTY RX_BITMAPS_COMMAND)
  get_property(bitmapTools GLOBAL PROPERTY RX_BITMAPS_TOOL_DEPENDS)
  add_custom_command(OUTPUT ${A_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${A_DIR}
    COMMAND ${bitmaps} ${option} ${A_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${A_OUTPUT}
    DEPENDS ${bitmapTools}
    VERBATIM)
endfunction()

function(rx_cursor_files)
  _rx_bitmaps_into(--cursors ${ARGN})
endfunction()

# The BMP reader's fixtures (every depth, header forms, a resource bitmap) into a folder.
function(rx_bmp_files)
  _rx_bitmaps_into(--bmps ${ARGN})
endfunction()

function(rx_font_file)
  cmake_parse_arguments(A "" "OUTPUT" "" ${ARGN})
  get_property(tool GLOBAL PROPERTY RX_FONT_COMMAND)
  get_property(tools GLOBAL PROPERTY RX_FONT_TOOL_DEPENDS)
  get_filename_component(dir ${A_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${A_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${tool} ${A_OUTPUT}
    DEPENDS ${tools}
    COMMENT "Writing test font ${A_OUTPUT}"
    VERBATIM)
endfunction()

# An .rc file naming the cursors of rx_cursor_files as resources 1000 + id (ids 1 to 18); a
# target that compiles it must depend on the cursor files' stamp.
function(rx_cursor_resources)
  cmake_parse_arguments(A "" "DIR;RC" "" ${ARGN})
  rx_cursor_files(DIR ${A_DIR} OUTPUT ${A_DIR}/.made)
  set(lines "")
  foreach(n RANGE 1 18)
    math(EXPR id "1000 + ${n}")
    string(APPEND lines "${id} CURSOR \"${A_DIR}/cursor${n}.cur\"\n")
  endforeach()
  file(WRITE ${A_RC} "${lines}")
  set_source_files_properties(${A_RC} PROPERTIES OBJECT_DEPENDS ${A_DIR}/.made)
endfunction()
