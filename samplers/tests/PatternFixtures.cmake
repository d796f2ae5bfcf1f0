# The pattern fixtures: MIDI files assembled by rxsmf from patterns/fixtures.smf.txt into
# smf_fixtures/ (read directly by the reader tests, and the fuzzer's seeds), the style
# content packed into kit_content/patterns.bin (phrase style configs, pattern files under
# their SA, PA and Classic names) and phrase samples in kit_content/phrases.bin.
get_property(_rxsmf GLOBAL PROPERTY RX_SMF_COMMAND)
get_property(_rxsmf_deps GLOBAL PROPERTY RX_SMF_TOOL_DEPENDS)
set(_smf ${CMAKE_CURRENT_BINARY_DIR}/smf_fixtures)
set(_smf_listing ${CMAKE_CURRENT_SOURCE_DIR}/patterns/fixtures.smf.txt)
add_custom_command(OUTPUT ${_smf}/.made
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_smf}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_smf}
  COMMAND ${_rxsmf} ${_smf_listing} ${_smf}
  COMMAND ${CMAKE_COMMAND} -E touch ${_smf}/.made
  DEPENDS ${_rxsmf_deps} ${_smf_listing}
  COMMENT "Assembling the MIDI file fixtures"
  VERBATIM)
add_custom_target(smf_fixtures DEPENDS ${_smf}/.made)

set(_long_name "")
foreach(i RANGE 30)  # over 259 characters
  string(APPEND _long_name "LongName_")
endforeach()
set(_pattern_src ${CMAKE_CURRENT_SOURCE_DIR}/patterns/content)
file(GLOB_RECURSE _pattern_texts CONFIGURE_DEPENDS ${_pattern_src}/*)
rx_content_archive(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/kit_content/patterns.bin
  ARGS ${_pattern_src}
       Styles/Funk.mid=${_smf}/channels.mid
       Styles/Waltz.mid=${_smf}/sig34.mid
       Styles/Beats.mid=${_smf}/beats.mid
       Styles/Broken.mid=${_smf}/running_first.mid
       Styles/${_long_name}.mid=${_smf}/kinds.mid
       Styles/Huge.mid=${_smf}/too_long.mid
       Styles/Classic.mid=${_smf}/classic.mid
       Styles/Dense.mid=${_smf}/dense_classic.mid
       "Styles/Funk}Soul}Two.mid=${_smf}/beats.mid"
       "SA/01 Motown 120/01_midi/01_loop_dry_03.mid=${_smf}/channels.mid"
       "SA/01 Motown 120/01_midi/01_loop_dry_04.mid=${_smf}/sa_loop_a.mid"
       "SA/01 Motown 120/01_midi/01_loop_dry_05.mid=${_smf}/sa_loop_b.mid"
       "SA/01 Motown 120/01_midi/01_fill_dry_10.mid=${_smf}/format0_ch10.mid"
       "SA/01 Motown 120/01_midi/01_fill_dry_11.mid=${_smf}/sa_fill.mid"
       "SA/01 Motown 120/01_midi/01_half_dry_20.mid=${_smf}/kinds.mid"
       "PA/50 Shaker 120-8/50_midi/50_loop_dry_01.mid=${_smf}/fold13.mid"
       "PA/50 Shaker 120-8/50_midi/50_loop_dry_02.mid=${_smf}/kinds.mid"
       "PA/50 Shaker 120-8T/50_midi/50_loop_dry_01.mid=${_smf}/pa_a.mid"
       "PA/50 Shaker 120-8T/50_midi/50_loop_dry_02.mid=${_smf}/pa_b.mid"
  DEPENDS ${_pattern_texts} ${_smf}/.made)

# Phrase samples from rxsample: phrase_N.flac holds the constant level N/16 (left), so a
# test sees which phrase sounds; phrase_amb.flac is the ambience.
get_property(_rxsample GLOBAL PROPERTY RX_SAMPLE_COMMAND)
get_property(_rxsample_deps GLOBAL PROPERTY RX_SAMPLE_TOOL_DEPENDS)
set(_ph ${CMAKE_CURRENT_BINARY_DIR}/phrase_fixtures)
add_custom_command(OUTPUT ${_ph}/.made
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_ph}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_ph}
  COMMAND ${_rxsample} --phrases ${_ph}
  COMMAND ${CMAKE_COMMAND} -E touch ${_ph}/.made
  DEPENDS ${_rxsample_deps}
  COMMENT "Making the phrase sample fixtures"
  VERBATIM)
set(_sa "SA/01 Motown 120/01_flac")
set(_pa "PA/50 Shaker 120-8T/50_flac")
rx_content_archive(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/kit_content/phrases.bin
  ARGS "${_sa}/01_loop_dry_03 001.flac=${_ph}/phrase_1.flac"
       "${_sa}/01_loop_wet_03 002.flac=${_ph}/phrase_amb.flac"
       "${_sa}/01_loop_dry_03 002.flac=${_ph}/phrase_2.flac"
       "${_sa}/01_loop_dry_03 003.flac=${_ph}/phrase_3.flac"
       "${_sa}/01_loop_dry_10 001.flac=${_ph}/phrase_7.flac"
       "${_sa}/01_fill_dry_17 001.flac=${_ph}/phrase_6.flac"
       "${_sa}/01_half_dry_20 001.flac=${_ph}/phrase_8.flac"
       "Samples/Motown_kick.flac=${_ph}/phrase_5.flac"
       "${_pa}/50_loop_dry_01 001.flac=${_ph}/phrase_1.flac"
       "${_pa}/50_loop_dry_03 001.flac=${_ph}/phrase_4.flac"
       "${_pa}/50_loop_wet_03 001.flac=${_ph}/phrase_amb.flac"
  DEPENDS ${_ph}/.made)
add_custom_target(pattern_fixtures DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/kit_content/patterns.bin
                                           ${CMAKE_CURRENT_BINARY_DIR}/kit_content/phrases.bin)
add_dependencies(pattern_fixtures smf_fixtures)
