# A content folder whose graph has a front panel: three pages with backgrounds of the
# fixture-bitmap tool, two host-visible knobs (one on two pages) and an image, with the
# editor's text tables. The folder is RX_EDITOR_CONTENT_DIR.
include(${CMAKE_SOURCE_DIR}/tools/content/ContentTools.cmake)

set(RX_EDITOR_CONTENT_DIR ${CMAKE_CURRENT_BINARY_DIR}/editor-content)
set(_ec_stage ${CMAKE_CURRENT_BINARY_DIR}/editor-stage)
set(_ec_bitmaps ${_ec_stage}/bitmaps.bin)
rx_fixture_bitmaps(OUTPUT ${_ec_bitmaps})
rx_content_cipher(MODE encipher INPUT ${CMAKE_CURRENT_LIST_DIR}/EditorPanel.txt OUTPUT ${_ec_stage}/Rhyvex3.enc)
set(_ec_tables ${CMAKE_SOURCE_DIR}/editor/tests/tables)
set(_ec_args CommonFiles/Rhyvex3.enc=${_ec_stage}/Rhyvex3.enc
  CommonFiles/Mouse.txt=${_ec_tables}/Mouse.txt CommonFiles/Genre.txt=${_ec_tables}/Genre.txt)
foreach(b page-a.bmp page-b.bmp page-c.bmp knob-060.bmp image-005.bmp)
  list(APPEND _ec_args ${b}=${_ec_bitmaps}.files/${b})
endforeach()
rx_content_archive(OUTPUT ${RX_EDITOR_CONTENT_DIR}/RX3Base.bin ARGS ${_ec_args}
  DEPENDS ${_ec_stage}/Rhyvex3.enc ${_ec_bitmaps} ${_ec_tables}/Mouse.txt ${_ec_tables}/Genre.txt)
rx_text_system_archives(FOLDER ${RX_EDITOR_CONTENT_DIR} TEXT ${CMAKE_CURRENT_LIST_DIR}/EditorPanel.txt
  OUTPUTS _ec_system)
add_custom_target(rhyvex_editor_content DEPENDS ${RX_EDITOR_CONTENT_DIR}/RX3Base.bin ${_ec_system})
