# The fixture kits of the kit-sampler tests, packed into kit_content/kits.bin: definitions
# from kits/, banks written by rxbank, and samples taken from the sample fixtures (16- and
# 24-bit FLAC, and an Ogg stream under a ".ogg.flac" name). Needs ${_fx} and sample_fixtures.
get_property(_rxbank GLOBAL PROPERTY RX_BANK_COMMAND)
get_property(_rxbank_deps GLOBAL PROPERTY RX_BANK_TOOL_DEPENDS)
set(_kit_src ${CMAKE_CURRENT_SOURCE_DIR}/kits)
set(_kit_stage ${CMAKE_CURRENT_BINARY_DIR}/kit_stage)
set(_kit_bin ${CMAKE_CURRENT_BINARY_DIR}/kit_content/kits.bin)
file(GLOB _kit_texts CONFIGURE_DEPENDS ${_kit_src}/Instruments/*.txt)

# Program n, parameter p: 0 dry level, 2 ambience level, 4 pan, 35 + j layer j.
add_custom_command(OUTPUT ${_kit_stage}/deep.fxb ${_kit_stage}/funk.fxb
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kit_stage}
  COMMAND ${_rxbank} ${_kit_stage}/deep.fxb 36:0=0.6 36:2=0 36:4=1 36:35=0.45
  COMMAND ${_rxbank} ${_kit_stage}/funk.fxb 38:35=0.5 38:36=0.6 38:37=0.7 38:4=0.25
  DEPENDS ${_rxbank_deps}
  COMMENT "Writing the fixture kit banks"
  VERBATIM)

rx_content_archive(OUTPUT ${_kit_bin}
  ARGS ${_kit_src}
       "Instruments/02K Deep.fxb=${_kit_stage}/deep.fxb"
       "Instruments/01S Funk.fxb=${_kit_stage}/funk.fxb"
       Samples/k16.flac=${_fx}/f16_st.flac
       Samples/k16_amb.flac=${_fx}/f16_mo.flac
       Samples/s24.flac=${_fx}/f24_st.flac
       Samples/tone.ogg.flac=${_fx}/tone_st.ogg
       Samples/huge.flac=${_fx}/crafted_total_7fff0000.flac
       Samples/badchain.ogg.flac=${_fx}/crafted_chain_bad_link.ogg
  DEPENDS ${_kit_texts} ${_kit_stage}/deep.fxb ${_kit_stage}/funk.fxb ${_fx}/.made)
add_custom_target(kit_fixtures DEPENDS ${_kit_bin})
add_dependencies(kit_fixtures sample_fixtures)
