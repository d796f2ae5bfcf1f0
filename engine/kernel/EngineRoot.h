// EngineRoot: what the root of a module graph owns for the whole engine: the parameter
// clock, the global clock, the host time record, the active flag, the MIDI-learn state,
// the count of value sets (programs, chunks) being applied and the blocks lent to pushes.
// Created by the root module (ADspModule::createEngineRoot); every module of the graph
// reaches it through ADspModule::getEngineRoot. ValueSetScope: one value set applied, as
// a scope.
#pragma once

#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamClock.h"
#include "engine/kernel/PushScratch.h"

#include <atomic>
#include <vector>

class ADspModule;
class ADspParam;

// Told when a value set has been applied, on the thread that applied it (never the audio
// thread), after the outermost set of a nesting ends.
class ValueSetListener {
 public:
  virtual ~ValueSetListener() = default;
  virtual void valueSetApplied() = 0;
};

class EngineRoot {
 public:
  explicit EngineRoot(ADspModule* root);
  EngineRoot(const EngineRoot&) = delete;
  EngineRoot& operator=(const EngineRoot&) = delete;

  ParamClock& getParamClock() { return paramClock_; }
  GlobalClock& getGlobalClock() { return globalClock_; }
  HostTimeInfo& getHostTimeInfo() { return hostTimeInfo_; }
  // The blocks the graph's modules write a push's output into (audio thread only).
  PushScratch& getPushScratch() { return pushScratch_; }

  // Idle modules of the per-block list woken so far (ADspModule::setBlockIdle, any thread):
  // while the count stays, the modules the root compound found idle still are.
  unsigned getBlockWakes() const noexcept { return blockWakes_.load(std::memory_order_seq_cst); }
  void noteBlockWake() noexcept { blockWakes_.fetch_add(1, std::memory_order_seq_cst); }

  // Processing switched on by the host; parameters jump instead of smoothing while off.
  bool isActive() const { return active_; }
  void setActive(bool on) { active_ = on; }

  // MIDI learn: the editor names a target; the next control change completes it.
  void startMidiLearn(ADspParam* target);
  void cancelMidiLearn();
  bool isLearnPending() const { return learnPending_; }
  ADspParam* getLearnTarget() const { return learnTarget_; }

  // Parameters with a learned controller, in learning order (not owned).
  void addLearnedParam(ADspParam* param);
  void removeLearnedParam(ADspParam* param);  // first occurrence
  const std::vector<ADspParam*>& getLearnedParams() const { return learnedParams_; }
  // Room for `count` learned parameters (while the graph is handed over: it may move the list).
  void reserveLearnedParams(size_t count) { learnedParams_.reserve(count); }

  // A parameter is going away: it stops being the learn target and leaves the learned list.
  void forgetParam(ADspParam* param);

  // Values applied together (a program, a chunk), on any thread but the audio thread; sets
  // may nest. A module that acts on several values at once does nothing while a set is open
  // and acts when its listener is told the set was applied (the MIDI-file player's control
  // values). Neither side locks or waits.
  void beginValueSet() noexcept;
  void endValueSet() noexcept;
  // A value set is being applied (on some thread).
  bool isValueSetOpen() const noexcept { return openValueSets_.load(std::memory_order_acquire) > 0; }
  // Listeners are lent; they are added and removed while the graph is built or torn down.
  void addValueSetListener(ValueSetListener* listener) { valueSetListeners_.push_back(listener); }
  void removeValueSetListener(ValueSetListener* listener);

 private:
  ParamClock paramClock_{44100.0};
  GlobalClock globalClock_;
  HostTimeInfo hostTimeInfo_;
  bool active_ = false;
  bool learnPending_ = false;
  ADspParam* learnTarget_ = nullptr;
  std::vector<ADspParam*> learnedParams_;
  std::atomic<int> openValueSets_{0};
  std::atomic<unsigned> blockWakes_{0};
  std::vector<ValueSetListener*> valueSetListeners_;
  PushScratch pushScratch_;
};

// Begins a value set on the root (none: nothing) and ends it when the scope ends.
class ValueSetScope {
 public:
  explicit ValueSetScope(EngineRoot* root) noexcept : root_(root) {
    if (root_) root_->beginValueSet();
  }
  ~ValueSetScope() {
    if (root_) root_->endValueSet();
  }
  ValueSetScope(const ValueSetScope&) = delete;
  ValueSetScope& operator=(const ValueSetScope&) = delete;

 private:
  EngineRoot* root_;
};
