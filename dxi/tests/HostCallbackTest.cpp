// The host callback's answers that need no filter, and the texts it reports about the
// host program, read from the test host's version block (or its file name).
#include "dxi/DxHostCallback.h"
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

// This program wraps no plug-in.
extern "C" KzoEffectRecord* KZO_CALL KzoPluginMain(KzoHostCallback) { return nullptr; }

namespace host_callback_test {

std::wstring backslashed(const std::string& path) {
  std::string p = windowsPath(path);
  std::replace(p.begin(), p.end(), '/', '\\');
  return std::wstring(p.begin(), p.end());
}

class HostCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetHostTexts();
    record_.pluginId = kzo::fourCC("TsTp");
  }
  void TearDown() override { resetHostTexts(); }
  intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
    return dxHostCallback(&record_, opcode, index, value, ptr, 0.0f);
  }
  KzoEffectRecord record_{};
};

TEST_F(HostCallbackTest, AnswersTheOpcodesThatNeedNoHost) {
  struct Case {
    int32_t opcode;
    intptr_t answer;
  };
  const Case cases[] = {{kzo::host::Version, 7},        {kzo::host::CurrentId, kzo::fourCC("TsTp")},
                        {kzo::host::Idle, 0},           {kzo::host::VendorText, 1},
                        {kzo::host::ProductText, 1},    {kzo::host::VendorVersion, 1},
                        {kzo::host::Request38, 1},      {kzo::host::NeedIdle, 0},
                        {kzo::host::CanDo, 0},          {kzo::host::GetTime, 0},
                        {kzo::host::PinConnected, 0}};
  for (const Case& c : cases) EXPECT_EQ(call(c.opcode), c.answer) << "opcode " << c.opcode;
  EXPECT_EQ(dxHostCallback(nullptr, kzo::host::Version, 0, 0, nullptr, 0.0f), 7);
  char text[kzo::kNameTextSize];
  ASSERT_EQ(call(kzo::host::VendorText, 0, 0, text), 1);
  EXPECT_STREQ(text, "Unknown");
  ASSERT_EQ(call(kzo::host::ProductText, 0, 0, text), 1);
  EXPECT_STREQ(text, "");
  // The folder answer is the path of the module that holds the wrapper.
  const char* folder = reinterpret_cast<const char*>(call(kzo::host::Folder));
  ASSERT_NE(folder, nullptr);
  EXPECT_NE(std::string(folder).find("dxi_tests.exe"), std::string::npos) << folder;
}

TEST_F(HostCallbackTest, ReadsProductCompanyAndVersionFromTheVersionBlock) {
  readHostVersionInfoFrom(backslashed(RX_DXIHOST_EXE));
  EXPECT_EQ(hostVendorText(), "Tessel Audio Works");
  EXPECT_EQ(hostProductText().rfind("Dxi Test Host", 0), 0u) << hostProductText();
  EXPECT_EQ(hostVendorVersion(), 12);
  // The product name is longer than the plug-in's buffer: it is cut there.
  ASSERT_GT(hostProductText().size(), size_t{kzo::kNameTextSize});
  char text[kzo::kNameTextSize + 8];
  std::memset(text, '#', sizeof(text));
  ASSERT_EQ(call(kzo::host::ProductText, 0, 0, text), 1);
  EXPECT_EQ(std::strlen(text), kzo::kNameTextSize - 1);
  EXPECT_EQ(text[kzo::kNameTextSize], '#');
  EXPECT_EQ(call(kzo::host::VendorVersion), 12);
}

TEST_F(HostCallbackTest, AProgramWithoutVersionBlockIsNamedAfterItsFile) {
  readHostVersionInfoFrom(backslashed(RX_SEQHOST_EXE));
  EXPECT_EQ(hostProductText(), "Seq.Host");
  EXPECT_EQ(hostVendorText(), "Seq.Host");
  EXPECT_EQ(hostVendorVersion(), 1);
  // Without a backslash nothing changes.
  resetHostTexts();
  readHostVersionInfoFrom(L"Seq.Host.exe");
  EXPECT_EQ(hostProductText(), "");
  EXPECT_EQ(hostVendorText(), "Unknown");
}

}  // namespace host_callback_test
