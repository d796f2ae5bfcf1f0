// What an audio thread leaves, through the real library, as hosts make it: its writes stand
// in the order it made them, whether a worker worked meanwhile or one of its own calls
// waited; its save answers the state another thread's edits and the plug-in's timer left, in
// bytes that stay until its next chunk request; a program read after its bank read answers
// the bank's program. None of its calls makes a heap call.
#include "engine/tests/ThreadHeapCalls.h"
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace host_write_order_dll_test {

constexpr int kRate = 44100;
constexpr int kBlock = 128;

class Instance : public KzoInstanceRig {
 public:
  Instance() : KzoInstanceRig(kRate, kBlock, 16 * kBlock) { EXPECT_TRUE(useDefaultContent()); }
};

HMODULE library() {
  const std::string path = RX_RHYVEX_DLL;
  return GetModuleHandleA(path.substr(path.find_last_of("/\\") + 1).c_str());
}

struct Reading {
  int program;
  float style, kickPitch;
};

// The host's order: "Kick Pitch" 0.9 stands over a "Style" written before it and written again
// after it. (a) The thread that made the instance is inside a call (the host holds it in its
// answer to the switch on's request) where it chooses program 9, while the audio thread writes
// "Kick Pitch" 0.2 and program 5's "Style", renders a block, writes "Kick Pitch" 0.9 and the
// same "Style" again. (b) The audio thread chooses program 5, writes program 9's "Style",
// then "Kick Pitch" 0.9; a worker's turn follows. Each ends as the same calls made in that
// order by one thread, and the audio thread's writes make no heap call.
TEST(HostWriteOrderDll, AnAudioThreadsWritesStandInTheOrderItMadeThem) {
  Instance styles;
  ASSERT_TRUE(styles.begin());
  const int styleIndex = styles.find("Style"), kickIndex = styles.find("Kick Pitch");
  float styleOf[2] = {};  // programs 5 and 9
  for (int k : {0, 1}) {
    styles.host().dispatch(kzo::op::SetProgram, 0, k == 0 ? 5 : 9);
    styleOf[k] = styles.host().getParameter(styleIndex);
  }
  ASSERT_NE(styleOf[0], styleOf[1]);

  enum Case { WhileAWorkerWorks, AfterItsProgramChange };
  for (Case c : {WhileAWorkerWorks, AfterItsProgramChange}) {
    SCOPED_TRACE(c == WhileAWorkerWorks ? "while the making thread chooses program 9"
                                        : "after the audio thread's own program change");
    // The same calls, in the same order, on one thread.
    Instance reference;
    ASSERT_TRUE(reference.begin());
    KzoHost& r = reference.host();
    if (c == WhileAWorkerWorks) {
      r.dispatch(kzo::op::SetProgram, 0, 9);
      r.setParameter(kickIndex, 0.2f);
      r.setParameter(styleIndex, styleOf[0]);
      reference.block();
      r.setParameter(kickIndex, 0.9f);
      r.setParameter(styleIndex, styleOf[0]);
    } else {
      r.dispatch(kzo::op::SetProgram, 0, 5);
      r.setParameter(styleIndex, styleOf[1]);
      r.setParameter(kickIndex, 0.9f);
    }
    ASSERT_TRUE(reference.settleRounds());
    const Reading expected{reference.program(), r.getParameter(styleIndex), r.getParameter(kickIndex)};
    ASSERT_NEAR(expected.kickPitch, 0.9f, 1e-6f);

    Instance plugin;
    ASSERT_TRUE(plugin.begin());
    KzoHost& h = plugin.host();
    std::atomic<bool> inCall{false}, written{false};
    long heapCalls = -1;
    auto writes = [&] {
      thread_heap_calls::Scope heap(library());
      if (c == WhileAWorkerWorks) {
        h.setParameter(kickIndex, 0.2f);
        h.setParameter(styleIndex, styleOf[0]);
        plugin.block();
        h.setParameter(kickIndex, 0.9f);
        h.setParameter(styleIndex, styleOf[0]);
      } else {
        h.dispatch(kzo::op::SetProgram, 0, 5);
        h.setParameter(styleIndex, styleOf[1]);
        h.setParameter(kickIndex, 0.9f);
      }
      heapCalls = heap.stop();
    };
    thread_heap_calls::SystemThread audio([&] {
      for (int b = 0; b < 4; ++b) plugin.block();  // a real-time renderer from here on
      if (c == WhileAWorkerWorks)
        while (!inCall.load()) std::this_thread::yield();
      writes();
      written = true;
    });
    if (c == WhileAWorkerWorks) {
      h.dispatch(kzo::op::Switch, 0, 0);
      h.setRequestHook([&](int32_t opcode) {
        if (opcode != kzo::host::WantEvents || inCall.load()) return;
        h.dispatch(kzo::op::SetProgram, 0, 9);
        inCall = true;
        const auto start = std::chrono::steady_clock::now();
        while (!written.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
      h.dispatch(kzo::op::Switch, 0, 1);
      h.setRequestHook(nullptr);
    }
    audio.join();
    ASSERT_TRUE(audio.started());
    ASSERT_TRUE(written.load()) << "the audio thread never wrote inside the call";
    EXPECT_EQ(heapCalls, 0);
    h.dispatch(kzo::op::GetProgram);  // a worker's turn: it makes what the audio thread left
    ASSERT_TRUE(plugin.settleRounds());
    EXPECT_EQ(plugin.program(), expected.program);
    EXPECT_EQ(h.getParameter(styleIndex), expected.style);
    EXPECT_NEAR(h.getParameter(kickIndex), expected.kickPitch, 1e-6f) << "the host's last write did not stand";
  }
}

// A thread renders in real time and stops; the thread that made the instance chooses program 5
// and writes "Kick Pitch" 0.9, and a timer period passes. The thread that rendered saves the
// bank and the program: the bytes the editing thread saves, with no heap call. Its bytes stay
// while the editing thread edits and saves twice more and the timer runs, until its next save.
TEST(HostWriteOrderDll, ASaveOnAThreadThatRenderedAnswersTheCurrentState) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  const int kick = plugin.find("Kick Pitch");
  enum Step { Render, Save, Resave, Done };
  std::atomic<int> step{Render}, reached{-1};
  void* kept[2] = {};
  std::vector<char> saved[2], stillThere[2];
  long heapCalls = -1;
  thread_heap_calls::SystemThread audio([&] {
    for (int b = 0; b < 200; ++b) plugin.block();
    reached = Render;
    thread_heap_calls::Scope heap(library());
    for (int s : {Save, Resave}) {
      while (step.load() != s) std::this_thread::yield();
      for (int kind : {0, 1}) {
        if (s == Resave)  // before this thread's next request: still as answered
          stillThere[kind].assign(static_cast<char*>(kept[kind]), static_cast<char*>(kept[kind]) + saved[kind].size());
        void* data = nullptr;
        const intptr_t size = h.dispatch(kzo::op::GetChunk, kind, 0, &data);
        if (s == Save && size > 0 && data) {
          kept[kind] = data;
          saved[kind].assign(static_cast<char*>(data), static_cast<char*>(data) + size);
        }
      }
      reached = s;
    }
    heapCalls = heap.stop();
  });
  while (reached.load() != Render) std::this_thread::yield();
  h.dispatch(kzo::op::SetProgram, 0, 5);
  h.setParameter(kick, 0.9f);
  ASSERT_TRUE(plugin.tick(1));
  step = Save;
  while (reached.load() != Save) std::this_thread::yield();
  const Instance::Bytes bank = plugin.chunk(false), program = plugin.chunk(true);
  // More edits and saves on this thread, and the timer's turns, before the audio thread's next
  // request.
  h.setParameter(kick, 0.3f);
  plugin.chunk(false);
  plugin.chunk(true);
  h.dispatch(kzo::op::SetProgram, 0, 2);
  plugin.chunk(false);
  plugin.chunk(true);
  ASSERT_TRUE(plugin.tick(2));
  step = Resave;
  audio.join();
  ASSERT_TRUE(audio.started());
  EXPECT_EQ(heapCalls, 0);
  ASSERT_GT(bank.size(), 1000u);
  EXPECT_TRUE(saved[0] == std::vector<char>(bank.begin(), bank.end()))
      << saved[0].size() << " bytes of " << bank.size() << ": the bank saved on the thread that rendered is stale";
  EXPECT_TRUE(saved[1] == std::vector<char>(program.begin(), program.end()))
      << saved[1].size() << " bytes of " << program.size() << ": the program saved there is stale";
  EXPECT_TRUE(stillThere[0] == saved[0]) << "the bank's bytes changed before the thread's next request";
  EXPECT_TRUE(stillThere[1] == saved[1]) << "the program's bytes changed before the thread's next request";
  // Whole: read into a fresh instance, program 5 with the write.
  Instance other;
  ASSERT_TRUE(other.begin());
  ASSERT_EQ(other.restore(false, Instance::Bytes(saved[0].begin(), saved[0].end())), 1);
  ASSERT_TRUE(other.settleRounds());
  EXPECT_EQ(other.program(), 5);
  EXPECT_NEAR(other.host().getParameter(other.find("Kick Pitch")), 0.9f, 1e-6f);
}

// An audio thread reads a bank saved on program 7 (and one saved on program 0): the program it
// then reads is the bank's, before any worker has made the read, and after.
TEST(HostWriteOrderDll, AProgramReadAfterAnAudioThreadsBankReadAnswersTheBanks) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  h.dispatch(kzo::op::SetProgram, 0, 7);
  const Instance::Bytes bank7 = plugin.chunk(false);
  h.dispatch(kzo::op::SetProgram, 0, 0);
  const Instance::Bytes bank0 = plugin.chunk(false);
  h.dispatch(kzo::op::SetProgram, 0, 3);
  ASSERT_TRUE(plugin.settleRounds());
  struct Read {
    const Instance::Bytes* bank;
    int program;
  };
  for (const Read& read : {Read{&bank7, 7}, Read{&bank0, 0}}) {
    SCOPED_TRACE(::testing::Message() << "a bank saved on program " << read.program);
    intptr_t answer = 0;
    int during = -1;
    ASSERT_TRUE(thread_heap_calls::runOnSystemThread([&] {
      for (int b = 0; b < 4; ++b) plugin.block();
      Instance::Bytes bytes = *read.bank;
      answer = h.dispatch(kzo::op::SetChunk, 0, static_cast<intptr_t>(bytes.size()), bytes.data());
      during = static_cast<int>(h.dispatch(kzo::op::GetProgram));
    }));
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(during, read.program) << "the program read right after the bank read";
    EXPECT_EQ(plugin.program(), read.program);
    h.dispatch(kzo::op::SetProgram, 0, 3);
  }
}

}  // namespace host_write_order_dll_test
