# The lock-free structures' tests alone, with the few library files they need: what the tsan
# preset builds and runs under ThreadSanitizer. The tests stay beside what they test.
set(RX_LOCK_FREE_TEST_SOURCES
  engine/tests/CrossThreadTest.cpp          # ExclusiveRun, ManyToOneQueue, WriteWindows, PublishedTexts
  engine/tests/AudioWriteMeetingTest.cpp    # audio threads' writes and a worker's turns
  engine/tests/PublishedTablesTest.cpp      # two tables workers publish, one thread reads
  engine/tests/PerThreadTest.cpp            # PerThread, on the native thread slot
  engine/platform/ThreadSlotPosix.cpp
  modules/tests/LockFreeHandoverTest.cpp    # engine/LockFreeHandover.h
  samplers/tests/StyleRequestThreadsTest.cpp  # the style player's request queue
  samplers/StyleRequests.cpp
  samplers/tests/DecodeBufferPoolTest.cpp   # the buffer pools' lock-free free list
  samplers/DecodeBufferPool.cpp
  samplers/IndexFreeList.cpp)
list(TRANSFORM RX_LOCK_FREE_TEST_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
rx_test(lock_free_tests SOURCES ${RX_LOCK_FREE_TEST_SOURCES})
if(TARGET lock_free_tests AND RX_RUN_TESTS)
  # A race ends the run at once, with both threads' stacks.
  set_tests_properties(lock_free_tests PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endif()
