#include "samplers/StyleRequests.h"

static_assert(std::atomic<uint64_t>::is_always_lock_free, "the overflow is one lock-free word");
static_assert(StyleRequestOverflow::kMaxRequests * 5 <= 56, "the codes leave the fold count its byte");

namespace {

using R = StyleRequest;

// A request's code in the packed overflow: its kind with the part of its argument that
// counts (0 ends the list).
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
  kOwnMark = 31,
};
constexpr int kCodeBits = 5;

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
    case R::None: return r.arg == StyleRequestOverflow::kOwnMark.arg ? kOwnMark : kEnd;
    default: return kEnd;
  }
}

StyleRequest requestOf(unsigned code, int16_t frame) noexcept {
  if (code == kOwnMark) return StyleRequestOverflow::kOwnMark;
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
  if (changesNothing(r.kind) || r.kind > R::ShowState) return {};
  if (r.kind == R::PaRunStop && !(r.arg >= 1 && r.arg <= 63) && r.arg <= 64) return {};
  if (r.kind == R::StopPress || r.kind == R::Panic || r.kind == R::WaitBarLine || r.kind == R::ShowState)
    r.frame = R::kOutside;
  return requestOf(codeOf(r), r.frame);
}

bool valuesRun(const StyleRequest& r) noexcept { return r.arg & 1; }
bool valuesPauseOff(const StyleRequest& r) noexcept { return r.arg & 2; }
bool valuesFill(const StyleRequest& r) noexcept { return r.arg & 4; }

// After it the player is stopped, disarmed, with no fill or wait, whatever came before:
// STOP, "PAUSE" "ON", and a program that neither runs nor arms.
bool stopsAll(const StyleRequest& r) noexcept {
  return r.kind == R::StopPress || (r.kind == R::PauseWritten && r.arg == 0) ||
         (r.kind == R::ValuesApplied && !valuesRun(r) && !valuesPauseOff(r));
}

// Writes whether a memory note's program is due (read by a bar-line wait).
bool marksNoteProgram(const StyleRequest& r) noexcept {
  return r.kind == R::ValuesApplied || r.kind == R::ShowState;
}

// Taken right after a request that stops everything, it does nothing.
bool needsARun(const StyleRequest& r) noexcept {
  return r.kind == R::FillPress || r.kind == R::WaitBarLine || r.kind == R::Panic ||
         (r.kind == R::PaRunStop && r.arg <= 63);
}

// `earlier` then `later` do what `later` alone does (`later` a program's values). A start
// before it lands where the program's own would (the same frame); a program that runs
// whatever the host does, or runs free unless armed when `later` arms too, leaves `later`
// nothing to restart; a fill or a wait would carry over, a panic might restart.
bool coveredByValues(const StyleRequest& earlier, const StyleRequest& later) noexcept {
  switch (earlier.kind) {
    case R::ShowState:
      return true;
    case R::RunPress:
      return earlier.frame == later.frame;
    case R::PauseWritten:  // "OFF": "ON" stops, which the program would restart
      return earlier.arg == 1 && earlier.frame == later.frame;
    case R::ValuesApplied:
      return earlier.frame == later.frame && valuesRun(earlier) && !valuesFill(earlier) &&
             (!valuesPauseOff(earlier) || valuesPauseOff(later));
    default:
      return false;
  }
}

bool isOwnMark(const StyleRequest& r) noexcept { return codeOf(r) == kOwnMark; }

// No room: the newest takes the last place but the audio thread's mark.
void append(StyleRequest* requests, int& count, int capacity, const StyleRequest& r) noexcept {
  if (count == capacity) {
    int drop = count - 1;
    if (isOwnMark(requests[drop]) && drop > 0) --drop;
    for (int i = drop; i + 1 < count; ++i) requests[i] = requests[i + 1];
    --count;
  }
  requests[count++] = r;
}

}  // namespace

StyleRequestOverflow StyleRequestOverflow::unpack(uint64_t packed) noexcept {
  StyleRequestOverflow list;
  while (list.count < kMaxRequests) {
    const unsigned code = packed & ((1u << kCodeBits) - 1);
    if (code == kEnd) break;
    packed >>= kCodeBits;
    list.requests[list.count++] = requestOf(code, R::kOutside);
  }
  return list;
}

uint64_t StyleRequestOverflow::pack(uint64_t foldsBefore) const noexcept {
  uint64_t packed = 0;
  for (int i = count - 1; i >= 0; --i) packed = packed << kCodeBits | codeOf(requests[i]);
  return packed | ((foldsBefore >> 56) + 1) << 56;
}

bool foldRequest(StyleRequest* requests, int& count, int capacity, StyleRequest r) noexcept {
  r = normalised(r);
  if (r.kind == R::None) return false;
  if (stopsAll(r)) {
    // Of what came before, only the last note mark still counts (the audio thread's own
    // requests stay where they are: they are not in the list).
    int from = 0;
    for (int i = 0; i < count; ++i)
      if (isOwnMark(requests[i])) from = i + 1;
    int mark = -1;
    if (!marksNoteProgram(r))
      for (int i = from; i < count; ++i)
        if (marksNoteProgram(requests[i])) mark = i;
    count = from;
    if (mark >= 0) requests[count++] = requests[mark];
  }
  while (count > 0) {
    const StyleRequest& last = requests[count - 1];
    if (stopsAll(last) && needsARun(r)) return false;
    // The same again changes nothing more, but a second fill press (which restarts the fill
    // on the bar line it falls near); a memory note's program marks otherwise than a host's.
    if (codeOf(last) == codeOf(r) && r.kind != R::FillPress &&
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
  append(requests, count, capacity, r);
  return true;
}

void appendOwnMark(StyleRequest* requests, int& count, int capacity) noexcept {
  append(requests, count, capacity, StyleRequestOverflow::kOwnMark);
}
