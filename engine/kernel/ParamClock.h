// ParamClockObserver, ParamClockSmoothable, ParamClock, GlobalClock: control-rate ticks
// of modules and parameters, and the engine's transport sample counter.
#pragma once

#include <atomic>
#include <cstddef>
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
// the lists is owned. While no module with quiet ticks has seen a parameter write (the
// clock counts them), a walk calls only the modules that tick without writes, as the
// last full walk found them, and reads no other module's memory.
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

  // Any thread (a graph reset): the next tick starts the count again as a new clock does and
  // ticks every module of both lists, quiet or not, so that values a module derives from its
  // parameters are in effect from the first block after the reset.
  void restart() noexcept { restartPending_.store(true, std::memory_order_release); }

  // Any thread: a parameter write to a module with quiet ticks (ADspModule::noteParamWrite),
  // or a module that changed whether its ticks can be quiet.
  void noteQuietWrite() noexcept { quietWrites_.fetch_add(1, std::memory_order_release); }

  // The modules whose state the last tick() read, of both lists.
  std::size_t getAskedInLastTick() const { return asked_; }

  const std::vector<ADspModule*>& getSlowList() const { return slow_.list; }
  const std::vector<ADspModule*>& getBlockList() const { return block_.list; }
  const std::vector<ParamClockSmoothable*>& getSmoothingList() const { return smoothingList_; }

 private:
  // One list's walk: its modules, and those of them the last full walk found ticking
  // without writes (reserved as large as the list, so that the audio thread's refill
  // allocates nothing).
  struct Walk {
    struct Ticking {
      ADspModule* module;
      bool ask;  // false: without quiet ticks, it ticks unasked
    };
    std::vector<ADspModule*> list;
    std::vector<Ticking> ticking;
    unsigned seenWrites = 0;
    bool known = false;  // false: the next walk is a full one

    void changed();  // after the list changed (graph thread)
    // Answers the number of modules asked.
    // force: every module ticks, quiet or not (its quiet state is still read, so that
    // the writes so far count as seen).
    template <class IsQuiet>
    std::size_t run(const ParamClock* clock, int frames, unsigned writes, bool signalsTick, bool force,
                    IsQuiet isQuiet) noexcept;
  };

  Walk slow_;
  Walk block_;
  std::vector<ParamClockSmoothable*> smoothingList_;
  int accumulated_ = 1000;
  std::size_t asked_ = 0;
  std::atomic<unsigned> quietWrites_{0};
  std::atomic<bool> restartPending_{false};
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
