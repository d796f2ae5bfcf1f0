# Compound modules and their structure.
rx_test(engine_graph_tests
  SOURCES
    CompoundModuleTest.cpp
  LIBS rx_engine)
