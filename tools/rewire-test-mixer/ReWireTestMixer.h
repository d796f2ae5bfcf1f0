// The stand-in ReWire mixer: creates the five named objects of a device, serves the com
// channel's pipe, answers 'rInf' with 'AInf', runs blocks and records what the player did.
// Used in process by tests and by the mixer program (MixerMain.cpp).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/ReWireRecords.h"

namespace rwstandin {

struct MixerSetup {
  std::string ipcName;       // prefix of the named objects
  std::string signature;     // the device signature the player connects with
  int32_t channels = 8;      // header channel count
  int32_t blockSize = 512;   // frames between channels
  float sampleRate = 44100.0f;
  uint32_t taken[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};  // channels the mixer takes
  int32_t eventCapacity = 4096;  // records the event mapping holds
  int32_t audioBytes = 0;        // size of the audio mapping; 0: channels x block size floats
};

// One MIDI event of a block.
struct MixerEvent {
  int32_t frameOffset;
  uint8_t channel;
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
};

// The block header fields a block sets; the rest stays as the setup made it.
struct MixerBlock {
  int32_t frames = 512;
  int32_t songPosition = 0;
  int32_t playing = 1;
  uint32_t tempo = 120000;
  int32_t numerator = 4;
  int32_t denominator = 4;
  std::vector<MixerEvent> events;
};

class ReWireTestMixer {
 public:
  ReWireTestMixer() = default;
  ~ReWireTestMixer();
  ReWireTestMixer(const ReWireTestMixer&) = delete;
  ReWireTestMixer& operator=(const ReWireTestMixer&) = delete;

  // Creates the named objects, the pipe and the "mixer running" object; false when any
  // fails (what was made is closed again).
  bool start(const MixerSetup& setup);
  void stop();
  bool started() const { return header_ != nullptr; }

  // Com channel. Each waits up to timeoutMs for the player's connection first.
  bool waitForPlayer(DWORD timeoutMs);
  bool playerConnected() const { return connected_; }
  // Sends one raw record (any bytes, any size up to kMaxMessageBytes).
  bool sendRaw(const void* data, int32_t size, DWORD timeoutMs = 1000);
  bool sendMessage(int32_t code, const void* body = nullptr, int32_t bodySize = 0, DWORD timeoutMs = 1000);
  bool sendAudioInfo(int32_t blockSize, float sampleRate, DWORD timeoutMs = 1000);
  bool sendQuit(DWORD timeoutMs = 1000) { return sendMessage(kQuit, nullptr, 0, timeoutMs); }
  // Reads the next record from the player into message (true), waiting up to timeoutMs.
  bool readMessage(std::vector<uint8_t>& message, DWORD timeoutMs);
  // Reads records until one with that code came (true) or the time ran out; every record
  // read is kept in received().
  bool waitForCode(int32_t code, DWORD timeoutMs);
  // Codes of every record read, in order.
  const std::vector<int32_t>& received() const { return received_; }
  bool receivedCode(int32_t code) const;
  // Answers 'rInf' with 'AInf' of the setup's block size and rate when one waits (or comes
  // within timeoutMs); true when it answered.
  bool answerInfoRequest(DWORD timeoutMs);

  // Blocks: fills the header and the event buffer (events beyond the capacity dropped,
  // the header's count still says them all), clears the written bits and the channels,
  // sets the start signal and waits up to timeoutMs for the stop signal. True when the
  // player signalled in time; then the taken channels' first frames go to the recording.
  bool runBlock(const MixerBlock& block, DWORD timeoutMs);
  // Lower steps of a block, for tests that write the header themselves.
  void signalStart();
  bool waitStop(DWORD timeoutMs);

  // The views (valid between start and stop).
  BlockHeader* header() { return header_; }
  float* channel(int32_t index);
  EventRecord* events() { return events_; }
  uint8_t* audioView() { return audio_; }
  size_t audioBytes() const { return audioBytes_; }
  size_t eventBytes() const { return eventBytes_; }

  // Bits the player set in the last block run.
  const uint32_t* lastWritten() const { return lastWritten_; }
  int32_t blocksRun() const { return blocksRun_; }
  // Frames recorded per taken channel (interleaved in channel order of the taken set).
  const std::vector<int16_t>& recording() const { return recording_; }
  int32_t recordedChannels() const { return recordedChannels_; }
  // Writes the recording as a 16-bit WAV; the old file is replaced in one step.
  bool writeWav(const std::string& path) const;

 private:
  bool writeAll(const void* data, DWORD size, DWORD timeoutMs);
  bool peekAvailable(DWORD& bytes);
  bool readExact(void* data, DWORD size);
  void record(int32_t frames);

  MixerSetup setup_;
  HANDLE headerMap_ = nullptr;
  HANDLE audioMap_ = nullptr;
  HANDLE eventMap_ = nullptr;
  HANDLE startSignal_ = nullptr;
  HANDLE stopSignal_ = nullptr;
  HANDLE running_ = nullptr;
  HANDLE pipe_ = nullptr;
  HANDLE connectEvent_ = nullptr;
  OVERLAPPED connectOverlapped_{};
  bool connected_ = false;
  BlockHeader* header_ = nullptr;
  uint8_t* audio_ = nullptr;
  EventRecord* events_ = nullptr;
  size_t audioBytes_ = 0;
  size_t eventBytes_ = 0;
  uint32_t lastWritten_[8] = {};
  int32_t blocksRun_ = 0;
  std::vector<int32_t> received_;
  size_t waitCursor_ = 0;
  std::vector<int16_t> recording_;
  int32_t recordedChannels_ = 0;
};

}  // namespace rwstandin
