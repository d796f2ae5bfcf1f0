# The default content the plug-in starts from: the four archives the entry checks for,
# with the enciphered instrument graph "CommonFiles/Rhyvex3.enc" in RX3Base.bin, made from
# the text files of this folder. Target rhyvex_content; the folder is RX_CONTENT_DIR.
include(${CMAKE_CURRENT_LIST_DIR}/../ContentTools.cmake)

set(_dc_src ${CMAKE_CURRENT_LIST_DIR})
# Tests and scripts find it at ${CMAKE_BINARY_DIR}/content.
set(RX_CONTENT_DIR ${CMAKE_BINARY_DIR}/content)
set(_dc_stage ${CMAKE_CURRENT_BINARY_DIR}/default-stage)

rx_content_cipher(MODE encipher INPUT ${_dc_src}/Rhyvex3.txt OUTPUT ${_dc_stage}/Rhyvex3.enc)
rx_content_archive(OUTPUT ${RX_CONTENT_DIR}/RX3Base.bin
  ARGS CommonFiles/Rhyvex3.enc=${_dc_stage}/Rhyvex3.enc
  DEPENDS ${_dc_stage}/Rhyvex3.enc)
set(_dc_archives ${RX_CONTENT_DIR}/RX3Base.bin)
foreach(i 1 2 3)
  rx_content_archive(OUTPUT ${RX_CONTENT_DIR}/RX3System${i}.bin
    ARGS --list ${_dc_src}/system${i}.list
    DEPENDS ${_dc_src}/system${i}.list ${_dc_src}/system.txt)
  list(APPEND _dc_archives ${RX_CONTENT_DIR}/RX3System${i}.bin)
endforeach()
add_custom_target(rhyvex_content ALL DEPENDS ${_dc_archives})
