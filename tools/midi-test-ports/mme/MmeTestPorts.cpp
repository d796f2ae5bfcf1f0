/*
 * Simulates MIDI input and output devices in memory behind a table of functions with winmm's
 * signatures. One shared state, guarded by one mutex, holds the devices and a job queue served by
 * a single port thread. Posted input becomes a job that checks the device, for long messages fills
 * the oldest added buffer, and calls the client's callback with the mutex released. Output is
 * stored per device until a test takes it. Devices must be added before a client can open them by
 * index. Whatever waits in flush must not run inside a callback on the port thread, which would
 * wait for itself.
 */
#include "tools/midi-test-ports/mme/MmeTestPorts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace mme_test {
namespace {

// One slot of the fixed arrays. The fields are changed under State::lock, but mmeTestCall reads
// callback and instance without it, so the close functions drain the port thread before they clear
// callback.
struct Device {
  std::string name;
  bool input = false;
  bool openFails = false;
  bool open = false;
  // Used by inputs: set by mmeTestInStart, cleared by open and mmeTestInReset. Jobs look at it
  // when they run, not when they are posted.
  bool started = false;
  DWORD_PTR callback = 0;
  DWORD_PTR instance = 0;
  // The headers belong to the client; they are filled in the order they were added.
  std::deque<MIDIHDR*> buffers;  // input: added, not yet returned
  std::vector<MIDIHDR*> held;    // output: long messages whose MOM_DONE waits
  std::vector<OutputRecord> records;
};

using MidiCallback = void(CALLBACK*)(HANDLE, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

// Every device sits in one of two fixed arrays: a handle is the device's address.
struct State {
  // Not recursive: code that holds it must not call flush, setDoneMode or a client callback, since
  // each of these may lock it again.
  std::mutex lock;
  Device inputs[kMaxDevices];
  Device outputs[kMaxDevices];
  int inputCount = 0;
  int outputCount = 0;
  DoneMode doneMode = DoneMode::kAtOnce;
  // Atomic, so the time can be read from a callback or any other thread without the lock. It moves
  // only when set.
  std::atomic<DWORD> clock{0};
  // Counts refused unprepare calls on inputs and outputs alike.
  int stillPlaying = 0;
  int lost = 0;

  // The port thread and its jobs.
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<std::function<void()>> jobs;
  // True from the moment a job leaves the queue until it has returned. Without it flush could see
  // an empty queue and return in the middle of a callback.
  bool busy = false;
  bool threadStarted = false;
};

State& mmeTestState() {
  static State* state = new State;  // lives to the end: the port thread may still run
  return *state;
}

// Takes one job at a time from the front, so callbacks arrive in the order their jobs were posted.
void mmeTestPortThread() {
  State& s = mmeTestState();
  std::unique_lock<std::mutex> hold(s.lock);
  for (;;) {
    // A driver's thread answers within microseconds: look again a few times before sleeping.
    for (int i = 0; i < 32 && s.jobs.empty(); ++i) {
      // The lock is given up on each round so that another thread can post in the meantime.
      hold.unlock();
      SwitchToThread();
      hold.lock();
    }
    // The condition is tested before sleeping, so a job posted during the rounds above is not
    // missed even though its notify found nobody waiting.
    s.wake.wait(hold, [&] { return !s.jobs.empty(); });
    std::function<void()> job = std::move(s.jobs.front());
    s.jobs.pop_front();
    // Set under the same hold of the lock as the pop, which leaves no gap in which flush sees
    // neither a queued nor a running job.
    s.busy = true;
    hold.unlock();
    job();  // callbacks run without the lock: they call back into the stand-in
    hold.lock();
    s.busy = false;
    // A callback may have posted more jobs; flush is woken only once those have run too.
    if (s.jobs.empty()) s.idle.notify_all();
  }
}

// Caller holds the lock.
void mmeTestPost(State& s, std::function<void()> job) {
  // The thread starts with the first job. The check and the flag are under the caller's lock, so
  // two posting threads cannot start two of them; the new thread waits until the caller lets go.
  if (!s.threadStarted) {
    std::thread(&mmeTestPortThread).detach();  // runs to the end of the process
    s.threadStarted = true;
  }
  s.jobs.push_back(std::move(job));
  s.wake.notify_one();
}

// Runs on whichever thread calls it, and the caller must have released the lock. A device opened
// without a function callback has callback 0 and gets no messages.
void mmeTestCall(const Device& d, HANDLE handle, UINT message, DWORD_PTR p1, DWORD_PTR p2) {
  if (d.callback) reinterpret_cast<MidiCallback>(d.callback)(handle, message, d.instance, p1, p2);
}

// Valid indices run from 0 to count - 1: with two inputs, 0 and 1 give a device, -1 and 2 give
// nullptr. The caller holds the lock.
Device* mmeTestDevice(State& s, bool input, int index) {
  const int count = input ? s.inputCount : s.outputCount;
  if (index < 0 || index >= count) return nullptr;
  return input ? &s.inputs[index] : &s.outputs[index];
}

// A handle names a device only while it is open.
Device* mmeTestFromHandle(State& s, HANDLE handle, bool input) {
  // Compares addresses instead of reading through the handle, so a null handle, or one of the
  // other direction, is refused without being dereferenced. Reopening a device gives the same
  // address, which makes its old handle valid again.
  for (int i = 0, n = input ? s.inputCount : s.outputCount; i < n; ++i) {
    Device& d = input ? s.inputs[i] : s.outputs[i];
    if (reinterpret_cast<HANDLE>(&d) == handle && d.open) return &d;
  }
  return nullptr;
}

int mmeTestAdd(bool input, const char* name, bool openFails) {
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  int& count = input ? s.inputCount : s.outputCount;
  if (count >= kMaxDevices) return -1;
  Device& d = (input ? s.inputs : s.outputs)[count];
  d = Device();
  // szPname has room for 32 chars with the terminator. A 40-character name is cut to 31, and
  // mmeTestCaps then copies 31 + 1 = 32 bytes. A null name becomes an empty one.
  d.name.assign(name ? name : "", 0, std::min<size_t>(name ? std::strlen(name) : 0, 31));
  d.input = input;
  d.openFails = openFails;
  return count++;
}

// Copies the name into a capability record's szPname.
template <typename Caps>
MMRESULT mmeTestCaps(bool input, UINT_PTR id, Caps* caps, UINT size) {
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  // MIDI_MAPPER, which is UINT(-1), turns into -1 here and is refused as a bad device id.
  Device* d = mmeTestDevice(s, input, int(id));
  if (!d) return MMSYSERR_BADDEVICEID;
  if (!caps || size < sizeof(Caps)) return MMSYSERR_INVALPARAM;
  std::memset(caps, 0, sizeof(Caps));
  std::memcpy(caps->szPname, d->name.c_str(), d->name.size() + 1);
  return MMSYSERR_NOERROR;
}

// Claims the device under the lock, then sends the open message on the caller's own thread, with
// the lock released. The handle is written before that, so the callback can already use it.
template <typename Handle>
MMRESULT mmeTestOpen(bool input, Handle* handle, UINT id, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags) {
  State& s = mmeTestState();
  Device* d = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    d = mmeTestDevice(s, input, int(id));
    if (!d || !handle) return MMSYSERR_BADDEVICEID;
    // CALLBACK_FUNCTION and no callback at all (type bits 0) are accepted; window, thread and
    // event callbacks are refused.
    if ((flags & CALLBACK_TYPEMASK) != CALLBACK_FUNCTION && (flags & CALLBACK_TYPEMASK) != 0)
      return MMSYSERR_INVALFLAG;
    if (d->openFails) return MMSYSERR_NODRIVER;
    // One client at a time: a second open fails until the first has closed.
    if (d->open) return MMSYSERR_ALLOCATED;
    d->open = true;
    d->started = false;
    // Without the function flag the callback argument is ignored, whatever it holds.
    d->callback = (flags & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION ? callback : 0;
    d->instance = instance;
    *handle = reinterpret_cast<Handle>(d);
  }
  mmeTestCall(*d, reinterpret_cast<HANDLE>(*handle), input ? MIM_OPEN : MOM_OPEN, 0, 0);
  return MMSYSERR_NOERROR;
}

// Only checks the arguments and sets the flag; no list of prepared headers is kept. The lpData
// check here and in the calls that queue a header ensures there is memory to read or fill.
MMRESULT mmeTestPrepare(bool input, HANDLE handle, MIDIHDR* header, UINT size) {
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!mmeTestFromHandle(s, handle, input)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(MIDIHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags |= MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT mmeTestUnprepare(bool input, HANDLE handle, MIDIHDR* header, UINT size) {
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!mmeTestFromHandle(s, handle, input)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  // MHDR_INQUEUE means the device still holds the header, so the client may not take it back yet.
  // The refusal is counted for stillPlayingErrors.
  if (header->dwFlags & MHDR_INQUEUE) {
    ++s.stillPlaying;
    return MIDIERR_STILLPLAYING;
  }
  header->dwFlags &= ~DWORD(MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

// The port thread gives one header back with its message.
void mmeTestReturn(State& s, Device* d, MIDIHDR* header, UINT message, DWORD stamp) {
  const HANDLE handle = reinterpret_cast<HANDLE>(d);
  // The job keeps the bare header pointer, so the client's header must live until the callback has
  // run. Callers set MHDR_DONE before posting and hold the lock, as mmeTestPost requires.
  mmeTestPost(s, [d, header, message, stamp, handle] {
    mmeTestCall(*d, handle, message, reinterpret_cast<DWORD_PTR>(header), stamp);
  });
}

UINT WINAPI mmeTestInGetNumDevs() {
  std::lock_guard<std::mutex> hold(mmeTestState().lock);
  return UINT(mmeTestState().inputCount);
}
MMRESULT WINAPI mmeTestInGetDevCaps(UINT_PTR id, MIDIINCAPSA* caps, UINT size) {
  return mmeTestCaps(true, id, caps, size);
}
MMRESULT WINAPI mmeTestInOpen(HMIDIIN* handle, UINT id, DWORD_PTR callback, DWORD_PTR instance,
                              DWORD flags) {
  return mmeTestOpen(true, handle, id, callback, instance, flags);
}
MMRESULT WINAPI mmeTestInPrepare(HMIDIIN handle, MIDIHDR* header, UINT size) {
  return mmeTestPrepare(true, handle, header, size);
}
MMRESULT WINAPI mmeTestInUnprepare(HMIDIIN handle, MIDIHDR* header, UINT size) {
  return mmeTestUnprepare(true, handle, header, size);
}
MMRESULT WINAPI mmeTestInAddBuffer(HMIDIIN handle, MIDIHDR* header, UINT size) {
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  Device* d = mmeTestFromHandle(s, handle, true);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(MIDIHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  // MHDR_INQUEUE blocks a second add and an unprepare until the buffer is given back. A header
  // used before still carries MHDR_DONE from that round, which is cleared here.
  header->dwFlags = (header->dwFlags & ~DWORD(MHDR_DONE)) | MHDR_INQUEUE;
  d->buffers.push_back(header);
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI mmeTestInStart(HMIDIIN handle) {
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  Device* d = mmeTestFromHandle(s, handle, true);
  if (!d) return MMSYSERR_INVALHANDLE;
  d->started = true;
  return MMSYSERR_NOERROR;
}
// Stops input and gives every added buffer back (MIM_LONGDATA, no bytes) before it returns.
MMRESULT WINAPI mmeTestInReset(HMIDIIN handle) {
  State& s = mmeTestState();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    Device* d = mmeTestFromHandle(s, handle, true);
    if (!d) return MMSYSERR_INVALHANDLE;
    // Input jobs still queued that run after this find the device stopped and drop their message.
    // The device stays stopped until mmeTestInStart is called again.
    d->started = false;
    for (MIDIHDR* header : d->buffers) {
      header->dwBytesRecorded = 0;
      header->dwFlags = (header->dwFlags & ~DWORD(MHDR_INQUEUE)) | MHDR_DONE;
      mmeTestReturn(s, d, header, MIM_LONGDATA, 0);
    }
    d->buffers.clear();
  }
  // Called outside the block above because flush takes the lock itself. A client that adds the
  // buffer again from this callback leaves it queued, and mmeTestInClose then refuses.
  flush();
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI mmeTestInClose(HMIDIIN handle) {
  State& s = mmeTestState();
  Device* d = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    d = mmeTestFromHandle(s, handle, true);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!d->buffers.empty()) return MIDIERR_STILLPLAYING;
  }
  flush();  // nothing of this device is delivered after the close
  // callback is still set at this point, so the close message gets through; it is cleared only
  // afterwards.
  mmeTestCall(*d, handle, MIM_CLOSE, 0, 0);
  std::lock_guard<std::mutex> hold(s.lock);
  d->open = false;
  d->callback = 0;
  return MMSYSERR_NOERROR;
}

UINT WINAPI mmeTestOutGetNumDevs() {
  std::lock_guard<std::mutex> hold(mmeTestState().lock);
  return UINT(mmeTestState().outputCount);
}
MMRESULT WINAPI mmeTestOutGetDevCaps(UINT_PTR id, MIDIOUTCAPSA* caps, UINT size) {
  return mmeTestCaps(false, id, caps, size);
}
MMRESULT WINAPI mmeTestOutOpen(HMIDIOUT* handle, UINT id, DWORD_PTR callback, DWORD_PTR instance,
                               DWORD flags) {
  return mmeTestOpen(false, handle, id, callback, instance, flags);
}
MMRESULT WINAPI mmeTestOutPrepare(HMIDIOUT handle, MIDIHDR* header, UINT size) {
  return mmeTestPrepare(false, handle, header, size);
}
MMRESULT WINAPI mmeTestOutUnprepare(HMIDIOUT handle, MIDIHDR* header, UINT size) {
  return mmeTestUnprepare(false, handle, header, size);
}
MMRESULT WINAPI mmeTestOutShortMsg(HMIDIOUT handle, DWORD message) {
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  Device* d = mmeTestFromHandle(s, handle, false);
  if (!d) return MMSYSERR_INVALHANDLE;
  OutputRecord record;
  record.message = message;
  // Short and long messages share one list, so their order relative to each other is kept. No
  // callback follows a short message.
  d->records.push_back(std::move(record));
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI mmeTestOutLongMsg(HMIDIOUT handle, MIDIHDR* header, UINT size) {
  State& s = mmeTestState();
  Device* d = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    d = mmeTestFromHandle(s, handle, false);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(MIDIHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
    if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
    OutputRecord record;
    record.isLong = true;
    record.header = header;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(header->lpData);
    // The bytes are copied now, so the record stays right when the client reuses or frees its
    // buffer. The length is dwBufferLength, not dwBytesRecorded. The stored header pointer only
    // tells which header was sent.
    record.bytes.assign(bytes, bytes + header->dwBufferLength);
    d->records.push_back(std::move(record));
    header->dwFlags = (header->dwFlags & ~DWORD(MHDR_DONE)) | MHDR_INQUEUE;
    switch (s.doneMode) {
      case DoneMode::kAtOnce:
        // The flags say done before the callback runs, so the callback can unprepare the header or
        // send it again.
        header->dwFlags = (header->dwFlags & ~DWORD(MHDR_INQUEUE)) | MHDR_DONE;
        break;
      case DoneMode::kFromThread:
        header->dwFlags = (header->dwFlags & ~DWORD(MHDR_INQUEUE)) | MHDR_DONE;
        mmeTestReturn(s, d, header, MOM_DONE, 0);
        return MMSYSERR_NOERROR;
      default:
        // The header keeps MHDR_INQUEUE while it is held, so unprepare and close answer
        // MIDIERR_STILLPLAYING until mmeTestOutReset or sendLateDone gives it back.
        d->held.push_back(header);
        return MMSYSERR_NOERROR;
    }
  }
  // At once: before the call returns, on the caller's thread.
  mmeTestCall(*d, reinterpret_cast<HANDLE>(handle), MOM_DONE, reinterpret_cast<DWORD_PTR>(header), 0);
  return MMSYSERR_NOERROR;
}
// Gives held long messages back, except in the never mode (a driver that keeps them).
MMRESULT WINAPI mmeTestOutReset(HMIDIOUT handle) {
  State& s = mmeTestState();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    Device* d = mmeTestFromHandle(s, handle, false);
    if (!d) return MMSYSERR_INVALHANDLE;
    // In the never mode the held list stays as it is, the reset still reports success, and a later
    // close is refused.
    if (s.doneMode != DoneMode::kNever) {
      for (MIDIHDR* header : d->held) {
        header->dwFlags = (header->dwFlags & ~DWORD(MHDR_INQUEUE)) | MHDR_DONE;
        mmeTestReturn(s, d, header, MOM_DONE, 0);
      }
      d->held.clear();
    }
  }
  flush();
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI mmeTestOutClose(HMIDIOUT handle) {
  State& s = mmeTestState();
  Device* d = nullptr;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    d = mmeTestFromHandle(s, handle, false);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!d->held.empty()) return MIDIERR_STILLPLAYING;
  }
  flush();
  mmeTestCall(*d, handle, MOM_CLOSE, 0, 0);
  std::lock_guard<std::mutex> hold(s.lock);
  d->open = false;
  d->callback = 0;
  return MMSYSERR_NOERROR;
}

DWORD WINAPI mmeTestTimeGetTime() { return mmeTestState().clock.load(); }

// Filled by position, so the order must match the members of PMmeApi. Several neighbours share a
// signature, such as prepare and unprepare, and swapping them would still compile.
const PMmeApi kMmeTestApi = {
    &mmeTestInGetNumDevs,  &mmeTestInGetDevCaps,  &mmeTestInOpen,       &mmeTestInPrepare,
    &mmeTestInUnprepare,   &mmeTestInAddBuffer,   &mmeTestInStart,      &mmeTestInReset,
    &mmeTestInClose,       &mmeTestOutGetNumDevs, &mmeTestOutGetDevCaps, &mmeTestOutOpen,
    &mmeTestOutPrepare,    &mmeTestOutUnprepare,  &mmeTestOutShortMsg,  &mmeTestOutLongMsg,
    &mmeTestOutReset,      &mmeTestOutClose,      &mmeTestTimeGetTime,
};

// Copies the data while posting, so the caller may free it as soon as this returns. The device,
// its state and its buffers are looked up later, when the job runs.
void mmeTestLong(int input, const void* data, DWORD count, DWORD stamp, DWORD recorded,
                 UINT message) {
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + count);
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  mmeTestPost(s, [input, bytes, stamp, recorded, message] {
    State& st = mmeTestState();
    Device* d = nullptr;
    MIDIHDR* header = nullptr;
    {
      std::lock_guard<std::mutex> inner(st.lock);
      d = mmeTestDevice(st, true, input);
      if (!d || !d->open || !d->started) return;
      // Only an open and started input counts a loss; messages for a closed or stopped one vanish
      // uncounted.
      if (d->buffers.empty()) {
        ++st.lost;
        return;
      }
      header = d->buffers.front();
      d->buffers.pop_front();
      // Data beyond the buffer is dropped, not carried into the next one: 300 bytes for a 256-byte
      // buffer deliver 256.
      const DWORD copied = std::min<DWORD>(DWORD(bytes.size()), header->dwBufferLength);
      if (copied) std::memcpy(header->lpData, bytes.data(), copied);
      // A test can report a count that differs from the data: 12 bytes posted with recorded 0 are
      // copied, yet the callback sees dwBytesRecorded 0.
      header->dwBytesRecorded = recorded == UINT_MAX ? copied : recorded;
      header->dwFlags = (header->dwFlags & ~DWORD(MHDR_INQUEUE)) | MHDR_DONE;
    }
    mmeTestCall(*d, reinterpret_cast<HANDLE>(d), message, reinterpret_cast<DWORD_PTR>(header),
                stamp);
  });
}

// Splits at the first space and keeps the rest as it is, so "in My Port 1" adds an input named "My
// Port 1". A device line also fails when the array is full.
bool mmeTestSetupLine(const std::string& line) {
  const size_t space = line.find(' ');
  const std::string word = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (word == "in" || word == "in-fails") return addInput(rest.c_str(), word == "in-fails") >= 0;
  if (word == "out" || word == "out-fails")
    return addOutput(rest.c_str(), word == "out-fails") >= 0;
  if (word == "done") {
    if (rest == "now") setDoneMode(DoneMode::kAtOnce);
    else if (rest == "thread") setDoneMode(DoneMode::kFromThread);
    else if (rest == "late") setDoneMode(DoneMode::kLate);
    else if (rest == "never") setDoneMode(DoneMode::kNever);
    else return false;
    return true;
  }
  if (word == "clock") {
    char* end = nullptr;
    const unsigned long value = std::strtoul(rest.c_str(), &end, 10);
    // The whole text must be a decimal number: "1500" is taken, "15ms" is refused. Empty text
    // needs its own check because strtoul stops at once and leaves *end at the terminator.
    if (rest.empty() || *end) return false;
    setClock(DWORD(value));
    return true;
  }
  return false;
}

}  // namespace

void reset() {
  // Queued jobs hold device pointers and read their callbacks, so they must finish before the
  // slots are overwritten.
  flush();
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  for (Device& d : s.inputs) d = Device();
  for (Device& d : s.outputs) d = Device();
  s.inputCount = s.outputCount = 0;
  s.doneMode = DoneMode::kAtOnce;
  s.clock = 0;
  s.stillPlaying = 0;
  s.lost = 0;
}

int addInput(const char* name, bool openFails) { return mmeTestAdd(true, name, openFails); }
int addOutput(const char* name, bool openFails) { return mmeTestAdd(false, name, openFails); }

bool loadSetupFile(const char* path) {
  FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return false;
  bool ok = true;
  // Room for 255 characters, a CR LF pair and the terminator.
  char buffer[258];
  int lines = 0;
  while (ok && std::fgets(buffer, sizeof(buffer), file)) {
    // The limit is 4 * 32 + 16 = 144 lines, with comments and blank lines counted.
    if (++lines > 4 * kMaxDevices + 16) ok = false;  // a set-up file is short
    std::string line(buffer);
    // fgets returned without a newline, so either the buffer was full or the file ended; only the
    // last line may lack one.
    if (!line.empty() && line.back() != '\n' && !std::feof(file)) ok = false;  // line too long
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (ok && !line.empty() && line[0] != '#') ok = mmeTestSetupLine(line);
  }
  std::fclose(file);
  return ok;
}

bool installFromEnvironment() {
  const char* path = std::getenv(kSetupVariable);
  if (!path || !*path) return false;
  reset();
  // On failure the table in use before stays installed, but the devices here have already been
  // reset and may be partly loaded.
  if (!loadSetupFile(path)) return false;
  setMmeApi(api());
  return true;
}

const PMmeApi* api() { return &kMmeTestApi; }

void setClock(DWORD milliseconds) { mmeTestState().clock = milliseconds; }

// Applies to long messages sent from now on; those already held stay held. Leaving the never mode
// lets the next mmeTestOutReset return them.
void setDoneMode(DoneMode mode) {
  std::lock_guard<std::mutex> hold(mmeTestState().lock);
  mmeTestState().doneMode = mode;
}

// Empties the held lists of all outputs without looking at the mode. When it returns, the
// callbacks have run.
int sendLateDone() {
  State& s = mmeTestState();
  int count = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    for (int i = 0; i < s.outputCount; ++i) {
      Device& d = s.outputs[i];
      for (MIDIHDR* header : d.held) {
        header->dwFlags = (header->dwFlags & ~DWORD(MHDR_INQUEUE)) | MHDR_DONE;
        mmeTestReturn(s, &d, header, MOM_DONE, 0);
        ++count;
      }
      d.held.clear();
    }
  }
  flush();
  return count;
}

// Whether the input is open and started is decided when the job runs. Short messages need no
// buffer and do not touch the lost count.
void postShort(int input, DWORD message, DWORD stamp) {
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  mmeTestPost(s, [input, message, stamp] {
    State& st = mmeTestState();
    Device* d = nullptr;
    {
      std::lock_guard<std::mutex> inner(st.lock);
      d = mmeTestDevice(st, true, input);
      if (!d || !d->open || !d->started) return;
    }
    mmeTestCall(*d, reinterpret_cast<HANDLE>(d), MIM_DATA, message, stamp);
  });
}

void postLong(int input, const void* data, DWORD count, DWORD stamp, DWORD recorded) {
  mmeTestLong(input, data, count, stamp, recorded, MIM_LONGDATA);
}

// Uses up an added buffer just as good data does, and reports the bytes copied.
void postLongError(int input, const void* data, DWORD count, DWORD stamp) {
  mmeTestLong(input, data, count, stamp, UINT_MAX, MIM_LONGERROR);
}

void flush() {
  State& s = mmeTestState();
  std::unique_lock<std::mutex> hold(s.lock);
  // Returns at once when nothing was ever posted, even though no port thread exists yet.
  s.idle.wait(hold, [&] { return s.jobs.empty() && !s.busy; });
}

int queuedBuffers(int input) {
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  Device* d = mmeTestDevice(s, true, input);
  return d ? int(d->buffers.size()) : 0;
}

bool isOpen(bool input, int index) {
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  Device* d = mmeTestDevice(s, input, index);
  return d && d->open;
}

// Swapping hands the records over without copying them and leaves the device's list empty. Records
// survive a close; an unknown index gives an empty result.
std::vector<OutputRecord> takeOutput(int output) {
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  std::vector<OutputRecord> records;
  if (Device* d = mmeTestDevice(s, false, output)) records.swap(d->records);
  return records;
}

int pendingLong(int output) {
  State& s = mmeTestState();
  std::lock_guard<std::mutex> hold(s.lock);
  Device* d = mmeTestDevice(s, false, output);
  return d ? int(d->held.size()) : 0;
}

int stillPlayingErrors() {
  std::lock_guard<std::mutex> hold(mmeTestState().lock);
  return mmeTestState().stillPlaying;
}

int lostLongInput() {
  std::lock_guard<std::mutex> hold(mmeTestState().lock);
  return mmeTestState().lost;
}

}  // namespace mme_test
