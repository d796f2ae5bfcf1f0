/*
 * Keeps label, group and count records as text lines in an attribute store and reads them back
 * from a file, a byte block or a stream. Reading narrows step by step: readUsageProfileFile loads
 * the bytes, readUsageProfileBytes wraps them in a memory stream, readUsageProfileStream parses
 * the attributes, and restoreState turns each line into a record on the profiler's list. Writing
 * runs the other way through storeState and formatUsageProfileLine. The limits set on the profiler
 * must be in place before a stream is read, because both the size check and restoreState use them.
 */
#include "framework/shell/UsageProfile.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"

CM_REGISTER_CLASS(UsageProfile, CmObject, 0);
CM_REGISTER_CLASS(UsageProfiler, CmObject, 0);

namespace {

constexpr const char kFirstSeparator[] = "-//A//-";
constexpr const char kSecondSeparator[] = "-//B//-";
constexpr const char kOldSeparator[] = "///";

// The earliest of the separator or the old one at or after text; its length in length.
const char* findSeparator(const char* text, const char* separator, size_t& length) {
  const char* current = std::strstr(text, separator);
  const char* old = std::strstr(text, kOldSeparator);
  if (current && (!old || current <= old)) {
    length = std::strlen(separator);
    return current;
  }
  // With neither separator present the result is null although length is still set, so callers
  // test the pointer first.
  length = std::strlen(kOldSeparator);
  return old;
}

// Accepts digits only, so a sign, a space or trailing text fails; leading zeros pass, and "007"
// gives 7.
bool parseCount(const char* text, int32_t& count) {
  if (!*text) return false;
  int64_t value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
    // Checking after each digit keeps value small enough that the next multiplication cannot
    // overflow 64 bits: "2147483647" passes, "2147483648" fails on its last digit.
    if (value > std::numeric_limits<int32_t>::max()) return false;
  }
  count = int32_t(value);
  return true;
}

}  // namespace

UsageProfile::UsageProfile(const char* label_, const char* group_, int32_t count_)
    : count(count_), key(makeKey(label_, group_)) {
  label.assign(label_);
  group.assign(group_);
}

uint32_t UsageProfile::makeKey(const char* label, const char* group) {
  // FNV-1a over label, a separator and group.
  uint32_t hash = 2166136261u;
  auto mix = [&hash](const char* text) {
    for (const char* c = text ? text : ""; *c; ++c) hash = (hash ^ uint8_t(*c)) * 16777619u;
  };
  mix(label);
  // The separator byte keeps the boundary between the texts in the hash: "ab" with "c" and "a"
  // with "bc" feed different byte sequences. 0xFF does not occur in UTF-8 text.
  hash = (hash ^ 0xFFu) * 16777619u;
  mix(group);
  return hash;
}

bool UsageProfile::matches(uint32_t searchKey, const char* searchLabel,
                           const char* searchGroup) const {
  // The key rejects most mismatches cheaply and the string compares settle collisions. searchKey
  // has to come from makeKey over the same two texts, and neither text may be null.
  return key == searchKey && std::strcmp(label.text(), searchLabel) == 0 &&
         std::strcmp(group.text(), searchGroup) == 0;
}

bool parseUsageProfileLine(const char* line, std::string& label, std::string& group,
                           int32_t& count, int32_t maxTextLength) {
  if (!line) return false;
  size_t firstLength = 0;
  // For "Save-//A//-File-//B//-12" first is at 4, the group starts at 11, second is at 15 and the
  // count text starts at 22.
  const char* first = findSeparator(line, kFirstSeparator, firstLength);
  if (!first) return false;
  const char* groupStart = first + firstLength;
  size_t secondLength = 0;
  const char* second = findSeparator(groupStart, kSecondSeparator, secondLength);
  if (!second) return false;
  const size_t labelLength = size_t(first - line);
  const size_t groupLength = size_t(second - groupStart);
  if (labelLength == 0 || groupLength == 0) return false;
  if (labelLength > size_t(maxTextLength) || groupLength > size_t(maxTextLength)) return false;
  int32_t parsed = 0;
  // The count goes into a local first, so the three outputs change together or not at all.
  if (!parseCount(second + secondLength, parsed)) return false;
  label.assign(line, labelLength);
  group.assign(groupStart, groupLength);
  count = parsed;
  return true;
}

void formatUsageProfileLine(const char* label, const char* group, int32_t count,
                            CmTextBase& out) {
  std::string line(label ? label : "");
  line += kFirstSeparator;
  line += group ? group : "";
  line += kSecondSeparator;
  line += std::to_string(count);
  out.assign(line.c_str());
}

UsageProfiler::UsageProfiler(CmLinkedList* list, const char* applicationName,
                             const char* version)
    : list_(list) {
  applicationName_.assign(applicationName);
  applicationVersion_.assign(version);
}

bool UsageProfiler::storeState(FAttributeStore& store) {
  if (!store.isKindOf("FAttributes")) return false;
  auto* attributes = static_cast<FAttributes*>(&store);
  attributes->setString("Application Name", applicationName_);
  attributes->setString("Application Version", applicationVersion_);
  // The sum is 64 bits wide because two records at the largest count already exceed 32 bits.
  int64_t total = 0;
  if (list_) {
    CmText line;
    for (auto* node = list_->getHead(); node; node = node->next) {
      auto* record = static_cast<UsageProfile*>(node->element);
      // Null entries and elements of another class add neither a line nor anything to the total.
      if (!record || !record->isKindOf("UsageProfile")) continue;
      formatUsageProfileLine(record->label.text(), record->group.text(), record->count, line);
      attributes->appendString("Profiles", line.text());
      total += record->count;
    }
  }
  attributes->setInt("Total Actions", total);
  return true;
}

bool UsageProfiler::restoreState(FAttributeStore& store) {
  if (!store.isKindOf("FAttributes")) return false;
  auto* attributes = static_cast<FAttributes*>(&store);
  attributes->getString("Application Name", applicationName_);
  attributes->getString("Application Version", applicationVersion_);
  skipped_ = 0;
  // Without a list the two application texts are still restored and the call succeeds.
  if (!list_) return true;
  attributes->resetList("Profiles");
  CmText line;
  std::string label;
  std::string group;
  int32_t count = 0;
  while (attributes->nextString("Profiles", line)) {
    // The limit counts what the list already held, not just this run. Past it the loop goes on
    // only to count: with maxRecords 2, an empty list and five good lines, two are appended and
    // skipped_ ends at 3.
    if (list_->getCount() >= limits_.maxRecords ||
        !parseUsageProfileLine(line.text(), label, group, count, limits_.maxTextLength)) {
      ++skipped_;
      continue;
    }
    list_->append(new UsageProfile(label.c_str(), group.c_str(), count));
  }
  return true;
}

UsageProfileReadResult readUsageProfileStream(FStream* stream, UsageProfiler& profiler) {
  if (!stream) return kUsageProfileMissing;
  const int64_t size = stream->seek(0, FStream::seekFromEnd);
  if (size < 0) return kUsageProfileMissing;
  if (size > profiler.getLimits().maxBytes) return kUsageProfileTooLarge;
  // Measuring left the stream at its end, so it is rewound before the archive reads.
  stream->seek(0, FStream::seekFromStart);
  auto* set = new FAttributes;
  const bool parsed = FAttributeArchive(stream, false).readRoot(kUsageProfileRoot, *set);
  if (parsed) profiler.restoreState(*set);
  set->release();
  return parsed ? kUsageProfileRead : kUsageProfileUnparsed;
}

UsageProfileReadResult readUsageProfileBytes(const void* bytes, size_t length,
                                             UsageProfileContent& out,
                                             const UsageProfileLimits& limits) {
  out = UsageProfileContent();
  // The second test is needed because the memory stream takes a 32-bit length. It also catches a
  // length so large that the signed cast in the first test turns negative.
  if (int64_t(length) > limits.maxBytes || length > size_t(std::numeric_limits<int32_t>::max()))
    return kUsageProfileTooLarge;
  // The stream only reads the borrowed bytes.
  FMemoryStream stream(const_cast<void*>(bytes), int32_t(length));
  CmLinkedList list;
  // Ownership lets the list free the records on each return path, which is why they are copied
  // into out below.
  list.setOwnership(CmContainer::kOwning);
  UsageProfiler profiler(&list, nullptr, nullptr);
  profiler.setLimits(limits);
  const UsageProfileReadResult result = readUsageProfileStream(&stream, profiler);
  if (result != kUsageProfileRead) return result;
  out.applicationName = profiler.getApplicationName().text();
  out.applicationVersion = profiler.getApplicationVersion().text();
  out.skipped = profiler.getSkipped();
  out.records.reserve(size_t(list.getCount()));
  for (auto* node = list.getHead(); node; node = node->next) {
    // The cast needs no class check here, since restoreState alone filled this list.
    auto* record = static_cast<UsageProfile*>(node->element);
    out.records.push_back({record->label.text(), record->group.text(), record->count});
  }
  return kUsageProfileRead;
}

UsageProfileReadResult readUsageProfileFile(const char* path, UsageProfileContent& out,
                                            const UsageProfileLimits& limits) {
  out = UsageProfileContent();
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return kUsageProfileMissing;
  // The size is checked before anything is allocated for the content.
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  // size stays -1 when the seek to the end fails, so one test covers a failed seek and a failed
  // ftell.
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return kUsageProfileMissing;
  }
  if (int64_t(size) > limits.maxBytes) {
    std::fclose(file);
    return kUsageProfileTooLarge;
  }
  // The extra byte keeps the buffer non-empty for an empty file; only the bytes read are passed
  // on.
  std::vector<char> bytes(size_t(size) + 1, '\0');
  const size_t read = std::fread(bytes.data(), 1, size_t(size), file);
  std::fclose(file);
  // A short read counts as missing, so a partly read document is never parsed.
  if (read != size_t(size)) return kUsageProfileMissing;
  return readUsageProfileBytes(bytes.data(), read, out, limits);
}

void registerUsageProfileClasses() {
  CmClassRegistry::registerClasses({&UsageProfile::kMetaClass, &UsageProfiler::kMetaClass});
}
