// The stand-in ReWire mixer (see ReWireTestMixer.h).
#include "tools/rewire-test-mixer/ReWireTestMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/rewire-test-mixer/ReWireStandInNames.h"

namespace rwstandin {

namespace {

// Creates a mapping backed by the page file together with its view, or returns nullptr with *view
// null. The caller owns both on success.
HANDLE mixerCreateMapping(const std::string& name, size_t bytes, void** view) {
  *view = nullptr;
  HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(bytes), name.c_str());
  if (!map) return nullptr;
  // Creating a name that exists still returns a valid handle, to the other owner's mapping. It is
  // refused, so two mixers cannot write into the same memory.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(map);
    return nullptr;
  }
  *view = MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, bytes);
  if (!*view) {
    CloseHandle(map);
    return nullptr;
  }
  return map;
}

HANDLE mixerCreateEvent(const std::string& name) {
  // Auto-reset and unset at first: each successful wait uses up one signal, so a block's signal
  // cannot release two waits.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
  if (event && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(event);
    return nullptr;
  }
  return event;
}

// Nulls the caller's handle, which lets stop() run again or after a start() that got only part of
// the way.
void mixerClose(HANDLE& handle) {
  if (handle) CloseHandle(handle);
  handle = nullptr;
}

// Appends the low bytes first, as WAV fields need: 0x0102 in 2 bytes becomes 02 01.
void mixerPut(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

ReWireTestMixer::~ReWireTestMixer() { stop(); }

bool ReWireTestMixer::start(const MixerSetup& setup) {
  // Releases the objects of an earlier start, whose names would otherwise make the creation below
  // fail.
  stop();
  if (setup.channels < 0 || setup.channels > kMaxChannels || setup.blockSize < 1 || setup.blockSize > 65536 ||
      setup.eventCapacity < 1 || setup.audioBytes < 0)
    return false;
  setup_ = setup;
  received_.clear();
  waitCursor_ = 0;
  recording_.clear();
  blocksRun_ = 0;
  std::memset(lastWritten_, 0, sizeof lastWritten_);

  // By default 8 channels of 512 frames take 8 x 512 x 4 = 16384 bytes. The minimum of 4 covers a
  // setup with no channels, since a mapping of 0 bytes cannot be created.
  audioBytes_ = setup.audioBytes > 0 ? size_t(setup.audioBytes)
                                     : std::max<size_t>(4, size_t(setup.channels) * size_t(setup.blockSize) * 4);
  eventBytes_ = size_t(setup.eventCapacity) * sizeof(EventRecord);
  void* view = nullptr;
  // Each step runs only while ok holds, so the first failure skips the rest and leaves their
  // members null for stop().
  bool ok = (headerMap_ = mixerCreateMapping(setup.ipcName, sizeof(BlockHeader), &view)) != nullptr;
  header_ = static_cast<BlockHeader*>(view);
  ok = ok && (startSignal_ = mixerCreateEvent(setup.ipcName + kStartSignalSuffix)) != nullptr;
  ok = ok && (stopSignal_ = mixerCreateEvent(setup.ipcName + kStopSignalSuffix)) != nullptr;
  ok = ok && (audioMap_ = mixerCreateMapping(setup.ipcName + kAudioBufferSuffix, audioBytes_, &view)) != nullptr;
  // If an earlier step failed, view still holds the header's address. Storing it here would make
  // stop() unmap the same view twice.
  if (ok) audio_ = static_cast<uint8_t*>(view);
  ok = ok && (eventMap_ = mixerCreateMapping(setup.ipcName + kEventBufferSuffix, eventBytes_, &view)) != nullptr;
  if (ok) events_ = static_cast<EventRecord*>(view);
  if (ok) {
    // Opened for overlapped use so that connecting and writing can be waited for with a timeout.
    // The limit of one instance allows one player at a time.
    pipe_ = CreateNamedPipeA(pipeName(setup.signature.c_str()).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    // The rest of the class takes null as no pipe, so the other failure value is changed here.
    if (pipe_ == INVALID_HANDLE_VALUE) pipe_ = nullptr;
    ok = pipe_ != nullptr;
  }
  // Manual reset keeps the event set once the player has connected, so a later wait still finds
  // it.
  ok = ok && (connectEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr)) != nullptr;
  if (ok) {
    connectOverlapped_ = OVERLAPPED{};
    connectOverlapped_.hEvent = connectEvent_;
    // An overlapped connect normally returns FALSE. ERROR_PIPE_CONNECTED means the player came
    // between creating the pipe and this call, and the event would not report it; ERROR_IO_PENDING
    // means waitForPlayer() has to wait.
    if (!ConnectNamedPipe(pipe_, &connectOverlapped_)) {
      const DWORD error = GetLastError();
      if (error == ERROR_PIPE_CONNECTED)
        connected_ = true;
      else
        ok = error == ERROR_IO_PENDING;
    }
  }
  // Made last, so a player that sees the mixer running finds the mappings, signals and pipe in
  // place. An existing mutex is accepted, which lets mixers with different names share a session.
  ok = ok && (running_ = CreateMutexA(nullptr, FALSE, runningObjectName().c_str())) != nullptr;
  if (!ok) {
    stop();
    return false;
  }

  std::memset(header_, 0, sizeof(BlockHeader));
  header_->magic = kMagic;
  header_->channelCount = setup.channels;
  header_->blockSize = setup.blockSize;
  std::memcpy(header_->taken, setup.taken, sizeof header_->taken);
  header_->tempo = 120000;
  header_->numerator = 4;
  header_->denominator = 4;
  // Counts only taken bits below the channel count, as record() does: 0xFF with 4 channels gives
  // 4.
  recordedChannels_ = 0;
  for (int32_t c = 0; c < setup.channels; ++c) recordedChannels_ += testBit(setup.taken, c) ? 1 : 0;
  return true;
}

// Releases everything start() made and may be called repeatedly, since each member is null
// afterwards. The recording, received codes and block count remain readable until the next start.
void ReWireTestMixer::stop() {
  if (pipe_) {
    // A connect still pending uses connectOverlapped_ and its event, so it is cancelled before the
    // event is closed.
    if (!connected_) CancelIo(pipe_);
    DisconnectNamedPipe(pipe_);
  }
  mixerClose(pipe_);
  mixerClose(connectEvent_);
  connected_ = false;
  mixerClose(running_);
  if (header_) UnmapViewOfFile(header_);
  if (audio_) UnmapViewOfFile(audio_);
  if (events_) UnmapViewOfFile(events_);
  header_ = nullptr;
  audio_ = nullptr;
  events_ = nullptr;
  mixerClose(headerMap_);
  mixerClose(audioMap_);
  mixerClose(eventMap_);
  mixerClose(startSignal_);
  mixerClose(stopSignal_);
}

// Once connected it returns at once. The pending connect was begun by start(), so a timeout here
// loses nothing and the call can be repeated.
bool ReWireTestMixer::waitForPlayer(DWORD timeoutMs) {
  if (connected_) return true;
  if (!pipe_ || WaitForSingleObject(connectEvent_, timeoutMs) != WAIT_OBJECT_0) return false;
  DWORD ignored = 0;
  connected_ = GetOverlappedResult(pipe_, &connectOverlapped_, &ignored, FALSE) != FALSE;
  return connected_;
}

// Writes through the overlapped pipe but returns only when the write has finished or been
// cancelled, so the caller's buffer is free again afterwards.
bool ReWireTestMixer::writeAll(const void* data, DWORD size, DWORD timeoutMs) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!overlapped.hEvent) return false;
  DWORD written = 0;
  bool ok = WriteFile(pipe_, data, size, &written, &overlapped) != FALSE;
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    if (WaitForSingleObject(overlapped.hEvent, timeoutMs) != WAIT_OBJECT_0) {
      CancelIo(pipe_);
      // The system may use the local OVERLAPPED and the data until the cancelled write has ended,
      // so this waits for it before they go out of scope.
      WaitForSingleObject(overlapped.hEvent, INFINITE);
    }
    ok = GetOverlappedResult(pipe_, &overlapped, &written, FALSE) != FALSE;
  } else if (ok) {
    ok = GetOverlappedResult(pipe_, &overlapped, &written, TRUE) != FALSE;
  }
  CloseHandle(overlapped.hEvent);
  return ok && written == size;
}

bool ReWireTestMixer::readExact(void* data, DWORD size) {
  if (size == 0) return true;
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!overlapped.hEvent) return false;
  DWORD got = 0;
  // Called only once the bytes wait in the pipe, so the read completes at once.
  bool ok = ReadFile(pipe_, data, size, &got, &overlapped) != FALSE || GetLastError() == ERROR_IO_PENDING;
  ok = ok && GetOverlappedResult(pipe_, &overlapped, &got, TRUE) != FALSE;
  CloseHandle(overlapped.hEvent);
  return ok && got == size;
}

// Gives the frame's size with its head: 20 for a 12-byte payload, 8 for an empty frame and 0 when
// no whole frame waits. False means that the pipe is broken.
bool ReWireTestMixer::peekAvailable(DWORD& bytes) {
  int32_t size = -1;
  bytes = 0;
  if (!peekFrame(pipe_, &size)) return false;
  if (size >= 0) bytes = DWORD(sizeof(PipeFrameHead)) + DWORD(size);
  return true;
}

// The timeout applies once to the connection and once to the write, so a call can take up to twice
// as long. Empty records are refused.
bool ReWireTestMixer::sendRaw(const void* data, int32_t size, DWORD timeoutMs) {
  if (size < 1 || size > kMaxMessageBytes || !data || !waitForPlayer(timeoutMs)) return false;
  std::vector<uint8_t> frame(sizeof(PipeFrameHead) + size_t(size));
  const PipeFrameHead head{0, size};
  std::memcpy(frame.data(), &head, sizeof head);
  std::memcpy(frame.data() + sizeof head, data, size_t(size));
  return writeAll(frame.data(), DWORD(frame.size()), timeoutMs);
}

bool ReWireTestMixer::sendMessage(int32_t code, const void* body, int32_t bodySize, DWORD timeoutMs) {
  if (bodySize < 0 || bodySize > kMaxMessageBytes - int32_t(sizeof(MessageHeader))) return false;
  std::vector<uint8_t> record(sizeof(MessageHeader) + size_t(bodySize));
  // The size in the record counts its own header: without a body it is 12.
  const MessageHeader head{kMagic, code, int32_t(record.size())};
  std::memcpy(record.data(), &head, sizeof head);
  if (bodySize > 0) std::memcpy(record.data() + sizeof head, body, size_t(bodySize));
  return sendRaw(record.data(), int32_t(record.size()), timeoutMs);
}

bool ReWireTestMixer::sendAudioInfo(int32_t blockSize, float sampleRate, DWORD timeoutMs) {
  const AudioInfoMessage info{{kMagic, kAudioInfo, int32_t(sizeof(AudioInfoMessage))}, blockSize, sampleRate};
  return sendRaw(&info, int32_t(sizeof info), timeoutMs);
}

// The timeout covers the connection and the wait together, and the pipe is looked at once even
// with a timeout of 0. An empty frame counts as a record and gives an empty message.
bool ReWireTestMixer::readMessage(std::vector<uint8_t>& message, DWORD timeoutMs) {
  message.clear();
  const DWORD begin = GetTickCount();
  if (!waitForPlayer(timeoutMs)) return false;
  for (;;) {
    DWORD bytes = 0;
    if (!peekAvailable(bytes)) return false;
    if (bytes > 0) {
      PipeFrameHead head{};
      message.resize(bytes - sizeof head);
      if (!readExact(&head, sizeof head) || !readExact(message.data(), DWORD(message.size()))) return false;
      MessageHeader record{};
      if (message.size() >= sizeof record) {
        std::memcpy(&record, message.data(), sizeof record);
        // A record without the magic, or too short for a header, is logged as code 0, so
        // received() keeps one entry for each record read.
        received_.push_back(record.magic == kMagic ? record.code : 0);
      } else {
        received_.push_back(0);
      }
      return true;
    }
    if (GetTickCount() - begin >= timeoutMs) return false;
    Sleep(1);
  }
}

// Looks first at records already read but not yet passed, then reads more in the time left.
bool ReWireTestMixer::waitForCode(int32_t code, DWORD timeoutMs) {
  const DWORD begin = GetTickCount();
  std::vector<uint8_t> message;
  for (;;) {
    for (size_t i = waitCursor_; i < received_.size(); ++i) {
      if (received_[i] == code) {
        // Moves past the match and everything before it: after A and B arrive, waiting for B means
        // that a later wait for A needs a new A. Without a match the cursor stays.
        waitCursor_ = i + 1;
        return true;
      }
    }
    const DWORD spent = GetTickCount() - begin;
    if (spent >= timeoutMs || !readMessage(message, timeoutMs - spent)) return false;
  }
}

// Searches the whole log regardless of waitCursor_, so it also finds codes that waitForCode() has
// passed.
bool ReWireTestMixer::receivedCode(int32_t code) const {
  return std::find(received_.begin(), received_.end(), code) != received_.end();
}

bool ReWireTestMixer::answerInfoRequest(DWORD timeoutMs) {
  return waitForCode(kRequestInfo, timeoutMs) && sendAudioInfo(setup_.blockSize, setup_.sampleRate, timeoutMs);
}

float* ReWireTestMixer::channel(int32_t index) {
  if (!audio_ || index < 0 || index >= setup_.channels) return nullptr;
  // With 64 frames a block, channel 2 starts at float 128 and ends at byte 3 x 64 x 4 = 768. A
  // mapping set smaller than that gives nullptr instead of a pointer past its end.
  const size_t end = (size_t(index) + 1) * size_t(setup_.blockSize) * sizeof(float);
  if (end > audioBytes_) return nullptr;
  return reinterpret_cast<float*>(audio_) + size_t(index) * size_t(setup_.blockSize);
}

void ReWireTestMixer::signalStart() {
  if (startSignal_) SetEvent(startSignal_);
}

bool ReWireTestMixer::waitStop(DWORD timeoutMs) {
  return stopSignal_ && WaitForSingleObject(stopSignal_, timeoutMs) == WAIT_OBJECT_0;
}

// Everything the player reads must be in place before signalStart(), because the player may start
// at once. On a timeout the block is neither counted nor recorded.
bool ReWireTestMixer::runBlock(const MixerBlock& block, DWORD timeoutMs) {
  if (!header_) return false;
  header_->frames = block.frames;
  header_->songPosition = block.songPosition;
  header_->playing = block.playing;
  header_->tempo = block.tempo;
  header_->numerator = block.numerator;
  header_->denominator = block.denominator;
  header_->eventCount = int32_t(block.events.size());
  const size_t stored = std::min(block.events.size(), size_t(setup_.eventCapacity));
  for (size_t i = 0; i < stored; ++i) {
    EventRecord record{};
    record.frameOffset = block.events[i].frameOffset;
    record.channel = block.events[i].channel;
    record.status = block.events[i].status;
    record.data1 = block.events[i].data1;
    record.data2 = block.events[i].data2;
    events_[i] = record;
  }
  // Bits and samples left from the last block would otherwise look like output of this one.
  std::memset(header_->written, 0, sizeof header_->written);
  std::memset(audio_, 0, audioBytes_);
  ++header_->sequence;
  signalStart();
  if (!waitStop(timeoutMs)) return false;
  // Copied because the next block clears the header's bits.
  std::memcpy(lastWritten_, header_->written, sizeof lastWritten_);
  ++blocksRun_;
  // The player's frame count may be negative or above the block size; limited to 0 to blockSize,
  // the recording stays within each channel.
  record(std::max(0, std::min(block.frames, setup_.blockSize)));
  return true;
}

// Appends one sample per taken channel for each frame. A channel outside the audio mapping adds
// silence, which keeps the interleaving in step.
void ReWireTestMixer::record(int32_t frames) {
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t c = 0; c < setup_.channels; ++c) {
      if (!testBit(setup_.taken, c)) continue;
      const float* samples = channel(c);
      // Limits the sample before scaling so that it fits 16 bits: 1.0 becomes 32767, 0.25 becomes
      // 8192 and 2.0 is also 32767.
      const float v = samples ? std::max(-1.0f, std::min(1.0f, samples[f])) : 0.0f;
      recording_.push_back(int16_t(std::lround(v * 32767.0f)));
    }
  }
}

bool ReWireTestMixer::writeWav(const std::string& path) const {
  // With no taken channel the header still names one channel, with no data after it.
  const uint32_t channels = uint32_t(std::max(1, recordedChannels_));
  const uint32_t rate = uint32_t(std::lround(setup_.sampleRate));
  const uint32_t dataBytes = uint32_t(recordedChannels_ > 0 ? recording_.size() * 2 : 0);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  for (char c : std::string("RIFF")) out.push_back(uint8_t(c));
  // The file size without the first 8 bytes: the header is 44 bytes, so 36 of it count.
  mixerPut(out, 36 + dataBytes, 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(uint8_t(c));
  mixerPut(out, 16, 4);
  mixerPut(out, 1, 2);  // PCM
  mixerPut(out, channels, 2);
  mixerPut(out, rate, 4);
  // Bytes per second: 48000 frames of 2 channels give 192000. The next field is bytes per frame,
  // here 4.
  mixerPut(out, rate * channels * 2, 4);
  mixerPut(out, channels * 2, 2);
  mixerPut(out, 16, 2);
  for (char c : std::string("data")) out.push_back(uint8_t(c));
  mixerPut(out, dataBytes, 4);
  if (dataBytes > 0)
    for (int16_t s : recording_) mixerPut(out, uint16_t(s), 2);

  // Written beside the target, so a failure up to the move leaves the old file as it was.
  const std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Closing flushes buffered data and can fail by itself, so its result counts as much as the
  // write's.
  if (std::fclose(f) != 0 || !written) {
    DeleteFileA(temporary.c_str());
    return false;
  }
  if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace rwstandin
