// SondrelRouting: for each output channel of the plug-in, the audio driver's output channel
// it is mixed into; stored per plug-in and driver in the defaults store.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/base/Object.h"
#include "framework/base/Text.h"

class KzoPlugin;

class SondrelRouting : public CmObject {
 public:
  explicit SondrelRouting(KzoPlugin* plugin);
  ~SondrelRouting() override = default;
  SondrelRouting(const SondrelRouting&) = delete;
  SondrelRouting& operator=(const SondrelRouting&) = delete;

  int32_t getCount() const { return count_; }
  const char* getPluginName() const { return name_.text(); }
  // The driver channel of an output (the audio thread reads it relaxed); below 0: none.
  int32_t getPort(int32_t output) const {
    return output >= 0 && output < count_ ? ports_[output].load(std::memory_order_relaxed) : -1;
  }
  void setPort(int32_t output, int32_t channel) {
    if (output >= 0 && output < count_) ports_[output].store(channel, std::memory_order_relaxed);
  }
  int32_t getDefaultPort(int32_t output) const {
    return output >= 0 && output < count_ ? defaults_[output] : -1;
  }

  bool usesChannel(int32_t channel) const;
  void resetToDefaults();
  // Ports above the highest channel index get their defaults back.
  void clampToChannels(int32_t highest);
  bool save(const char* driver) const;
  bool load(const char* driver);
  // Reset, the driver's stored routing, then the clamp to its outputs.
  void loadForDriver(const char* driver, int32_t driverOutputs);

  // "KzoPlugRouting\<plug-in>\<driver>".
  static void groupName(const char* plugin, const char* driver, CmTextBase& out);

 private:
  CmText name_;
  int32_t count_ = 0;
  std::unique_ptr<std::atomic<int32_t>[]> ports_;
  std::unique_ptr<int32_t[]> defaults_;
};
