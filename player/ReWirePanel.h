// ReWire device mode: ReWirePanelBase (the ReWire library, the com channel, the shared memory
// and the processing thread's loop) and ReWirePanel (the player's panel: plays the plug-in
// into the mixer's channels). Exactly one panel exists at a time.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/base/Object.h"
#include "player/ReWireIpc.h"
#include "plugin/KzoContract.h"

class KzoPlugin;
class SondrelMidiIn;
class UTimer;

class ReWirePanelBase {
 public:
  static constexpr int32_t kDefaultBlockSize = 1024;
  // 'AInf' values outside these are refused (they size the player's buffers).
  static constexpr int32_t kMaxBlockSize = 16384;

  ReWirePanelBase();
  virtual ~ReWirePanelBase();
  ReWirePanelBase(const ReWirePanelBase&) = delete;
  ReWirePanelBase& operator=(const ReWirePanelBase&) = delete;

  // The one panel, null when none exists (lent).
  static ReWirePanelBase* current();

  // Opens the ReWire library (once) and asks whether a mixer runs.
  virtual bool open();
  virtual void close();
  virtual bool isCloseOK();
  virtual bool isDeviceInstalled() { return false; }
  // Reads the com channel: every waiting record goes to handleMessage.
  virtual void poll();
  // record holds bytes bytes (lent for the call).
  virtual void handleMessage(const void* record, int32_t bytes);
  virtual void otherMessage(int32_t code) = 0;
  virtual void reportError(const char* text) = 0;
  // Stores block size and sample rate; false when refused.
  virtual bool audioInfo(int32_t blockSize, float sampleRate);
  // One block: the header, the channel pointers and the event buffer are the memory's.
  virtual void processBlock(ReWireSharedMemory& memory) = 0;
  virtual void startThread() = 0;
  virtual void stopThread() = 0;

  // Creates the channel when there is none and connects it.
  bool connect(const char* signature);
  // A 12-byte record of that code; true when the library answered 1.
  bool sendMessage(int32_t code);
  // Stops the thread (it leaves its loop by itself) and closes the shared memory.
  void stopProcessing();
  // The thread's body: runs blocks until stopProcessing, then returns.
  void waitLoop();
  // How many times the thread's body returned (tests).
  int32_t getLoopEnds() const { return loopEnds_.load(); }

  bool isReWireOpen() const { return rewireOpen_; }
  ReWireComChannel* getComChannel() const { return channel_; }
  ReWireSharedMemory& getSharedMemory() { return memory_; }
  ReWireLibrary& getLibrary() { return library_; }
  int32_t getBlockSize() const { return blockSize_; }
  float getSampleRate() const { return sampleRate_; }

 protected:
  bool rewireOpen_ = false;
  ReWireComChannel* channel_ = nullptr;  // owned
  ReWireSharedMemory memory_;
  std::atomic<int32_t> stop_{0};
  void* quitSignal_ = nullptr;  // manual reset: set while the thread is to leave its loop
  std::atomic<int32_t> loopEnds_{0};
  int32_t blockSize_ = kDefaultBlockSize;
  float sampleRate_ = 44100.0f;
  ReWireLibrary library_;
};

class ReWirePanel : public ReWirePanelBase {
 public:
  static constexpr int32_t kMaxEvents = 1024;
  static constexpr int32_t kPollInterval = 20;  // milliseconds
  static constexpr uint32_t kStopWait = 5000;   // milliseconds a reconfiguration waits for a block
  static constexpr uint32_t kCloseWait = 1000;  // milliseconds after 'pKil'
  static constexpr const char* kDefaultDeviceName = "RhyvexReWire";

  // The panel, created on first use (the caller does not release it); destroyInstance
  // deletes it when it exists.
  static ReWirePanel* instance();
  static void destroyInstance();

  ~ReWirePanel() override;

  // Starts the poll timer, opens the library, checks the mixer and the description, connects
  // and maps the shared memory.
  bool open() override;
  // 'pKil', a pause of kCloseWait, stop, disconnect, library closed, timer stopped.
  void close() override;
  bool isDeviceInstalled() override;
  void otherMessage(int32_t code) override;
  void reportError(const char* /*text*/) override {}
  // Clears processing-enabled, waits until no block is inside, then reconfigures the buffers
  // and the plug-in and enables processing again.
  bool audioInfo(int32_t blockSize, float sampleRate) override;
  void processBlock(ReWireSharedMemory& memory) override;
  void startThread() override;
  void stopThread() override;

  // The plug-in is lent until the next call; null frees the channel arrays. Sends 'rInf' and
  // starts the thread.
  void attachPlugin(KzoPlugin* plugin);
  // The player's MIDI input in hybrid mode (lent; null: none).
  void setMidiInput(SondrelMidiIn* midiIn) { midiIn_ = midiIn; }
  // "Timer": the poll, answers 1; other messages 0.
  int onTimer(FMessage& message);
  void requestAppQuit();

  bool isProcessingEnabled() const { return enabled_.load() != 0; }
  bool isThreadRunning() const { return thread_ != nullptr; }
  // Blocks processed (those that reached the plug-in).
  uint32_t getProcessedBlocks() const { return processed_.load(); }
  // Quits asked by 'quit' while no controller runs (tests read it).
  int32_t getQuitRequests() const { return quitRequests_; }

 private:
  class Holder : public CmObject {
   public:
    explicit Holder(ReWirePanel& panel) : panel_(panel) {}
    int addRef() override { return 1; }
    int release() override { return 1; }
    int notify(FMessage& message) override;

   private:
    ReWirePanel& panel_;
  };
  class Thread;

  ReWirePanel();
  // Frees the buffers and channel arrays (processing not enabled, no block inside).
  void freeBuffers();
  void disableAndWait();
  // The block's events: the MIDI input's (hybrid mode, at frame 0) and then the mixer's, in
  // one list the plug-in gets in one call.
  void fillEvents(ReWireSharedMemory& memory, int32_t frames);

  Holder holder_{*this};
  Thread* thread_ = nullptr;
  KzoPlugin* plugin_ = nullptr;
  float* silent_ = nullptr;
  float* scratch_ = nullptr;
  float** inputs_ = nullptr;
  float** outputs_ = nullptr;
  int32_t inputCount_ = 0;
  int32_t outputCount_ = 0;
  double samplePosition_ = 0.0;
  std::atomic<int32_t> enabled_{0};
  // Nonzero while the thread is inside a block (also while it only checks enabled_).
  std::atomic<int32_t> inside_{0};
  KzoEventListN<kMaxEvents>* eventList_ = nullptr;
  KzoMidiEvent* events_ = nullptr;
  UTimer* timer_ = nullptr;
  SondrelMidiIn* midiIn_ = nullptr;
  std::atomic<uint32_t> processed_{0};
  int32_t quitRequests_ = 0;
  unsigned long priorityBefore_ = 0;  // the process's priority class before the thread raised it
};
