// What an audio thread's save answers, through the real library, as hosts make it: the state
// a change on any path left, right after the worker's turn that made or followed it (no
// stale chunk); never half of another audio thread's write that moves several values; and
// bytes that stay until its next chunk request, whatever the number of threads saving, as
// audio threads or as workers.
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
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace host_saves_dll_test {

constexpr int kRate = 44100;
constexpr int kBlock = 128;

class Instance : public KzoInstanceRig {
 public:
  Instance() : KzoInstanceRig(kRate, kBlock, 16 * kBlock) { EXPECT_TRUE(useDefaultContent()); }
};

using Chunk = std::vector<char>;

// An audio thread's save of the kind (1: the program), as its bytes.
Chunk audioSave(KzoHost& host, int kind) {
  void* data = nullptr;
  const intptr_t size = host.dispatch(kzo::op::GetChunk, kind, 0, &data);
  if (size <= 0 || !data) return {};
  return Chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
}

// A program chunk's numeric entries, name and value text, in order; empty when it does not
// read as one.
std::vector<std::pair<std::string, std::string>> entriesOf(const Chunk& chunk) {
  size_t at = 0;
  auto line = [&](std::string& out) {
    const size_t end = std::find(chunk.begin() + static_cast<std::ptrdiff_t>(at), chunk.end(), '\n') - chunk.begin();
    if (end >= chunk.size()) return false;
    out.assign(chunk.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin() + static_cast<std::ptrdiff_t>(end));
    at = end + 1;
    return true;
  };
  std::string text;
  for (int header = 0; header < 3; ++header)
    if (!line(text)) return {};
  if (!line(text)) return {};
  const int count = std::atoi(text.c_str());
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < count; ++i) {
    std::string name, value;
    if (!line(name) || !line(value) || at + 2 > chunk.size()) return {};
    at += 2;  // the controller and its line's end
    entries.emplace_back(std::move(name), std::move(value));
  }
  return entries;
}

// One change a host makes on one path.
struct Path {
  const char* what;
  std::function<void(Instance&, KzoHost&)> change;
  bool onAudioThread;   // else on the thread that made the instance
  bool movesProgram;    // the program chunk changes too (a rename or a copy changes the bank alone)
};

// The instance renders on an audio thread; a write a moment ago was compared and built, and a
// quarter of a timer period has passed since (builds are that far apart at least). A change
// on each path, then the worker turn it is made in or the one after it (a read): the audio
// thread's save right then holds it (its bytes differ from its save before, and are those a
// worker saves), of both kinds.
TEST(HostSavesDll, AnAudioThreadsSaveRightAfterAChangeOnEachPathHoldsIt) {
  const Path paths[] = {
      {"a host write on the thread that made the instance",
       [](Instance& p, KzoHost& h) { h.setParameter(p.find("Kick Pitch"), 0.9f); }, false, true},
      {"a write on an editor thread of the host's",
       [](Instance& p, KzoHost& h) {
         const int kick = p.find("Kick Pitch");
         ASSERT_TRUE(thread_heap_calls::runOnSystemThread([&] {
           h.setThreadProcessLevel(kzo::kProcessLevelUser);
           h.setParameter(kick, 0.9f);
           h.clearThreadProcessLevel();
         }));
       },
       false, true},
      {"an icon's write", [](Instance& p, KzoHost& h) { h.setParameter(p.find("All Pitch"), 0.8f); }, false, true},
      {"a program change", [](Instance&, KzoHost& h) { h.dispatch(kzo::op::SetProgram, 0, 5); }, false, true},
      {"a program's new name",
       [](Instance&, KzoHost& h) {
         char name[] = "Saved Now";
         h.dispatch(kzo::op::SetProgramName, 0, 0, name);
       },
       false, false},
      {"a copy of the current program into program 1",
       [](Instance&, KzoHost& h) { h.dispatch(kzo::op::CopyProgram, 1); }, false, false},
      {"the audio thread's own write", [](Instance& p, KzoHost& h) { h.setParameter(p.find("Kick Pitch"), 0.9f); },
       true, true},
      {"controller 7 (the engine sets \"Master Volume\" at its block)",
       [](Instance& p, KzoHost& h) {
         h.queueMidi(0, 0xB0, 7, 64);
         for (int b = 0; b < 4; ++b) p.block();
       },
       true, true},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.what);
    Instance plugin;
    ASSERT_TRUE(plugin.begin());
    KzoHost& h = plugin.host();
    const int kick = plugin.find("Kick Pitch"), snare = plugin.find("Snare Level");
    enum Step { Render, Before, Change, After };
    std::atomic<int> step{Render}, reached{-1};
    Chunk before[2], after[2];
    thread_heap_calls::SystemThread audio([&] {
      h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
      for (int b = 0; b < 100; ++b) plugin.block();
      reached = Render;
      for (int s : {Before, Change, After}) {
        while (step.load() != s) std::this_thread::yield();
        if (s == Change) {
          if (path.onAudioThread) path.change(plugin, h);
        } else {
          for (int kind : {0, 1}) (s == Before ? before : after)[kind] = audioSave(h, kind);
        }
        reached = s;
      }
      h.clearThreadProcessLevel();
    });
    auto run = [&](Step s) {
      step = s;
      while (reached.load() != s) std::this_thread::yield();
    };
    while (reached.load() != Render) std::this_thread::yield();
    ASSERT_TRUE(plugin.tick(2));
    Sleep(30);
    h.setParameter(snare, 0.3f);  // compared and built in its turn
    run(Before);
    // A quarter of a timer period and more (the tick count moves in steps of about 16 ms), less
    // than a period.
    Sleep(40);
    if (!path.onAudioThread) path.change(plugin, h);
    run(Change);
    h.getParameter(kick);  // a worker's turn after the change
    run(After);
    audio.join();
    ASSERT_TRUE(audio.started());
    for (int kind : {0, 1}) {
      SCOPED_TRACE(kind == 0 ? "the bank" : "the program");
      const Instance::Bytes worker = plugin.chunk(kind == 1);
      ASSERT_GT(after[kind].size(), 100u);
      if (kind == 0 || path.movesProgram) {
        EXPECT_NE(after[kind], before[kind]) << "the save right after the change answers the state before it";
      }
      EXPECT_TRUE(after[kind] == Chunk(worker.begin(), worker.end()))
          << after[kind].size() << " bytes of " << worker.size() << ": not what a worker saves";
    }
  }
}

// One audio thread writes "All Pitch" (an icon that moves every drum's pitch) back and forth
// between two values without a pause, while the thread that made the instance reads (each read
// a worker's turn, the chunks built again as the values move) and another audio thread saves
// the program: every save holds the values of one write whole.
TEST(HostSavesDll, AnAudioThreadsSaveNeverHoldsHalfOfAnIconsWrite) {
  constexpr float kAt[2] = {0.2f, 0.8f};
  // What the program chunk holds after each write alone: the entries that differ are the ones
  // the icon moves.
  std::vector<std::pair<std::string, std::string>> written[2];
  {
    Instance reference;
    ASSERT_TRUE(reference.begin());
    const int icon = reference.find("All Pitch");
    for (int k : {0, 1}) {
      reference.host().setParameter(icon, kAt[k]);
      const Instance::Bytes bytes = reference.chunk(true);
      written[k] = entriesOf(Chunk(bytes.begin(), bytes.end()));
    }
  }
  ASSERT_FALSE(written[0].empty());
  ASSERT_EQ(written[0].size(), written[1].size());
  std::vector<size_t> moved;
  for (size_t i = 0; i < written[0].size(); ++i)
    if (written[0][i] != written[1][i]) moved.push_back(i);
  ASSERT_GE(moved.size(), 4u) << "the icon moves too few values to be seen halved";

  Instance plugin;
  ASSERT_TRUE(plugin.begin());
  KzoHost& h = plugin.host();
  const int icon = plugin.find("All Pitch"), kick = plugin.find("Kick Pitch");
  h.setParameter(icon, kAt[0]);
  ASSERT_TRUE(plugin.tick(2));
  std::atomic<bool> stop{false};
  std::atomic<long> writes{0};
  thread_heap_calls::SystemThread writer([&] {
    h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
    for (long n = 0; !stop.load(); ++n) {
      h.setParameter(icon, kAt[n % 2]);
      writes = n + 1;
    }
    h.clearThreadProcessLevel();
  });
  long saves = 0, halved = 0, seen[2] = {0, 0};
  std::string firstHalved;
  thread_heap_calls::SystemThread saver([&] {
    h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
    Chunk last;
    while (!stop.load()) {
      const Chunk bytes = audioSave(h, 1);
      if (bytes == last) {
        Sleep(1);
        continue;
      }
      last = bytes;
      ++saves;
      const auto entries = entriesOf(bytes);
      bool whole[2] = {entries.size() == written[0].size(), entries.size() == written[1].size()};
      for (size_t i : moved)
        for (int k : {0, 1}) whole[k] = whole[k] && entries[i] == written[k][i];
      if (whole[0]) ++seen[0];
      if (whole[1]) ++seen[1];
      if (!whole[0] && !whole[1] && halved++ == 0) firstHalved = std::string(bytes.begin(), bytes.end());
    }
    h.clearThreadProcessLevel();
  });
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
    h.getParameter(kick);
    Sleep(1);
  }
  stop = true;
  writer.join();
  saver.join();
  ASSERT_TRUE(writer.started() && saver.started());
  EXPECT_GT(writes.load(), 1000);
  EXPECT_GE(saves, 10) << "the chunks were not built again while the values moved";
  EXPECT_GT(seen[0] + seen[1], 0);
  EXPECT_EQ(halved, 0) << halved << " of " << saves << " saves hold half of an icon's write, the first:\n"
                       << firstHalved.substr(0, 2000);
}

// 20 threads save the bank and the program in turn, the chunks built again between
// any two saves (so that each thread holds bytes of its own) and many times after: each
// thread's bytes stay as answered until its next chunk request. Alone, and among 120 threads
// that save once and end, 70 before them and 50 while they hold their bytes (the places of
// threads that ended are free again); and as workers (each builds its own chunk).
TEST(HostSavesDll, TheBytesOfTwentyThreadsSavesStayUntilTheirNextRequest) {
  constexpr int kThreads = 20;
  constexpr int kRounds = 3;
  const struct {
    const char* what;
    int endedBefore, endedBetween;
    intptr_t level;  // what the host answers on the 20 threads
  } cases[] = {{"20 audio threads saving", 0, 0, kzo::kProcessLevelRealTime},
               {"among 120 audio threads that saved once and ended", 70, 50, kzo::kProcessLevelRealTime},
               {"20 worker threads saving (the host's user-interface threads)", 0, 0, kzo::kProcessLevelUser}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Instance plugin;
    ASSERT_TRUE(plugin.begin());
    KzoHost& h = plugin.host();
    const int kick = plugin.find("Kick Pitch");
    ASSERT_TRUE(plugin.tick(2));
    std::atomic<int> turn{-1}, done{-1};
    std::atomic<long> changed{0}, checked{0}, empty{0};
    auto save = [&](int kind, const void*& kept, Chunk& copy) {
      void* data = nullptr;
      const intptr_t size = h.dispatch(kzo::op::GetChunk, kind, 0, &data);
      if (size <= 0 || !data) ++empty;
      kept = data;
      copy.assign(static_cast<char*>(data), static_cast<char*>(data) + (data && size > 0 ? size : 0));
    };
    int edits = 0;
    auto build = [&] {  // a write and, a quarter of a timer period on, a worker's turn
      h.setParameter(kick, static_cast<float>(++edits % 97 + 1) / 100.0f);
      Sleep(40);
      h.getParameter(kick);
    };
    auto saveOnceAndEnd = [&](int threads) {
      for (int t = 0; t < threads; ++t) {
        ASSERT_TRUE(thread_heap_calls::runOnSystemThread([&] {
          h.setThreadProcessLevel(kzo::kProcessLevelRealTime);
          const void* kept = nullptr;
          Chunk copy;
          for (int kind : {0, 1}) save(kind, kept, copy);
          h.clearThreadProcessLevel();
        }));
        if (t % 10 == 9) build();
      }
    };
    saveOnceAndEnd(c.endedBefore);
    std::vector<std::unique_ptr<thread_heap_calls::SystemThread>> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.push_back(std::make_unique<thread_heap_calls::SystemThread>([&, t] {
        h.setThreadProcessLevel(c.level);
        const void* kept[2] = {};
        Chunk copy[2];
        for (int r = 0; r < kRounds; ++r) {
          const int mine = r * kThreads + t;
          while (turn.load() != mine) std::this_thread::yield();
          for (int kind : {0, 1}) {
            if (kept[kind]) {  // before this thread's next request: still as answered
              ++checked;
              if (std::memcmp(kept[kind], copy[kind].data(), copy[kind].size()) != 0) ++changed;
            }
            save(kind, kept[kind], copy[kind]);
          }
          done = mine;
        }
        h.clearThreadProcessLevel();
      }));
    for (int r = 0; r < kRounds; ++r) {
      for (int t = 0; t < kThreads; ++t) {
        const int mine = r * kThreads + t;
        turn = mine;
        while (done.load() != mine) std::this_thread::yield();
        build();
      }
      if (r == 0) saveOnceAndEnd(c.endedBetween);
      for (int more = 0; more < 4; ++more) build();
    }
    for (auto& thread : threads) thread->join();
    EXPECT_EQ(empty.load(), 0);
    EXPECT_EQ(checked.load(), 2L * kThreads * (kRounds - 1));
    EXPECT_EQ(changed.load(), 0) << changed.load() << " of " << checked.load()
                                 << " saves' bytes changed before their thread's next request";
  }
}

}  // namespace host_saves_dll_test
