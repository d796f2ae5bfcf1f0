// The usage profile: UsageProfile (one record: label, group, count), UsageProfiler (a record
// list as the attribute form of the "Usage Profile" settings file), the record line form and
// the bounded reader of a "Usage Profile" document from a file or from bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Text.h"

class CmLinkedList;
class FStream;

// Label and group are fixed once made (the key hashes them); the count changes.
class UsageProfile : public CmObject {
  CM_CLASS(UsageProfile, CmObject)
 public:
  UsageProfile() : UsageProfile(nullptr, nullptr, 0) {}
  UsageProfile(const char* label, const char* group, int32_t count);
  CmObject* clone() const override { return new UsageProfile(label.text(), group.text(), count); }

  // The hash of label and group that searches compare first.
  static uint32_t makeKey(const char* label, const char* group);
  bool matches(uint32_t searchKey, const char* searchLabel, const char* searchGroup) const;

  CmText label;
  CmText group;
  int32_t count = 0;
  uint32_t key = 0;
};

// Limits of a usage profile read from outside: bytes of the document, records kept, characters
// of a label or group. A longer text drops its record; a document beyond maxBytes is not read.
struct UsageProfileLimits {
  int64_t maxBytes = 4 * 1024 * 1024;
  int32_t maxRecords = 65536;
  int32_t maxTextLength = 1024;
};

// The settings file name and its root element.
constexpr const char* kUsageProfileFile = "Usage Profile";
constexpr const char* kSentUsageProfileFile = "Sent Usage Profile";
constexpr const char* kUsageProfileRoot = "UsageProfile";

// One record line: label "-//A//-" group "-//B//-" count (decimal). Reading also takes "///"
// in place of either separator. False (out untouched) for a line without both separators, an
// empty label or group, a text longer than maxTextLength or a count that is not a decimal in
// 0..INT32_MAX.
bool parseUsageProfileLine(const char* line, std::string& label, std::string& group,
                           int32_t& count, int32_t maxTextLength);
void formatUsageProfileLine(const char* label, const char* group, int32_t count, CmTextBase& out);

// Stores and restores a list of UsageProfile records (not owned; an owning list) as
// "Application Name", "Application Version", "Profiles" (one line per record) and
// "Total Actions" (written, not read). Restoring appends the records read, up to the limits.
class UsageProfiler : public CmObject {
  CM_CLASS(UsageProfiler, CmObject)
 public:
  UsageProfiler() = default;
  UsageProfiler(CmLinkedList* list, const char* applicationName, const char* version);

  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  void setLimits(const UsageProfileLimits& limits) { limits_ = limits; }
  const UsageProfileLimits& getLimits() const { return limits_; }
  const CmText& getApplicationName() const { return applicationName_; }
  const CmText& getApplicationVersion() const { return applicationVersion_; }
  // Lines restoreState dropped (bad form or beyond the record limit).
  int32_t getSkipped() const { return skipped_; }

 private:
  CmLinkedList* list_ = nullptr;  // not owned
  CmText applicationName_;
  CmText applicationVersion_;
  UsageProfileLimits limits_;
  int32_t skipped_ = 0;
};

// A usage profile document read without an application.
struct UsageProfileRecord {
  std::string label;
  std::string group;
  int32_t count = 0;
};
struct UsageProfileContent {
  std::string applicationName;
  std::string applicationVersion;
  std::vector<UsageProfileRecord> records;
  int32_t skipped = 0;  // lines dropped
};
enum UsageProfileReadResult : int32_t {
  kUsageProfileRead = 0,
  kUsageProfileMissing = 1,   // the file cannot be opened
  kUsageProfileTooLarge = 2,  // more than maxBytes; nothing allocated for it
  kUsageProfileUnparsed = 3,  // not a "UsageProfile" document
};
// Appends the records of the stream's "Usage Profile" document to the profiler's list (records
// beyond maxRecords are skipped); the stream's size is checked before it is read.
UsageProfileReadResult readUsageProfileStream(FStream* stream, UsageProfiler& profiler);
// The records of a "Usage Profile" document (records beyond maxRecords are skipped).
UsageProfileReadResult readUsageProfileBytes(const void* bytes, size_t length,
                                             UsageProfileContent& out,
                                             const UsageProfileLimits& limits = {});
UsageProfileReadResult readUsageProfileFile(const char* path, UsageProfileContent& out,
                                            const UsageProfileLimits& limits = {});

// Registers UsageProfile and UsageProfiler.
void registerUsageProfileClasses();
