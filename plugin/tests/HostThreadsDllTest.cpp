// Host calls from another thread than the one that made the plug-in, through the real
// library: an audio thread's program changes and chunk read are made by the next call on
// another thread, in order; a chunk read answers on any thread what the read does; saves,
// renames and copies on a second thread meet no change half made; an audio thread's
// parameter writes beside chunk reads and saves on another thread leave every saved chunk
// whole, and its last writes stand; what a turn's end left of them comes before the next
// turn's work; an audio thread's save answers without a wait.
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace host_threads_dll_test {

constexpr int kRate = 44100;
constexpr int kBlock = 128;

// A host of one instance that notes, for every edit the plug-in announces (requests 43, 0
// and 44), the thread it came on and the program the plug-in was on.
class RecordingHost {
 public:
  struct Edit {
    DWORD thread;
    std::string program;
  };

  RecordingHost() { current() = this; }
  ~RecordingHost() {
    close();
    if (library_) FreeLibrary(library_);
    current() = nullptr;
  }
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  bool open() {
    library_ = LoadLibraryA(windowsPath(RX_RHYVEX_DLL).c_str());
    if (!library_) return false;
    auto entry =
        reinterpret_cast<KzoPluginMainEntry>(reinterpret_cast<void*>(GetProcAddress(library_, "KzoPluginMain")));
    record_ = entry ? entry(&RecordingHost::callback) : nullptr;
    if (!record_) return false;
    dispatch(kzo::op::Open);
    dispatch(kzo::op::SetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    dispatch(kzo::op::SetBlockSize, 0, kBlock);
    dispatch(kzo::op::Switch, 0, 1);
    return true;
  }
  void close() {
    if (record_) dispatch(kzo::op::Close);
    record_ = nullptr;
  }
  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return record_->dispatchEntry(record_, opcode, index, value, ptr, opt);
  }
  // One block; false when the output was not finite.
  bool process() {
    float* outputs[2] = {left_, right_};
    record_->processEntry(record_, nullptr, outputs, kBlock);
    for (int i = 0; i < kBlock; ++i)
      if (!std::isfinite(left_[i]) || !std::isfinite(right_[i])) return false;
    return true;
  }
  std::string programName(int program) {
    char name[kzo::kProgramNameSize] = {};
    dispatch(kzo::op::GetProgramNameAt, program, 0, name);
    return name;
  }
  std::string currentName() {
    char name[kzo::kProgramNameSize] = {};
    dispatch(kzo::op::GetProgramName, 0, 0, name);
    return name;
  }
  std::vector<Edit> edits() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return edits_;
  }
  void forgetEdits() {
    const std::lock_guard<std::mutex> lock(mutex_);
    edits_.clear();
  }
  KzoEffectRecord* record() const { return record_; }

 private:
  static RecordingHost*& current() {
    static RecordingHost* host = nullptr;
    return host;
  }
  static intptr_t KZO_CALL callback(KzoEffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
    RecordingHost* host = current();
    if (!host) return 0;
    switch (opcode) {
      case kzo::host::Version: return kzo::kStandardVersion;
      case kzo::host::WantEvents:
      case kzo::host::NeedIdle: return 1;
      case kzo::host::Automate:
      case kzo::host::BeginEdit:
      case kzo::host::EndEdit: {
        Edit edit{GetCurrentThreadId(), host->record_ ? host->currentName() : std::string()};
        const std::lock_guard<std::mutex> lock(host->mutex_);
        host->edits_.push_back(edit);
        return 0;
      }
      default: return 0;  // no time record: the transport stands
    }
  }

  HMODULE library_ = nullptr;
  KzoEffectRecord* record_ = nullptr;
  float left_[kBlock] = {};
  float right_[kBlock] = {};
  std::mutex mutex_;
  std::vector<Edit> edits_;
};

// The host index of the parameter titled "Style"; -1 when there is none.
int styleIndex(RecordingHost& host) {
  for (int i = 0; i < host.record()->parameterCount; ++i) {
    char title[kzo::kParamTextSize] = {};
    host.dispatch(kzo::op::GetParamTitle, i, 0, title);
    if (std::strcmp(title, "Style") == 0) return i;
  }
  return -1;
}

// A host whose second thread renders blocks and selects a program between them every few
// blocks, while the thread that made the plug-in pumps its messages: each change is made by
// the plug-in's thread (the edits it announces come there, none on the second thread), the
// changes come in the order asked, and the instance ends on the last one.
TEST(HostThreadsDll, ProgramChangesFromASecondThreadApplyInOrderOnThePluginsThread) {
  ASSERT_TRUE(useDefaultContent());
  RecordingHost host;
  ASSERT_TRUE(host.open());
  ASSERT_TRUE(runTimerTicks(2));
  // Programs told apart by name and by style (a change between two of them always tells the
  // host of "Style"), other than the one the instance is on; each change goes one or two of
  // them further, so that no two in a row are the same.
  const int style = styleIndex(host);
  ASSERT_GE(style, 0);
  std::map<std::string, int> named;
  for (int p = 0; p < host.record()->programCount; ++p) ++named[host.programName(p)];
  std::vector<int> programs;
  std::vector<float> styles{host.record()->getParameterEntry(host.record(), style)};
  for (int p = 1; p < host.record()->programCount; ++p) {
    host.dispatch(kzo::op::SetProgram, 0, p);
    const float value = host.record()->getParameterEntry(host.record(), style);
    if (named[host.programName(p)] != 1 || host.currentName() != host.programName(p) ||
        std::find(styles.begin(), styles.end(), value) != styles.end())
      continue;
    styles.push_back(value);
    programs.push_back(p);
  }
  ASSERT_GE(programs.size(), 3u);
  host.dispatch(kzo::op::SetProgram, 0, 0);
  ASSERT_TRUE(runTimerTicks(2));
  constexpr int kChanges = 300;
  std::vector<int> asked;
  for (size_t k = 0, at = 0; k < kChanges; ++k, at = (at + 1 + k % 3 / 2) % programs.size())
    asked.push_back(programs[at]);
  host.forgetEdits();

  std::atomic<bool> done{false};
  std::atomic<bool> finite{true};
  DWORD secondThread = 0;
  double longestCallMs = 0.0;
  std::thread audio([&] {
    secondThread = GetCurrentThreadId();
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    for (int program : asked) {
      for (int b = 0; b < 4; ++b)
        if (!host.process()) finite = false;
      QueryPerformanceCounter(&before);
      host.dispatch(kzo::op::SetProgram, 0, program);
      QueryPerformanceCounter(&after);
      longestCallMs = std::max(longestCallMs, 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
                                                  static_cast<double>(frequency.QuadPart));
    }
    done = true;
  });
  const bool pumped = pumpUntil([&] { return done.load(); });
  audio.join();
  ASSERT_TRUE(pumped) << "the second thread did not finish within a minute";
  // The plug-in's next call makes what is still waiting.
  EXPECT_EQ(host.dispatch(kzo::op::GetProgram), asked.back());
  std::printf("longest program change call on the second thread: %.3f ms\n", longestCallMs);

  const std::vector<RecordingHost::Edit> edits = host.edits();
  std::vector<std::string> order;
  int onSecond = 0;
  for (const RecordingHost::Edit& edit : edits) {
    onSecond += edit.thread == secondThread;
    if (order.empty() || order.back() != edit.program) order.push_back(edit.program);
  }
  EXPECT_EQ(onSecond, 0) << "of " << edits.size() << " edits the plug-in announced, on the thread that asked";
  std::vector<std::string> expected;
  for (int program : asked) expected.push_back(host.programName(program));
  size_t same = 0;
  while (same < order.size() && same < expected.size() && order[same] == expected[same]) ++same;
  EXPECT_EQ(order, expected) << order.size() << " programs told, " << expected.size() << " asked, the first "
                             << same << " alike";
  EXPECT_TRUE(finite.load());
  host.close();
}

// A bank read on an audio thread from a buffer the host takes back at once: the call answers
// at once and leaves the instance as it was (its "Style" reads as before there); the next
// call on another thread reads the bank first, as a read there would (the instance is on the
// bank's program and its style, and saves the same bank).
TEST(HostThreadsDll, ABankReadOnAnAudioThreadIsReadByTheNextCallOnAnotherThread) {
  ASSERT_TRUE(useDefaultContent());
  std::vector<unsigned char> bank;
  int program = 0;
  float bankStyle = 0.0f;
  {
    RecordingHost source;
    ASSERT_TRUE(source.open());
    const int style = styleIndex(source);
    ASSERT_GE(style, 0);
    // A program of another style than program 0's.
    const float first = source.record()->getParameterEntry(source.record(), style);
    for (program = 1; program < source.record()->programCount; ++program) {
      source.dispatch(kzo::op::SetProgram, 0, program);
      bankStyle = source.record()->getParameterEntry(source.record(), style);
      if (bankStyle != first) break;
    }
    ASSERT_LT(program, source.record()->programCount);
    void* data = nullptr;
    const intptr_t size = source.dispatch(kzo::op::GetChunk, 0, 0, &data);
    ASSERT_GT(size, 0);
    bank.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    source.close();
  }
  RecordingHost host;
  ASSERT_TRUE(host.open());
  const int style = styleIndex(host);
  const float before = host.record()->getParameterEntry(host.record(), style);
  ASSERT_NE(before, bankStyle);
  intptr_t answer = 0;
  float read = -1.0f;
  std::thread audio([&] {
    if (!host.process()) return;  // an audio thread from here on
    std::vector<unsigned char> lent = bank;
    answer = host.dispatch(kzo::op::SetChunk, 0, static_cast<intptr_t>(lent.size()), lent.data());
    std::fill(lent.begin(), lent.end(), static_cast<unsigned char>('x'));  // the host's again
    read = host.record()->getParameterEntry(host.record(), style);
  });
  audio.join();
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(read, before) << "the bank was read on the audio thread";
  EXPECT_EQ(host.dispatch(kzo::op::GetProgram), program);
  EXPECT_EQ(host.record()->getParameterEntry(host.record(), style), bankStyle);
  void* data = nullptr;
  const intptr_t size = host.dispatch(kzo::op::GetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  const std::vector<unsigned char> saved(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  EXPECT_EQ(firstDifference(saved, bank), "same");
  host.close();
}

// The value of the numeric entry `name` of a program chunk; NAN when it has none.
float entryValue(const std::vector<unsigned char>& chunk, const std::string& name) {
  const std::string all(chunk.begin(), chunk.end());
  const std::string key = "\n" + name + "\n";
  const size_t at = all.find(key);
  return at == std::string::npos ? NAN : std::strtof(all.c_str() + at + key.size(), nullptr);
}

// An instance on the default content in the test host, switched on, its timer found.
class Instance : public KzoInstanceRig {
 public:
  Instance() : KzoInstanceRig(kRate, kBlock, 16 * kBlock) {
    EXPECT_TRUE(useDefaultContent());
    start(RX_RHYVEX_DLL);
  }
  // A chunk read back: what the instance then saves.
  Bytes readBack(bool programOnly, const Bytes& chunk) {
    EXPECT_EQ(restore(programOnly, chunk), 1);
    EXPECT_TRUE(settleRounds());
    return this->chunk(programOnly);
  }
};

// The bytes of a chunk with the line after the `line`-th line feed of its last block made
// to start with 'x' (a value that does not read); the last block starts after the last
// NUL but the final one.
Instance::Bytes corrupted(Instance::Bytes chunk, int line) {
  size_t at = 0;
  for (size_t i = 0; i + 1 < chunk.size(); ++i)
    if (chunk[i] == '\0') at = i + 1;
  for (int lines = 0; at < chunk.size() && lines < line; ++at) lines += chunk[at] == '\n';
  if (at < chunk.size()) chunk[at] = 'x';
  return chunk;
}

// The same bytes with the version of the last block's trace made newer than any.
Instance::Bytes newer(const Instance::Bytes& chunk) {
  std::string all(chunk.begin(), chunk.end());
  const size_t trace = all.rfind("VersionTrace:");
  const size_t first = all.find('\n', trace) + 1, end = all.find('\n', first);
  if (trace == std::string::npos || end == std::string::npos) return {};
  all.replace(first, end - first, "2147483000");
  return Instance::Bytes(all.begin(), all.end());
}

// A chunk read on the plug-in's thread and on an audio thread answers the same: 1 for a
// chunk saved by another instance (applied in order with a program change before or after
// it), 0 for one cut short or with a value that does not read, -1 for a bank of a newer
// version. A refused one changes nothing: the instance saves the bank it saved before and
// plays as an untouched instance (the style playing with the transport, two seconds).
TEST(HostThreadsDll, AChunkReadAnswersOnEveryThreadWhatItsReadDoes) {
  Instance::Bytes program, bank;
  {
    Instance source;
    ASSERT_TRUE(source.loaded());
    source.host().dispatch(kzo::op::SetProgram, 0, 5);
    ASSERT_TRUE(source.settleRounds());
    program = source.chunk(true);
    bank = source.chunk(false);
  }
  ASSERT_GT(program.size(), 100u);
  ASSERT_GT(bank.size(), 100u);
  const struct {
    const char* what;
    bool programOnly;
    Instance::Bytes chunk;
    intptr_t answer;
  } cases[] = {
      {"program chunk", true, program, 1},
      {"bank", false, bank, 1},
      {"program chunk cut short", true,
       Instance::Bytes(program.begin(), program.begin() + program.size() / 2), 0},
      {"bank cut inside its last block", false, Instance::Bytes(bank.begin(), bank.end() - 200), 0},
      {"program chunk with a value that does not read", true, corrupted(program, 5), 0},
      {"bank with a value of its last block that does not read", false, corrupted(bank, 5), 0},
      {"bank of a newer version", false, newer(bank), -1},
  };
  // The instance's calls: a program change before a program chunk, after a bank (in the
  // other order the chunk's program would not stand).
  auto calls = [](Instance& plugin, bool programOnly, Instance::Bytes chunk) {
    if (programOnly) plugin.host().dispatch(kzo::op::SetProgram, 0, 3);
    const intptr_t answer = plugin.restore(programOnly, chunk);
    if (!programOnly) plugin.host().dispatch(kzo::op::SetProgram, 0, 7);
    return answer;
  };
  auto play = [](Instance& plugin) {
    EXPECT_TRUE(plugin.settleRounds());
    plugin.host().setPlaying(true);
    return plugin.capture(2 * kRate);
  };
  Instance untouched;
  ASSERT_TRUE(untouched.loaded());
  const Instance::Bytes untouchedBank = untouched.chunk(false);
  const Instance::Audio untouchedPlays = play(untouched);
  ASSERT_GT(peak(untouchedPlays), 0.05f) << "the untouched instance plays no style";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.chunk.empty());
    // What the same calls on the plug-in's thread leave (for a refused chunk: nothing).
    Instance::Bytes expectedBank = untouchedBank;
    Instance::Audio expectedPlays = untouchedPlays;
    if (c.answer > 0) {
      Instance reference;
      ASSERT_EQ(calls(reference, c.programOnly, c.chunk), 1);
      expectedBank = reference.chunk(false);
      expectedPlays = play(reference);
      ASSERT_GT(peak(expectedPlays), 0.05f);
      ASSERT_GT(difference(expectedPlays, untouchedPlays), 0.05f)
          << "the chunk plays as an untouched instance";
    }
    for (bool second : {false, true}) {
      SCOPED_TRACE(second ? "on an audio thread" : "on the plug-in's thread");
      Instance plugin;
      ASSERT_TRUE(plugin.loaded());
      intptr_t answer = 99;
      auto asAudioThread = [&](auto call) {
        std::thread([&] {
          std::vector<ChannelStats> stats;
          plugin.host().process(kBlock, stats);  // an audio thread from here on
          call();
        }).join();
      };
      if (c.answer > 0) {
        if (second)
          asAudioThread([&] { answer = calls(plugin, c.programOnly, c.chunk); });
        else
          answer = calls(plugin, c.programOnly, c.chunk);
      } else {
        Instance::Bytes lent = c.chunk;
        if (second)
          asAudioThread([&] { answer = plugin.restore(c.programOnly, lent); });
        else
          answer = plugin.restore(c.programOnly, lent);
      }
      EXPECT_EQ(answer, c.answer);
      EXPECT_EQ(firstDifference(plugin.chunk(false), expectedBank), "same");
      const Instance::Audio plays = play(plugin);
      EXPECT_GT(peak(plays), 0.05f);
      EXPECT_EQ(difference(plays, expectedPlays), 0.0f);
    }
  }
}

// An audio thread renames the current program, copies it and asks for its name, after a
// program change of its own: its reads answer what it asked at once, and the next call on
// another thread makes the calls in order (the program asked for is renamed, then copied).
TEST(HostThreadsDll, ARenameAndACopyFromASecondThreadAreMadeInOrder) {
  Instance plugin;
  ASSERT_TRUE(plugin.loaded());
  const std::string zero = plugin.programName(0), eleven = plugin.programName(11);
  ASSERT_NE(plugin.programName(3), "Asked");
  std::string current;
  intptr_t currentProgram = -1, copied = -1;
  std::thread([&] {
    KzoHost& host = plugin.host();
    std::vector<ChannelStats> stats;
    host.process(kBlock, stats);  // an audio thread from here on
    host.dispatch(kzo::op::SetProgram, 0, 3);
    host.dispatch(kzo::op::SetProgramName, 0, 0, const_cast<char*>("Asked"));
    copied = host.dispatch(kzo::op::CopyProgram, 11);
    currentProgram = host.dispatch(kzo::op::GetProgram);
    char name[kzo::kProgramNameSize] = {};
    host.dispatch(kzo::op::GetProgramName, 0, 0, name);
    current = name;
  }).join();
  EXPECT_EQ(currentProgram, 3);
  EXPECT_EQ(current, "Asked");
  EXPECT_EQ(copied, 1);
  // The plug-in's next call makes them.
  EXPECT_EQ(plugin.host().dispatch(kzo::op::GetProgram), 3);
  EXPECT_EQ(plugin.programName(3), "Asked");
  EXPECT_EQ(plugin.programName(11), "Asked");
  EXPECT_EQ(plugin.programName(0), zero);
}

// The plug-in's thread changes programs, renames and copies them while a second thread
// saves banks and programs and reads program names: each chunk the second thread saves is
// the chunk of a state between two of the plug-in's thread's calls (the same bytes as that
// thread saved then); then it renames the program thousands of times, and every name the
// second thread reads all along is one of the names given, whole.
TEST(HostThreadsDll, SavesAndNamesOnASecondThreadMeetNoChangeHalfMade) {
  Instance plugin;
  ASSERT_TRUE(plugin.loaded());
  KzoHost& host = plugin.host();
  std::set<std::string> names;
  for (int p = 0; p < host.record()->programCount; ++p) {
    names.insert(plugin.programName(p));
    names.insert("Init " + std::to_string(p + 1));  // how the current program reads when named "Init"
  }
  constexpr int kRounds = 30, kRenames = 200000;
  std::vector<std::string> given;
  for (int k = 0; k < kRounds; ++k) {
    given.push_back(std::string(static_cast<size_t>(3 + k * 5 % 60), static_cast<char>('a' + k % 26)));
    names.insert(given.back());
  }
  // The chunks of every state the plug-in's thread passes through.
  std::set<Instance::Bytes> states[2];  // program chunks, banks
  auto keep = [&] {
    states[0].insert(plugin.chunk(true));
    states[1].insert(plugin.chunk(false));
  };
  keep();
  // Then only renames, many, between two names as long as a name goes.
  const std::string longNames[2] = {std::string(kzo::kProgramNameSize - 1, 'p'),
                                    std::string(kzo::kProgramNameSize - 1, 'q')};
  names.insert(longNames[0]);
  names.insert(longNames[1]);
  std::atomic<bool> renaming{false}, done{false}, finished{false};
  const int renamed = (kRounds - 1) * 7 % host.record()->programCount;
  long readsRenaming = 0;
  std::vector<std::pair<bool, Instance::Bytes>> saved;
  std::vector<std::string> torn;
  std::thread saver([&] {
    for (int k = 0; !done.load(); ++k) {
      const bool programOnly = k % 2 == 0;
      void* data = nullptr;
      const intptr_t size =
          renaming.load() ? 0 : host.dispatch(kzo::op::GetChunk, programOnly ? 1 : 0, 0, &data);
      if (size > 0 && data)
        saved.emplace_back(programOnly, Instance::Bytes(static_cast<unsigned char*>(data),
                                                        static_cast<unsigned char*>(data) + size));
      // While only renames come, the program renamed (and the current name) alone.
      const int programs = host.record()->programCount;
      for (int p = renaming.load() ? renamed : 0; p <= programs;
           p = renaming.load() && p == renamed ? programs : p + 1) {
        char name[kzo::kProgramNameSize] = {};
        host.dispatch(p < programs ? kzo::op::GetProgramNameAt : kzo::op::GetProgramName, p, 0, name);
        if (!names.count(name)) torn.push_back(name);
        readsRenaming += renaming.load();
      }
    }
    finished = true;
  });
  for (int k = 0; k < kRounds; ++k) {
    host.dispatch(kzo::op::SetProgram, 0, k * 7 % host.record()->programCount);  // the last: `renamed`
    keep();
    host.dispatch(kzo::op::SetProgramName, 0, 0, const_cast<char*>(given[static_cast<size_t>(k)].c_str()));
    keep();
    if (k % 3 == 2) {
      host.dispatch(kzo::op::CopyProgram, (k * 7 + 10) % host.record()->programCount);
      keep();
    }
  }
  renaming = true;
  for (int k = 0; k < kRenames; ++k)
    host.dispatch(kzo::op::SetProgramName, 0, 0, const_cast<char*>(longNames[k % 2].c_str()));
  done = true;
  // The saver's last save waits for this thread's timer.
  const bool pumped = pumpUntil([&] { return finished.load(); });
  saver.join();
  ASSERT_TRUE(pumped);
  int foreign = 0;
  for (const auto& [programOnly, chunk] : saved) foreign += states[programOnly ? 0 : 1].count(chunk) == 0;
  EXPECT_EQ(foreign, 0) << "of " << saved.size() << " chunks saved on the second thread";
  std::printf(
      "%zu chunks saved on the second thread beside %d rounds of program change and rename (a copy every "
      "third), %d of them no state's; "
      "%ld names read beside %d renames\n",
      saved.size(), kRounds, foreign, readsRenaming, kRenames);
  EXPECT_GE(saved.size(), 4u);
  EXPECT_TRUE(torn.empty()) << torn.size() << " names read torn, the first "
                            << (torn.empty() ? "" : torn.front());
}

// An audio thread writes an icon ("All Pitch") and a drum control under it ("Kick Pitch")
// before every block, with no pause, while the plug-in's thread reads banks and saves banks
// and programs: each saved chunk, read back in a fresh instance, saves the same bytes (no
// chunk holds an icon's write half done); then, after a last bank read has returned, the
// audio thread's last writes stand, as the same calls on one thread leave them.
TEST(HostThreadsDll, ChunksSavedBesideAnAudioThreadsWritesAreWholeAndItsLastWritesStand) {
  Instance plugin;
  ASSERT_TRUE(plugin.loaded());
  const int all = plugin.find("All Pitch"), kick = plugin.find("Kick Pitch");
  ASSERT_GE(all, 0);
  ASSERT_GE(kick, 0);
  const Instance::Bytes start = plugin.chunk(false);
  KzoEffectRecord* r = plugin.host().record();
  // The drum controls "All Pitch" moves and "Kick Pitch" does not: a program saved whole
  // holds one value for all of them.
  const Instance::Bytes before = plugin.chunk(true);
  plugin.host().setParameter(all, 0.9f);
  const Instance::Bytes allSet = plugin.chunk(true);
  plugin.host().setParameter(kick, 0.1f);
  const Instance::Bytes kickSet = plugin.chunk(true);
  std::vector<std::string> group;
  for (int i = 0; i < plugin.paramCount(); ++i) {
    const std::string name = plugin.title(i);
    const float moved = entryValue(allSet, name);
    if (moved != entryValue(before, name) && moved == entryValue(kickSet, name)) group.push_back(name);
  }
  ASSERT_GE(group.size(), 3u);
  auto whole = [&](const Instance::Bytes& program) {
    for (const std::string& name : group)
      if (entryValue(program, name) != entryValue(program, group.front()))
        return ::testing::AssertionFailure() << name << " " << entryValue(program, name) << ", " << group.front()
                                             << " " << entryValue(program, group.front());
    return ::testing::AssertionSuccess();
  };

  std::atomic<int> phase{0};  // 0 writing, 1 stop writing, 2 write the last values, 3 done
  std::atomic<long> blocks{0};
  // The last "All Pitch" lies between the loop's hundredths: the loop's last writes are made
  // beside the last bank read and may come after it, and a write of what the icon then reads
  // (its drums' lowest, "Kick Pitch" 0.7 after the loop's 0.94 and 0.7) moves nothing.
  constexpr float kLastAll = 0.705f, kLastKick = 0.2f;
  std::thread audio([&] {
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    for (long k = 0; phase.load() == 0; ++k) {
      r->setParameterEntry(r, all, static_cast<float>((k * 37) % 101) / 100.0f);
      r->setParameterEntry(r, kick, static_cast<float>((k * 53 + 50) % 101) / 100.0f);
      r->processEntry(r, nullptr, outputs, kBlock);
      ++blocks;
    }
    while (phase.load() != 2) std::this_thread::yield();
    r->setParameterEntry(r, all, kLastAll);
    r->setParameterEntry(r, kick, kLastKick);
    r->processEntry(r, nullptr, outputs, kBlock);
    phase = 3;
  });
  // Banks read now and then, a program saved every round (each checked whole), and every
  // sixteenth round a bank and a program kept to be read back.
  std::vector<std::pair<bool, Instance::Bytes>> saved;
  int torn = 0;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    if (round % 16 == 15) {
      EXPECT_EQ(plugin.restore(false, round % 32 == 15 ? start : saved.back().second), 1);
    }
    const Instance::Bytes program = plugin.chunk(true);
    const ::testing::AssertionResult held = whole(program);
    torn += !held;
    if (!held && torn <= 3)
      ADD_FAILURE() << "program " << round << " holds an icon's write half done: " << held.message();
    if (round % 16 == 0) {
      saved.emplace_back(true, program);
      saved.emplace_back(false, plugin.chunk(false));
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  phase = 1;
  EXPECT_EQ(plugin.restore(false, start), 1);
  phase = 2;
  while (phase.load() != 3) std::this_thread::yield();
  audio.join();
  EXPECT_GT(blocks.load(), 0);
  ASSERT_TRUE(plugin.settleRounds());
  const float lastAll = plugin.host().getParameter(all), lastKick = plugin.host().getParameter(kick);
  const Instance::Bytes last = plugin.chunk(false);

  // The same last calls on one thread.
  {
    Instance reference;
    ASSERT_EQ(reference.restore(false, start), 1);
    reference.host().setParameter(all, kLastAll);
    reference.host().setParameter(kick, kLastKick);
    ASSERT_TRUE(reference.settleRounds());
    EXPECT_EQ(lastAll, reference.host().getParameter(all));
    EXPECT_EQ(lastKick, reference.host().getParameter(kick));
    EXPECT_EQ(firstDifference(last, reference.chunk(false)), "same");
  }
  int same = 0;
  for (size_t k = 0; k < saved.size(); ++k) {
    Instance fresh;
    ASSERT_TRUE(fresh.loaded());
    const bool programOnly = saved[k].first;
    const std::string difference = firstDifference(fresh.readBack(programOnly, saved[k].second), saved[k].second);
    EXPECT_EQ(difference, "same") << (programOnly ? "program" : "bank") << " chunk " << k;
    same += difference == "same";
  }
  std::printf("%d of %zu chunks read back whole, %d of %d programs saved torn; %ld blocks written beside them\n", same,
              saved.size(), torn, kRounds, blocks.load());
}

// An audio thread writes "All Pitch" without a pause while the plug-in's thread saves: the
// last rounds of a save's turn meet more writes, and what they could not set waits for the
// next turn, while the audio thread's later writes go to the engine at once. Those writes
// all came before that turn: a bank it reads stands over them, and a write the audio thread
// made after them ("Kick Pitch", under the icon) stands too, every attempt.
TEST(HostThreadsDll, WritesAnAudioThreadLeftToTheNextTurnComeBeforeItsWorkAndItsLaterWrites) {
  Instance plugin;
  ASSERT_TRUE(plugin.loaded());
  const int all = plugin.find("All Pitch"), kick = plugin.find("Kick Pitch");
  ASSERT_GE(all, 0);
  ASSERT_GE(kick, 0);
  const Instance::Bytes start = plugin.chunk(false);
  ASSERT_EQ(plugin.restore(false, start), 1);
  const Instance::Bytes startRead = plugin.chunk(false);
  KzoEffectRecord* r = plugin.host().record();
  // Values a float and the drums' range hold exactly, none of them the bank's.
  constexpr float kWritten[2] = {0.625f, 0.875f}, kLater = 0.25f;
  constexpr int kAttempts = 24;
  int restoresUndone = 0, laterWritesLost = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const bool bankRead = attempt % 2 == 0;
    // Two audio threads, so that writes come in every round of a turn's end.
    std::atomic<int> step{0};  // 0 writing, 1 stop, 2 stopped
    std::atomic<int> rendered{0}, writing{2};
    auto write = [&](int thread) {
      std::vector<float> left(kBlock), right(kBlock);
      float* outputs[2] = {left.data(), right.data()};
      while (rendered.load() != thread) std::this_thread::yield();
      r->processEntry(r, nullptr, outputs, kBlock);  // a thread that renders in real time
      ++rendered;
      while (rendered.load() != 2) std::this_thread::yield();
      for (long k = thread; step.load() == 0; ++k) r->setParameterEntry(r, all, kWritten[k % 2]);
      --writing;
      if (thread > 0) return;
      while (writing.load() != 0) std::this_thread::yield();
      if (!bankRead) r->setParameterEntry(r, kick, kLater);
      step = 2;
    };
    std::thread first(write, 0), second(write, 1);
    while (rendered.load() != 2) std::this_thread::yield();
    for (int save = 0; save < 4; ++save) plugin.chunk(false);
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    first.join();
    second.join();
    if (bankRead) {
      EXPECT_EQ(plugin.restore(false, start), 1);
      const std::string difference = firstDifference(plugin.chunk(false), startRead);
      restoresUndone += difference != "same";
      if (restoresUndone == 1 && difference != "same") ADD_FAILURE() << "attempt " << attempt << ": " << difference;
    } else {
      // Read in the next turn, and after it.
      const float read = plugin.host().getParameter(kick), after = plugin.host().getParameter(kick);
      laterWritesLost += read != kLater || after != kLater;
      if (laterWritesLost == 1 && (read != kLater || after != kLater))
        ADD_FAILURE() << "attempt " << attempt << ": \"Kick Pitch\" reads " << read << ", then " << after;
    }
  }
  std::printf("%d of %d bank reads undone, %d of %d later writes lost\n", restoresUndone, kAttempts / 2,
              laterWritesLost, kAttempts / 2);
  EXPECT_EQ(restoresUndone, 0) << "of " << kAttempts / 2 << " bank reads";
  EXPECT_EQ(laterWritesLost, 0) << "of " << kAttempts / 2 << " later writes";
}

// The waits one thread makes inside the plug-in library: the library's import of
// WaitForSingleObject is pointed at a counter that then waits as asked. One library at a
// time, for its lifetime in this process.
class LibraryWaits {
 public:
  // The library that holds `code` (any address in it) counts from now on; false when it
  // imports no WaitForSingleObject.
  static bool watch(const void* code) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const char*>(code), &module))
      return false;
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
          base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
      for (; names->u1.AddressOfData; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "WaitForSingleObject") != 0) continue;
        DWORD protection = 0;
        if (!VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protection))
          return false;
        if (slots->u1.Function != reinterpret_cast<ULONG_PTR>(&counted))
          original() = reinterpret_cast<Wait>(slots->u1.Function);
        slots->u1.Function = reinterpret_cast<ULONG_PTR>(&counted);
        VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
        return true;
      }
    }
    return false;
  }
  // The calling thread's waits are counted from now on (another's no more), from 0.
  static void countMine() {
    waits() = 0;
    thread() = GetCurrentThreadId();
  }
  // The counted thread's waits so far.
  static long count() { return waits().load(); }

 private:
  using Wait = DWORD(WINAPI*)(HANDLE, DWORD);
  static DWORD WINAPI counted(HANDLE handle, DWORD milliseconds) {
    if (GetCurrentThreadId() == thread().load()) ++waits();
    return original()(handle, milliseconds);
  }
  static Wait& original() {
    static Wait wait = nullptr;
    return wait;
  }
  static std::atomic<DWORD>& thread() {
    static std::atomic<DWORD> id{0};
    return id;
  }
  static std::atomic<long>& waits() {
    static std::atomic<long> n{0};
    return n;
  }
};

// A chunk save on an audio thread (one that renders in real time) answers at once, without
// a wait, the last chunk of its kind the plug-in built, while the thread that made the
// instance dispatches its messages all along.
TEST(HostThreadsDll, AChunkSaveOnAnAudioThreadAnswersTheLastChunkBuiltWithoutWaiting) {
  Instance plugin;
  ASSERT_TRUE(plugin.loaded());
  KzoEffectRecord* r = plugin.host().record();
  ASSERT_TRUE(LibraryWaits::watch(reinterpret_cast<const void*>(r->dispatchEntry)));
  plugin.host().setParameter(plugin.find("Kick Pitch"), 0.3f);
  const Instance::Bytes expected = plugin.chunk(true);
  std::atomic<bool> saved{false};
  intptr_t size = -1;
  long waits = -1;
  Instance::Bytes chunk;
  std::thread audio([&] {
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    r->processEntry(r, nullptr, outputs, kBlock);
    LibraryWaits::countMine();
    void* data = nullptr;
    size = r->dispatchEntry(r, kzo::op::GetChunk, 1, 0, &data, 0.0f);
    waits = LibraryWaits::count();
    if (size > 0 && data) chunk.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    saved = true;
  });
  const bool pumped = pumpUntil([&] { return saved.load(); });
  audio.join();
  ASSERT_TRUE(pumped);
  EXPECT_EQ(waits, 0) << "the audio thread waited";
  EXPECT_EQ(firstDifference(chunk, expected), "same");
}

}  // namespace host_threads_dll_test
