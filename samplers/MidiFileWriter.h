// MidiFileWriter: the process-wide recorder of the style players' output into a format-0
// Standard MIDI File image in memory, written to disk on request.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class MidiFileWriter {
 public:
  // Takes a share of the one writer, making it on the first share with these values;
  // later shares get the existing writer whatever they pass.
  static MidiFileWriter* instance(const std::string& trackName, double tempo, int32_t ppq,
                                  int32_t bufferSize);
  // Gives one share back; the last one destroys the writer.
  static void destroyInstance();

  // Audio thread: one channel event, frames after the previously written one. Dropped,
  // never waited for, while another thread is inside the writer.
  void writeEvent(uint8_t status, uint8_t data1, uint8_t data2, double frames, double sampleRate,
                  double tempo);
  // The same, waiting while another thread is inside the writer (never the audio thread).
  void writeEventWaiting(uint8_t status, uint8_t data1, uint8_t data2, double frames, double sampleRate,
                         double tempo);
  // A channel event was recorded since the last reset.
  bool hasEvents() const { return hasEvents_.load(std::memory_order_acquire); }
  // Its time line starts at the first recorded note-on.
  bool isStarted() const { return startedFlag_.load(std::memory_order_acquire); }
  // Adds frames of time before the next event (the player's block ends).
  void addTime(double frames, double sampleRate, double tempo);
  void updateTempoAndTimeSignature(double tempo, int numerator, int denominator);
  // Bytes recorded (0 when nothing or when the file could not be made); starts anew.
  int32_t writeFile(const std::string& path);
  void reset();

  int32_t getLength() const { return length_; }
  const uint8_t* getBuffer() const { return buffer_.get(); }

 private:
  MidiFileWriter(std::string trackName, double tempo, int32_t ppq, int32_t bufferSize);

  class Guard;
  void resetHeld();
  void putVariable(uint32_t value);
  void put(uint8_t byte) { buffer_[static_cast<size_t>(length_++)] = byte; }
  void writeTempoAndSignature(int32_t at, double tempo, int numerator, int denominator);
  void writeHeld(uint8_t status, uint8_t data1, uint8_t data2, double frames, double sampleRate, double tempo);

  std::unique_ptr<uint8_t[]> buffer_;
  int32_t length_ = 0;
  int32_t limit_ = -1;
  int32_t bufferSize_;
  std::string trackName_;
  int32_t ppq_;
  double tempo_;
  int32_t tempoPosition_ = 0;
  double pendingTicks_ = 0.0;  // the rounding remainder, carried to the next event
  int32_t delta_ = 0;
  bool started_ = false;
  std::atomic<bool> startedFlag_{false};
  std::atomic<bool> hasEvents_{false};
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};
