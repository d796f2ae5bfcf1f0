# The engine kernel: observables, modules and pins, parameters, clocks and host time.
target_sources(rx_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Observable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Connectable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Pins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Terminator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Param.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParamKinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParamClock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostTimeInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineRoot.cpp)
