# Observables, modules and pins, parameters, clocks and host time.
rx_test(engine_kernel_tests
  SOURCES
    ObservableTest.cpp PinsTest.cpp ParamTest.cpp ClockTest.cpp PushScratchTest.cpp CrossThreadTest.cpp
    AudioWriteMeetingTest.cpp PublishedTablesTest.cpp
    PerThreadTest.cpp
  LIBS rx_engine)
