/*
 * Builds a recording as a complete MIDI file image in one memory buffer: a reset lays down header,
 * track name and tempo, channel events are appended behind them, and saving fills in the track
 * length, writes the image out and starts afresh. The public methods that change the image take
 * the busy flag through a guard, and the private helpers expect it held already. A separate mutex
 * covers only the creation, counting and destruction of the single writer.
 */
#include "samplers/MidiFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace {

std::mutex& instanceLock() {
  static std::mutex lock;
  return lock;
}
MidiFileWriter* theWriter = nullptr;
int theUsers = 0;

constexpr uint32_t kMaxDelta = 0x0FFFFFFF;  // four bytes of seven bits

// The exponent of the smallest power of two that reaches the denominator, as the time signature
// event stores it: 8 gives 3, 6 also gives 3, and 1 or less gives 0.
int denominatorPower(int denominator) {
  int power = 0;
  while (power < 31 && (1 << power) < denominator) ++power;
  return power;
}

}  // namespace

// Holds the busy flag: try-only for the audio thread, waiting for the others.
class MidiFileWriter::Guard {
 public:
  Guard(std::atomic_flag& flag, bool wait) : flag_(flag) {
    held_ = !flag_.test_and_set(std::memory_order_acquire);
    while (!held_ && wait) {
      std::this_thread::yield();
      held_ = !flag_.test_and_set(std::memory_order_acquire);
    }
  }
  ~Guard() {
    // Checked because a failed try must not clear the flag that another thread holds.
    if (held_) flag_.clear(std::memory_order_release);
  }
  explicit operator bool() const { return held_; }

 private:
  std::atomic_flag& flag_;
  bool held_;
};

MidiFileWriter* MidiFileWriter::instance(const std::string& trackName, double tempo, int32_t ppq,
                                         int32_t bufferSize) {
  std::lock_guard<std::mutex> hold(instanceLock());
  if (!theWriter) theWriter = new MidiFileWriter(trackName, tempo, ppq, bufferSize);
  ++theUsers;
  return theWriter;
}

void MidiFileWriter::destroyInstance() {
  std::lock_guard<std::mutex> hold(instanceLock());
  if (theUsers > 0 && --theUsers == 0) {
    delete theWriter;
    theWriter = nullptr;
  }
}

MidiFileWriter::MidiFileWriter(std::string trackName, double tempo, int32_t ppq, int32_t bufferSize)
    : bufferSize_(bufferSize), trackName_(std::move(trackName)), ppq_(ppq), tempo_(tempo) {
  resetHeld();
}

void MidiFileWriter::reset() {
  Guard guard(busy_, true);
  resetHeld();
}

void MidiFileWriter::resetHeld() {
  buffer_.reset();
  delta_ = 0;
  length_ = 0;
  // Stays negative when the buffer is too small or cannot be allocated; the writing methods test
  // it before they touch the buffer.
  limit_ = -1;
  // Room for the header, a name of up to 255 bytes and the 32-byte reserve.
  if (bufferSize_ >= 22 + 4 + 255 + 15 + 32) buffer_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bufferSize_)]);
  if (!buffer_) return;
  // An event may start at the limit itself and takes at most 4 delta and 3 message bytes;
  // writeFile adds 4 more, so 11 bytes must fit the reserve.
  limit_ = bufferSize_ - 32;
  std::memset(buffer_.get(), 0, 32);
  auto putNumber = [this](uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) put(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (char c : std::string("MThd")) put(static_cast<uint8_t>(c));
  putNumber(6, 4);
  putNumber(0, 2);
  putNumber(1, 2);
  putNumber(static_cast<uint32_t>(ppq_), 2);
  for (char c : std::string("MTrk")) put(static_cast<uint8_t>(c));
  // Skips bytes 18 to 21, the track length, which writeFile fills in.
  length_ = 22;
  const size_t nameLength = std::min<size_t>(trackName_.size(), 255);
  put(0);
  put(0xFF);
  put(0x03);
  put(static_cast<uint8_t>(nameLength));
  for (size_t i = 0; i < nameLength; ++i) put(static_cast<uint8_t>(trackName_[i]));
  tempoPosition_ = length_;
  // A restart returns to the constructor's tempo and 4/4, not to the values of a later update. The
  // call leaves length_ alone, hence the 15 added next.
  writeTempoAndSignature(tempoPosition_, tempo_, 4, 4);
  length_ += 15;
  pendingTicks_ = 0.0;
  started_ = false;
  startedFlag_ = false;
  hasEvents_ = false;
}

void MidiFileWriter::writeTempoAndSignature(int32_t at, double tempo, int numerator, int denominator) {
  uint8_t* p = buffer_.get() + at;
  // 120 BPM gives 500000 microseconds per quarter note, stored as 07 A1 20. The cap is the largest
  // value three bytes hold, and a tempo of 0 or less counts as 120.
  const double micros = tempo > 0.0 ? std::min(60000000.0 / tempo, 16777215.0) : 500000.0;
  const uint32_t m = static_cast<uint32_t>(micros);
  const uint8_t bytes[15] = {0, 0xFF, 0x51, 0x03, static_cast<uint8_t>(m >> 16), static_cast<uint8_t>(m >> 8),
                             static_cast<uint8_t>(m), 0, 0xFF, 0x58, 0x04, static_cast<uint8_t>(numerator),
                             static_cast<uint8_t>(denominatorPower(denominator)), 24, 8};
  std::memcpy(p, bytes, sizeof bytes);
}

void MidiFileWriter::putVariable(uint32_t value) {
  value = std::min(value, kMaxDelta);
  uint8_t groups[4];
  int n = 0;
  // 200 splits into 0x48 and 0x01 and goes out as 0x81 0x48, high group first. The body runs at
  // least once, so 0 still gets its byte.
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value && n < 4);
  while (n > 1) put(static_cast<uint8_t>(groups[--n] | 0x80));
  put(groups[0]);
}

void MidiFileWriter::writeEvent(uint8_t status, uint8_t data1, uint8_t data2, double frames,
                                double sampleRate, double tempo) {
  Guard guard(busy_, false);
  if (guard) writeHeld(status, data1, data2, frames, sampleRate, tempo);
}

void MidiFileWriter::writeEventWaiting(uint8_t status, uint8_t data1, uint8_t data2, double frames,
                                       double sampleRate, double tempo) {
  Guard guard(busy_, true);
  writeHeld(status, data1, data2, frames, sampleRate, tempo);
}

void MidiFileWriter::addTime(double frames, double sampleRate, double tempo) {
  Guard guard(busy_, false);
  if (guard && started_ && sampleRate > 0.0 && tempo > 0.0 && frames > 0.0)
    pendingTicks_ += ppq_ * frames / (sampleRate / (tempo / 60.0));
}

void MidiFileWriter::writeHeld(uint8_t status, uint8_t data1, uint8_t data2, double frames,
                               double sampleRate, double tempo) {
  // Runs before started_ is set, so the first note-on gets no lead-in time. At 480 ticks per
  // quarter note, 120 BPM and 44100 Hz, 11025 frames add 240 ticks.
  if (started_ && sampleRate > 0.0 && tempo > 0.0 && frames > 0.0)
    pendingTicks_ += ppq_ * frames / (sampleRate / (tempo / 60.0));
  if (status == 0x90 && !started_) {
    started_ = true;
    startedFlag_ = true;
  }
  // An event not written leaves its time to the next one.
  if (limit_ < 0 || length_ > limit_ || status < 0x80 || status > 0xEF) return;
  // 10.6 pending ticks write 11 and carry -0.4, so rounding errors do not add up over a long
  // recording.
  const double rounded = std::floor(pendingTicks_ + 0.5);
  if (rounded <= 0.0) {
    delta_ = 0;
  } else if (rounded >= kMaxDelta) {
    delta_ = static_cast<int32_t>(kMaxDelta);
    pendingTicks_ = 0.0;
  } else {
    delta_ = static_cast<int32_t>(rounded);
    pendingTicks_ -= rounded;
  }
  putVariable(static_cast<uint32_t>(delta_));
  delta_ = 0;
  put(status);
  put(data1 & 0x7F);
  const uint8_t kind = status & 0xF0;
  if (kind != 0xC0 && kind != 0xD0) put(data2 & 0x7F);
  hasEvents_.store(true, std::memory_order_release);
}

void MidiFileWriter::updateTempoAndTimeSignature(double tempo, int numerator, int denominator) {
  Guard guard(busy_, true);
  if (limit_ < 0) return;
  // Overwrites the 15 bytes in place at time 0, so the last update holds for the whole recording.
  writeTempoAndSignature(tempoPosition_, tempo, numerator, denominator);
}

int32_t MidiFileWriter::writeFile(const std::string& path) {
  Guard guard(busy_, true);
  if (limit_ < 0 || length_ <= 22) return 0;
  const uint8_t end[4] = {0, 0xFF, 0x2F, 0};
  // Written past length_ without advancing it: after a failed save, further events overwrite these
  // bytes and the recording goes on.
  std::memcpy(buffer_.get() + length_, end, 4);
  const uint32_t trackLength = static_cast<uint32_t>(length_ + 4 - 22);
  for (int i = 0; i < 4; ++i) buffer_[static_cast<size_t>(18 + i)] = static_cast<uint8_t>(trackLength >> (8 * (3 - i)));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  const size_t total = static_cast<size_t>(length_) + 4;
  const bool written = std::fwrite(buffer_.get(), 1, total, file) == total;
  if (std::fclose(file) != 0 || !written) return 0;
  const int32_t recorded = length_;
  // Not reset(), which would spin forever on the flag this call already holds.
  resetHeld();
  return recorded;
}
