// A call's role carried by its thread: an inner scope takes the outer call's role and asks for
// nothing, another thread decides its own; a host callback made inside an audio call's write
// goes out once the write is closed, so that a worker that waits for open writes before its
// turn goes on even when the host's callback waits for that worker.
#include "plugin/CallRole.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace call_role_test {

using Role = CallRole::Role;

bool waitFor(const std::atomic<bool>& flag, int ms) {
  const auto start = std::chrono::steady_clock::now();
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(CallRole, AnInnerScopeTakesTheOuterCallsRoleAndAsksNothing) {
  int asked = 0;
  auto decide = [&](Role role) {
    return [&asked, role] {
      ++asked;
      return role;
    };
  };
  EXPECT_EQ(CallRole::current(), Role::None);
  {
    CallRole::Scope outer;
    ASSERT_EQ(outer.enterDeciding(decide(Role::Audio)), Role::Audio);
    {
      CallRole::Scope inner;
      EXPECT_EQ(inner.enterDeciding(decide(Role::Worker)), Role::Audio);
      CallRole::Scope worker;
      EXPECT_EQ(worker.enter(Role::Worker), Role::Audio);
    }
    EXPECT_EQ(asked, 1);
    // Another thread is in no call: it decides its own.
    Role elsewhere = Role::None;
    std::thread([&] {
      CallRole::Scope scope;
      elsewhere = scope.enterDeciding(decide(Role::Worker));
    }).join();
    EXPECT_EQ(elsewhere, Role::Worker);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(CallRole::current(), Role::Audio);
  }
  EXPECT_EQ(CallRole::current(), Role::None);
}

// The host's side: its callback waits for its own worker thread to have begun its turn.
struct Host {
  WriteWindows* windows = nullptr;
  std::atomic<bool>* workerWent = nullptr;
  std::atomic<int> calls{0};
  std::atomic<bool> madeInsideTheWrite{false}, workerSeen{false};
};
Host* host = nullptr;

intptr_t KZO_CALL hostCallback(KzoEffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
  if (opcode != kzo::host::Automate) return 0;
  ++host->calls;
  if (host->windows->anyOpen()) host->madeInsideTheWrite = true;
  host->workerSeen = waitFor(*host->workerWent, 3000);
  return 0;
}

TEST(CallRole, AHostCallbackInsideAnAudioCallsWriteGoesOutOnceItIsClosed) {
  WriteWindows windows;
  std::atomic<bool> writeOpen{false}, workerWent{false};
  Host state;
  state.windows = &windows;
  state.workerWent = &workerWent;
  host = &state;
  // A worker beginning its turn: it waits for the writes open then.
  std::thread worker([&] {
    if (!waitFor(writeOpen, 10000)) return;
    const auto start = std::chrono::steady_clock::now();
    while (windows.anyOpen() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
      std::this_thread::yield();
    workerWent = !windows.anyOpen();
  });
  bool held = false;
  std::thread audio([&] {
    CallRole::Scope call;
    call.enter(Role::Audio);
    const CallRole::Write write(windows);
    writeOpen = true;
    // As the plug-in's callHost: held, or made now.
    held = CallRole::holdInWrite(&hostCallback, nullptr, kzo::host::Automate, 7, 0.5f);
    if (!held) hostCallback(nullptr, kzo::host::Automate, 7, 0, nullptr, 0.5f);
    EXPECT_TRUE(CallRole::inWrite());
  });
  audio.join();
  worker.join();
  host = nullptr;
  EXPECT_TRUE(held);
  EXPECT_EQ(state.calls.load(), 1);
  EXPECT_FALSE(state.madeInsideTheWrite.load()) << "the callback was made with the write open";
  EXPECT_TRUE(workerWent.load()) << "the worker waited for the write until it gave up";
  EXPECT_TRUE(state.workerSeen.load());
  // Outside any call nothing is held.
  EXPECT_FALSE(CallRole::holdInWrite(&hostCallback, nullptr, kzo::host::Automate, 7, 0.5f));
}

}  // namespace call_role_test
