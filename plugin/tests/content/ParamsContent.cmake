# A content folder whose graph is the default instrument's graph without its programs plus
# 640 level controls (rxgraph --params-test), among them the names the program change
# treats apart: enough host parameters for a bank above 30000 bytes and for the old
# layout's reorder. The folder is RX_PARAMS_CONTENT_DIR.
include(${CMAKE_SOURCE_DIR}/tools/content/ContentTools.cmake)

set(RX_PARAMS_CONTENT_DIR ${CMAKE_CURRENT_BINARY_DIR}/params-content)
set(_pc_stage ${CMAKE_CURRENT_BINARY_DIR}/params-stage)
get_property(_pc_graph GLOBAL PROPERTY RX_GRAPH_COMMAND)
get_property(_pc_graph_deps GLOBAL PROPERTY RX_GRAPH_TOOL_DEPENDS)
add_custom_command(OUTPUT ${_pc_stage}/Rhyvex3.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_pc_stage}
  COMMAND ${_pc_graph} --params-test ${_pc_stage}/Rhyvex3.txt
  DEPENDS ${_pc_graph_deps}
  COMMENT "Building the host-parameter test graph"
  VERBATIM)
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
