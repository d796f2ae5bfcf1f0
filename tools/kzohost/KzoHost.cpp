/*
 * Loads a plug-in library, drives it through its record's entry points and answers the requests it
 * sends back. Control runs both ways: dispatch and process call into the plug-in, while
 * hostCallback routes its requests through currentHost to answer, which may arrive during such a
 * call. Transport position, tempo changes and queued events live in the host and are turned into
 * blocks and time records by process and updateTime. A library must be loaded before the rest has
 * effect, and the editor and instance must go before the library. Free functions count resources
 * and write WAV and PNG files.
 */
#include "tools/kzohost/KzoHost.h"

#include <windows.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

KzoHost* currentHost = nullptr;  // one host per process; the entry's first call has no record

intptr_t KZO_CALL hostCallback(KzoEffectRecord* record, int32_t opcode, int32_t index, intptr_t value,
                               void* ptr, float opt) {
  return currentHost ? currentHost->answer(record, opcode, index, value, ptr, opt) : 0;
}

// Cuts text to size - 1 bytes so the terminator fits: "kzohost" into 4 bytes becomes "kzo". size
// must be at least 1, because size - 1 is unsigned.
void copyHostText(void* buffer, size_t size, const char* text) {
  if (!buffer) return;
  char* out = static_cast<char*>(buffer);
  size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

const char* const kCapabilities[] = {"sendKzoEvents", "sendKzoMidiEvent", "receiveKzoEvents",
                                     "receiveKzoMidiEvent", "sendKzoTimeInfo", "sizeWindow"};

// A top-level window whose client area is width x height.
void sizeClientArea(HWND window, int width, int height) {
  // The outer size follows from the window's own style bits. With borders the adjusted rectangle
  // starts at negative coordinates, so the differences below, not right and bottom alone, give the
  // full size.
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE)));
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void pumpWindowMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

int countGdiObjects() {
  const DWORD reported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (reported > 0) return static_cast<int>(reported);
  // A handle whose upper word is 0 names the slot of its lower word.
  int count = 0;
  // This fallback tries each 16-bit slot and counts those whose handle has an object type. It
  // makes 65535 calls, so it is far slower than the reported count. Slot 0 is left out because it
  // is the null handle.
  for (uintptr_t slot = 1; slot <= 0xFFFF; ++slot)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0) ++count;
  return count;
}

namespace {
BOOL CALLBACK countChild(HWND, LPARAM counter) {
  ++*reinterpret_cast<int*>(counter);
  return TRUE;
}
// EnumWindows walks the top-level windows of other processes too, so these are passed over by
// process id. Returning TRUE keeps the walk going. EnumChildWindows also descends into nested
// children, so countChild needs no recursion.
BOOL CALLBACK countTopLevel(HWND window, LPARAM counter) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) return TRUE;
  ++*reinterpret_cast<int*>(counter);
  EnumChildWindows(window, countChild, counter);
  return TRUE;
}
}  // namespace

int countProcessWindows() {
  int count = 0;
  EnumWindows(countTopLevel, reinterpret_cast<LPARAM>(&count));
  return count;
}

std::string fourCCText(int32_t value) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF);
    text += (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}

// The newest host takes over the callback, and load claims it again for the host that loads.
KzoHost::KzoHost(std::ostream& log) : log_(log) { currentHost = this; }

KzoHost::~KzoHost() {
  // Unloading comes first, so requests the plug-in sends while it closes still find this host if
  // it is the current one.
  unload();
  if (currentHost == this) currentHost = nullptr;
}

// Drops the former plug-in, then finds the entry, calls it and checks the record. After a null
// record or wrong magic the library stays loaded until the next unload, but record_ is null, so
// dispatch and process do nothing. No opcode is sent here: opening the plug-in and telling it the
// rate and block size are left to the caller.
KzoHost::LoadResult KzoHost::load(const std::string& path, std::string& error) {
  unload();
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return LoadResult::LibraryNotLoaded;
  }
  library_ = module;
  auto entry = reinterpret_cast<KzoPluginMainEntry>(reinterpret_cast<void*>(GetProcAddress(module, "KzoPluginMain")));
  if (!entry) entry = reinterpret_cast<KzoPluginMainEntry>(reinterpret_cast<void*>(GetProcAddress(module, "main")));
  if (!entry) {
    error = path + " exports neither KzoPluginMain nor main";
    unload();
    return LoadResult::NoEntry;
  }
  // A path without a separator means the current folder: "a.dll" gives ".", "x/y/a.dll" gives
  // "x/y". answer hands this text out for the Folder request.
  size_t slash = path.find_last_of("/\\");
  folder_ = slash == std::string::npos ? "." : path.substr(0, slash);

  // This must precede the entry call, since the plug-in may send requests before it has returned a
  // record.
  currentHost = this;
  record_ = entry(hostCallback);
  if (!record_) {
    error = "the plug-in entry answered null";
    return LoadResult::EntryAnsweredNull;
  }
  if (record_->signature != kzo::kMagic) {
    error = "the record's magic is " + fourCCText(record_->signature);
    record_ = nullptr;
    return LoadResult::BadMagic;
  }
  return LoadResult::Loaded;
}

// True means the plug-in answered exactly 1. Without a record nothing is sent and the result is
// false, so a second call is harmless.
bool KzoHost::close() {
  if (!record_) return false;
  intptr_t answer = dispatch(kzo::op::Close);
  record_ = nullptr;  // the instance is gone with its record
  return answer == 1;
}

// The order matters: closing the editor and the instance both run plug-in code, so FreeLibrary
// comes last. It also works on a partly loaded or empty host, as each step checks its own state.
void KzoHost::unload() {
  destroyEditorWindow();
  close();
  if (library_) FreeLibrary(static_cast<HMODULE>(library_));
  library_ = nullptr;
}

// Frees the library without sending Close, then reports whether the module is still in the
// process, for example because something else holds a reference to it.
bool KzoHost::unloadWithoutClose() {
  if (!library_) return false;
  char path[MAX_PATH] = {};
  // The path is read while the handle is still valid, because the final lookup can no longer use
  // the handle.
  GetModuleFileNameA(static_cast<HMODULE>(library_), path, MAX_PATH);
  record_ = nullptr;
  FreeLibrary(static_cast<HMODULE>(library_));
  library_ = nullptr;
  return GetModuleHandleA(path) != nullptr;
}

// Without a record the result is 0, which a caller cannot tell from a plug-in that answered 0.
intptr_t KzoHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  return record_ ? record_->dispatchEntry(record_, opcode, index, value, ptr, opt) : 0;
}

void KzoHost::setSampleRate(float rate) {
  sampleRate_ = rate;
  dispatch(kzo::op::SetSampleRate, 0, 0, nullptr, rate);
}

void KzoHost::setBlockSize(int32_t frames) {
  // At least 1, because process advances by this many frames at most and would loop forever on 0.
  blockSize_ = std::max<int32_t>(1, frames);
  dispatch(kzo::op::SetBlockSize, 0, blockSize_);
}

void KzoHost::setMeter(int32_t numerator, int32_t denominator) {
  meterNumerator_ = numerator;
  meterDenominator_ = denominator;
}

// Keeps changes_ sorted by frame, which quarterAt, frameAtQuarter and process rely on when they
// stop at the first match. A change at an already used frame goes after the older one, so the
// later call wins.
void KzoHost::addTimeChange(double frame, double bpm, int32_t numerator, int32_t denominator) {
  const TimeChange change{frame, bpm, numerator, denominator};
  auto at = std::upper_bound(changes_.begin(), changes_.end(), frame,
                             [](double f, const TimeChange& c) { return f < c.frame; });
  changes_.insert(at, change);
}

// Starts from the base tempo and meter, which hold until the first change. Each change replaces
// both tempo and meter, and one exactly at frame already counts.
KzoHost::TimeChange KzoHost::changeAt(double frame) const {
  TimeChange in{0.0, tempo_, meterNumerator_, meterDenominator_};
  for (const TimeChange& c : changes_)
    if (c.frame <= frame) in = c;
  return in;
}

// Adds up the quarters of each stretch of constant tempo. At 48000 Hz with 120 bpm and a change to
// 60 bpm at frame 48000, frame 96000 gives 2 + 1 = 3 quarters.
double KzoHost::quarterAt(double frame) const {
  if (sampleRate_ <= 0.0f) return 0.0;
  double quarters = 0.0;
  double from = 0.0;
  double bpm = tempo_;
  for (const TimeChange& c : changes_) {
    if (c.frame > frame) break;
    quarters += (c.frame - from) / sampleRate_ * bpm / 60.0;
    from = c.frame;
    bpm = c.bpm;
  }
  return quarters + (frame - from) / sampleRate_ * bpm / 60.0;
}

// The inverse of quarterAt: finds the last change at or before the quarter and goes on from there
// at its tempo. In the example of quarterAt, quarter 3 gives 48000 + (3 - 2) * 60 / 60 * 48000 =
// 96000. The tempo in force must not be 0.
double KzoHost::frameAtQuarter(double quarter) const {
  double from = 0.0;
  double bpm = tempo_;
  for (const TimeChange& c : changes_) {
    if (quarterAt(c.frame) > quarter) break;
    from = c.frame;
    bpm = c.bpm;
  }
  return from + (quarter - quarterAt(from)) * 60.0 / bpm * sampleRate_;
}

// frame counts from the start of the next process call, and negative values become 0. The stable
// sort keeps events of one frame in the order they were queued, so a note-off queued before a
// note-on stays before it.
void KzoHost::queueMidi(int32_t frame, unsigned char status, unsigned char data1, unsigned char data2) {
  QueuedEvent q{};
  q.frame = std::max<int32_t>(0, frame);
  q.event.eventKind = kzo::kMidiEventKind;
  q.event.eventSize = kzo::kMidiEventSize;
  q.event.midiBytes[0] = status;
  q.event.midiBytes[1] = data1;
  q.event.midiBytes[2] = data2;
  queue_.push_back(q);
  std::stable_sort(queue_.begin(), queue_.end(),
                   [](const QueuedEvent& a, const QueuedEvent& b) { return a.frame < b.frame; });
}

// Rebuilds time_ from the current position, both before each block and when the plug-in asks for
// the time. The plain formulas serve a constant tempo and are replaced below once there are
// changes.
void KzoHost::updateTime() {
  std::memset(&time_, 0, sizeof(time_));
  time_.framePosition = position_;
  time_.frameRate = sampleRate_;
  time_.tempoBpm = tempo_;
  time_.quarterPosition = sampleRate_ > 0.0f ? position_ / sampleRate_ * tempo_ / 60.0 : 0.0;
  // Bar length in quarters: 6/8 gives 4 * 6 / 8 = 3.
  double barLength = meterDenominator_ > 0 ? 4.0 * meterNumerator_ / meterDenominator_ : 4.0;
  time_.barStartQuarters = barLength > 0.0 ? std::floor(time_.quarterPosition / barLength) * barLength : 0.0;
  time_.meterNumerator = meterNumerator_;
  time_.meterDenominator = meterDenominator_;
  if (!changes_.empty()) {
    const TimeChange in = changeAt(position_);
    time_.tempoBpm = in.bpm;
    time_.quarterPosition = quarterAt(position_);
    // Bars count from the last meter change.
    double meterFrom = 0.0;
    int32_t numerator = meterNumerator_, denominator = meterDenominator_;
    for (const TimeChange& c : changes_) {
      if (c.frame > position_) break;
      // A change of tempo alone does not restart the bar count; only a meter unlike the one before
      // it does.
      if (c.numerator != numerator || c.denominator != denominator) meterFrom = quarterAt(c.frame);
      numerator = c.numerator;
      denominator = c.denominator;
    }
    barLength = denominator > 0 ? 4.0 * numerator / denominator : 4.0;
    // The small addend keeps a position that rounding put just below a bar line from falling into
    // the bar before. With 3/4 starting at quarter 8, quarter 12.5 gives floor(1.5) = 1 and a bar
    // start of 8 + 1 * 3 = 11.
    const double bars = std::floor((time_.quarterPosition - meterFrom) / barLength + 1e-9);
    time_.barStartQuarters = meterFrom + bars * barLength;
    time_.meterNumerator = numerator;
    time_.meterDenominator = denominator;
  }
  time_.validFlags = kzo::time::QuarterValid | kzo::time::TempoValid | kzo::time::BarValid |
                     kzo::time::MeterValid | (playing_ ? kzo::time::Playing : 0);
  if (!hasTransport_) time_.validFlags = (time_.validFlags & ~kzo::time::Playing) | kzo::time::NoTransport;
}

// Renders frames in blocks of at most blockSize_ with silent inputs, gathers statistics per output
// channel and returns the number of blocks. stats is sized before the early return, so it matches
// the channel count even when nothing is rendered.
int KzoHost::process(int32_t frames, std::vector<ChannelStats>& stats) {
  stats.assign(record_ ? std::max(0, record_->outputCount) : 0, ChannelStats{});
  if (!record_ || frames <= 0) return 0;
  const int32_t outputs = std::max(0, record_->outputCount);
  const int32_t inputs = std::max(0, record_->inputCount);
  std::vector<std::vector<float>> outBuffers(outputs, std::vector<float>(blockSize_));
  std::vector<std::vector<float>> inBuffers(inputs, std::vector<float>(blockSize_));
  // The extra null entry keeps the pointer arrays non-empty for a plug-in without inputs or
  // outputs.
  std::vector<float*> outPointers(outputs + 1, nullptr);
  std::vector<float*> inPointers(inputs + 1, nullptr);
  for (int32_t c = 0; c < outputs; ++c) outPointers[c] = outBuffers[c].data();
  for (int32_t c = 0; c < inputs; ++c) inPointers[c] = inBuffers[c].data();

  int blocks = 0;
  for (int32_t done = 0, n = 0; done < frames; done += n, ++blocks) {
    n = std::min(blockSize_, frames - done);
    // A playing host's call ends where its tempo or meter changes.
    if (playing_)
      for (const TimeChange& c : changes_)
        if (c.frame > position_ && c.frame < position_ + n) {
          // Rounding up keeps n at 1 or more and puts the next block at or past the change:
          // position 64 and a change at 100.5 give 37 frames, so the next block starts at 101.
          n = static_cast<int32_t>(std::ceil(c.frame - position_));
          break;
        }

    // Events of this block, offsets relative to its start.
    std::vector<KzoMidiEvent> events;
    // queue_ is sorted, so everything before split belongs to this block. With blocks of 512, an
    // event at frame 700 goes out in the second block at offset 700 - 512 = 188.
    auto split = std::find_if(queue_.begin(), queue_.end(),
                              [&](const QueuedEvent& q) { return q.frame >= done + n; });
    for (auto it = queue_.begin(); it != split; ++it) {
      events.push_back(it->event);
      events.back().frameOffset = std::max(0, it->frame - done);
    }
    queue_.erase(queue_.begin(), split);
    if (!events.empty()) {
      std::vector<intptr_t> storage(2 + events.size() + 2);  // count, reserved, pointers
      auto* list = reinterpret_cast<KzoEventList*>(storage.data());
      list->eventCount = static_cast<int32_t>(events.size());
      // Addresses are taken only now that events is complete, because push_back may move its
      // elements.
      for (size_t i = 0; i < events.size(); ++i) list->events[i] = &events[i];
      dispatch(kzo::op::ProcessEvents, 0, 0, list);
    }

    // The time must describe the first frame of the block, so it is updated before position_
    // advances.
    updateTime();
    for (auto& b : inBuffers) std::fill(b.begin(), b.end(), 0.0f);
    if (record_->capabilityFlags & kzo::flag::Replacing) {
      // A sample left unwritten shows up as a peak of at least 1234.5. The adding entry below
      // needs zeroed buffers instead, since it sums into them.
      for (auto& b : outBuffers) std::fill(b.begin(), b.end(), 1234.5f);  // a plug-in must overwrite
      record_->processEntry(record_, inPointers.data(), outPointers.data(), n);
    } else {
      for (auto& b : outBuffers) std::fill(b.begin(), b.end(), 0.0f);
      record_->processAddEntry(record_, inPointers.data(), outPointers.data(), n);
    }
    // While stopped, audio is still rendered but the position stands still.
    if (playing_) position_ += n;

    if (capture_) {
      // Captured audio grows across calls. Just the n rendered frames are added, not the whole
      // buffer.
      if (captured_.size() < static_cast<size_t>(outputs)) captured_.resize(outputs);
      for (int32_t c = 0; c < outputs; ++c)
        captured_[c].insert(captured_[c].end(), outBuffers[c].begin(), outBuffers[c].begin() + n);
    }
    for (int32_t c = 0; c < outputs; ++c) {
      for (int32_t i = 0; i < n; ++i) {
        float v = outBuffers[c][i];
        stats[c].peak = std::max(stats[c].peak, std::fabs(v));
        stats[c].sumSquares += static_cast<double>(v) * v;
        stats[c].sum += v;
      }
    }
  }
  // Events queued past the end move to the next call's frame count.
  for (auto& q : queue_) q.frame -= frames;
  return blocks;
}

void KzoHost::setParameter(int32_t index, float value) {
  if (record_) record_->setParameterEntry(record_, index, value);
}

float KzoHost::getParameter(int32_t index) { return record_ ? record_->getParameterEntry(record_, index) : 0.0f; }

// The plug-in hands out a pointer to its own bytes. They are copied, so data does not depend on
// that memory afterwards.
bool KzoHost::readChunk(bool programOnly, std::vector<unsigned char>& data) {
  data.clear();
  void* chunk = nullptr;
  intptr_t size = dispatch(kzo::op::GetChunk, programOnly ? 1 : 0, 0, &chunk);
  if (size <= 0 || !chunk) return false;
  const auto* bytes = static_cast<const unsigned char*>(chunk);
  data.assign(bytes, bytes + size);
  return true;
}

// Empty data is not sent at all and gives 0.
intptr_t KzoHost::restoreChunk(bool programOnly, std::vector<unsigned char>& data) {
  if (data.empty()) return 0;
  return dispatch(kzo::op::SetChunk, programOnly ? 1 : 0, static_cast<intptr_t>(data.size()), data.data());
}

// Gives the calling thread its own answer to the ProcessLevel request. A thread that already has a
// place reuses it; otherwise it claims one whose id is 0. False means all places are taken, and
// the thread then gets the common processLevel_.
bool KzoHost::setThreadProcessLevel(intptr_t level) {
  const uint32_t me = GetCurrentThreadId();
  for (int i = 0; i < kThreadLevels; ++i)
    if (levelThreads_[i].load() == me) {
      threadLevels_[i].store(level);
      return true;
    }
  // Only the thread a place names reads its level: it stores it before it asks.
  for (int i = 0; i < kThreadLevels; ++i) {
    uint32_t free = 0;
    // The exchange succeeds for just one thread when several try for the same free place; the
    // others move on to the next.
    if (levelThreads_[i].compare_exchange_strong(free, me)) {
      threadLevels_[i].store(level);
      return true;
    }
  }
  return false;
}

// Frees the place only if it holds this thread's id, so other threads' places stay as they are.
void KzoHost::clearThreadProcessLevel() {
  const uint32_t me = GetCurrentThreadId();
  for (int i = 0; i < kThreadLevels; ++i) {
    uint32_t mine = me;
    levelThreads_[i].compare_exchange_strong(mine, 0);
  }
}

intptr_t KzoHost::answer(KzoEffectRecord* record, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                         float opt) {
  namespace h = kzo::host;
  // Hooks run before the lock is taken. The mutex is not recursive, so a hook that led to another
  // request would otherwise block its own thread.
  if (opcode == h::Automate || opcode == h::BeginEdit || opcode == h::EndEdit) {
    if (editHook_) editHook_(opcode, index, opt);
  } else if (requestHook_) {
    requestHook_(opcode);
  }
  const std::lock_guard<std::mutex> answering(answering_);
  if (logRequests_)
    log_ << "request opcode=" << opcode << " index=" << index << " value=" << value << " opt=" << opt
         << (record ? "" : " record=null") << "\n";
  switch (opcode) {
    case h::Automate: log_ << "automate index=" << index << " value=" << opt << "\n"; return 0;
    case h::Version: return kzo::kStandardVersion;
    case h::Idle: return 1;
    case h::PinConnected: return 0;  // 0: connected
    case h::WantEvents: wantsEvents_ = true; return 1;
    // The plug-in gets a pointer to the host's single time record, which the next update
    // overwrites.
    case h::GetTime: updateTime(); return reinterpret_cast<intptr_t>(&time_);
    case h::SendEvents: {
      auto* list = static_cast<KzoEventList*>(ptr);
      if (!list) return 0;
      for (int32_t i = 0; i < list->eventCount; ++i) {
        const KzoMidiEvent* e = list->events[i];
        // Null entries and other kinds of event are passed over without ending the list.
        if (!e || e->eventKind != kzo::kMidiEventKind) continue;
        eventsFromPlugin_.push_back(*e);
        log_ << "event-from-plugin frame=" << e->frameOffset << " status=" << int(e->midiBytes[0])
             << " data1=" << int(e->midiBytes[1]) << " data2=" << int(e->midiBytes[2]) << "\n";
      }
      return 1;
    }
    case h::NeedIdle: wantsIdle_ = true; return 1;
    case h::ProcessLevel: {
      const uint32_t me = GetCurrentThreadId();
      for (int i = 0; i < kThreadLevels; ++i)
        if (levelThreads_[i].load() == me) return threadLevels_[i].load();
      return processLevel_.load();
    }
    case h::GetSampleRate: return static_cast<intptr_t>(sampleRate_);
    case h::GetBlockSize: return blockSize_;
    case h::VendorText: copyHostText(ptr, kzo::kNameTextSize, "Quorvanix"); return ptr ? 1 : 0;
    case h::ProductText: copyHostText(ptr, kzo::kNameTextSize, "kzohost"); return ptr ? 1 : 0;
    case h::VendorVersion: return 1;
    case h::CanDo: {
      const char* text = static_cast<const char*>(ptr);
      if (!text) return 0;
      for (const char* c : kCapabilities)
        if (std::strcmp(c, text) == 0) return 1;
      return 0;
    }
    // The pointer leads into folder_, so it holds until a later load changes that string.
    case h::Folder: return reinterpret_cast<intptr_t>(folder_.c_str());
    case h::UpdateDisplay: log_ << "update-display\n"; return 1;
    case h::SizeWindow:
      log_ << "size-window width=" << index << " height=" << value << (resizeAllowed_ ? "" : " refused") << "\n";
      // The request is logged even when refused. Here index is the width and value the height of
      // the client area.
      if (!resizeAllowed_ || !editorWindow_) return 0;
      sizeClientArea(static_cast<HWND>(editorWindow_), index, static_cast<int>(value));
      return 1;
    case h::BeginEdit: log_ << "edit-start index=" << index << "\n"; return 1;
    case h::EndEdit: log_ << "edit-end index=" << index << "\n"; return 1;
    default: (void)value; return 0;
  }
}

namespace {

// Writes the lowest byte first whatever the machine's byte order: 0x1234 in 2 bytes becomes 34 12.
void putLE(std::FILE* f, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
}

}  // namespace

// Writes interleaved 16-bit stereo, as long as the shorter channel. 1000 frames give 4000 data
// bytes, a RIFF size of 4036 and a file of 4044 bytes.
bool writeWavFile(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                  int sampleRate) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const size_t frames = std::min(left.size(), right.size());
  const uint32_t dataBytes = static_cast<uint32_t>(frames * 4);
  std::fputs("RIFF", f);
  putLE(f, 36 + dataBytes, 4);
  std::fputs("WAVEfmt ", f);
  putLE(f, 16, 4);
  putLE(f, 1, 2);  // PCM
  putLE(f, 2, 2);  // channels
  putLE(f, static_cast<uint32_t>(sampleRate), 4);
  putLE(f, static_cast<uint32_t>(sampleRate) * 4, 4);
  putLE(f, 4, 2);   // block align
  putLE(f, 16, 2);  // bits
  std::fputs("data", f);
  putLE(f, dataBytes, 4);
  for (size_t i = 0; i < frames; ++i) {
    for (float v : {left[i], right[i]}) {
      // Clipping first keeps the scaled value within 16 bits: 1.0 gives 32767, -1.0 gives -32767,
      // and 2.0 is written like 1.0.
      const float clipped = std::max(-1.0f, std::min(1.0f, v));
      putLE(f, static_cast<uint32_t>(static_cast<int16_t>(std::lround(clipped * 32767.0f))) & 0xFFFF, 2);
    }
  }
  const bool ok = std::ferror(f) == 0;
  // fclose stands first so the file is closed even after an earlier write error. It can fail
  // itself, when buffered data is flushed.
  return std::fclose(f) == 0 && ok;
}

bool storeInstallDir(const std::string& folder) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Quorvanix\\Rhyvex 3", 0, nullptr, 0, KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The stored size includes the terminating null, hence the + 1.
  const LONG result = RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                     static_cast<DWORD>(folder.size() + 1));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// ---- the editor window ----

namespace {

// The name is returned even if registration failed; creating the window then fails and openEditor
// returns false.
const char* editorWindowClass() {
  // Once for the process, before any thread's first editor window: hosts open editors on
  // several threads at once.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "KzoHostEditor";
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  return "KzoHostEditor";
}

// Each coordinate is packed into 16 bits. A negative one keeps its sign for receivers that read it
// as signed: -5 becomes 0xFFFB.
LPARAM pointParam(int32_t x, int32_t y) { return MAKELPARAM(x & 0xFFFF, y & 0xFFFF); }

}  // namespace

// Asks for the editor's size, fits a host window to it and lets the plug-in open inside. It fails
// without an editor or when one is already open. If the plug-in gives no rectangle, width and
// height stay 0 and the client area is 1 x 1. A window left by closeEditor is used again.
bool KzoHost::openEditor(int32_t& width, int32_t& height) {
  width = height = 0;
  if (!record_ || !(record_->capabilityFlags & kzo::flag::HasEditor) || editorOpen_) return false;
  KzoEditorRect* rect = nullptr;
  dispatch(kzo::op::EditorGetRect, 0, 0, &rect);
  if (rect) {
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
  }
  HWND window = static_cast<HWND>(editorWindow_);
  if (!window)
    window = CreateWindowExA(0, editorWindowClass(), "kzohost editor", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 40,
                             40, 100, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!window) return false;
  sizeClientArea(window, std::max(1, width), std::max(1, height));
  // Set before EditorOpen is sent, because the plug-in may ask for a new size while opening and
  // answer needs the window for that.
  editorWindow_ = window;
  editorOpen_ = true;
  pumpWindowMessages();
  dispatch(kzo::op::EditorOpen, 0, 0, window);
  pumpWindowMessages();
  return true;
}

// Pumps messages and sends idle calls about every 20 ms, at least once even when ms is 0 or
// negative.
void KzoHost::idleEditor(int32_t ms) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(std::max(0, ms));
  do {
    pumpWindowMessages();
    if (wantsIdle_) dispatch(kzo::op::Reserved53);
    dispatch(kzo::op::EditorIdle);
    pumpWindowMessages();
    Sleep(20);
  } while (static_cast<int32_t>(GetTickCount() - end) < 0);
}

// The flag is cleared first, so a nested call during EditorClose returns at once. The host window
// stays for the next openEditor.
void KzoHost::closeEditor() {
  if (!editorOpen_) return;
  editorOpen_ = false;
  dispatch(kzo::op::EditorClose);
  pumpWindowMessages();
}

// The plug-in closes its editor while the parent window still exists; destroying the parent first
// would take its child windows along.
void KzoHost::destroyEditorWindow() {
  closeEditor();
  if (editorWindow_) DestroyWindow(static_cast<HWND>(editorWindow_));
  editorWindow_ = nullptr;
}

void* KzoHost::editorChild() const {
  return editorOpen_ ? GetWindow(static_cast<HWND>(editorWindow_), GW_CHILD) : nullptr;
}

// SendMessageA returns only after the child has handled the message, so the press is done before
// the release. True means the messages were sent, not that a control reacted.
bool KzoHost::clickEditor(int32_t x, int32_t y, bool right) {
  HWND child = static_cast<HWND>(editorChild());
  if (!child) return false;
  const UINT down = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, up = right ? WM_RBUTTONUP : WM_LBUTTONUP;
  SendMessageA(child, down, right ? MK_RBUTTON : MK_LBUTTON, pointParam(x, y));
  SendMessageA(child, up, 0, pointParam(x, y));
  pumpWindowMessages();
  return true;
}

bool KzoHost::dragEditor(int32_t x, int32_t y, int32_t dx, int32_t dy) {
  HWND child = static_cast<HWND>(editorChild());
  if (!child) return false;
  SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, pointParam(x, y));
  const int steps = 8;
  // Multiplying before dividing makes the last move land exactly on the target: dx = 20 gives
  // offsets 2, 5, 7, 10, 12, 15, 17, 20.
  for (int i = 1; i <= steps; ++i)
    SendMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, pointParam(x + dx * i / steps, y + dy * i / steps));
  SendMessageA(child, WM_LBUTTONUP, 0, pointParam(x + dx, y + dy));
  pumpWindowMessages();
  return true;
}

bool KzoHost::keyEditor(int32_t virtualKey) {
  HWND child = static_cast<HWND>(editorChild());
  if (!child) return false;
  SendMessageA(child, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1);
  // The two high bits mark a key that was down and is now released. No character message follows,
  // since sent messages bypass TranslateMessage.
  SendMessageA(child, WM_KEYUP, static_cast<WPARAM>(virtualKey), 1 | (1u << 30) | (1u << 31));
  pumpWindowMessages();
  return true;
}

// A client rectangle starts at 0, 0, so right and bottom are the size. On failure the arguments
// keep their values.
bool KzoHost::editorSize(int32_t& width, int32_t& height) const {
  RECT r{};
  if (!editorOpen_ || !GetClientRect(static_cast<HWND>(editorWindow_), &r)) return false;
  width = r.right;
  height = r.bottom;
  return true;
}

bool KzoHost::shootEditor(const std::string& path) {
  int32_t width = 0, height = 0;
  if (!editorSize(width, height) || width <= 0 || height <= 0) return false;
  HWND window = static_cast<HWND>(editorWindow_);
  // Repaints the window and its children at once, so the pixels read below are current.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  pumpWindowMessages();
  HDC screen = GetDC(window);
  std::vector<unsigned char> rgba;
  const bool ok = readDcPixels(screen, 0, 0, width, height, rgba) && writePngFile(path, rgba, width, height);
  ReleaseDC(window, screen);
  return ok;
}

bool readDcPixels(void* dc, int x, int y, int width, int height, std::vector<unsigned char>& rgba) {
  HDC source = static_cast<HDC>(dc);
  if (!source || width <= 0 || height <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // With 32 bits per pixel the rows have no padding, so the pixels can be read as one run.
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (dib && bits) {
    HDC memory = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(memory, dib);
    ok = BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY | CAPTUREBLT) != 0;
    // GDI may batch its calls; the copy must be finished before bits is read directly.
    GdiFlush();
    if (ok) {
      const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
      rgba.resize(pixels * 4);
      const auto* bgrx = static_cast<const unsigned char*>(bits);
      for (size_t i = 0; i < pixels; ++i) {
        // Swaps blue and red and sets full opacity, as the fourth source byte holds no usable
        // alpha: bytes 10 20 30 0 become 30 20 10 255.
        rgba[i * 4] = bgrx[i * 4 + 2];
        rgba[i * 4 + 1] = bgrx[i * 4 + 1];
        rgba[i * 4 + 2] = bgrx[i * 4];
        rgba[i * 4 + 3] = 255;
      }
    }
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  if (dib) DeleteObject(dib);
  return ok;
}

bool writePngFile(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height) {
  // Too small a buffer is refused before the file is created. The cast comes first so that the
  // product is computed in size_t rather than int.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile bool ok = false;  // survives the error jump
  // A libpng error jumps back here with a nonzero value, which skips the block and leads to the
  // cleanup with ok still false. A partly written file is then left on disk.
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
      png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * width * 4]));
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return std::fclose(f) == 0 && ok;
}
