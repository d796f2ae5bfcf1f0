# A content folder for the style player's end-to-end test: the graph of style/Rhyvex3.txt
# (a Classic player before a kit sampler), three system archives with a text only, and
# RX3Style.bin with the style "Pulse.mid" (rxsmf), the kit "Pulse" and its sample, a
# constant-level phrase fixture of rxsample. The folder is RX_STYLE_CONTENT_DIR.
include(${CMAKE_SOURCE_DIR}/tools/content/ContentTools.cmake)

set(_sc_src ${CMAKE_CURRENT_LIST_DIR}/style)
set(RX_STYLE_CONTENT_DIR ${CMAKE_CURRENT_BINARY_DIR}/style-content)
set(_sc_stage ${CMAKE_CURRENT_BINARY_DIR}/style-stage)

rx_content_cipher(MODE encipher INPUT ${_sc_src}/Rhyvex3.txt OUTPUT ${_sc_stage}/Rhyvex3.enc)
rx_content_archive(OUTPUT ${RX_STYLE_CONTENT_DIR}/RX3Base.bin
  ARGS CommonFiles/Rhyvex3.enc=${_sc_stage}/Rhyvex3.enc
  DEPENDS ${_sc_stage}/Rhyvex3.enc)
# The system archives the plug-in's entry asks for, each with a text of its own only.
rx_text_system_archives(FOLDER ${RX_STYLE_CONTENT_DIR} TEXT ${_sc_src}/system.txt OUTPUTS _sc_archives)
list(APPEND _sc_archives ${RX_STYLE_CONTENT_DIR}/RX3Base.bin)

get_property(_sc_rxsmf GLOBAL PROPERTY RX_SMF_COMMAND)
get_property(_sc_rxsmf_deps GLOBAL PROPERTY RX_SMF_TOOL_DEPENDS)
get_property(_sc_rxsample GLOBAL PROPERTY RX_SAMPLE_COMMAND)
get_property(_sc_rxsample_deps GLOBAL PROPERTY RX_SAMPLE_TOOL_DEPENDS)
add_custom_command(OUTPUT ${_sc_stage}/pulse.mid ${_sc_stage}/phrase_4.flac
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_sc_stage}
  COMMAND ${_sc_rxsmf} ${_sc_src}/pulse.smf.txt ${_sc_stage}
  COMMAND ${_sc_rxsample} --phrases ${_sc_stage}
  DEPENDS ${_sc_rxsmf_deps} ${_sc_rxsample_deps} ${_sc_src}/pulse.smf.txt
  COMMENT "Making the style content's pattern and sample"
  VERBATIM)
rx_content_archive(OUTPUT ${RX_STYLE_CONTENT_DIR}/RX3Style.bin
  ARGS Styles/Pulse.mid=${_sc_stage}/pulse.mid
       "Instruments/01K Pulse.txt=${_sc_src}/01K Pulse.txt"
       Samples/pulse.flac=${_sc_stage}/phrase_4.flac
       Samples/pulse_amb.flac=${_sc_stage}/phrase_amb.flac
  DEPENDS ${_sc_stage}/pulse.mid ${_sc_stage}/phrase_4.flac "${_sc_src}/01K Pulse.txt")
list(APPEND _sc_archives ${RX_STYLE_CONTENT_DIR}/RX3Style.bin)
add_custom_target(rhyvex_style_content DEPENDS ${_sc_archives})
