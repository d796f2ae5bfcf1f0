# Effect files: the text and line scanning, opening and unscrambling, the graph readers,
# the sections after the graph with the front-panel block, and user preset folders.
target_sources(rx_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/EffectText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectGraphReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectTrailer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectPanelReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserPresetFolders.cpp)
