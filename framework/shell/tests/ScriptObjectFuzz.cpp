/*
 * Throws random property reads, writes and method calls at a changing pool of script objects and
 * then counts what stays alive. A round fills the pool, picks a target for each call, now and then
 * binds a port or view to it or adds a new object, and finally releases the pool. The choices come
 * from one seeded generator, so adding or moving a draw changes everything after it for a given
 * seed. The pool owns one reference to each object, while argument values only borrow them.
 */
#include "framework/shell/tests/ScriptObjectFuzz.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/shell/ScriptObjects.h"
#include "framework/views/DrawPort.h"
#include "framework/views/View.h"

namespace script_object_fuzz {

// Alerts are counted, never shown.
class QuietSeam final : public FModalSeam {
 public:
  // Answers at once, since a real alert would stop the round until someone closed it.
  int askAlert(const char*, const char*, const char*, const char*, bool*) override {
    ++alerts;
    return 1;
  }
  int alerts = 0;
};

// An interface that is no script object: answers no id.
class ForeignObject final : public FUnknown {
 public:
  FResult FW_COMCALL queryInterface(const FUID&, void** object) override {
    if (object) *object = nullptr;
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return 2; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
};

class Round {
 public:
  Round(uint32_t seed) : random_(seed) {}

  Outcome run(int calls) {
    Outcome outcome;
    // Taken first, so that objects alive before the round do not count as left over.
    const int bitmapsBefore = USBitmap::liveCount();
    const int timersBefore = USTimer::liveCount();
    FModalSeam* previous = &FModalSeam::instance();
    FModalSeam::install(&seam_);
    {
      // The view stands in an inner scope that the pool is emptied in, so it outlives the objects
      // it may be bound to.
      UView bound(URect(0, 0, 50, 40), "fuzz");
      makeObjects();
      for (int i = 0; i < calls && !objects_.empty(); ++i) {
        FScriptInterface* target = objects_[pick(objects_.size())];
        if (chance(20)) bindPort(target, bound);
        callOne(target);
        ++outcome.calls;
        if (chance(30)) addMade();
      }
      for (FScriptInterface* object : objects_) object->releaseThunk();
      objects_.clear();
    }
    FModalSeam::install(previous);
    outcome.leftWrappers = USBitmap::liveCount() - bitmapsBefore;
    outcome.leftTimers = USTimer::liveCount() - timersBefore;
    if (outcome.leftWrappers != 0) outcome.problem = "bitmap wrappers left alive";
    // Both leftovers can be reported together: "bitmap wrappers left alive; timers left alive".
    if (outcome.leftTimers != 0) outcome.problem += outcome.problem.empty() ? "timers left alive" : "; timers left alive";
    return outcome;
  }

 private:
  size_t pick(size_t count) { return count ? size_t(random_() % count) : 0; }
  bool chance(int oneIn) { return random_() % uint32_t(oneIn) == 0; }

  void makeObjects() {
    objects_.push_back((new USDrawDevice)->getInterface());
    objects_.push_back((new USView)->getInterface());
    objects_.push_back((new USScheme)->getInterface());
    objects_.push_back((new USSkin)->getInterface());
    objects_.push_back((new USAlert)->getInterface());
    objects_.push_back((new USConsole)->getInterface());
    objects_.push_back((new USApplication)->getInterface());
    for (int i = 0; i < 3; ++i) addMade();
  }

  // A new object through a factory of a description, with a random argument list.
  void addMade() {
    // The fourth choice takes the description of a random pool object, so the factories of the
    // global objects' classes are tried too. A description without a factory is skipped.
    const FScriptClassInfo* classes[] = {getBitmapScriptClass(), getRectScriptClass(), getTimerScriptClass(),
                                         objects_.empty() ? getRectScriptClass() : objects_[pick(objects_.size())]->getClassInfo()};
    const FScriptClassInfo* info = classes[pick(4)];
    std::vector<FVariantValue> values;
    FScriptArgs args = randomArgs(values);
    if (!info || !info->factory) return;
    if (FScriptInterface* made = info->factory(&args)) objects_.push_back(made);
    // Keeps the pool at 64 by dropping the oldest entry, so a long round can lose the global
    // objects made at the start.
    if (objects_.size() > 64) {
      objects_.front()->releaseThunk();
      objects_.erase(objects_.begin());
    }
  }

  // The value only borrows the target. The class name decides which cast is valid, so targets
  // other than "Port" and "View" are left alone. Half of the bindings are null, which takes a port
  // or view away again.
  void bindPort(FScriptInterface* target, UView& view) {
    FVariantValue value;
    value.setInterface(target, false);
    if (auto* port = static_cast<USDrawDevice*>(scriptObjectOf(value, "Port")))
      port->setDrawPort(CmRef<UDrawPort>::adopt(chance(2) ? new UDrawPort(&view) : nullptr));
    if (auto* viewObject = static_cast<USView*>(scriptObjectOf(value, "View")))
      viewObject->setView(chance(2) ? &view : nullptr);
  }

  // Texts name no real command: "command" with a running application performs what it names.
  void randomValue(FVariantValue& value) {
    static const char* const kTexts[] = {"", "knob", "Rect", "Timer::onTimer", "Script", "Nothing", "%s%n%d", "a\xff"};
    switch (pick(9)) {
      case 0:
        break;  // no flags
      case 1: {
        // The number passed to pick() must equal the table's length, here and in the other cases.
        // 16385 is a bitmap side over the limit; the extremes and 2^33 do not fit 32 bits.
        static const int64_t kInts[] = {0, 1, -1, 255, 65280, 16384, 16385, std::numeric_limits<int64_t>::max(),
                                        std::numeric_limits<int64_t>::min(), int64_t(1) << 33};
        value.setInt(kInts[pick(10)]);
        break;
      }
      case 2: {
        static const double kReals[] = {0.0, 2.5, -1e300, 1e300, std::nan("")};
        value.setFloat(kReals[pick(5)]);
        break;
      }
      case 3:
        value.setText(kTexts[pick(8)], chance(2));
        break;
      case 4:
        value.setText(nullptr, false);  // a text flag over a null pointer
        break;
      case 5:
        // May be any object of the pool, the call's own target included. No reference is added.
        value.setInterface(objects_.empty() ? nullptr : objects_[pick(objects_.size())], false);
        break;
      case 6:
        value.setInterface(&foreign_, false);
        break;
      case 7:
        value.setInterface(nullptr, false);
        break;
      default:
        value.setFunction(uint32_t(random_()));
        break;
    }
  }

  // The list points into values, which the caller must keep alive and unchanged until the call is
  // over.
  FScriptArgs randomArgs(std::vector<FVariantValue>& values) {
    const int count = int(pick(6));
    values.assign(size_t(count), FVariantValue());
    for (FVariantValue& value : values) randomValue(value);
    FScriptArgs args{count, count ? values.data() : nullptr, nullptr};
    // Count and items are spoiled independently: the count may become -1 to -3 over real items, or
    // stay positive over a null pointer.
    if (chance(10)) args.count = -int32_t(pick(3)) - 1;  // a negative count
    if (chance(10)) args.items = nullptr;
    return args;
  }

  void callOne(FScriptInterface* target) {
    // Mixes small indexes with the edges of a signed byte and with values above it, such as 0x1FF,
    // whose low byte reads as -1.
    static const int32_t kIndexes[] = {0, 1, 2, 3, 4, 5, 6, 15, 16, 54, 55, 127, -1, -128, 0x100, 0x1FF, 128};
    const int32_t index = kIndexes[pick(sizeof kIndexes / sizeof kIndexes[0])];
    FVariantValue result;
    switch (pick(3)) {
      case 0:
        target->getProperty(index, &result);
        break;
      case 1: {
        FVariantValue value;
        randomValue(value);
        target->setProperty(index, &value);
        break;
      }
      default: {
        std::vector<FVariantValue> values;
        FScriptArgs args = randomArgs(values);
        // One call in eight passes no place for the result, as a caller that ignores it might.
        target->invoke(index, &args, chance(8) ? nullptr : &result);
        break;
      }
    }
  }

  std::mt19937 random_;
  QuietSeam seam_;
  ForeignObject foreign_;
  std::vector<FScriptInterface*> objects_;  // one reference each
};

Outcome runScriptObjectRound(uint32_t seed, int calls) { return Round(seed).run(calls); }

}  // namespace script_object_fuzz
