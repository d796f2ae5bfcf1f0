// The style player's request queue: arrival order from several threads, and past its ring
// nothing lost, whatever the number of requests (against what the player's own take() does).
#include "samplers/StyleRequests.h"

#include "samplers/MidiFilePlayer.h"
#include "samplers/tests/PlayerTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace style_requests_test {

using R = StyleRequest;

// The state each request acts on, as bits, and the host: what the player's take() reads and
// shows at the start of a block, for the fold's classes and as the oracle of the tests below.
// A memory note is not a code (it never folds).
namespace model {

enum Code { Run, Stop, Fill, PauseOn, PauseOff, Wait, Show, Values0, Panic = Values0 + 8, PaRun, PaStop, kCodes };
constexpr int kFoldCodes = Panic;  // those of other threads
enum Bit : unsigned {
  Running = 1,
  PauseOffTaken = 2,   // "PAUSE" "OFF" as taken
  FillPlays = 4,
  FillFromPress = 8,
  WaitsForLine = 16,
  NoteProgramDue = 32,
  RunShown = 64,
  PauseOffShown = 128,
  StopShown = 256,
  RunAnew = 512,       // a run (re)started within the sequence
  FillPressed = 1024,  // a fill pressed within the sequence, since the run began
};
constexpr unsigned kStates = 2048;
struct Host {
  bool armable;   // "SyncToHost" on and a host with a transport
  bool playing;   // the host's transport as the player last followed it
  bool playsNow;  // ... as it plays now, "SyncToHost" on
  bool synced;
};
constexpr int kHosts = 9;
int indexOf(const Host& h) { return h.synced ? 1 + (h.armable ? 1 : 0) + (h.playing ? 2 : 0) + (h.playsNow ? 4 : 0) : 0; }
Host hostAt(int index) {
  if (index == 0) return {false, false, false, false};
  const int k = index - 1;
  return {(k & 1) != 0, (k & 2) != 0, (k & 4) != 0, true};
}

StyleRequest requestOf(int code) {
  static constexpr StyleRequest kOf[] = {
      {R::RunPress, 0, R::kOutside},     {R::StopPress, 0, R::kOutside},    {R::FillPress, 0, R::kOutside},
      {R::PauseWritten, 0, R::kOutside}, {R::PauseWritten, 1, R::kOutside}, {R::WaitBarLine, 0, R::kOutside},
      {R::ShowState, 0, R::kOutside}};
  if (code < Values0) return kOf[code];
  if (code < Panic) return {R::ValuesApplied, static_cast<uint8_t>(code - Values0), R::kOutside};
  if (code == Panic) return {R::Panic, 0, R::kOutside};
  return {R::PaRunStop, static_cast<uint8_t>(code == PaRun ? 127 : 1), R::kOutside};
}

}  // namespace model
}  // namespace style_requests_test

// Read in a failure: kind/argument/frame.
inline void PrintTo(const StyleRequest& r, std::ostream* out) {
  *out << int(r.kind) << "/" << int(r.arg) << "/" << r.frame;
}

// A Classic player on a style, put in a state of the model and given one request, as a
// block's start gives it: the player's own take() and the switches shown after it.
struct StyleTakeProbe {
  using Host = style_requests_test::model::Host;
  StyleTakeProbe() : rig(MidiFilePlayer::kClassicTypeId, "Classic.mid") {
    rig.block();  // the style's files taken
  }
  unsigned take(unsigned s, const Host& h, const StyleRequest& r) {
    using namespace style_requests_test::model;
    MidiFilePlayer& p = *rig.player;
    MidiFilePlayer::PlayState& st = p.state_;
    rig.host().setHasTransport(true);
    rig.host().setPlaying(h.playsNow);
    p.setOwn(p.syncToHost_, h.synced ? 1 : 0);
    st.synced = h.synced;
    st.hostHasTransport = !h.synced || h.armable;
    st.hostPlaying = h.playing;
    st.running = s & Running;
    st.fillActive = s & FillPlays;
    st.fillShown = st.fillActive;
    st.fillFromPress = s & FillFromPress;
    st.fillPressFrame = s & FillPressed ? 0 : -1;
    st.waitForBarLine = s & WaitsForLine;
    st.noteProgramDue = s & NoteProgramDue;
    st.pauseOff = s & PauseOffTaken;
    p.setOwn(p.run_, s & RunShown ? 1 : 0);
    p.setOwn(p.pause_, s & PauseOffShown ? MidiFilePlayer::kPauseOff : MidiFilePlayer::kPauseOn);
    p.setOwn(p.stop_, s & StopShown ? 1 : 0);
    p.setOwn(p.fill_, s & FillPlays ? 1 : 0);
    p.files_.barAnchor = 0.0;  // a run begun sets it back
    p.take(r);
    p.showState();
    p.reclaimOutPool();
    unsigned out = 0;
    auto bit = [&out](bool on, unsigned b) { out |= on ? b : 0u; };
    bit(st.running, Running);
    bit(st.pauseOff, PauseOffTaken);
    bit(st.fillActive, FillPlays);
    bit(st.fillActive && st.fillFromPress, FillFromPress);
    bit(st.waitForBarLine, WaitsForLine);
    bit(st.noteProgramDue, NoteProgramDue);
    bit(p.run_->getSelectedIndex() == 1, RunShown);
    bit(p.pause_->getSelectedIndex() == MidiFilePlayer::kPauseOff, PauseOffShown);
    bit(p.stop_->getSelectedIndex() == 1, StopShown);
    bit(st.running && ((s & RunAnew) || p.files_.barAnchor == -1.0), RunAnew);
    bit(st.fillActive && st.fillPressFrame >= 0, FillPressed);
    return out;
  }
  plk::PlayerRig rig;
};

namespace style_requests_test {
namespace model {

bool validInput(unsigned s) {
  return !((s & (RunAnew | FillPressed)) || (!(s & Running) && (s & (FillPlays | WaitsForLine))) ||
           ((s & FillFromPress) && !(s & FillPlays)));
}

// The player the states are asked of, made when first asked; it goes at the end of each test
// (ReleaseProbe), so that it never outlives a test.
std::unique_ptr<StyleTakeProbe>& probe() {
  static std::unique_ptr<StyleTakeProbe> held;
  return held;
}
struct ReleaseProbe : testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { probe().reset(); }
};
const bool kReleasesProbe = (testing::UnitTest::GetInstance()->listeners().Append(new ReleaseProbe), true);

// The state after the request of `code`, as the player takes it (each state and code asked
// of the player once, and kept).
unsigned after(unsigned s, int code, const Host& h) {
  static std::vector<int> taken(kHosts * kStates * kCodes, -1);
  int& known = taken[(static_cast<size_t>(indexOf(h)) * kStates + s) * kCodes + static_cast<size_t>(code)];
  if (known < 0) {
    if (!probe()) probe() = std::make_unique<StyleTakeProbe>();
    known = static_cast<int>(probe()->take(s, h, requestOf(code)));
  }
  return static_cast<unsigned>(known);
}
void take(unsigned& s, int code, const Host& h) { s = after(s, code, h); }

// As the block leaves it: what no longer counts cleared ("PAUSE" "ON" without "SyncToHost").
unsigned settled(unsigned s, const Host& h) {
  if (!h.synced) s &= ~(PauseOffTaken | PauseOffShown);
  return s;
}

struct Input {
  unsigned state;
  Host host;
};
// Every state a request can find, with every host: a block's start, or what the requests
// before it in the block left ("PAUSE" "OFF" without "SyncToHost" too).
std::vector<Input> inputs() {
  std::vector<Input> all;
  for (int k = 0; k < kHosts; ++k)
    for (unsigned s = 0; s < kStates; ++s)
      if (validInput(s)) all.push_back({s, hostAt(k)});
  return all;
}

int codeOf(const StyleRequest& r) {
  switch (r.kind) {
    case R::RunPress: return Run;
    case R::StopPress: return Stop;
    case R::FillPress: return Fill;
    case R::PauseWritten: return r.arg == 1 ? PauseOff : PauseOn;
    case R::WaitBarLine: return Wait;
    case R::ShowState: return Show;
    case R::ValuesApplied: return Values0 + (r.arg & 7);
    case R::Panic: return Panic;
    case R::PaRunStop: return r.arg > 64 ? PaRun : r.arg >= 1 && r.arg <= 63 ? PaStop : -1;
    default: return -1;
  }
}

// Any request but a memory note, from another thread (no frame) or the audio thread's own
// (a MIDI kind, at a frame).
StyleRequest randomRequest(uint32_t& state, bool own) {
  auto draw = [&state](int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<unsigned>(n));
  };
  const auto frame = static_cast<int16_t>(own ? draw(128) : R::kOutside);
  if (own) {
    static constexpr R::Kind kinds[] = {R::RunPress, R::StopPress, R::FillPress, R::PaRunStop, R::Panic};
    const R::Kind kind = kinds[draw(5)];
    return {kind, static_cast<uint8_t>(kind == R::PaRunStop ? draw(128) : 0), frame};
  }
  static constexpr R::Kind kinds[] = {R::RunPress,    R::RunRelease,    R::StopPress, R::FillPress,
                                      R::FillRelease, R::PauseWritten,  R::WaitBarLine, R::ShowState,
                                      R::ValuesApplied, R::ValuesApplied};
  const R::Kind kind = kinds[draw(10)];
  return {kind, static_cast<uint8_t>(kind == R::PauseWritten ? draw(2) : kind == R::ValuesApplied ? draw(8) : 0), frame};
}

// The frames that stand after requests taken at a block's start: the frame of the request
// that started the run playing (none where the run began before them) and of the last fill
// press it took. A stop clears both; kOutside is the block's start.
struct Frames {
  static constexpr int16_t kNone = -1000;
  int16_t start = kNone;
  int16_t fill = kNone;
  // After `r` (a memory note: its program's values) took the player from `before` to `after`.
  void take(const StyleRequest& r, unsigned before, unsigned after) {
    const bool was = before & Running;
    const bool is = after & Running;
    if (!was && is) start = r.frame;
    if (!is) start = fill = kNone;
    if (r.kind == R::FillPress && was && is) fill = r.frame;
  }
};

// What `requests` leave, from each input, and the frames that stand.
std::vector<uint16_t> outcome(const std::vector<Input>& from, const std::vector<StyleRequest>& requests) {
  std::vector<uint16_t> out;
  for (const Input& in : from) {
    unsigned s = in.state;
    Frames frames;
    for (const StyleRequest& r : requests) {
      if (codeOf(r) < 0) continue;
      const unsigned before = s;
      take(s, codeOf(r), in.host);
      frames.take(r, before, s);
    }
    out.push_back(static_cast<uint16_t>(settled(s, in.host)));
    out.push_back(static_cast<uint16_t>(frames.start));
    out.push_back(static_cast<uint16_t>(frames.fill));
  }
  return out;
}

// The switches as a program keeps them ("Run", "PAUSE" "OFF" with "SyncToHost", "Fill").
int switchBits(unsigned s, const Host& h) {
  return (s & RunShown ? 1 : 0) | (s & PauseOffShown && h.synced ? 2 : 0) | (s & FillPlays ? 4 : 0);
}
// The switches as they show ("Run", "PAUSE" "OFF" with "SyncToHost" off too, "Fill"): what a
// memory note keeps of the program it leaves.
int shownBits(unsigned s) {
  return (s & RunShown ? 1 : 0) | (s & PauseOffShown ? 2 : 0) | (s & FillPlays ? 4 : 0);
}

// As outcome, with memory notes as the player takes them: the player holds program 0 and
// knows the switches of programs 1 to 6 (a program's number as its bits), not those of the
// others. A note for another program keeps the held one's switches as they show (traced) and
// acts as the chosen program's values where those are known (a run it starts leaves the
// program's kit due); a note for the held program changes nothing. The programs' switches
// and the one held come last; the frames that stand with the state.
std::vector<uint16_t> trace(const std::vector<Input>& from, const std::vector<StyleRequest>& requests) {
  constexpr int kPrograms = 128;
  std::vector<uint16_t> out;
  for (const Input& in : from) {
    unsigned s = in.state;
    Frames frames;
    int held = 0;
    int bits[kPrograms];
    for (int p = 0; p < kPrograms; ++p) bits[p] = p != 0 && p < 7 ? p : -1;
    for (const StyleRequest& r : requests) {
      const int program = r.arg & ~R::kPassesOn;
      const unsigned before = s;
      if (r.kind != R::MemoryNote) {
        if (codeOf(r) >= 0) take(s, codeOf(r), in.host);
      } else if (program != held) {
        bits[held] = switchBits(s, in.host);
        out.push_back(static_cast<uint16_t>(shownBits(s)));
        held = program;
        if (bits[program] < 0) continue;
        const bool wasRunning = s & Running;
        take(s, Values0 + bits[program], in.host);
        if (!wasRunning && (s & Running)) s |= NoteProgramDue;
      }
      frames.take(r, before, s);
    }
    out.push_back(static_cast<uint16_t>(settled(s, in.host)));
    out.push_back(static_cast<uint16_t>(frames.start));
    out.push_back(static_cast<uint16_t>(frames.fill));
    for (int b : bits) out.push_back(static_cast<uint16_t>(b));
    out.push_back(static_cast<uint16_t>(held));
  }
  return out;
}

}  // namespace model

// A fold's table is the closure of the player's take() over the fold's codes (model codes,
// in the order of the fold's), breadth first: built again here, it is the one the queue folds with,
// row for row. With `env` set to a path the built table is written there.
struct FoldApi {
  int (*classCount)();
  uint16_t (*next)(uint16_t, int);
  int (*requestsOf)(uint16_t, StyleRequest*);
  int (*codeOf)(const StyleRequest&);
  int maxLength;
};

void checkClosure(const std::vector<int>& codes, const FoldApi& api, const char* env, const char* test) {
  const int kFoldCodes = static_cast<int>(codes.size());
  const std::vector<model::Input> from = model::inputs();
  // Each state the codes reach from the inputs, after each code, looked up (the search takes
  // every class and code): the player takes each once.
  std::vector<int> hostOf(from.size());
  std::vector<uint16_t> step(model::kHosts * model::kStates * static_cast<size_t>(kFoldCodes));
  for (size_t i = 0; i < from.size(); ++i) hostOf[i] = model::indexOf(from[i].host);
  for (int k = 0; k < model::kHosts; ++k) {
    std::vector<bool> seen(model::kStates);
    std::vector<unsigned> todo;
    for (size_t i = 0; i < from.size(); ++i)
      if (hostOf[i] == k && !seen[from[i].state]) {
        seen[from[i].state] = true;
        todo.push_back(from[i].state);
      }
    while (!todo.empty()) {
      const unsigned s = todo.back();
      todo.pop_back();
      for (int code = 0; code < kFoldCodes; ++code) {
        const unsigned after = model::after(s, codes[code], model::hostAt(k));
        step[(k * model::kStates + s) * kFoldCodes + code] = static_cast<uint16_t>(after);
        if (!seen[after]) {
          seen[after] = true;
          todo.push_back(after);
        }
      }
    }
  }
  auto hashOf = [](const std::vector<uint16_t>& v) {
    uint64_t hash = 1469598103934665603ull;
    const uint16_t* x = v.data();
    for (size_t i = 0, n = v.size(); i < n; ++i) hash = (hash ^ x[i]) * 1099511628211ull;
    return hash;
  };
  std::vector<std::vector<uint16_t>> states = {{}};
  for (const model::Input& in : from) states[0].push_back(static_cast<uint16_t>(in.state));
  std::vector<std::vector<int>> words = {{}};
  std::vector<std::vector<uint16_t>> next;
  std::multimap<uint64_t, int> index = {{hashOf(states[0]), 0}};
  for (size_t k = 0; k < states.size(); ++k) {
    next.emplace_back();
    for (int code = 0; code < kFoldCodes; ++code) {
      // Raw pointers: the tests build without optimisation, and this runs 70,000 times.
      std::vector<uint16_t> after(from.size());
      const uint16_t* before = states[k].data();
      const uint16_t* byCode = step.data() + code;
      const int* host = hostOf.data();
      uint16_t* out = after.data();
      for (size_t i = 0, n = from.size(); i < n; ++i)
        out[i] = byCode[(host[i] * 2048 + before[i]) * kFoldCodes];
      const uint64_t hash = hashOf(after);
      int found = -1;
      for (auto [at, end] = index.equal_range(hash); at != end && found < 0; ++at)
        if (states[at->second] == after) found = at->second;
      if (found < 0) {
        found = static_cast<int>(states.size());
        index.emplace(hash, found);
        states.push_back(after);
        words.push_back(words[k]);
        words.back().push_back(code);
      }
      next.back().push_back(static_cast<uint16_t>(found));
    }
  }
  if (const char* path = std::getenv(env)) {
    FILE* f = std::fopen(path, "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f,
                 "// The fold of %s: for each class of sequences that do the\n"
                 "// same (StyleRequests.cpp), the class after one more request of each fold code, and the\n"
                 "// shortest sequence of the class. Written by %s\n"
                 "// (%s=path); never edit it by hand.\n"
                 "constexpr int kFoldClasses = %d;\nconstexpr uint16_t kFoldNext[kFoldClasses][kFoldCodes] = {\n",
                 kFoldCodes == 6 ? "the audio thread's own requests" : "requests from outside the audio thread", test, env,
                 static_cast<int>(next.size()));
    for (const std::vector<uint16_t>& row : next) {
      std::fprintf(f, "{");
      for (size_t c = 0; c < row.size(); ++c) std::fprintf(f, c ? ",%d" : "%d", row[c]);
      std::fprintf(f, "},\n");
    }
    std::fprintf(f, "};\n// Length in bits 0-3, the k-th code in bits 4 + 4k.\nconstexpr uint64_t kFoldWord[kFoldClasses] = {\n");
    for (size_t k = 0; k < words.size(); ++k) {
      uint64_t packed = words[k].size();
      for (size_t i = 0; i < words[k].size(); ++i) packed |= static_cast<uint64_t>(words[k][i]) << (4 + 4 * i);
      std::fprintf(f, k % 8 == 7 ? "0x%llx,\n" : "0x%llx,", static_cast<unsigned long long>(packed));
    }
    std::fprintf(f, "%s};\n", words.size() % 8 ? "\n" : "");
    std::fclose(f);
  }
  ASSERT_EQ(api.classCount(), static_cast<int>(next.size()));
  size_t longest = 0;
  for (size_t k = 0; k < next.size(); ++k) {
    for (int code = 0; code < kFoldCodes; ++code)
      ASSERT_EQ(api.next(static_cast<uint16_t>(k), code), next[k][code]) << k << " " << code;
    StyleRequest taken[16];
    const int n = api.requestsOf(static_cast<uint16_t>(k), taken);
    ASSERT_EQ(n, static_cast<int>(words[k].size())) << k;
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(api.codeOf(taken[i]), words[k][i]) << k;
      ASSERT_EQ(model::codeOf(taken[i]), codes[words[k][i]]) << k;
    }
    longest = std::max(longest, words[k].size());
  }
  EXPECT_EQ(longest, static_cast<size_t>(api.maxLength));
}

// Other threads' requests (samplers/StyleRequestFold.inc).
TEST(StyleRequestFold, TheTableIsTheClosureOfWhatTheRequestsDo) {
  std::vector<int> codes;
  for (int code = 0; code < model::Panic; ++code) codes.push_back(code);
  const FoldApi api{style_fold::classCount, style_fold::next, style_fold::requestsOf, style_fold::codeOf,
                    style_fold::kMaxLength};
  checkClosure(codes, api, "RX_WRITE_FOLD_TABLE", "StyleRequestFold.TheTableIsTheClosureOfWhatTheRequestsDo");
}

// The audio thread's own MIDI kinds (samplers/StyleOwnFold.inc).
TEST(StyleRequestFold, TheOwnTableIsTheClosureOfWhatTheAudioThreadsRequestsDo) {
  const std::vector<int> codes = {model::Run, model::Stop, model::Fill, model::Panic, model::PaRun, model::PaStop};
  const FoldApi api{style_own_fold::classCount, style_own_fold::next, style_own_fold::requestsOf,
                    style_own_fold::codeOf, style_own_fold::kMaxLength};
  checkClosure(codes, api, "RX_WRITE_OWN_FOLD_TABLE", "StyleRequestFold.TheOwnTableIsTheClosureOfWhatTheAudioThreadsRequestsDo");
}

// Two or three requests added to a list (foldRequest, as the own list takes them), each from
// another thread (no frame) or at a frame: the list does what they do in order, from every
// state, with every host (the state left, and the switches a memory note after them keeps).
TEST(StyleRequestFold, RequestsAddedToAListDoWhatTheyDoInOrder) {
  std::vector<StyleRequest> each;
  static constexpr R::Kind kinds[] = {R::RunPress, R::StopPress, R::FillPress, R::WaitBarLine, R::ShowState, R::Panic};
  for (int16_t frame : {R::kOutside, int16_t{5}}) {
    for (R::Kind kind : kinds) each.push_back({kind, 0, frame});
    for (uint8_t arg : {0, 1}) each.push_back({R::PauseWritten, arg, frame});
    for (uint8_t arg = 0; arg < 8; ++arg) each.push_back({R::ValuesApplied, arg, frame});
    for (uint8_t arg : {1, 127}) each.push_back({R::PaRunStop, arg, frame});
  }
  const std::vector<model::Input> from = model::inputs();
  auto leaves = [&from](const std::vector<StyleRequest>& requests) {
    std::vector<uint16_t> out;
    for (const model::Input& in : from) {
      unsigned s = in.state;
      for (const StyleRequest& r : requests) model::take(s, model::codeOf(r), in.host);
      out.push_back(static_cast<uint16_t>(model::settled(s, in.host)));
      out.push_back(static_cast<uint16_t>(model::shownBits(s)));
    }
    return out;
  };
  auto check = [&leaves](const std::vector<StyleRequest>& requests) {
    StyleRequest list[4];
    int count = 0;
    for (const StyleRequest& r : requests) foldRequest(list, count, 4, r);
    const auto same = [](const StyleRequest& x, const StyleRequest& y) {
      return x.kind == y.kind && x.arg == y.arg && x.frame == y.frame;
    };
    if (count == static_cast<int>(requests.size()) && std::equal(list, list + count, requests.begin(), same))
      return true;  // nothing folded
    if (leaves({list, list + count}) == leaves(requests)) return true;
    ADD_FAILURE() << "folded into " << count << ": " << testing::PrintToString(requests);
    return false;
  };
  int failed = 0;
  for (const StyleRequest& a : each)
    for (const StyleRequest& b : each) failed += check({a, b}) ? 0 : 1;
  // Three: with no frame, and a run, "PAUSE" "OFF" and a running program at one frame.
  std::vector<StyleRequest> some(each.begin(), each.begin() + static_cast<std::ptrdiff_t>(each.size() / 2));
  for (const StyleRequest r : {StyleRequest{R::RunPress, 0, 5}, StyleRequest{R::PauseWritten, 1, 5},
                               StyleRequest{R::ValuesApplied, 1, 5}})
    some.push_back(r);
  for (const StyleRequest& a : some)
    for (const StyleRequest& b : some)
      for (const StyleRequest& c : some)
        if (failed < 20) failed += check({a, b, c}) ? 0 : 1;
}

// How long a list of the audio thread's own requests grows with `pushed` added in order
// (foldRequest) and no bound: past the ring and its own list, the queue has to make room.
int unboundedLength(const std::vector<StyleRequest>& pushed) {
  std::vector<StyleRequest> list(pushed.size());
  int count = 0;
  for (const StyleRequest& r : pushed) foldRequest(list.data(), count, static_cast<int>(list.size()), r);
  return count;
}
constexpr int kPastOwnList = static_cast<int>(StyleRequestQueue::kCapacity) + StyleRequestQueue::kOwnCapacity;

StyleRequest numbered(int producer, int n) {
  return {StyleRequest::RunPress, static_cast<uint8_t>(producer), static_cast<int16_t>(n)};
}

// Runs past the ring and a stop after them: taken after the ring, the runs fold to one (a
// stopped player they start, the stop then disarms, even with "SyncToHost" off), the stop last.
TEST(StyleRequestQueue, AFullQueueTakesAStopPastItAfterTheOthers) {
  StyleRequestQueue queue;
  const int pushed = static_cast<int>(StyleRequestQueue::kCapacity) + 6;
  for (int n = 0; n < pushed - 1; ++n) queue.push(numbered(0, n));
  queue.push({StyleRequest::StopPress, 0, 99});
  StyleRequest r;
  for (int n = 0; n < static_cast<int>(StyleRequestQueue::kCapacity); ++n) {
    ASSERT_TRUE(queue.pop(r));
    EXPECT_EQ(r.frame, n);
  }
  ASSERT_TRUE(queue.pop(r));
  EXPECT_EQ(r.kind, StyleRequest::RunPress);
  ASSERT_TRUE(queue.pop(r));
  EXPECT_EQ(r.kind, StyleRequest::StopPress);
  EXPECT_FALSE(queue.pop(r));

  // Emptied, it takes a full round again, wrapping around.
  for (int n = 0; n < static_cast<int>(StyleRequestQueue::kCapacity); ++n) queue.push(numbered(1, n));
  for (int n = 0; n < static_cast<int>(StyleRequestQueue::kCapacity); ++n) {
    ASSERT_TRUE(queue.pop(r));
    EXPECT_EQ(r.frame, n);
  }
  EXPECT_FALSE(queue.pop(r));
}

// Blocks of 60 to 400 requests with no drain between, from other threads and the audio
// thread's own (a fifth of them), then one drain: past the ring, taken in order or folded,
// they leave the player as every one of them taken in order does, from every state the
// player can be in, with every host (the model above), the frames of the start and the fill
// press that stand included. A last block of 1,000 runs and fills of the audio thread's own
// goes past its own list too.
TEST(StyleRequestQueue, PastItsRingAnyNumberOfRequestsDoWhatTheyDoInOrder) {
  const std::vector<model::Input> from = model::inputs();
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    uint32_t state = seed * 2654435761u;
    StyleRequestQueue queue;
    std::vector<StyleRequest> pushed;
    std::vector<StyleRequest> taken;
    for (int block = 0; block < 5; ++block) {
      state = state * 1103515245u + 12345u;
      const bool ownOnly = block == 4;
      const int count = ownOnly ? 1000 : 60 + static_cast<int>((state >> 16) % 341);
      for (int n = 0; n < count; ++n) {
        state = state * 1103515245u + 12345u;
        const bool own = ownOnly || (state >> 16) % 5 == 0;
        StyleRequest r = model::randomRequest(state, own);
        if (ownOnly) r.kind = r.kind == R::FillPress || r.kind == R::StopPress ? R::FillPress : R::RunPress;
        pushed.push_back(r);
        if (own)
          queue.pushOwn(r);
        else
          queue.push(r);
      }
      StyleRequest r;
      while (queue.pop(r)) taken.push_back(r);
      ASSERT_TRUE(queue.empty());
      if (ownOnly) {
        const std::vector<StyleRequest> block(pushed.end() - count, pushed.end());
        ASSERT_GT(unboundedLength(block), kPastOwnList) << "the own list never filled";
      }
    }
    ASSERT_LT(taken.size(), pushed.size()) << "nothing went past the ring";
    EXPECT_TRUE(model::outcome(from, taken) == model::outcome(from, pushed));
  }
}

// Another thread pushes 400 requests past a full ring; once it has pushed 200 past it (a
// flag it raises, not a wait), the audio thread drains and drains again, while the rest
// come, until the thread has finished and one more drain finds nothing: whatever reached
// the ring or the overflow when, what was taken does what the 464 do in order.
TEST(StyleRequestQueue, PastItsRingAThreadPushingWhileTheDrainRunsLosesNothing) {
  const std::vector<model::Input> from = model::inputs();
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    uint32_t state = seed * 2654435761u;
    std::vector<StyleRequest> pushed;
    for (size_t n = 0; n < StyleRequestQueue::kCapacity + 400; ++n) pushed.push_back(model::randomRequest(state, false));
    StyleRequestQueue queue;
    for (size_t n = 0; n < StyleRequestQueue::kCapacity; ++n) queue.push(pushed[n]);
    std::atomic<bool> halfway{false};
    std::atomic<bool> done{false};
    std::thread other([&queue, &pushed, &halfway, &done] {
      for (size_t n = StyleRequestQueue::kCapacity; n < pushed.size(); ++n) {
        queue.push(pushed[n]);
        if (n == StyleRequestQueue::kCapacity + 200) halfway.store(true, std::memory_order_release);
      }
      done.store(true, std::memory_order_release);
    });
    while (!halfway.load(std::memory_order_acquire)) std::this_thread::yield();
    std::vector<StyleRequest> taken;
    StyleRequest r;
    for (bool finished = false; !finished;) {
      finished = done.load(std::memory_order_acquire);  // then nothing comes after this drain
      while (queue.pop(r)) taken.push_back(r);
    }
    other.join();
    EXPECT_TRUE(model::outcome(from, taken) == model::outcome(from, pushed));
  }
}

// A seeded draw of a number from 0 below n.
struct Draw {
  uint32_t state;
  int operator()(int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<unsigned>(n));
  }
};

// A run, fill, PA note or panic of the audio thread's own, at a frame.
StyleRequest ownPress(Draw& draw) {
  static constexpr R::Kind kinds[] = {R::RunPress, R::FillPress, R::PaRunStop, R::Panic};
  const R::Kind kind = kinds[draw(4)];
  return {kind, static_cast<uint8_t>(kind == R::PaRunStop ? draw(128) : 0), static_cast<int16_t>(draw(128))};
}

// The consumer's drain: every request waiting, in order, into `taken`.
struct DrainInto {
  StyleRequestQueue& queue;
  std::vector<StyleRequest>& taken;
  int count = 0;
  bool refuses = false;  // as inside the player's own call: nothing is taken, the own list folds
  bool operator()() {
    if (refuses) return false;
    ++count;
    StyleRequest r;
    while (queue.pop(r)) taken.push_back(r);
    return true;
  }
};

// A burst's round: its seeded draw, the queue, what was pushed and what the drains took.
struct Burst {
  explicit Burst(uint32_t seed) : draw{seed * 2654435761u} {}
  Draw draw;
  StyleRequestQueue queue;
  std::vector<StyleRequest> pushed;
  std::vector<StyleRequest> taken;
  DrainInto drain{queue, taken};
};

// The memory notes of `taken` are those of `pushed`, in their order, as pushed.
void expectNotesAsPushed(const std::vector<StyleRequest>& pushed, const std::vector<StyleRequest>& taken) {
  std::vector<StyleRequest> notesPushed;
  std::vector<StyleRequest> notesTaken;
  for (const StyleRequest& p : pushed)
    if (p.kind == R::MemoryNote) notesPushed.push_back(p);
  for (const StyleRequest& t : taken)
    if (t.kind == R::MemoryNote) notesTaken.push_back(t);
  ASSERT_EQ(notesTaken.size(), notesPushed.size());
  for (size_t k = 0; k < notesTaken.size(); ++k) {
    ASSERT_EQ(notesTaken[k].arg, notesPushed[k].arg) << k;
    ASSERT_EQ(notesTaken[k].frame, notesPushed[k].frame) << k;
  }
}

// A burst of the audio thread's own requests far past its list (runs, fills, panics and PA
// notes at their frames, no stop to fold them away), with one that decides state (a panic, a
// PA note's run or stop, a memory note) in the middle or at the end, and a fifth of the
// requests from another thread in a mixed case: kept (the list compacted where the consumer
// cannot take early, as inside the player's own call; in a mixed case, where alternating kinds
// leave the compacted list full, taken early), they do what every one of them taken in order
// does (what each memory note finds and the frames that stand included), and the memory notes
// come as pushed.
TEST(StyleRequestQueue, PastItsOwnListTheAudioThreadsRequestsThatDecideStateAreKept) {
  struct Case {
    const char* name;
    StyleRequest decides;
    bool atEnd;
    bool mixed;
  };
  const Case cases[] = {
      {"panic in the middle", {R::Panic, 0, 0}, false, false},
      {"panic at the end", {R::Panic, 0, 0}, true, false},
      {"PA run in the middle", {R::PaRunStop, 100, 17}, false, false},
      {"PA stop at the end", {R::PaRunStop, 30, 17}, true, false},
      {"memory note in the middle", {R::MemoryNote, 5 | R::kPassesOn, 40}, false, false},
      {"memory note at the end", {R::MemoryNote, 2, 40}, true, false},
      {"memory note at the end, mixed", {R::MemoryNote, 6 | R::kPassesOn, 40}, true, true},
      {"panic in the middle, mixed", {R::Panic, 0, 0}, false, true},
  };
  const std::vector<model::Input> from = model::inputs();
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
      Burst b(seed);
      b.drain.refuses = !c.mixed;
      constexpr int kBurst = 1200;
      const int at = c.atEnd ? kBurst : kBurst * 2 / 3;
      for (int n = 0; n <= kBurst; ++n) {
        if (n == at) {
          b.pushed.push_back(c.decides);
          EXPECT_TRUE(b.queue.pushOwn(c.decides, b.drain)) << "lost";
        }
        if (n == kBurst) break;
        if (c.mixed && b.draw(5) == 0) {
          StyleRequest r = model::randomRequest(b.draw.state, false);
          if (r.kind == R::StopPress || (r.kind == R::PauseWritten && r.arg == 0)) r = {R::WaitBarLine, 0, R::kOutside};
          b.pushed.push_back(r);
          b.queue.push(r);
          continue;
        }
        const StyleRequest r = ownPress(b.draw);
        b.pushed.push_back(r);
        b.queue.pushOwn(r, b.drain);
      }
      b.drain.refuses = false;
      b.drain();
      ASSERT_TRUE(b.queue.empty());
      if (c.mixed) {
        ASSERT_GT(b.drain.count, 1) << "the own list never filled";
      } else {
        ASSERT_GT(unboundedLength(b.pushed), kPastOwnList) << "the own list never filled";
      }
      expectNotesAsPushed(b.pushed, b.taken);
      const std::vector<uint16_t> every = model::trace(from, b.pushed);
      // The requests do something: their outcome is not what the states were.
      ASSERT_FALSE(every == model::trace(from, {}));
      EXPECT_TRUE(model::trace(from, b.taken) == every);
    }
  }
}

// Every run of one to four of the audio thread's own requests (runs, stops, fill presses,
// panics, PA notes) at frames of their own, after memory notes for the held program (which
// change nothing) that fill the own list to the push that compacts it, the one after the run.
// Compacted (the consumer cannot take early, as inside the player's own call), the run folds,
// and leaves the player as every request taken in order does, from every state, with every
// host: the frames of the start and of the fill press that stand included.
TEST(StyleRequestQueue, AFullOwnListFoldsItsRunsWithTheFramesThatStand) {
  const std::vector<model::Input> from = model::inputs();
  const StyleRequest kinds[] = {{R::RunPress, 0, 0}, {R::StopPress, 0, 0},    {R::FillPress, 0, 0},
                                {R::Panic, 0, 0},    {R::PaRunStop, 127, 0}, {R::PaRunStop, 1, 0}};
  constexpr int kKinds = sizeof kinds / sizeof kinds[0];
  constexpr int kCompacts = StyleRequestQueue::kOwnCapacity - style_fold::kMaxLength;
  const StyleRequest held{R::MemoryNote, 0, 5};
  int folded = 0;
  for (int length = 1, runs = kKinds; length <= 4; ++length, runs *= kKinds) {
    for (int index = 0; index < runs; ++index) {
      std::vector<StyleRequest> run;
      for (int k = 0, rest = index; k < length; ++k, rest /= kKinds) {
        StyleRequest r = kinds[rest % kKinds];
        r.frame = static_cast<int16_t>(10 * (k + 1));
        run.push_back(r);
      }
      Burst b(1);
      b.drain.refuses = true;
      // The ring full of requests that change nothing.
      for (size_t n = 0; n < StyleRequestQueue::kCapacity; ++n) b.queue.push({R::FillRelease, 0, R::kOutside});
      for (int n = 0; n < kCompacts - length; ++n) b.queue.pushOwn(held, b.drain);
      for (const StyleRequest& r : run) b.queue.pushOwn(r, b.drain);
      b.queue.pushOwn(held, b.drain);
      b.drain.refuses = false;
      b.drain();
      ASSERT_TRUE(b.queue.empty());
      // What counts: no memory note for the held program, nothing that changes nothing.
      std::vector<StyleRequest> taken;
      for (const StyleRequest& r : b.taken)
        if (r.kind != R::MemoryNote && !changesNothing(r.kind)) taken.push_back(r);
      if (taken.size() < run.size()) ++folded;
      if (!(model::outcome(from, taken) == model::outcome(from, run))) {
        std::string pushed, took;
        for (const StyleRequest& r : run) pushed += testing::PrintToString(r) + " ";
        for (const StyleRequest& r : taken) took += testing::PrintToString(r) + " ";
        ADD_FAILURE() << "pushed " << pushed << "taken " << took;
      }
    }
  }
  EXPECT_GT(folded, 100) << "the runs never folded";
}

// Bursts of 1,200 of the audio thread's own requests with no block between, a fifth to all of
// them memory notes (for programs 0 to 9, a third of them back to the program the note before
// left), the rest runs, fills, PA notes and panics at their frames, and in mixed cases a fifth
// of the requests from another thread. Past the ring and the own list a note finds no room,
// and the consumer takes what waits before it (the drain given to pushOwn): nothing is lost,
// the notes come as pushed, and what was taken does what every request in order does, from
// every state, with every host (what each note keeps and the switches it leaves included);
// where the list has no room, what waits is taken early, so no request loses its frame.
TEST(StyleRequestQueue, PastItsOwnListMemoryNotesAreTakenAfterWhatCameBeforeThem) {
  struct Case {
    const char* name;
    int notesInFive;  // of five of the audio thread's own requests, the memory notes
    bool mixed;
  };
  const Case cases[] = {
      {"memory notes alone", 5, false},
      {"memory notes, presses and panics", 2, false},
      {"memory notes, presses and panics, mixed", 2, true},
      {"a few memory notes, mixed", 1, true},
  };
  const std::vector<model::Input> from = model::inputs();
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
      Burst b(seed);
      int lost = 0;
      int chosen = 0;  // the last note's program
      int left = 0;    // the program it left
      for (int n = 0; n < 1200; ++n) {
        if (c.mixed && b.draw(5) == 0) {
          const StyleRequest r = model::randomRequest(b.draw.state, false);
          b.pushed.push_back(r);
          b.queue.push(r);
          continue;
        }
        StyleRequest r = ownPress(b.draw);
        if (b.draw(5) < c.notesInFive) {
          const int program = b.draw(3) == 0 ? left : b.draw(10);
          if (program != chosen) {
            left = chosen;
            chosen = program;
          }
          r = {R::MemoryNote, static_cast<uint8_t>(program | (b.draw(2) ? R::kPassesOn : 0)), static_cast<int16_t>(b.draw(128))};
        }
        b.pushed.push_back(r);
        if (!b.queue.pushOwn(r, b.drain)) ++lost;
      }
      const int early = b.drain.count;
      b.drain();
      ASSERT_TRUE(b.queue.empty());
      EXPECT_EQ(lost, 0);
      ASSERT_GT(early, 0) << "the own list never filled";
      // Taken early, nothing of the audio thread's own folds: each keeps its frame.
      const auto folded = [](const StyleRequest& t) {
        return (t.kind == R::RunPress || t.kind == R::FillPress || t.kind == R::PaRunStop) && t.frame == R::kOutside;
      };
      if (!c.mixed) {
        EXPECT_FALSE(std::any_of(b.taken.begin(), b.taken.end(), folded)) << "a request lost its frame";
      }
      expectNotesAsPushed(b.pushed, b.taken);
      EXPECT_TRUE(model::trace(from, b.taken) == model::trace(from, b.pushed));
    }
  }
}

}  // namespace style_requests_test
