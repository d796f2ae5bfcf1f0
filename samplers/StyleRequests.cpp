#include "samplers/StyleRequests.h"

#include <algorithm>
#include <cstddef>

static_assert(std::atomic<uint64_t>::is_always_lock_free, "the overflow is one lock-free word");

namespace {

using R = StyleRequest;

// A request's code in the own list's folds: its kind with the part of its argument that
// counts.
enum Code : unsigned {
  kEnd = 0,
  kRun,
  kStop,
  kFill,
  kPauseOn,
  kPauseOff,
  kPaStop,
  kPaRun,
  kPanic,
  kWait,
  kShow,
  kValues = 16,  // + the ValuesApplied bits
};

unsigned codeOf(const StyleRequest& r) noexcept {
  switch (r.kind) {
    case R::RunPress: return kRun;
    case R::StopPress: return kStop;
    case R::FillPress: return kFill;
    case R::PauseWritten: return r.arg == 1 ? kPauseOff : kPauseOn;
    case R::PaRunStop: return r.arg > 64 ? kPaRun : kPaStop;
    case R::Panic: return kPanic;
    case R::WaitBarLine: return kWait;
    case R::ShowState: return kShow;
    case R::ValuesApplied: return kValues + (r.arg & 7);
    default: return kEnd;
  }
}

StyleRequest requestOf(unsigned code, int16_t frame) noexcept {
  if (code >= kValues) return {R::ValuesApplied, static_cast<uint8_t>(code - kValues), frame};
  static constexpr R::Kind kinds[] = {R::None,    R::RunPress,   R::StopPress,  R::FillPress, R::PauseWritten, R::PauseWritten,
                                      R::PaRunStop, R::PaRunStop, R::Panic, R::WaitBarLine, R::ShowState};
  static constexpr uint8_t args[] = {0, 0, 0, 0, 0, 1, 1, 127, 0, 0, 0};
  if (code >= sizeof args) return {};
  return {kinds[code], args[code], frame};
}

// The request as it counts: its frame only where taking it reads one, "PAUSE" and the PA
// note's velocity as the entry and the press they give; kind None when it changes nothing.
StyleRequest normalised(StyleRequest r) noexcept {
  if (r.kind == R::MemoryNote) return r;
  if (changesNothing(r.kind) || r.kind > R::ShowState) return {};
  if (r.kind == R::PaRunStop && !(r.arg >= 1 && r.arg <= 63) && r.arg <= 64) return {};
  if (r.kind == R::StopPress || r.kind == R::Panic || r.kind == R::WaitBarLine || r.kind == R::ShowState)
    r.frame = R::kOutside;
  return requestOf(codeOf(r), r.frame);
}

bool valuesRun(const StyleRequest& r) noexcept { return r.arg & 1; }
bool valuesPauseOff(const StyleRequest& r) noexcept { return r.arg & 2; }
bool valuesFill(const StyleRequest& r) noexcept { return r.arg & 4; }

// After it the player is stopped, with no fill or wait and "Stop" shown off, whatever came
// before: STOP. A player it finds running is disarmed too, and so is every one with
// "SyncToHost" on; with it off, a stopped player keeps "PAUSE" as it was.
bool stopsAll(const StyleRequest& r) noexcept { return r.kind == R::StopPress; }

// Followed by a STOP, it does what the STOP alone does, from every state: a fill or a wait
// (a running player's, which the STOP ends) and the PA note's stop. Not so a run, a panic,
// "PAUSE", a program or what shows: the STOP would find the player stopped where alone it
// finds it running, or "PAUSE" as they left it.
bool coveredByStop(const StyleRequest& r) noexcept {
  return r.kind == R::FillPress || r.kind == R::WaitBarLine || (r.kind == R::PaRunStop && r.arg <= 63);
}

// Taken right after a request that stops everything, it does nothing.
bool needsARun(const StyleRequest& r) noexcept {
  return r.kind == R::FillPress || r.kind == R::WaitBarLine || r.kind == R::Panic ||
         (r.kind == R::PaRunStop && r.arg <= 63);
}

// `earlier` then `later` do what `later` alone does (`later` a program's values). A program
// that arms leaves "Run" as shown while the player waits for the host, which `earlier` may
// have lit. A start before it lands where the program's own would (the same frame); a
// program that runs whatever the host does leaves `later` nothing to restart; a fill or a
// wait would carry over, a panic might restart, a run press clears "Stop" as shown.
bool coveredByValues(const StyleRequest& earlier, const StyleRequest& later) noexcept {
  if (valuesPauseOff(later)) return false;
  if (earlier.kind == R::ShowState) return true;
  if (earlier.frame != later.frame) return false;
  switch (earlier.kind) {
    case R::PauseWritten:  // "OFF": "ON" stops, which the program would restart
      return earlier.arg == 1;
    case R::ValuesApplied:
      return valuesRun(earlier) && !valuesFill(earlier) && !valuesPauseOff(earlier);
    default:
      return false;
  }
}

bool append(StyleRequest* requests, int& count, int capacity, const StyleRequest& r) noexcept {
  if (count == capacity) return false;
  requests[count++] = r;
  return true;
}

}  // namespace

bool foldRequest(StyleRequest* requests, int& count, int capacity, StyleRequest r) noexcept {
  r = normalised(r);
  if (r.kind == R::None) return false;
  // A memory note acts on what stands before it and counts itself: nothing folds over it.
  if (r.kind == R::MemoryNote) return append(requests, count, capacity, r);
  if (stopsAll(r))
    while (count > 0 && coveredByStop(requests[count - 1])) --count;
  while (count > 0) {
    const StyleRequest& last = requests[count - 1];
    if (stopsAll(last) && needsARun(r)) return false;
    // The same again changes nothing more, but a second fill press (which restarts the fill
    // on the bar line it falls near) and a PA note (which reads "Run" as the first showed
    // it); a memory note's program marks otherwise than a host's.
    if (codeOf(last) == codeOf(r) && r.kind != R::FillPress && r.kind != R::PaRunStop &&
        (r.kind != R::ValuesApplied || (last.frame == R::kOutside) == (r.frame == R::kOutside)))
      return false;
    if (r.kind == R::ValuesApplied && coveredByValues(last, r)) {
      --count;
      continue;
    }
    break;
  }
  // A third fill press and later ones do what the second did, at their frame.
  if (r.kind == R::FillPress && count >= 2 && requests[count - 1].kind == R::FillPress &&
      requests[count - 2].kind == R::FillPress) {
    requests[count - 1] = r;
    return true;
  }
  return append(requests, count, capacity, r);
}

// What each fold table (a class's row of next classes, a class's shortest sequence) is checked
// for at compile time.
namespace fold_table {
// The longest shortest sequence of the table's classes.
template <size_t N>
constexpr int longest(const uint64_t (&words)[N]) {
  int length = 0;
  for (uint64_t word : words) length = length > static_cast<int>(word & 15) ? length : static_cast<int>(word & 15);
  return length;
}
// Every fold stays in the table.
template <size_t N, size_t C>
constexpr bool closed(const uint16_t (&next)[N][C]) {
  for (const auto& row : next)
    for (uint16_t fold : row)
      if (fold >= N) return false;
  return true;
}
}  // namespace fold_table

// The classes. Taken at the start of a block, with no frame, these requests act on what
// the player is there: whether it runs, "PAUSE" as taken and shown, "Run" and "Stop" as shown,
// a fill playing (and whether a press started it), a bar-line wait, a memory note's program
// still due; with "SyncToHost", the host's transport (as followed and as it plays now) and
// whether the host has one. A class is every sequence that leaves each of those as the
// others do, from every state (the requests before them in the block may have left "PAUSE"
// "OFF" with "SyncToHost" off, which a memory note after them keeps), with a run or fill
// started anew where the others start one.
// Why any number of requests fits: the state above is finite (2,016 states and hosts), so
// there are finitely many classes (4,751); the table is that model's closure from the empty
// sequence, breadth first, so each class's sequence is a shortest one, and the search found
// no new class past 9 requests. Each class has a row for every code, so folding never leaves
// the table: the word holds one class (13 bits) however many requests it stands for, and
// taking it gives at most kMaxLength, asserted below against the room the own list and the
// taken list keep. StyleRequestsTest builds the table again by driving the player's own
// take() (MidiFilePlayerControl.cpp) from each state, and checks it: a change there fails it
// until the table is written again.
namespace style_fold {
namespace {

constexpr int kFoldCodes = kCodes;
#include "samplers/StyleRequestFold.inc"

}  // namespace

static_assert(fold_table::closed(kFoldNext), "a fold leaves the table");
static_assert(fold_table::longest(kFoldWord) == kMaxLength, "the longest sequence of a class is kMaxLength");
static_assert(kFoldClasses <= 8192, "a class fits the word's 13 bits");
static_assert(StyleRequestQueue::kOwnCapacity >= kMaxLength + 1, "the own list takes a class and one more");

int classCount() noexcept { return kFoldClasses; }

int codeOf(const StyleRequest& r) noexcept {
  switch (r.kind) {
    case R::RunPress: return 0;
    case R::StopPress: return 1;
    case R::FillPress: return 2;
    case R::PauseWritten: return r.arg == 1 ? 4 : 3;
    case R::WaitBarLine: return 5;
    case R::ShowState: return 6;
    case R::ValuesApplied: return 7 + (r.arg & 7);
    case R::None:
    case R::RunRelease:
    case R::FillRelease: return kNothing;
    default: return kNoCode;
  }
}

uint16_t next(uint16_t fold, int code) noexcept {
  if (fold >= kFoldClasses || code < 0 || code >= kCodes) return fold;
  return kFoldNext[fold][code];
}

int requestsOf(uint16_t fold, StyleRequest* out) noexcept {
  if (fold >= kFoldClasses) return 0;
  static constexpr StyleRequest kOf[] = {
      {R::RunPress, 0, R::kOutside},     {R::StopPress, 0, R::kOutside},    {R::FillPress, 0, R::kOutside},
      {R::PauseWritten, 0, R::kOutside}, {R::PauseWritten, 1, R::kOutside}, {R::WaitBarLine, 0, R::kOutside},
      {R::ShowState, 0, R::kOutside}};
  const uint64_t word = kFoldWord[fold];
  const int length = std::min(static_cast<int>(word & 15), kMaxLength);  // the bound, for the compiler
  for (int k = 0; k < length; ++k) {
    const int code = static_cast<int>(word >> (4 + 4 * k) & 15);
    out[k] = code < 7 ? kOf[code] : StyleRequest{R::ValuesApplied, static_cast<uint8_t>(code - 7), R::kOutside};
  }
  return length;
}

}  // namespace style_fold

// The audio thread's own kinds alone, by the same model and search (StyleRequestsTest builds
// it again and checks it): 518 classes, none with a shortest sequence past 10. With the
// other threads' kinds too there are over half a million, so a run of the own list folds
// by one table or the other.
namespace style_own_fold {
namespace {

constexpr int kFoldCodes = kCodes;
#include "samplers/StyleOwnFold.inc"

}  // namespace

static_assert(fold_table::closed(kFoldNext), "an own fold leaves the table");
static_assert(fold_table::longest(kFoldWord) == kMaxLength, "the longest sequence of an own class is kMaxLength");

int classCount() noexcept { return kFoldClasses; }

int codeOf(const StyleRequest& r) noexcept {
  switch (r.kind) {
    case R::RunPress: return 0;
    case R::StopPress: return 1;
    case R::FillPress: return 2;
    case R::Panic: return 3;
    // As the player takes it: a run above 64, a stop from 1 to 63, else nothing.
    case R::PaRunStop: return r.arg > 64 ? 4 : r.arg >= 1 && r.arg <= 63 ? 5 : style_fold::kNothing;
    case R::None:
    case R::RunRelease:
    case R::FillRelease: return style_fold::kNothing;
    default: return style_fold::kNoCode;
  }
}

uint16_t next(uint16_t fold, int code) noexcept {
  if (fold >= kFoldClasses || code < 0 || code >= kCodes) return fold;
  return kFoldNext[fold][code];
}

int requestsOf(uint16_t fold, StyleRequest* out) noexcept {
  if (fold >= kFoldClasses) return 0;
  static constexpr StyleRequest kOf[] = {{R::RunPress, 0, R::kOutside},  {R::StopPress, 0, R::kOutside},
                                         {R::FillPress, 0, R::kOutside}, {R::Panic, 0, R::kOutside},
                                         {R::PaRunStop, 127, R::kOutside}, {R::PaRunStop, 1, R::kOutside}};
  const uint64_t word = kFoldWord[fold];
  const int length = std::min(static_cast<int>(word & 15), kMaxLength);  // the bound, for the compiler
  for (int k = 0; k < length; ++k) out[k] = kOf[word >> (4 + 4 * k) & 15];
  return length;
}

}  // namespace style_own_fold

namespace {

// The end of the run of `list` from `from` that `Fold` folds, and its class.
template <class Fold>
int runOf(const StyleRequest* list, int from, int count, uint16_t& fold) noexcept {
  fold = 0;
  int end = from;
  for (; end < count; ++end) {
    const int code = Fold::codeOf(list[end]);
    if (code < 0) break;
    fold = Fold::next(fold, code);
  }
  return end;
}

struct OwnFold {
  static int codeOf(const StyleRequest& r) noexcept { return style_own_fold::codeOf(r); }
  static uint16_t next(uint16_t fold, int code) noexcept { return style_own_fold::next(fold, code); }
  static int requestsOf(uint16_t fold, StyleRequest* out) noexcept { return style_own_fold::requestsOf(fold, out); }
};
struct WordFold {
  static int codeOf(const StyleRequest& r) noexcept { return style_fold::codeOf(r); }
  static uint16_t next(uint16_t fold, int code) noexcept { return style_fold::next(fold, code); }
  static int requestsOf(uint16_t fold, StyleRequest* out) noexcept { return style_fold::requestsOf(fold, out); }
};

// Whether taking `r` may start a run at its frame.
bool startsAtFrame(const StyleRequest& r) noexcept {
  return r.kind == R::RunPress || (r.kind == R::PaRunStop && r.arg > 64) ||
         (r.kind == R::PauseWritten && r.arg == 1) || r.kind == R::ValuesApplied;
}

// Writes the requests of the run [from, end) of `list` that act at `kept` (at most `from`),
// each at its frame; the new end of what is kept. One that leaves the run's class as it found
// it changes nothing from any state, and goes; but a fill press, which then moves only the
// press's frame: it takes the place of a fill press kept just before it, else stays.
template <class Fold>
int keepActing(StyleRequest* list, int kept, int from, int end) noexcept {
  const int first = kept;
  uint16_t fold = 0;
  for (int k = from; k < end; ++k) {
    const StyleRequest r = list[k];
    const uint16_t after = Fold::next(fold, Fold::codeOf(r));
    if (after == fold && r.kind != R::FillPress) continue;
    if (after == fold && kept > first && list[kept - 1].kind == R::FillPress) {
      list[kept - 1] = r;
      continue;
    }
    fold = after;
    list[kept++] = r;
  }
  return kept;
}

// Whether taking `r` stops a player that runs: a STOP, "PAUSE" "ON", the PA note's stop (which
// may find "Run" shown off while the player runs only where nothing was taken before it, and
// then folds alone).
bool stopsARun(const StyleRequest& r) noexcept {
  return r.kind == R::StopPress || (r.kind == R::PauseWritten && r.arg != 1) ||
         (r.kind == R::PaRunStop && r.arg >= 1 && r.arg <= 63);
}

// Writes the run [from, end) of `list` at `kept` (at most `from`), as its class's shortest
// sequence where that is shorter, a run it starts at `startFrame` and a fill at `fillFrame`; the
// new end of what is kept.
template <class Fold>
int writeShortest(StyleRequest* list, int kept, int from, int end, int16_t startFrame, int16_t fillFrame) noexcept {
  uint16_t fold = 0;
  for (int k = from; k < end; ++k) fold = Fold::next(fold, Fold::codeOf(list[k]));
  StyleRequest shortest[style_own_fold::kMaxLength > style_fold::kMaxLength ? style_own_fold::kMaxLength
                                                                             : style_fold::kMaxLength];
  const int n = Fold::requestsOf(fold, shortest);
  if (n < end - from) {
    for (int k = 0; k < n; ++k) {
      StyleRequest r = shortest[k];
      if (r.kind == R::FillPress) r.frame = fillFrame;
      else if (r.kind == R::RunPress || r.kind == R::PaRunStop) r.frame = startFrame;
      list[kept++] = r;
    }
    return kept;
  }
  for (int k = from; k < end; ++k) list[kept++] = list[k];
  return kept;
}

// Writes the run [from, end) of `list` at `kept` (at most `from`), folded (writeShortest); the new
// end of what is kept. A fill lands at the frame of the run's last fill press, the press that
// stands when every request is taken (its requests that change nothing are gone, see
// keepActing). A run lands at the frame of its last start at a frame, the start that stands
// where that start finds the player stopped; where it finds it running, an earlier start since
// the last request that stops a run stands, and where one of those has another frame the run
// folds only up to that stop (after it the player is stopped, whatever the frames), the
// requests after it keeping theirs.
template <class Fold>
int foldRun(StyleRequest* list, int kept, int from, int end) noexcept {
  int16_t fillFrame = R::kOutside;
  int last = -1;  // the last start at a frame
  for (int k = from; k < end; ++k) {
    if (list[k].kind == R::FillPress) fillFrame = list[k].frame;
    else if (startsAtFrame(list[k])) last = k;
  }
  if (last < 0) return writeShortest<Fold>(list, kept, from, end, R::kOutside, fillFrame);
  int stop = last - 1;
  while (stop >= from && !stopsARun(list[stop])) --stop;
  for (int k = stop + 1; k < last; ++k) {
    if (startsAtFrame(list[k]) && list[k].frame != list[last].frame) {
      kept = writeShortest<Fold>(list, kept, from, stop + 1, R::kOutside, R::kOutside);
      for (int j = stop + 1; j < end; ++j) list[kept++] = list[j];
      return kept;
    }
  }
  return writeShortest<Fold>(list, kept, from, end, list[last].frame, fillFrame);
}

// Rewrites each run of the list in place by `keep` (its runs of the audio thread's own kinds
// by their fold, the runs of those the word folds by the word's; a memory note stays); the
// new count.
template <template <class> class Keep>
int eachRun(StyleRequest* list, int count) noexcept {
  int kept = 0;
  for (int i = 0; i < count;) {
    uint16_t fold = 0;
    int end = runOf<OwnFold>(list, i, count, fold);
    if (end > i) {
      kept = Keep<OwnFold>::run(list, kept, i, end);
    } else if ((end = runOf<WordFold>(list, i, count, fold)) > i) {
      kept = Keep<WordFold>::run(list, kept, i, end);
    } else {
      list[kept++] = list[i];  // a memory note
      end = i + 1;
    }
    i = end;
  }
  return kept;
}
template <class Fold>
struct KeepActing {
  static int run(StyleRequest* list, int kept, int from, int end) noexcept {
    return keepActing<Fold>(list, kept, from, end);
  }
};
template <class Fold>
struct FoldRun {
  static int run(StyleRequest* list, int kept, int from, int end) noexcept {
    return foldRun<Fold>(list, kept, from, end);
  }
};

}  // namespace

void StyleRequestQueue::compactOwn() noexcept {
  own_.count = eachRun<KeepActing>(own_.requests, own_.count);
  if (!ownHasRoom()) own_.count = eachRun<FoldRun>(own_.requests, own_.count);
}
