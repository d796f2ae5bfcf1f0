// AudioThread (the device's worker thread), ZepoAudioClient (what renders the blocks) and
// ZepoAudioDevice (one ZEPO driver with its channels, buffers and callbacks).
#pragma once

#include <atomic>
#include <cstdint>

#include "player/ZepoInterface.h"
#include "player/ZepoSampleConvert.h"

class AudioThread {
 public:
  AudioThread() = default;
  virtual ~AudioThread();
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  virtual bool start();
  // Waits for the thread to end: after a stop no block runs any more.
  virtual void stop();
  virtual bool isRunning() const { return running_.load(); }
  virtual void signalWork();
  virtual bool waitWork();
  virtual void signalDone();
  virtual void waitDone();
  virtual void hook() {}
  virtual void lock();
  virtual void unlock();
  virtual void sleep(uint32_t milliseconds);
  virtual void run() = 0;

 protected:
  // Stop waits this long before it reports a thread that did not end, then keeps waiting.
  static constexpr uint32_t kStopTimeout = 1000;
  bool stopTimedOut() const { return stopTimedOut_; }

 private:
  static unsigned long __stdcall threadProc(void* self);

  std::atomic<bool> running_{false};
  void* workEvent_ = nullptr;
  void* doneEvent_ = nullptr;
  void* thread_ = nullptr;
  alignas(void*) unsigned char section_[sizeof(void*) == 8 ? 40 : 24];
  bool sectionMade_ = false;
  bool stopTimedOut_ = false;
};

class ZepoAudioClient {
 public:
  virtual void bufferSizeChanged(int32_t blockSize, double sampleRate) = 0;
  virtual void driverChanged(bool failed) = 0;
  virtual void started() = 0;
  virtual void stopped() = 0;
  virtual void process() = 0;

 protected:
  ~ZepoAudioClient() = default;
};

class ZepoAudioDevice : public AudioThread {
 public:
  static constexpr int32_t kMaxChannels = 128;
  static constexpr int32_t kMaxNames = 64;

  ZepoAudioDevice(ZepoAudioClient* client, bool openDefault);
  ~ZepoAudioDevice() override;
  static ZepoAudioDevice* instance();

  bool start() override;
  void stop() override;

  bool initDriver();
  void closeDriver();
  bool openDriver(int32_t index);
  // Closes and opens the current driver again, started when it was: false when it does not
  // open or does not start again.
  bool reopenDriver();
  bool openFirstWorkingDriver();
  int32_t getDriverCount() const;
  int32_t getCurrentDriverIndex() const;
  int32_t findDriver(const char* name) const;
  bool getDriverName(char* name, int32_t index) const;  // index -1: the current driver
  bool getOutputChannelName(char* name, int32_t channel) const;
  void setOutputPairActive(int32_t channel, bool active);
  bool isOutputActive(int32_t channel) const;
  float* getOutputBuffer(int32_t channel) const;
  bool openControlPanel();
  bool requestReset();
  void outputReady();
  // Runs a reset the driver asked for; false when that reset failed.
  bool idle();

  double getSampleRate() const { return sampleRate_.load(); }
  int32_t getBlockSize() const { return blockSize_; }
  int32_t getOutputCount() const { return outputs_; }
  bool isStarted() const { return started_; }
  bool isInitialised() const { return initialised_; }
  bool isResetRequested() const { return resetRequested_.load(); }

  // The sample position and time stamp of the current block.
  static double samplePosition();
  static double timeStamp();

  void convertOutputs();
  void onBufferReady(int32_t half, bool direct);
  void run() override;

  // The driver's callbacks, working on the global device.
  static void ZEPO_CALL bufferSwitch(int32_t half, int32_t directProcess);
  static void ZEPO_CALL sampleRateChanged(double rate);
  static int32_t ZEPO_CALL message(int32_t selector, int32_t value, void* message, double* optional);
  static ZepoTimeRecord* ZEPO_CALL bufferSwitchTimeInfo(ZepoTimeRecord* record, int32_t half,
                                                        int32_t directProcess);

 private:
  struct Channel {
    void* driverBuffers[2] = {nullptr, nullptr};
    float* floatBuffers[2] = {nullptr, nullptr};
    ZepoConverter converter;
    int32_t number = 0;
    bool active = false;
  };

  bool createBuffers();
  void disposeBuffers();
  void process();

  ZepoAudioClient* client_;
  std::atomic<double> sampleRate_{44100.0};
  int32_t blockSize_ = 0;
  std::atomic<int32_t> half_{0};
  int32_t inputs_ = 0;
  int32_t outputs_ = 0;
  bool initialised_ = false;
  bool started_ = false;
  bool buffersCreated_ = false;
  bool outputReadySupported_ = false;
  std::atomic<bool> resetRequested_{false};
  std::atomic<bool> processing_{false};
  std::atomic<int32_t> reentry_{0};
  Channel inputChannels_[kMaxChannels];
  Channel outputChannels_[kMaxChannels];
  ZepoCallbacks callbacks_;
};
