/*
 * Holds one driver channel per plug-in output in atomics, so the setup dialog can change a port
 * while the audio thread reads it. The number of outputs is fixed at construction, and the
 * defaults worked out there are what reset and clamp fall back to. save and load use the same
 * group name and keys, so a table is found again only under the same plug-in and driver names.
 */
#include "player/SondrelRouting.h"

#include <cstdio>

#include "framework/io/Defaults.h"
#include "player/KzoPlugin.h"

SondrelRouting::SondrelRouting(KzoPlugin* plugin) {
  name_.assign(plugin ? plugin->getName() : "");
  count_ = plugin && plugin->numOutputs() > 0 ? plugin->numOutputs() : 0;
  ports_.reset(new std::atomic<int32_t>[size_t(count_)]);
  defaults_.reset(new int32_t[size_t(count_)]);
  // Every output starts on the driver's first pair: left on 0, right on 1, mono on 0.
  for (int32_t i = 0; i < count_;) {
    // A pair is taken only when a second output follows, so the write to i + 1 stays in range. A
    // stereo pair followed by a mono output gives 0, 1, 0.
    if (i + 1 < count_ && plugin->isOutputStereo(i)) {
      defaults_[i] = 0;
      defaults_[i + 1] = 1;
      i += 2;
    } else {
      defaults_[i++] = 0;
    }
  }
  resetToDefaults();
}

bool SondrelRouting::usesChannel(int32_t channel) const {
  for (int32_t i = 0; i < count_; ++i)
    if (getPort(i) == channel) return true;
  return false;
}

void SondrelRouting::resetToDefaults() {
  for (int32_t i = 0; i < count_; ++i) setPort(i, defaults_[i]);
}

void SondrelRouting::clampToChannels(int32_t highest) {
  // With a highest index of 1, a port of 4 returns to its default while -1 stays unrouted.
  for (int32_t i = 0; i < count_; ++i)
    if (getPort(i) > highest) setPort(i, defaults_[i]);
}

void SondrelRouting::groupName(const char* plugin, const char* driver, CmTextBase& out) {
  char text[1024];
  std::snprintf(text, sizeof(text), "KzoPlugRouting\\%s\\%s", plugin ? plugin : "", driver ? driver : "");
  out.assign(text);
}

bool SondrelRouting::save(const char* driver) const {
  if (count_ == 0) return true;
  CmText group;
  groupName(name_.text(), driver, group);
  FDefaults* defaults = FDefaultPool::global().getGroup(group.text(), 0, true);
  for (int32_t i = 0; defaults && i < count_; ++i) {
    char key[32];
    std::snprintf(key, sizeof(key), "Port%d", int(i));
    defaults->setInt(key, getPort(i));
  }
  return true;
}

bool SondrelRouting::load(const char* driver) {
  if (count_ == 0) return true;
  CmText group;
  groupName(name_.text(), driver, group);
  FDefaults* defaults = FDefaultPool::global().getGroup(group.text(), 0, false);
  for (int32_t i = 0; defaults && i < count_; ++i) {
    char key[32];
    std::snprintf(key, sizeof(key), "Port%d", int(i));
    int32_t port = 0;
    // A port below 0 (an edited settings file) stays: that output reaches no channel.
    if (defaults->getInt(key, port)) setPort(i, port);
  }
  return true;
}

void SondrelRouting::loadForDriver(const char* driver, int32_t driverOutputs) {
  // The reset comes first because load overwrites only ports it finds stored; otherwise the
  // previous driver's choices would remain.
  resetToDefaults();
  if (driver && *driver) load(driver);
  clampToChannels(driverOutputs - 1);
}
