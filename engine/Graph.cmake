# Compound modules (graphs, block processing, tweak map) and the module factory.
target_sources(rx_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CompoundModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompoundProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompoundTweaks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParamTweaks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DspModuleFactory.cpp)
