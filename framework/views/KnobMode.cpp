/*
 * Keeps three application-wide control modes, each read from the defaults until a setter overrides
 * it in memory. Before that, each get looks the key up again; afterwards the set value wins until
 * resetControlModes.
 */
#include "framework/views/KnobMode.h"

#include "framework/io/Defaults.h"

namespace {
// A mode read from its defaults key until a caller sets it.
struct DefaultsMode {
  const char* group;
  const char* key;
  // Tells an explicitly set 0 from no setting at all; value counts only while this is true.
  bool set = false;
  int32_t value = 0;
  int32_t get() const {
    if (set) return value;
    int32_t stored = 0;
    if (FDefaults* defaults = FDefaultPool::global().getGroup(group, 0, false))
      if (defaults->getInt(key, stored)) return stored;
    return 0;
  }
};

DefaultsMode gKnobMode{"GApplication", "Knob Mode"};
DefaultsMode gSliderMode{"GApplication", "Slider Mode"};
DefaultsMode gMouseMode{"UValueBox", "Mouse Mode"};
}  // namespace

int32_t getKnobMode() { return gKnobMode.get(); }
void setKnobMode(int32_t mode) {
  gKnobMode.set = true;
  gKnobMode.value = mode;
}

int32_t getSliderMode() { return gSliderMode.get(); }
void setSliderMode(int32_t mode) {
  gSliderMode.set = true;
  gSliderMode.value = mode;
}
int32_t getValueBoxMouseMode() { return gMouseMode.get(); }
void setValueBoxMouseMode(int32_t mode) {
  gMouseMode.set = true;
  gMouseMode.value = mode;
}
// The old values stay in memory but are ignored.
void resetControlModes() { gKnobMode.set = gSliderMode.set = gMouseMode.set = false; }
