# The default content the plug-in starts from: the four archives the entry checks for.
#   RX3Base.bin     CommonFiles and bitmaps: the enciphered instrument graph with its front
#                   panel "CommonFiles/Rhyvex3.enc" (rxgraph builds the graph through the
#                   module factory, rxpanel adds the panel), the editor's text tables and the
#                   panel's pictures (the same in both profiles)
#   RX3System1.bin  Instruments and Samples: three kits a slot, samples made by rxsample
#   RX3System2.bin  Styles: the Classic styles (rxstyle, then rxsmf) and "styles.txt"
#   RX3System3.bin  SA and PA: the style-phrase and percussion-phrase folders (rxsample
#                   --phrase-content, their MIDI files through rxsmf)
# Two profiles: target rhyvex_content builds "lite" into ${CMAKE_BINARY_DIR}/content
# (RX_CONTENT_DIR, for the tests), rhyvex_content_full builds "full" into
# ${CMAKE_BINARY_DIR}/content-full (RX_CONTENT_FULL_DIR, for the demo and the shipped
# instrument).
include(${CMAKE_CURRENT_LIST_DIR}/../ContentTools.cmake)

set(_dc_src ${CMAKE_CURRENT_LIST_DIR})
set(RX_CONTENT_DIR ${CMAKE_BINARY_DIR}/content)
set(RX_CONTENT_FULL_DIR ${CMAKE_BINARY_DIR}/content-full)

get_property(_dc_sample GLOBAL PROPERTY RX_SAMPLE_COMMAND)
get_property(_dc_sample_deps GLOBAL PROPERTY RX_SAMPLE_TOOL_DEPENDS)
get_property(_dc_smf GLOBAL PROPERTY RX_SMF_COMMAND)
get_property(_dc_smf_deps GLOBAL PROPERTY RX_SMF_TOOL_DEPENDS)
get_property(_dc_style GLOBAL PROPERTY RX_STYLE_COMMAND)
get_property(_dc_style_deps GLOBAL PROPERTY RX_STYLE_TOOL_DEPENDS)
get_property(_dc_panel GLOBAL PROPERTY RX_PANEL_COMMAND)
get_property(_dc_panel_deps GLOBAL PROPERTY RX_PANEL_TOOL_DEPENDS)
get_property(_dc_graph GLOBAL PROPERTY RX_GRAPH_COMMAND)
get_property(_dc_graph_deps GLOBAL PROPERTY RX_GRAPH_TOOL_DEPENDS)

set(_dc_stage_root ${CMAKE_CURRENT_BINARY_DIR}/default-stage)
add_custom_command(OUTPUT ${_dc_stage_root}/Rhyvex3.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_dc_stage_root}
  COMMAND ${_dc_graph} ${_dc_stage_root}/Rhyvex3.txt
  DEPENDS ${_dc_graph_deps}
  COMMENT "Building the instrument graph"
  VERBATIM)
# The front panel: the graph with it, its pictures and text tables (RX_PANEL_FILES_DIR) and
# the list of its parameter controls (RX_PANEL_BINDINGS, for the tests).
set(_dc_panel_dir ${_dc_stage_root}/panel)
set(RX_PANEL_FILES_DIR ${_dc_panel_dir}/files)
set(RX_PANEL_BINDINGS ${_dc_panel_dir}/bindings.txt)
add_custom_command(OUTPUT ${_dc_panel_dir}/Rhyvex3.txt ${RX_PANEL_BINDINGS}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${RX_PANEL_FILES_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RX_PANEL_FILES_DIR}
  COMMAND ${_dc_panel} ${_dc_stage_root}/Rhyvex3.txt ${_dc_panel_dir}/Rhyvex3.txt ${RX_PANEL_FILES_DIR} ${RX_PANEL_BINDINGS}
  DEPENDS ${_dc_panel_deps} ${_dc_stage_root}/Rhyvex3.txt
  COMMENT "Drawing the front panel"
  VERBATIM)
rx_content_cipher(MODE encipher INPUT ${_dc_panel_dir}/Rhyvex3.txt OUTPUT ${_dc_stage_root}/Rhyvex3.enc)

function(_rx_default_content profile outdir target)
  set(stage ${_dc_stage_root}/${profile})
  set(kits)
  foreach(kit Studio Vintage Electro)
    # One stamp a kit: the kit tool writes many files.
    set(stamp ${stage}/${kit}.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/system1
      COMMAND ${_dc_sample} --kit ${profile} ${kit} ${stage}/system1
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${_dc_sample_deps}
      COMMENT "Synthesizing the ${profile} ${kit} kits"
      VERBATIM)
    list(APPEND kits ${stamp})
  endforeach()
  rx_content_archive(OUTPUT ${outdir}/RX3System1.bin ARGS ${stage}/system1 DEPENDS ${kits})

  set(styles ${stage}/system2)
  add_custom_command(OUTPUT ${styles}/styles.list
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${styles}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${styles}/Styles
    COMMAND ${_dc_style} ${_dc_src}/grooves.txt ${profile} ${styles}
    COMMAND ${_dc_smf} ${styles}/styles.smf ${styles}/Styles
    DEPENDS ${_dc_style_deps} ${_dc_smf_deps} ${_dc_src}/grooves.txt
    COMMENT "Writing the ${profile} Classic styles"
    VERBATIM)
  rx_content_archive(OUTPUT ${outdir}/RX3System2.bin ARGS --list ${styles}/styles.list
    DEPENDS ${styles}/styles.list)

  rx_content_archive(OUTPUT ${outdir}/RX3Base.bin
    ARGS CommonFiles/Rhyvex3.enc=${_dc_stage_root}/Rhyvex3.enc ${RX_PANEL_FILES_DIR}
    DEPENDS ${_dc_stage_root}/Rhyvex3.enc ${RX_PANEL_BINDINGS})
  set(phrases ${stage}/system3)
  add_custom_command(OUTPUT ${stage}/phrases.smf
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${phrases}
    COMMAND ${_dc_sample} --phrase-content ${profile} ${phrases} ${stage}/phrases.smf
    COMMAND ${_dc_smf} ${stage}/phrases.smf ${phrases}
    DEPENDS ${_dc_sample_deps} ${_dc_smf_deps}
    COMMENT "Synthesizing the ${profile} style and percussion phrases"
    VERBATIM)
  rx_content_archive(OUTPUT ${outdir}/RX3System3.bin ARGS ${phrases} DEPENDS ${stage}/phrases.smf)
  add_custom_target(${target} ${ARGN} DEPENDS ${outdir}/RX3Base.bin ${outdir}/RX3System1.bin
                                             ${outdir}/RX3System2.bin ${outdir}/RX3System3.bin)
endfunction()

_rx_default_content(lite ${RX_CONTENT_DIR} rhyvex_content ALL)
_rx_default_content(full ${RX_CONTENT_FULL_DIR} rhyvex_content_full)
