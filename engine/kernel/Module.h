// ModuleOwner, ADspModule: the module base class of the engine's graph.
#pragma once

#include "engine/kernel/Connectable.h"
#include "engine/kernel/Observable.h"
#include "engine/kernel/ParamClock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class ADspModule;
class ADspParam;
class CompoundModule;
class EngineRoot;
class GlobalClock;
class HostTimeInfo;
class InputPinM;
class InputPinS;
class OutputPinM;
class OutputPinS;

// The compound that owns a module, kept both as a compound and as a module. It converts
// from a CompoundModule* wherever CompoundModule is a complete type, and from nullptr
// for the root; any other module pointer gives a parent without a compound.
class ModuleOwner {
 public:
  ModuleOwner(std::nullptr_t = nullptr) noexcept {}
  template <class M, std::enable_if_t<std::is_base_of_v<ADspModule, M>, int> = 0>
  ModuleOwner(M* owner) noexcept : module_(owner), compound_(compoundOf(owner)) {}

  ADspModule* module() const { return module_; }
  CompoundModule* compound() const { return compound_; }
  // The root of the owning compound's graph; null without a compound.
  CompoundModule* rootCompound() const;

 private:
  template <class M>
  static CompoundModule* compoundOf(M* owner) {
    if constexpr (std::is_convertible_v<M*, CompoundModule*>) {
      return owner;
    } else {
      (void)owner;
      return nullptr;
    }
  }

  ADspModule* module_ = nullptr;
  CompoundModule* compound_ = nullptr;
};

class ADspModule : public Observable, public ParamClockObserver, public Changeable {
 public:
  // flag: true for audio-processing modules; nothing in the engine reads it.
  ADspModule(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner, bool flag);
  ADspModule(const ADspModule&) = delete;
  ADspModule& operator=(const ADspModule&) = delete;

  // For a walk over the graph on the thread that wires it (pushReaches): true the first
  // time walk number `walk` reaches this module.
  bool markVisited(unsigned walk) const {
    if (walkMark_ == walk) return false;
    walkMark_ = walk;
    return true;
  }
  // Sends code 7, disconnects every pin and parameter, then deletes them.
  ~ADspModule() override;

  virtual void setSampleRate(unsigned rate);  // stores the rate, then reset()
  // The base forwards the flag through every mono and stereo output.
  virtual void propagateFlag(ADspConnectable* input, bool muted);
  virtual void processBlock(int frames);
  virtual bool wantsBlockProcessing() const;
  // Whether a change of its values sets values of other modules (a choice that loads a
  // kit set-up): a program applies such values first, so that its own values of those
  // modules are what stays.
  virtual bool setsOtherValues() const { return false; }
  virtual void onTimer();
  // A load asked for (a kit, a style, a program chosen in the graph) that the next onTimer
  // does: what a block still waits for. Any thread; never allocates. The base has none.
  virtual bool hasPendingLoad() const { return false; }
  virtual void onEffectLoaded();
  virtual void inputConnected(InputPinM* pin);
  virtual void inputDisconnected(InputPinM* pin);  // mono input or parameter
  virtual void stereoInputConnected(InputPinS* pin);
  virtual void stereoInputDisconnected(InputPinS* pin);
  virtual void reset();
  virtual void rearm();
  // Called once when every output has been flagged muted while every connected input is:
  // nothing is pushed through the module until a flag goes down again. A module whose
  // state carries audio clears it here as reset() does, so that what is left of a stopped
  // tail never sounds under a later note; parameters, phases and counters stay. Audio
  // thread: no allocation, no lock. The base does nothing.
  virtual void silenced();
  // From an output pin each time it forwards a muted flag.
  void outputFlagged(bool muted);

  // Registration from the constructor, in listing order; the module owns what it registers.
  void addInputPinM(InputPinM* pin);
  void addParam(ADspParam* param);
  void addInputPinS(InputPinS* pin);
  void addOutputPinM(OutputPinM* pin);
  void addOutputPinS(OutputPinS* pin);

  const std::vector<ADspParam*>& getParamList() const { return params_; }
  const std::vector<InputPinM*>& getMonoInputsAndParams() const { return monoInputsAndParams_; }
  const std::vector<InputPinM*>& getMonoInputs() const { return monoInputs_; }
  const std::vector<InputPinS*>& getStereoInputs() const { return stereoInputs_; }
  const std::vector<OutputPinM*>& getMonoOutputs() const { return monoOutputs_; }
  const std::vector<OutputPinS*>& getStereoOutputs() const { return stereoOutputs_; }
  ADspParam* findParam(const std::string& name) const;  // first by name, or null

  const std::string& getName() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  const std::string& getHelpText() const { return helpText_; }
  void setHelpText(const std::string& text) { helpText_ = text; }
  double getSampleRate() const { return sampleRate_; }
  int getTypeId() const { return typeId_; }
  bool getFlag() const { return flag_; }
  int getLayoutX() const { return layoutX_; }
  int getLayoutY() const { return layoutY_; }
  void setLayout(int x, int y) { layoutX_ = x; layoutY_ = y; }

  CompoundModule* getOwner() const { return owner_; }
  ADspModule* getParentModule() const { return parent_; }
  // The module at the top of the owner chain; a module without owner is its own root.
  ADspModule* getRoot() { return root_; }
  const ADspModule* getRoot() const { return root_; }

  // The root's engine-wide objects; null when the root made none.
  EngineRoot* getEngineRoot() const { return root_->engineRoot_.get(); }
  ParamClock* getParamClock() const;
  GlobalClock* getGlobalClock() const;
  HostTimeInfo* getHostTimeInfo() const;
  bool isRootActive() const;
  // Joins the root's slow tick list when there is a clock (module constructors).
  void registerSlowTick();

  // A module of the per-block list whose blocks would do nothing sets itself idle; its
  // compound then skips it until something wakes it (a note, a tick, a new file set).
  bool isBlockIdle() const noexcept { return blockIdle_.load(std::memory_order_seq_cst); }
  // Any thread. Waking an idle module counts a wake on the engine (EngineRoot::getBlockWakes),
  // after which its compound looks at its idle modules again.
  void setBlockIdle(bool idle) noexcept {
    if (idle) blockIdle_.store(true, std::memory_order_seq_cst);
    else if (blockIdle_.exchange(false, std::memory_order_seq_cst)) noteBlockWake();
  }

  // Parameter writes (any thread): values, bounds, signals. A module whose tick only
  // follows its own parameters skips the tick while none was written.
  void noteParamWrite() noexcept {
    paramWrites_.fetch_add(1, std::memory_order_release);
    if (quietClock_) quietClock_->noteQuietWrite();  // after the module's own count
  }
  void noteSignalParam(bool connected) noexcept {
    signalParams_ += connected ? 1 : -1;
    noteParamWrite();
  }
  // For the clock, before a slow tick: true when the tick can be skipped; otherwise the
  // writes so far count as seen by this tick.
  bool isSlowTickQuiet() noexcept { return signalParams_ == 0 && isTickQuiet(); }
  // The same for the block list's every-block tick, where a parameter's signal is a write
  // when its block differs from the last.
  bool isTickQuiet() noexcept {
    if (!quietTicks_) return false;
    const unsigned writes = paramWrites_.load(std::memory_order_acquire);
    if (writes == tickedWrites_) return true;
    tickedWrites_ = writes;
    return false;
  }
  bool hasQuietTicks() const { return quietTicks_; }
  bool hasSignalParams() const { return signalParams_ != 0; }
  // The clock this module's parameter writes are counted on (null without quiet ticks).
  const ParamClock* getQuietClock() const { return quietClock_; }
  unsigned getParamWriteCount() const noexcept { return paramWrites_.load(std::memory_order_acquire); }
  // From the constructor of a module whose tick changes nothing while its parameters and
  // their signals stay as they were (it compares them with the values it last acted on).
  void setQuietTicks();

 protected:
  // The root module of an engine makes the engine-wide objects once.
  EngineRoot& createEngineRoot();
  // This module's own EngineRoot (the root's), null elsewhere.
  EngineRoot* ownEngineRoot() const { return engineRoot_.get(); }
  // The next tick runs: for state the tick rebuilds that a reset has cleared.
  void wakeTick() noexcept { noteParamWrite(); }
  void noteBlockWake() noexcept;
  // Empties the six lists without deleting anything (a compound listing its children's
  // pins on its own face must call this before it is destroyed).
  void clearConnectableLists();

 private:
  // First, so that a compound's walk over idle modules reads one line of each.
  std::atomic<bool> blockIdle_{false};
  CompoundModule* owner_;
  ADspModule* parent_;
  ADspModule* root_;  // the owner chain is fixed at construction
  int layoutX_ = 0;
  int layoutY_ = 0;
  std::string name_;
  std::string helpText_ = "nohelp";
  std::vector<ADspParam*> params_;
  std::vector<InputPinM*> monoInputsAndParams_;
  std::vector<InputPinM*> monoInputs_;
  std::vector<InputPinS*> stereoInputs_;
  std::vector<OutputPinM*> monoOutputs_;
  std::vector<OutputPinS*> stereoOutputs_;
  int typeId_;
  bool flag_;
  mutable unsigned walkMark_ = 0;
  bool quietTicks_ = false;
  bool silent_ = false;  // silenced() ran and no output was flagged back on since
  ParamClock* quietClock_ = nullptr;  // the clock told of writes (set with quiet ticks)
  int signalParams_ = 0;  // parameters with a signal connected
  unsigned tickedWrites_ = ~0u;  // the writes the last tick saw (none yet: it runs)
  std::atomic<unsigned> paramWrites_{0};
  unsigned sampleRate_;  // here, where it fills the gap before a pointer
  std::unique_ptr<EngineRoot> engineRoot_;
};
