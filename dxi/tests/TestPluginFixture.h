// The recording test plug-in behind the test host: its exports and a fixture that loads
// it, reads its call log and runs the wrapper's timer.
#pragma once

#include "dxi/DxInterfaces.h"
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/dxihost/DxiHost.h"

#include <gtest/gtest.h>

#include <string>

namespace dxi_test {

// The plug-in's exports as pointers, null until bind has found them; they lead into the library
// and are good only while it stays loaded.
struct TestPluginApi {
  int (*log)(char*, int) = nullptr;
  void (*reset)() = nullptr;
  void (*configure)(const char*, intptr_t) = nullptr;
  intptr_t (*callHost)(int32_t, int32_t, intptr_t, void*, float) = nullptr;
  int (*setRate)(IBaseFilter*, float) = nullptr;
  int (*setBlockSize)(IBaseFilter*, int32_t) = nullptr;
  void (*setMouseDown)(int) = nullptr;
  int (*recordEdits)(IBaseFilter*) = nullptr;
  int (*hostState)(IBaseFilter*, const char*) = nullptr;
  void (*holdChunks)(int) = nullptr;
  int (*chunkHeld)(DWORD) = nullptr;
  int (*convertTime)(IBaseFilter*, int, int64_t, int64_t*) = nullptr;

  // Stops at the first export that is missing: that pointer and those after it are null, and the
  // result is false.
  bool bind(HMODULE library) {
    return find(library, "TestPluginLog", log) && find(library, "TestPluginReset", reset) &&
           find(library, "TestPluginConfigure", configure) && find(library, "TestPluginCallHost", callHost) &&
           find(library, "TestPluginSetRate", setRate) && find(library, "TestPluginSetBlockSize", setBlockSize) &&
           find(library, "TestPluginSetMouseDown", setMouseDown) && find(library, "TestPluginRecordEdits", recordEdits) &&
           find(library, "TestPluginHostState", hostState) && find(library, "TestPluginHoldChunks", holdChunks) &&
           find(library, "TestPluginChunkHeld", chunkHeld) && find(library, "TestPluginConvertTime", convertTime);
  }
  // The member passed as out decides the type of the cast. GetProcAddress knows only the name, so
  // a member whose signature differs from its export compiles and fails at the call.
  template <class F>
  static bool find(HMODULE library, const char* name, F& out) {
    out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return out != nullptr;
  }
};

class TestPluginFixture : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test's body but not TearDown, which therefore tests the
  // pointers it calls for null.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host_.load(windowsPath(RX_TEST_PLUGIN_DLL), error)) << error;
    // GetModuleHandleA adds no reference: the handle is valid only as long as host_ keeps the
    // library loaded.
    library_ = GetModuleHandleA(windowsPath(RX_TEST_PLUGIN_DLL).c_str());
    ASSERT_TRUE(api_.bind(library_));
    api_.reset();
  }
  void TearDown() override {
    if (api_.holdChunks) api_.holdChunks(0);
    host_.releaseFilter();
    timer_.forget();
    if (api_.setMouseDown) api_.setMouseDown(0);
  }

  std::string log() {
    // The first call, without a buffer, gives the length. The buffer is one byte longer for the
    // terminator, which the resize drops: 5 characters, 6 bytes, 5 again.
    std::string text(static_cast<size_t>(api_.log(nullptr, 0)) + 1, '\0');
    api_.log(&text[0], static_cast<int>(text.size()));
    text.resize(text.size() - 1);
    return text;
  }
  // What was logged since the last call.
  std::string newLog() {
    std::string all = log();
    // The log must not have become shorter than seen_, or substr throws std::out_of_range. Calling
    // log() directly leaves seen_ alone.
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }
  int state(const char* what) { return api_.hostState(host_.filter(), what); }
  // The cast is needed because callHost takes its pointer argument as a plain void*.
  intptr_t canDo(const char* text) { return api_.callHost(kzo::host::CanDo, 0, 0, const_cast<char*>(text), 0.0f); }
  // Once the filter is made: the wrapper's idle timer, the library's one window-less timer.
  ::testing::AssertionResult findTimer() {
    if (timer_.find()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the wrapper's timer did not tick within 30 s";
  }
  // Dispatches this thread's messages until the wrapper's timer has ticked `ticks` times.
  ::testing::AssertionResult runTimer(int ticks) {
    if (timer_.run(ticks)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the wrapper's timer did not tick " << ticks << " times within 30 s";
  }

  // Declared first and so destroyed last, after api_, whose pointers lead into the library it
  // loaded.
  DxiHost host_;
  HMODULE library_ = nullptr;
  TestPluginApi api_;
  // Length of the log that newLog has already handed out.
  size_t seen_ = 0;
  InstanceTimer timer_;
};

}  // namespace dxi_test
