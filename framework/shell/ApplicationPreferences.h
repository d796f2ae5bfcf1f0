// The application's preference entries: their flags and tags, GMaxUndoValue (the undo depth
// whose maximum reads "oo", unlimited) and the usage-report addresses.
#pragma once

#include <cstdint>

#include "framework/views/values/ValueKinds.h"

// Flags of GApplication::addApplicationPreferences.
enum GApplicationPreferenceFlag : uint32_t {
  kPrefKnobMode = 0x01,
  kPrefShowTips = 0x02,
  kPrefMaximumUndo = 0x04,
  kPrefAutoSave = 0x08,
  kPrefBackupFiles = 0x10,  // with kPrefAutoSave
  kPrefStartup = 0x20,
  kPrefDragDelay = 0x40,
  kPrefSliderMode = 0x80,
  kPrefUsageProfile = 0x100,
};

// Tags the entries give their values (applyApplicationPreference answers by them).
enum GApplicationPreferenceTag : int32_t {
  kTagShowTips = 1000,
  kTagMaximumUndo = 1001,
  kTagAutoSave = 1002,
  kTagAutoSaveInterval = 1003,
  kTagBackupFiles = 1004,
  kTagStartup = 1005,
  kTagKnobMode = 1006,
  kTagDragDelay = 1007,
  kTagSliderMode = 1008,
  kTagUsageProfile = 1009,
  kTagSendUsageProfile = 1011,
};

// The usage report's mailbox and the page about usage profiling.
constexpr const char* kUsageReportMailbox = "usage-profile@quorvanix.example";
constexpr const char* kUsageProfilingPage = "https://www.quorvanix.example/usage-profiling";
// Fewer records or actions than these are not sent.
constexpr int32_t kMinimumUsageRecords = 5;
constexpr int32_t kMinimumUsageActions = 20;

class GMaxUndoValue : public UIntValue {
  CM_CLASS(GMaxUndoValue, UIntValue)
 public:
  GMaxUndoValue(int32_t min = 1, int32_t max = 100000) : UIntValue(min, max) {}
  CmObject* clone() const override { return new GMaxUndoValue(*this); }

  // "oo" at the maximum, else the number.
  void getText(CmTextBase& text) override;
  // A text that does not begin with a digit sets the maximum.
  void setText(const char* text) override;
};

// Registers GMaxUndoValue.
void registerApplicationPreferenceClasses();
