# A content folder whose graph is the default instrument's sound path (its master volume
# shown to the host) plus 640 level controls, among them the names the program change
# treats apart: enough host parameters for a bank above 30000 bytes and for the old
# layout's reorder. The folder is RX_PARAMS_CONTENT_DIR.
include(${CMAKE_SOURCE_DIR}/tools/content/ContentTools.cmake)

set(_pc_src ${CMAKE_CURRENT_LIST_DIR})
set(RX_PARAMS_CONTENT_DIR ${CMAKE_CURRENT_BINARY_DIR}/params-content)
set(_pc_stage ${CMAKE_CURRENT_BINARY_DIR}/params-stage)
set(_pc_names "Mute Perc1" "Kit" "Style" "Pause Active 2")
set(_pc_extra 640)

# The default graph's lines: header, module count, modules, then connections and trailer.
set(_pc_default ${CMAKE_SOURCE_DIR}/tools/content/default/Rhyvex3.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_pc_default})
file(STRINGS ${_pc_default} _pc_lines)
list(LENGTH _pc_lines _pc_total)
list(GET _pc_lines 3 _pc_default_count)
# Walk the modules: a header (a compound adds its section line), a parameter count and
# its lines, then four pin blocks "XX|n" with n lines each.
set(_pc_at 4)
foreach(_pc_m RANGE 1 ${_pc_default_count})
  list(GET _pc_lines ${_pc_at} _pc_header)
  math(EXPR _pc_at "${_pc_at} + 1")
  if(_pc_header MATCHES "^20002[|]")
    math(EXPR _pc_at "${_pc_at} + 1")
  endif()
  list(GET _pc_lines ${_pc_at} _pc_n)
  math(EXPR _pc_at "${_pc_at} + 1 + ${_pc_n}")
  foreach(_pc_block RANGE 1 4)
    list(GET _pc_lines ${_pc_at} _pc_pins)
    string(REGEX REPLACE "^[A-Z]+[|]" "" _pc_n "${_pc_pins}")
    math(EXPR _pc_at "${_pc_at} + 1 + ${_pc_n}")
  endforeach()
endforeach()
set(_pc_head "")
set(_pc_tail "")
math(EXPR _pc_last_line "${_pc_total} - 1")
set(_pc_presets -1)  # the default's programs are left out: this graph keeps "Memory" slots
set(_pc_skip 0)
foreach(_pc_i RANGE 4 ${_pc_last_line})
  list(GET _pc_lines ${_pc_i} _pc_line)
  if(_pc_skip GREATER 0)
    math(EXPR _pc_skip "${_pc_skip} - 1")
    continue()
  endif()
  if(_pc_presets GREATER 0 AND _pc_line MATCHES "^[^|]*[|]([0-9]+)[|]")
    set(_pc_skip ${CMAKE_MATCH_1})
    math(EXPR _pc_presets "${_pc_presets} - 1")
    continue()
  endif()
  if(_pc_presets EQUAL -1 AND _pc_line MATCHES "^FP[|]([0-9]+)$")
    set(_pc_presets ${CMAKE_MATCH_1})
    set(_pc_line "FP|0")
  endif()
  # The master volume is shown to the host.
  if(_pc_line MATCHES "^(.*)[|]0[|]Master Volume$")
    set(_pc_line "${CMAKE_MATCH_1}|1|Master Volume")
  endif()
  # The extra controls take the names "Style" and "Kit": the default's are not shown.
  if(_pc_i LESS _pc_at AND _pc_line MATCHES "^(.*)[|]1[|](Style|Kit)$")
    set(_pc_line "${CMAKE_MATCH_1}|0|${CMAKE_MATCH_2}")
  endif()
  if(_pc_i LESS _pc_at)
    string(APPEND _pc_head "${_pc_line}\n")
  else()
    string(APPEND _pc_tail "${_pc_line}\n")
  endif()
endforeach()

set(_pc_text "")
math(EXPR _pc_last "${_pc_extra} - 1")
foreach(i RANGE ${_pc_last})
  list(LENGTH _pc_names _pc_named)
  if(i LESS _pc_named)
    list(GET _pc_names ${i} _pc_name)
  else()
    set(_pc_name "Level ${i}")
  endif()
  set(_pc_range "0|-96|6")
  if(_pc_name MATCHES "Pause Active")
    set(_pc_range "0|0|1")  # a two-state control, off
  endif()
  string(APPEND _pc_text "3|700|${i}|Extra ${i}\n1\n${_pc_range}|0|1|${_pc_name}\nIM|0\nIS|0\nOM|0\nOS|0\n")
endforeach()
math(EXPR _pc_count "${_pc_default_count} + ${_pc_extra}")
list(SUBLIST _pc_lines 0 3 _pc_top)
list(JOIN _pc_top "\n" _pc_top)
file(WRITE ${_pc_stage}/Rhyvex3.txt "${_pc_top}\n${_pc_count}\n${_pc_head}${_pc_text}${_pc_tail}")

rx_content_cipher(MODE encipher INPUT ${_pc_stage}/Rhyvex3.txt OUTPUT ${_pc_stage}/Rhyvex3.enc)
rx_content_archive(OUTPUT ${RX_PARAMS_CONTENT_DIR}/RX3Base.bin
  ARGS CommonFiles/Rhyvex3.enc=${_pc_stage}/Rhyvex3.enc
  DEPENDS ${_pc_stage}/Rhyvex3.enc)
set(_pc_archives ${RX_PARAMS_CONTENT_DIR}/RX3Base.bin)
# The kits and styles of the default content.
foreach(i 1 2 3)
  add_custom_command(OUTPUT ${RX_PARAMS_CONTENT_DIR}/RX3System${i}.bin
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/content/RX3System${i}.bin ${RX_PARAMS_CONTENT_DIR}/RX3System${i}.bin
    DEPENDS ${CMAKE_BINARY_DIR}/content/RX3System${i}.bin
    VERBATIM)
  list(APPEND _pc_archives ${RX_PARAMS_CONTENT_DIR}/RX3System${i}.bin)
endforeach()
add_custom_target(rhyvex_params_content DEPENDS ${_pc_archives})
add_dependencies(rhyvex_params_content rhyvex_content)
