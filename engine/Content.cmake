# Content archives and files, the effect cipher and the front-panel model.
target_sources(rx_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ContentFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DbFileWrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiskImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectCipher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GraphicalObjects.cpp)
