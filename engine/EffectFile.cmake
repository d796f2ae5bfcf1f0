# Effect files: the text and line scanning, opening and unscrambling, the graph readers.
target_sources(rx_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/EffectText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectGraphReader.cpp)
