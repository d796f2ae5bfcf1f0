// DxPluginHost: owns the plug-in that a filter wraps and plays its Kzo host: switch
// state, sample rate and block size, output buses, the host callback's requests that
// need a filter, and the idle work of the 20 ms timer of the thread that made it.
#pragma once

#include "plugin/KzoContract.h"
#include "plugin/LibraryObject.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class KzoEffectBaseX;
class DxStream;
struct IDxFilterAccess;

// Where the plug-in's own edits go (the filter's parameter automation).
class DxEditTarget {
 public:
  virtual ~DxEditTarget() = default;
  virtual void beginCapture(int32_t index) = 0;
  virtual void endCapture(int32_t index) = 0;
  // False when the index is not an automated parameter.
  virtual bool isValidIndex(int32_t index) = 0;
  virtual bool isCapturing(int32_t index) = 0;
  // The plug-in already has the value: the target records it without applying it.
  virtual void changedByPlugin(int32_t index, float value) = 0;
};

// A bank read from a stream and not yet given to the plug-in.
struct DxBankImage {
  struct Program {
    char name[28] = {};
    std::vector<float> values;  // at most the plug-in's count; fewer when the record was cut
  };
  bool chunkForm = false;
  std::vector<uint8_t> chunk;
  std::vector<Program> programs;  // parameter form: every record, in index order
};

// The page that shows the editor; what the timer and the host callback need of it.
class DxEditorView {
 public:
  virtual ~DxEditorView() = default;
  virtual void idle() = 0;  // repaints after a resize, then idles an open editor
  virtual bool resizeTo(int32_t width, int32_t height) = 0;
};

class DxPluginHost {
 public:
  // A host around a new plug-in from KzoPluginMain, or null; on the thread whose idle timer
  // idles it. Given back through destroy, on any thread.
  static DxPluginHost* create();
  // Ends the host and closes its plug-in (the plug-in's own close); inside the host's own idle
  // (a filter released from there) the idle ends it as it returns. Any thread.
  static void destroy(DxPluginHost* host);
  DxPluginHost(const DxPluginHost&) = delete;
  DxPluginHost& operator=(const DxPluginHost&) = delete;

  void suspend();
  void resume();
  void setSampleRate(float rate);
  void setBlockSize(int32_t frames);
  int32_t outputBusCount();
  bool isBusStereo(int32_t bus);
  // The bus's label, or "Output"; text holds kzo::kPinLabelSize bytes.
  void busName(int32_t bus, char* text);
  bool canReplace() const;
  // Frames from an event's frame to its sound in the plug-in's output.
  int32_t latencyFrames() const;
  bool soundInStop() const;
  void setFilter(IDxFilterAccess* access, DxEditTarget* automation);
  // The filter's 128 patch flags, or null before the filter is linked.
  uint8_t* patchFlags();
  void idle();
  // The plug-in's bank in the layout of bank files (big-endian). readBank reads it into
  // bank without touching the plug-in (false when the stream is not a bank of this
  // plug-in, is damaged or is cut short); applyBank then gives it to the plug-in and is
  // true when the bank was taken (false when the plug-in refused it and kept its state).
  bool writeBank(DxStream& stream);
  bool readBank(DxStream& stream, DxBankImage& bank);
  bool applyBank(DxBankImage& bank);
  // True when the bank is the plug-in's chunk; else writing it walks the programs.
  bool bankIsChunk() const;

  // The plug-in's current program; selecting one outside 0 .. count - 1 does nothing.
  int32_t currentProgram();
  void selectProgram(int32_t program);
  // The current program, counted as a change when it moved since the last look.
  int32_t lookAtProgram();
  // Changes to the plug-in that no automation saw (program moves, edits of parameters
  // that are not automated) so far; only ever grows.
  uint32_t changeCount() const { return changes_.load(std::memory_order_acquire); }
  intptr_t hostCallback(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

  KzoEffectBaseX* plugin() const { return plugin_; }
  KzoEffectRecord* record() const;
  bool isLinked() const { return filterAccess_ != nullptr; }
  bool isSuspended() const { return suspended_ != 0; }
  bool needsIdle() const { return needsIdle_ != 0; }
  // The lowest index whose capture waits for the mouse buttons' release; -1 for none.
  int32_t pendingEndEdit() const;
  float sampleRate() const { return sampleRate_; }
  int32_t blockSize() const { return blockSize_; }
  KzoTimeInfo& timeInfo() { return timeInfo_; }
  void setEditorView(DxEditorView* view) { page_ = view; }
  DxEditorView* editorView() const { return page_; }

  // Runs a call into the plug-in; no exception leaves it into the host's COM calls or
  // the timer. False when the call threw.
  template <class F>
  static bool guarded(F&& call) noexcept {
    try {
      call();
      return true;
    } catch (...) {
      return false;
    }
  }

  // The live hosts; whether the calling thread's idle timer runs; the idle of the calling
  // thread's hosts (its timer's tick).
  static int liveCount();
  static bool timerRunning();
  static void idleAll();
  // The list of hosts and timers goes; the library's detach at a host's free only.
  static void freeAtUnload();

 private:
  explicit DxPluginHost(KzoEffectBaseX* plugin);
  ~DxPluginHost();
  bool busLayout(int32_t bus, int32_t& firstOutput, bool& stereo);
  // Clears the index's pending end; false when none was pending.
  bool takePendingEnd(int32_t index);
  void endPendingCaptures();
  bool writeProgram(DxStream& stream);
  bool readProgram(DxStream& stream, DxBankImage& bank);

  KzoEffectBaseX* plugin_;
  IDxFilterAccess* filterAccess_ = nullptr;  // not referenced: the filter owns this host
  DxEditTarget* automation_ = nullptr;
  DxEditorView* page_ = nullptr;
  // One flag per parameter whose capture the plug-in's own report began and the next
  // idle without a mouse button down ends; sized with the filter, so a report allocates
  // nothing.
  std::vector<uint8_t> pendingEnds_;
  int32_t pendingEndCount_ = 0;
  float sampleRate_ = 44100.0f;
  int32_t blockSize_ = -1;
  KzoTimeInfo timeInfo_{};
  uint8_t needsIdle_ = 0;
  uint8_t suspended_ = 1;
  std::atomic<uint32_t> changes_{0};
  std::atomic<int32_t> lastProgram_{0};
  // The thread that made it (its idle timer's); held by an idle of it and by a change of its
  // filter links, so that a filter going on another thread never meets an idle halfway.
  const unsigned long thread_;
  SlimLock idling_;
  std::atomic<unsigned long> idler_{0};  // the thread inside idle(), 0: none
  bool dying_ = false;                   // destroyed inside its own idle: that idle ends it
  HWND lastIdleWindow_ = nullptr;        // its thread's idle timer, when it was the last host there
};

// True when any of the left, middle and right mouse buttons is down or was pressed
// since the last question; tests put their own answer here.
using MouseButtonProbe = bool (*)();
MouseButtonProbe setMouseButtonProbe(MouseButtonProbe probe);
