// Host calls by what the calling thread does, through the real library, as hosts make them:
// an export whose host answers automation on its user-interface thread ends at speed; a save
// on any worker thread is whole; an instance made on a loader thread that ended takes every
// later call; an audio thread's program change and writes, and a loader's chunk reads, leave
// what the host asked last; a worker reads back what its own calls left; an audio thread's
// calls return at once and allocate nothing; the editor's input waits for a worker's call.
#include "engine/tests/ThreadHeapCalls.h"
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace host_roles_dll_test {

constexpr int kRate = 44100;
constexpr int kBlock = 128;
constexpr int kEighth = kRate / 4;  // at 120 beats a minute
// The memory notes (channel 16) of programs 0 to 9.
constexpr unsigned char kMemoryNotes[] = {73, 75, 78, 80, 82, 85, 87, 90, 92, 94};

class Instance : public KzoInstanceRig {
 public:
  Instance() : KzoInstanceRig(kRate, kBlock, 16 * kBlock) { EXPECT_TRUE(useDefaultContent()); }
};

// The largest sample of each eighth of a two-channel render.
std::vector<float> eighthPeaks(const Instance::Audio& audio) {
  std::vector<float> peaks;
  if (audio.empty()) return peaks;
  for (size_t at = 0; at + kEighth <= audio[0].size(); at += kEighth) peaks.push_back(peak(audio, at, at + kEighth));
  return peaks;
}

// What a program reads back: the program and the values that set what plays.
struct Reading {
  int program;
  float style, kit, kickPitch;
  bool operator==(const Reading& o) const {
    return program == o.program && style == o.style && kit == o.kit && kickPitch == o.kickPitch;
  }
};
std::ostream& operator<<(std::ostream& out, const Reading& r) {
  return out << "program " << r.program << " Style " << r.style << " Kit " << r.kit << " Kick Pitch " << r.kickPitch;
}
Reading readBack(Instance& plugin) {
  KzoHost& h = plugin.host();
  return {plugin.program(), h.getParameter(plugin.find("Style")), h.getParameter(plugin.find("Kit")),
          h.getParameter(plugin.find("Kick Pitch"))};
}

// An offline render on a second thread that chooses a program, whose host answers the
// automation the change sends on its user-interface thread: by a message sent to it (the
// host draws the lane there), or under a lock that thread holds around its own calls into the
// plug-in. The render ends at speed and plays the program asked; so does one while another
// worker holds the plug-in busy all along.
TEST(HostRolesDll, AnExportWhoseHostAnswersAutomationOnItsUserInterfaceThreadEnds) {
  enum Host { SendsToItsWindow, TakesItsLock, AnotherWorkerIsBusy };
  for (Host kind : {SendsToItsWindow, TakesItsLock, AnotherWorkerIsBusy}) {
    SCOPED_TRACE(kind == SendsToItsWindow ? "Automate sends to the user-interface thread"
                 : kind == TakesItsLock   ? "Automate takes the user-interface thread's lock"
                                          : "a worker saves the bank all along");
    Instance plugin;
    ASSERT_TRUE(plugin.begin());
    KzoHost& h = plugin.host();
    h.dispatch(kzo::op::SetProgram, 0, 5);
    const Reading asked = readBack(plugin);
    h.dispatch(kzo::op::SetProgram, 0, 0);
    ASSERT_TRUE(plugin.settleRounds());
    ASSERT_NE(readBack(plugin).style, asked.style);

    const HWND window = CreateWindowExA(0, "STATIC", "lane", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const DWORD userInterface = GetCurrentThreadId();
    std::mutex hostLock;
    std::atomic<int> answered{0};
    h.setEditHook([&](int32_t opcode, int32_t, float) {
      if (opcode != kzo::host::Automate || GetCurrentThreadId() == userInterface) return;
      if (kind == SendsToItsWindow) SendMessageA(window, WM_NULL, 0, 0);
      if (kind == TakesItsLock) {
        const std::lock_guard<std::mutex> lock(hostLock);
      }
      ++answered;
    });
    std::atomic<bool> done{false};
    // In the third host a worker keeps saving the bank all along, which changes nothing: the
    // export finds the plug-in busy at most of its blocks, and only its own change chooses 5.
    std::thread loader;
    if (kind == AnotherWorkerIsBusy)
      loader = std::thread([&] {
        while (!done.load()) plugin.chunk(false);
      });
    Instance::Audio audio;
    const auto start = Clock::now();
    std::thread render([&] {
      h.setProcessLevel(kzo::kProcessLevelOffline);
      h.setPosition(0);
      h.setPlaying(true);
      plugin.block();
      h.dispatch(kzo::op::SetProgram, 0, 5);
      audio = plugin.capture(4 * kEighth);
      done = true;
    });
    // The user-interface thread: its loop, and in the second host its own calls under its lock.
    const bool ended = pumpUntil([&] {
      if (kind == TakesItsLock) {
        const std::lock_guard<std::mutex> lock(hostLock);
        h.dispatch(kzo::op::GetProgram);
      }
      return done.load();
    });
    if (!ended) {
      ADD_FAILURE() << "the export did not end within a minute";
      render.detach();  // the process ends with the test program
      if (loader.joinable()) loader.detach();
      return;
    }
    render.join();
    if (loader.joinable()) loader.join();
    const double elapsed = msSince(start);
    h.setEditHook({});
    DestroyWindow(window);
    // At speed: two seconds of audio, with one wait for a busy worker at most.
    EXPECT_LT(elapsed, 15000.0);
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(readBack(plugin), asked);
    EXPECT_GT(peak(audio), 0.05f) << "the export is silent";
  }
}

// A bank saved on a worker thread while the thread that made the instance waits for it
// without running its messages, and one saved on threads that rendered before (offline and
// in real time): each is the whole bank, the bytes the making thread saves.
TEST(HostRolesDll, ASaveOnAnyThreadIsTheWholeState) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  h.dispatch(kzo::op::SetProgram, 0, 7);
  ASSERT_TRUE(plugin.settleRounds());
  enum Saver { Joined, RenderedOffline, RendersInRealTime };
  for (Saver saver : {Joined, RenderedOffline, RendersInRealTime}) {
    SCOPED_TRACE(saver == Joined ? "a save worker joined" : saver == RenderedOffline ? "a thread that rendered offline"
                                                                                       : "an audio thread");
    // An edit since the last save, and a timer period: a save must hold it.
    h.setParameter(plugin.find("Kick Pitch"), 0.3f + 0.2f * static_cast<float>(saver));
    ASSERT_TRUE(plugin.settleRounds());
    Instance::Bytes saved[2];
    std::thread worker([&] {
      if (saver != Joined) {
        h.setProcessLevel(saver == RenderedOffline ? kzo::kProcessLevelOffline : 0);
        for (int b = 0; b < 4; ++b) plugin.block();
        h.setProcessLevel(0);
      }
      saved[0] = plugin.chunk(false);
      saved[1] = plugin.chunk(true);
    });
    worker.join();  // no message loop meanwhile
    // The making thread's save, after: the state as it stands.
    const Instance::Bytes bank = plugin.chunk(false), program = plugin.chunk(true);
    ASSERT_GT(bank.size(), 1000u);
    EXPECT_TRUE(saved[0] == bank) << saved[0].size() << " bytes of " << bank.size();
    EXPECT_TRUE(saved[1] == program) << saved[1].size() << " bytes of " << program.size();
  }
}

// An instance made on a loader thread that has ended (every later call from the test's
// thread, an audio thread rendering all along): a program change, a write and a save there are
// made in the call and read back.
TEST(HostRolesDll, AnInstanceMadeOnALoaderThreadThatEndedTakesEveryLaterCall) {
  Instance reference;
  ASSERT_TRUE(reference.begin());
  reference.host().dispatch(kzo::op::SetProgram, 0, 5);
  const Reading asked = readBack(reference);
  Instance plugin;
  std::thread([&] {
    if (plugin.open(RX_RHYVEX_DLL)) plugin.host().dispatch(kzo::op::Switch, 0, 1);
  }).join();
  ASSERT_TRUE(plugin.loaded());
  KzoHost& h = plugin.host();
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load()) plugin.block();
  });
  h.dispatch(kzo::op::SetProgram, 0, 5);
  const Reading changed = readBack(plugin);
  h.setParameter(plugin.find("Kick Pitch"), 0.9f);
  const float written = h.getParameter(plugin.find("Kick Pitch"));
  const Instance::Bytes bank = plugin.chunk(false);
  stop = true;
  audio.join();
  EXPECT_EQ(changed, asked);
  EXPECT_NEAR(written, 0.9f, 1e-6f);
  // Whole: read into a fresh instance, it saves the same bytes.
  Instance other;
  ASSERT_TRUE(other.begin());
  EXPECT_EQ(other.restore(false, bank), 1);
  ASSERT_TRUE(other.settleRounds());
  EXPECT_TRUE(other.chunk(false) == bank);
}

// An audio thread selects a program and goes on writing automation (a write of "Kick Pitch"
// and "All Pitch" before every block) while the thread that made the instance is busy two
// seconds: every write after the change stands over the program, the host's last one
// stands; a loader thread's program chunk read in that window is taken at once.
TEST(HostRolesDll, AnAudioThreadsWritesAfterItsProgramChangeStandAndALoadersReadIsTaken) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  const int kick = plugin.find("Kick Pitch"), all = plugin.find("All Pitch"), style = plugin.find("Style");
  h.dispatch(kzo::op::SetProgram, 0, 4);
  const float fourStyle = h.getParameter(style);
  const Instance::Bytes fourChunk = plugin.chunk(true);
  h.dispatch(kzo::op::SetProgram, 0, 0);
  ASSERT_TRUE(plugin.settleRounds());
  std::atomic<int> phase{0};
  float lastKick = 0.0f, lastAll = 0.0f;
  intptr_t loaderAnswer = -2;
  float loaderStyle = -1.0f;
  std::thread audio([&] {
    plugin.block();
    h.dispatch(kzo::op::SetProgram, 0, 3);
    std::mt19937 random(7);
    for (int w = 0; w < 3000; ++w) {
      // "All Pitch" sets every drum's pitch, "Kick Pitch" then the kick's.
      h.setParameter(all, lastAll = 0.05f + 0.9f * static_cast<float>(random() % 1000) / 1000.0f);
      lastKick = 0.05f + 0.9f * static_cast<float>(random() % 1000) / 1000.0f;
      h.setParameter(kick, lastKick);
      if (w % 2 == 0) plugin.block();
      if (w == 1500) phase = 1;  // the loader reads now
      while (phase.load() == 1) std::this_thread::yield();
    }
    h.setParameter(all, lastAll = 0.31f);
    h.setParameter(kick, lastKick = 0.94f);
    plugin.block();
  });
  std::thread loader([&] {
    while (phase.load() != 1) std::this_thread::yield();
    Instance::Bytes chunk = fourChunk;
    loaderAnswer = h.restoreChunk(true, chunk);
    loaderStyle = h.getParameter(style);
    phase = 2;
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // busy, no message loop
  loader.join();
  audio.join();
  EXPECT_EQ(loaderAnswer, 1);
  EXPECT_EQ(loaderStyle, fourStyle) << "the chunk read on the loader thread was not applied in its call";
  EXPECT_EQ(plugin.program(), 3);
  EXPECT_NEAR(h.getParameter(kick), 0.94f, 1e-6f);
  ASSERT_TRUE(plugin.settleRounds());
  EXPECT_NEAR(h.getParameter(kick), 0.94f, 1e-6f) << "the host's last write did not stand";
  // "All Pitch" reads the lowest of the drums' pitches.
  EXPECT_NEAR(h.getParameter(all), std::min(lastAll, lastKick), 1e-6f) << "the host's last \"All Pitch\" did not stand";
}

// A loader thread reads a bank and a program chunk while an audio thread renders and the
// thread that made the instance runs its loop; the host starts at the next block: it plays,
// eighth by eighth, what an instance that read the same chunks and settled plays.
TEST(HostRolesDll, ChunksReadOnALoaderThreadPlayFromTheNextBlock) {
  Instance source;
  ASSERT_TRUE(source.begin());
  source.host().dispatch(kzo::op::SetProgram, 0, 7);
  ASSERT_TRUE(source.settleRounds());
  Instance::Bytes bank = source.chunk(false), program = source.chunk(true);
  source.close();

  constexpr int kEighths = 16;
  Instance settled;
  ASSERT_TRUE(settled.begin());
  ASSERT_EQ(settled.restore(false, bank), 1);
  ASSERT_EQ(settled.restore(true, program), 1);
  ASSERT_TRUE(settled.settleRounds());
  settled.host().setPosition(0);
  settled.host().setPlaying(true);
  const std::vector<float> expected = eighthPeaks(settled.capture(kEighths * kEighth));
  ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 0.05f);

  for (int cycle = 0; cycle < 4; ++cycle) {
    SCOPED_TRACE(::testing::Message() << "cycle " << cycle);
    Instance plugin;
    ASSERT_TRUE(plugin.begin());
    KzoHost& h = plugin.host();
    std::atomic<bool> read{false}, done{false};
    intptr_t answers[2] = {};
    Instance::Audio audio;
    std::thread audioThread([&] {
      while (!read.load()) plugin.block();
      h.setPosition(0);
      h.setPlaying(true);
      audio = plugin.capture(kEighths * kEighth);
      done = true;
    });
    std::thread loader([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20 * cycle));
      answers[0] = h.restoreChunk(false, bank);
      answers[1] = h.restoreChunk(true, program);
      read = true;
    });
    const bool pumped = pumpUntil([&] { return done.load(); });
    loader.join();
    audioThread.join();
    ASSERT_TRUE(pumped);
    EXPECT_EQ(answers[0], 1);
    EXPECT_EQ(answers[1], 1);
    const std::vector<float> played = eighthPeaks(audio);
    ASSERT_EQ(played.size(), expected.size());
    for (size_t e = 0; e < played.size(); ++e)
      EXPECT_NEAR(played[e], expected[e], 0.02f + 0.05f * expected[e]) << "eighth " << e;
  }
}

// An audio thread writes "All Pitch", "Kick Pitch", "Style" and "Style Run" before every block
// while the user-interface thread, running its loop, reads a bank and a program chunk and
// saves both; the audio thread then writes 40 more blocks. After half a second of the
// plug-in's timer the last writes stand, round after round: with chunks of the program the
// host automates, and with chunks of another program whose style the host's "Style" write
// then loads back.
TEST(HostRolesDll, WritesAfterChunkReadsWithTheStyleRunAutomatedStand) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  const int all = plugin.find("All Pitch"), kick = plugin.find("Kick Pitch"), style = plugin.find("Style"),
            run = plugin.find("Style Run");
  const float styleValue = h.getParameter(style);
  Instance::Bytes bank = plugin.chunk(false), program = plugin.chunk(true);
  h.dispatch(kzo::op::SetProgram, 0, 5);
  ASSERT_TRUE(plugin.settleRounds());
  ASSERT_NE(h.getParameter(style), styleValue);
  Instance::Bytes otherBank = plugin.chunk(false), otherProgram = plugin.chunk(true);
  h.dispatch(kzo::op::SetProgram, 0, 0);
  ASSERT_TRUE(plugin.settleRounds());
  h.setPlaying(true);
  for (bool other : {false, true}) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(::testing::Message() << (other ? "another program's chunks" : "the program's chunks") << ", round "
                                        << round);
      std::mt19937 random(static_cast<unsigned>(round));
      auto draw = [&] { return 0.05f + 0.9f * static_cast<float>(random() % 1000) / 1000.0f; };
      std::atomic<bool> chunksDone{false}, audioDone{false};
      float lastAll = 0.0f, lastKick = 0.0f;
      std::thread audio([&] {
        for (int b = 0, after = 0; after < 40; ++b) {
          h.setParameter(all, lastAll = draw());
          h.setParameter(kick, lastKick = draw());
          h.setParameter(style, styleValue);
          h.setParameter(run, (b / 3) % 2 == 0 ? 1.0f : 0.0f);
          plugin.block();
          if (chunksDone.load()) ++after;
        }
        audioDone = true;
      });
      // The user-interface thread runs its loop before the reads and while the writes go on.
      const auto begun = Clock::now();
      pumpUntil([&] { return msSince(begun) > 30.0 * round; });
      EXPECT_EQ(h.restoreChunk(false, other ? otherBank : bank), 1);
      EXPECT_EQ(h.restoreChunk(true, other ? otherProgram : program), 1);
      EXPECT_FALSE(plugin.chunk(false).empty());
      EXPECT_FALSE(plugin.chunk(true).empty());
      chunksDone = true;
      const bool ended = pumpUntil([&] { return audioDone.load(); });
      audio.join();
      ASSERT_TRUE(ended);
      const auto start = Clock::now();
      ASSERT_TRUE(pumpUntil([&] { return msSince(start) > 500.0; }));
      EXPECT_EQ(h.getParameter(style), styleValue);
      EXPECT_NEAR(h.getParameter(kick), lastKick, 1e-6f);
      EXPECT_NEAR(h.getParameter(all), std::min(lastAll, lastKick), 1e-6f);
    }
  }
}

// A worker reads back what its own calls left; an audio thread's bank read, saved on program
// 7, then a memory note for program 2 in the next block: the note's program stands, as after
// the host's own change in place of the read.
TEST(HostRolesDll, ReadsAfterAThreadsOwnCallsAndANoteAfterAChunkRead) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  Instance reference;
  ASSERT_TRUE(reference.begin());
  reference.host().dispatch(kzo::op::SetProgram, 0, 5);
  reference.host().setParameter(reference.find("Kick Pitch"), 0.9f);
  const Reading asked = readBack(reference);
  Reading read{};
  std::thread([&] {
    h.dispatch(kzo::op::SetProgram, 0, 5);
    h.setParameter(plugin.find("Kick Pitch"), 0.9f);
    read = readBack(plugin);
  }).join();
  EXPECT_EQ(read, asked);

  h.dispatch(kzo::op::SetProgram, 0, 7);
  Instance::Bytes bank7 = plugin.chunk(false);
  h.dispatch(kzo::op::SetProgram, 0, 0);
  ASSERT_TRUE(plugin.settleRounds());
  h.setPlaying(true);
  for (bool chunkRead : {true, false}) {
    SCOPED_TRACE(chunkRead ? "a bank read, then a memory note" : "a program change, then a memory note");
    intptr_t answer = 0;
    std::thread audio([&] {
      plugin.block();
      if (chunkRead)
        answer = h.restoreChunk(false, bank7);
      else
        h.dispatch(kzo::op::SetProgram, 0, 7);
      h.queueMidi(0, 0x9F, kMemoryNotes[2], 100);
      h.queueMidi(32, 0x8F, kMemoryNotes[2], 0);
      for (int b = 0; b < 16; ++b) plugin.block();
    });
    audio.join();
    if (chunkRead) {
      EXPECT_EQ(answer, 1);
    }
    ASSERT_TRUE(plugin.settleRounds());
    EXPECT_EQ(plugin.program(), 2);
    h.dispatch(kzo::op::SetProgram, 0, 0);
    ASSERT_TRUE(plugin.settleRounds());
  }
}

// An audio thread's host calls between its blocks (writes of a value, an icon and a choice
// that loads, a program change, a chunk read, a save, reads) each return within a
// millisecond, and they and its process calls, drums played from its first block, make no
// heap call from its first block on.
TEST(HostRolesDll, AnAudioThreadsCallsReturnAtOnceAndAllocateNothing) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  const int kick = plugin.find("Kick Pitch"), all = plugin.find("All Pitch"), style = plugin.find("Style");
  Instance::Bytes program = plugin.chunk(true);
  const std::string library = RX_RHYVEX_DLL;
  const HMODULE module = GetModuleHandleA(library.substr(library.find_last_of("/\\") + 1).c_str());
  ASSERT_NE(module, nullptr);
  struct Kind {
    const char* name;
    std::vector<double> ms;
    long heapCalls = 0;
  };
  std::vector<Kind> kinds = {{"Kick Pitch write", {}}, {"All Pitch write", {}}, {"Style write", {}},
                             {"program change", {}},   {"program chunk read", {}}, {"program save", {}},
                             {"reads", {}}};
  long blockHeapCalls = 0;
  float loudest = 0.0f;
  h.setPlaying(true);  // the program's style plays too
  bool runtimeWatched = false;
  std::atomic<bool> done{false}, chunkTaken{true};
  thread_heap_calls::SystemThread audio([&] {
    thread_heap_calls::Scope heap(module);
    runtimeWatched = heap.watchesRuntime();
    // Counted from its first call on: its first block's events and process call make it a
    // real-time renderer. A kick or a snare every fourth block, and the style.
    std::vector<ChannelStats> stats;
    int blocks = 0;
    auto block = [&] {
      if (blocks++ % 4 == 0) {
        const unsigned char drum = blocks % 8 == 1 ? 36 : 38;
        h.queueMidi(0, 0x90, drum, 110);
        h.queueMidi(64, 0x80, drum, 0);
      }
      const long before = heap.count();
      h.process(kBlock, stats);
      blockHeapCalls += heap.count() - before;
      for (const ChannelStats& c : stats) loudest = std::max(loudest, c.peak);
    };
    block();
    std::mt19937 random(3);
    for (int round = 0; round < 60; ++round) {
      for (size_t k = 0; k < kinds.size(); ++k) {
        const float value = static_cast<float>(random() % 1000) / 1000.0f;
        const long before = heap.count();
        const auto start = Clock::now();
        switch (k) {
          case 0: h.setParameter(kick, value); break;
          case 1: h.setParameter(all, value); break;
          case 2: h.setParameter(style, value); break;
          case 3: h.dispatch(kzo::op::SetProgram, 0, round % 3); break;
          case 4:
            // Into the room kept for it: one at a time, as a host that reads states now and then.
            if (!chunkTaken.exchange(false)) continue;
            h.dispatch(kzo::op::SetChunk, 1, static_cast<intptr_t>(program.size()), program.data());
            break;
          case 5: {
            void* data = nullptr;
            EXPECT_GT(h.dispatch(kzo::op::GetChunk, 1, 0, &data), 0);
            break;
          }
          default: {
            char name[kzo::kProgramNameSize] = {};
            h.dispatch(kzo::op::GetProgram);
            h.dispatch(kzo::op::GetProgramName, 0, 0, name);
            h.getParameter(kick);
          }
        }
        kinds[k].ms.push_back(msSince(start));
        kinds[k].heapCalls += heap.count() - before;
      }
      for (int b = 0; b < 8; ++b) block();
    }
    heap.stop();
    done = true;
  });
  // The thread that made the instance makes what the audio thread left, meanwhile.
  const bool pumped = pumpUntil([&] {
    h.dispatch(kzo::op::GetProgram);
    chunkTaken = true;
    return done.load();
  });
  audio.join();
  ASSERT_TRUE(audio.started());
  ASSERT_TRUE(pumped);
  EXPECT_TRUE(runtimeWatched);
  EXPECT_GT(loudest, 0.05f);  // the drums played
  for (Kind& kind : kinds) {
    std::sort(kind.ms.begin(), kind.ms.end());
    // Most calls: a busy machine may hold any thread a few milliseconds at times.
    EXPECT_LT(kind.ms[kind.ms.size() * 9 / 10], 1.0) << kind.name;
    EXPECT_EQ(kind.heapCalls, 0) << kind.name;
  }
  EXPECT_EQ(blockHeapCalls, 0) << "process calls";
}

// More chunk reads on an audio thread than there is room kept for, before any worker's turn
// (banks and program chunks of other states, in turns, then program chunks alone): each is
// taken, with no heap call, and once a worker has made them the instance saves the bank a
// worker that read them in order saves.
TEST(HostRolesDll, ChunkReadsPastTheRoomKeptOnAnAudioThreadAreEachTaken) {
  // The states read: banks and program chunks of other programs and values.
  Instance source;
  ASSERT_TRUE(source.begin());
  KzoHost& s = source.host();
  std::vector<std::pair<bool, Instance::Bytes>> reads;
  for (int k = 0; k < 5; ++k) {
    s.dispatch(kzo::op::SetProgram, 0, (3 * k + 1) % 8);
    s.setParameter(source.find("Kick Pitch"), 0.1f + 0.15f * static_cast<float>(k));
    reads.emplace_back(false, source.chunk(false));
    s.setParameter(source.find("Kick Pitch"), 0.2f + 0.1f * static_cast<float>(k));
    reads.emplace_back(true, source.chunk(true));
  }
  for (int k = 0; k < 6; ++k) {
    s.setParameter(source.find("Kick Pitch"), 0.05f + 0.15f * static_cast<float>(k));
    reads.emplace_back(true, source.chunk(true));
  }

  Instance expected;
  ASSERT_TRUE(expected.begin());
  for (auto& [programOnly, bytes] : reads) ASSERT_EQ(expected.restore(programOnly, bytes), 1);
  const Instance::Bytes expectedBank = expected.chunk(false);
  const Reading expectedReading = readBack(expected);

  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  const std::string library = RX_RHYVEX_DLL;
  const HMODULE module = GetModuleHandleA(library.substr(library.find_last_of("/\\") + 1).c_str());
  ASSERT_NE(module, nullptr);
  std::vector<intptr_t> answers;
  long heapCalls = 0;
  ASSERT_TRUE(thread_heap_calls::runOnSystemThread([&] {
    for (int b = 0; b < 8; ++b) plugin.block();  // a real-time renderer from here on
    thread_heap_calls::Scope heap(module);
    for (auto& [programOnly, bytes] : reads)
      answers.push_back(h.dispatch(kzo::op::SetChunk, programOnly ? 1 : 0, static_cast<intptr_t>(bytes.size()),
                                   bytes.data()));
    heapCalls = heap.stop();
  }));
  EXPECT_EQ(heapCalls, 0);
  for (size_t k = 0; k < answers.size(); ++k) EXPECT_EQ(answers[k], 1) << "read " << k;
  EXPECT_EQ(readBack(plugin), expectedReading);
  EXPECT_TRUE(plugin.chunk(false) == expectedBank) << "the bank saved after the reads is not the one read in order";
}

// The editor's input is a worker's turn. A drag of the "Style" knob while a loader thread is
// inside a call (the host holds it there in its answer to a request the call makes) writes
// nothing and tells the host nothing until that call has returned; then the drag stands.
TEST(HostRolesDll, AnEditorDragWhileALoadersCallRunsWaitsForThatCall) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  const int style = plugin.find("Style");
  ASSERT_GE(style, 0);
  int32_t width = 0, height = 0;
  ASSERT_TRUE(h.openEditor(width, height));
  ASSERT_TRUE(h.clickEditor(340 + 2 * 110 + 52, 33, false));  // the Style page's tab
  const HWND panel = static_cast<HWND>(h.editorChild());
  ASSERT_TRUE(panel);
  const float was = h.getParameter(style);

  const DWORD userInterface = GetCurrentThreadId();
  std::atomic<bool> inCall{false}, dragging{false}, toldInCall{false};
  std::atomic<int> told{0};
  h.setEditHook([&](int32_t, int32_t, float) {
    if (GetCurrentThreadId() != userInterface) return;
    ++told;
    if (inCall.load()) toldInCall = true;
  });
  float during = -1.0f;
  h.setRequestHook([&](int32_t opcode) {
    if (opcode != kzo::host::WantEvents || GetCurrentThreadId() == userInterface) return;
    inCall = true;
    const auto start = Clock::now();
    while (!dragging.load() && msSince(start) < 10000.0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Not held back, the drag's first message tells the host of the edit at once.
    const auto drag = Clock::now();
    while (told.load() == 0 && msSince(drag) < 500.0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    during = h.getParameter(style);
    inCall = false;
  });
  std::thread loader([&] { h.dispatch(kzo::op::Switch, 0, 1); });  // a switch on asks the host for events
  const auto start = Clock::now();
  while (!inCall.load() && msSince(start) < 10000.0) std::this_thread::yield();
  const bool called = inCall.load();
  dragging = true;
  if (called) {
    const int x = 64, y = 144;  // the "Style" knob's middle
    SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    for (int step = 1; step <= 8; ++step) SendMessageA(panel, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - 5 * step));
    SendMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(x, y - 40));
  }
  loader.join();
  h.setRequestHook(nullptr);
  h.setEditHook(nullptr);
  ASSERT_TRUE(called) << "the switch on asked the host for nothing";
  EXPECT_EQ(during, was) << "the drag wrote inside the loader's call";
  EXPECT_FALSE(toldInCall.load()) << "the host was told of the drag inside the loader's call";
  EXPECT_GT(told.load(), 0) << "the host was never told of the drag";
  EXPECT_NE(h.getParameter(style), was) << "the drag left the knob where it was";
}

// A worker's call held inside the plug-in for 1.5 s (the host holds its answer to a request the
// call makes, as a switch on asks for events) while the user-interface thread runs its loop:
// the plug-in's timer turns there skip the turn, never wait for that call.
TEST(HostRolesDll, AWorkersLongCallNeverHoldsTheTimerOnTheUserInterfaceThread) {
  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  h.dispatch(kzo::op::Switch, 0, 0);
  const DWORD userInterface = GetCurrentThreadId();
  std::atomic<bool> inCall{false}, callEnded{false};
  h.setRequestHook([&](int32_t opcode) {
    if (opcode != kzo::host::WantEvents || GetCurrentThreadId() == userInterface || inCall.load()) return;
    inCall = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  });
  std::thread worker([&] {
    h.dispatch(kzo::op::Switch, 0, 1);
    callEnded = true;
  });
  // The user-interface thread's loop all along: its longest message.
  double longest = 0.0;
  const auto start = Clock::now();
  while (!callEnded.load() && msSince(start) < 20000.0) {
    MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      const auto at = Clock::now();
      DispatchMessageA(&msg);
      longest = std::max(longest, msSince(at));
    }
  }
  worker.join();
  h.setRequestHook(nullptr);
  ASSERT_TRUE(inCall.load()) << "the switch on asked the host for nothing";
  // A timer turn takes milliseconds; one that waited for the worker's call, over a second.
  EXPECT_LT(longest, 500.0) << "a message on the user-interface thread waited for the worker's call";
}

}  // namespace host_roles_dll_test

