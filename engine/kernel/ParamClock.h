// ParamClockObserver, ParamClockSmoothable, ParamClock, GlobalClock: control-rate ticks
// of modules and parameters, and the engine's transport sample counter.
#pragma once

#include <vector>

class ADspModule;

// The tick interface of modules: derive control values from parameters.
class ParamClockObserver {
 public:
  virtual ~ParamClockObserver() = default;
  virtual void tick(int frames) { (void)frames; }
};

// The tick interface of parameters: one smoothing step per engine block.
class ParamClockSmoothable {
 public:
  virtual ~ParamClockSmoothable() = default;
  virtual void tick(int frames) = 0;
};

// Ticks slow observers once more than 1000 frames have accumulated (every eighth
// 128-frame block, starting with the first), block observers every block. Nothing in
// the lists is owned.
class ParamClock {
 public:
  explicit ParamClock(double sampleRate);  // the rate is not stored
  virtual ~ParamClock() = default;

  void addSlowObserver(ADspModule* module);   // no duplicate check
  void addBlockObserver(ADspModule* module);
  bool contains(const ADspModule* module) const;
  // First occurrence in each list.
  void removeObserver(ADspModule* module);
  // Every occurrence in each list; module destruction uses it.
  void removeAll(ADspModule* module);
  // A module in either list goes to the end of the block list (once).
  void moveToBlockList(ADspModule* module);

  void addSmoothable(ParamClockSmoothable* param);
  void removeSmoothable(ParamClockSmoothable* param);  // every occurrence

  // Once per engine block, on the audio thread: smoothing steps, then slow, then block ticks.
  void tick(int frames) noexcept;

  const std::vector<ADspModule*>& getSlowList() const { return slowList_; }
  const std::vector<ADspModule*>& getBlockList() const { return blockList_; }
  const std::vector<ParamClockSmoothable*>& getSmoothingList() const { return smoothingList_; }

 private:
  std::vector<ADspModule*> slowList_;
  std::vector<ADspModule*> blockList_;
  std::vector<ParamClockSmoothable*> smoothingList_;
  int accumulated_ = 1000;
};

// Counts samples while at least one player has started it.
class GlobalClock {
 public:
  virtual ~GlobalClock() = default;

  void advance(int frames) noexcept {
    if (runCount_ > 0) sampleCount_ += frames;
  }
  void reset() noexcept { sampleCount_ = 0; }
  // true starts one more runner, false stops one (never below 0); at 0 the count clears.
  int setRunning(bool on) noexcept;

  int getSampleCount() const { return sampleCount_; }
  int getRunCount() const { return runCount_; }
  bool isRunning() const { return runCount_ > 0; }

 private:
  int sampleCount_ = 0;
  int runCount_ = 0;
};
