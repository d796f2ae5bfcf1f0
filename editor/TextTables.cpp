/*
 * Loads a whole text into memory and turns its lines into records. The AReader constructor fills
 * text_ and sets good_ only on success; parse() then takes lines strictly in order through
 * readLine(), which moves the shared position_. Both parsers depend on that order, including the
 * separator lines they read and discard. They do not test good_ and return true even for an empty
 * text, so a caller learns of a failed load from isGood() alone.
 */
#include "editor/TextTables.h"

#include "editor/toolkit/KgBitmap.h"
#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>

AReader::AReader(const std::string& path, bool fromArchives) {
  if (fromArchives) {
    std::string error;
    const DiskImageStore* store = KgBitmap::currentContentStore();
    // The toolkit's current store has priority; the shared instance is used only when none is set.
    if (!store) {
      DiskImageStore& shared = DiskImageStore::instance(error);
      // A constructor has no result to return, so each failure leaves early with good_ still false
      // and the text empty.
      if (!error.empty()) return;
      store = &shared;
    }
    std::unique_ptr<DbFileWrapper> entry = store->openEntry(path);
    if (!entry || !entry->open("rb")) return;
    std::string bytes(static_cast<size_t>(std::max<int64_t>(0, entry->getSize())), '\0');
    // An empty entry skips the read and still counts as good. The item size is 1, so the result is
    // a byte count, to which the buffer is then shrunk; a negative result becomes an empty text.
    const int64_t got = bytes.empty() ? 0 : entry->read(&bytes[0], 1, bytes.size());
    entry->close();
    bytes.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
    // The text ends at its first zero byte, as a C string would; anything behind it is dropped.
    const size_t zero = bytes.find('\0');
    if (zero != std::string::npos) bytes.resize(zero);
    text_ = std::move(bytes);
    good_ = true;
  } else {
    std::ifstream in(path);
    if (!in) return;
    // getline() removes the line end and the loop puts one back, so the last line ends in "\n"
    // even if the file's does not.
    std::string line;
    while (std::getline(in, line)) text_ += line + "\n";
    good_ = true;
  }
}

AReader::AReader(std::string text) : text_(std::move(text)), good_(true) {}

// An empty result can be a blank line or the end of the text; only atEnd() tells them apart. For
// "A|1\r\nB" the first call gives "A|1" and moves to index 5, the second gives "B" and stops at
// the size, 6.
std::string AReader::readLine() {
  if (atEnd()) return {};
  size_t end = text_.find('\n', position_);
  if (end == std::string::npos) end = text_.size();
  std::string line = text_.substr(position_, end - position_);
  position_ = std::min(text_.size(), end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

namespace {

// "%d": optional white space and sign, decimal digits; clamped to the int range.
bool scanInt(const std::string& line, size_t& at, int32_t& out) {
  // Works on a copy of the position, so a failed scan leaves at untouched.
  size_t i = at;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return false;
  long long value = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
    // The cap keeps a long run of digits from overflowing, yet lies far beyond the int range, so
    // the clamp below still yields the int limit.
    value = std::min<long long>(value * 10 + (line[i] - '0'), 1LL << 40);
    ++i;
  }
  if (negative) value = -value;
  out = static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
  at = i;
  return true;
}

// "%[^|\n]": the text up to the next "|" (or the end), cut at max bytes; false when empty.
bool scanText(const std::string& line, size_t& at, size_t max, std::string& out) {
  out.clear();
  size_t end = line.find('|', at);
  if (end == std::string::npos) end = line.size();
  if (end == at) return false;
  out = line.substr(at, std::min(end - at, max));
  // Moves past the whole text even if only max bytes were kept, so the position always lands on
  // the "|" or the end.
  at = end;
  return true;
}

// Counts read from a table: negative ones read as none.
int32_t count(int32_t n) { return std::max(0, n); }

// A record placed by the first three of fields numbers after the prefix.
template <class Record>
Record placedRecord(const std::string& line, const char* prefix, int fields) {
  // The array limits fields to 4, and fields must be at least 3: scanTableInts() sets only the
  // entries it was asked for, and the first three are read below.
  int32_t numbers[4];
  scanTableInts(line, prefix, numbers, std::min(fields, 4));
  Record record;
  record.page = numbers[0];
  record.x = numbers[1];
  record.y = numbers[2];
  return record;
}

}  // namespace

// All outputs are zeroed first, so callers may use them without checking the result. With prefix
// "Info|" and count 4, "Info|3|x|7" gives 3, 0, 0, 0 and answers 1, as scanning stops at the first
// bad field. Blanks may precede a number but not a "|".
int scanTableInts(const std::string& line, const char* prefix, int32_t* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = 0;
  const size_t length = std::strlen(prefix);
  if (line.compare(0, length, prefix) != 0) return 0;
  size_t at = length;
  int scanned = 0;
  while (scanned < count) {
    if (scanned > 0) {
      if (at >= line.size() || line[at] != '|') break;
      ++at;
    }
    if (!scanInt(line, at, out[scanned])) break;
    ++scanned;
  }
  return scanned;
}

// Each block is a "Page|a|b" line, then a "Info|" lines, b triple lines and one separator line.
// The atEnd() tests bound every loop by the text itself, so an excessive count cannot run on.
bool NonMouseAreaReader::parse() {
  int32_t blocks = 0;
  scanTableInts(readLine(), "Size|", &blocks, 1);
  readLine();
  for (int32_t n = 0; n < count(blocks) && !atEnd(); ++n) {
    int32_t ab[2];
    scanTableInts(readLine(), "Page|", ab, 2);
    std::vector<MouseRecord> block;
    // The fourth number of an Info line is read and not used.
    for (int32_t i = 0; i < count(ab[0]) && !atEnd(); ++i)
      block.push_back(placedRecord<MouseRecord>(readLine(), "Info|", 4));
    for (int32_t i = 0; i < count(ab[1]) && !atEnd(); ++i) {
      int32_t pqr[3];
      scanTableInts(readLine(), "", pqr, 3);
      // Every triple goes to all records of the block, with the first two numbers swapped: "4|5|6"
      // is stored as a = 5, b = 4, c = 6.
      for (MouseRecord& record : block) record.triples.push_back({pqr[1], pqr[0], pqr[2]});
    }
    records_.insert(records_.end(), block.begin(), block.end());
    readLine();
  }
  return true;
}

bool GenreReader::parse() {
  int32_t groupCount = 0, guiCount = 0;
  scanTableInts(readLine(), "Size|", &groupCount, 1);
  readLine();
  scanTableInts(readLine(), "Size|", &guiCount, 1);
  for (int32_t i = 0; i < count(guiCount) && !atEnd(); ++i)
    records_.push_back(placedRecord<GuiRecord>(readLine(), "GUI|", 3));
  readLine();
  for (int32_t g = 0; g < count(groupCount) && !atEnd(); ++g) {
    const std::string line = readLine();
    GenreGroup group;
    int32_t members = 0;
    size_t at = 0;
    // A group header such as "3|Piano" gives three members and the name "Piano"; without the "|"
    // the name stays empty but the members are still read.
    if (scanInt(line, at, members) && at < line.size() && line[at] == '|') {
      ++at;
      scanText(line, at, GenreGroup::kMaxNameBytes, group.name);
    }
    for (int32_t m = 0; m < count(members) && !atEnd(); ++m) {
      std::string name;
      size_t start = 0;
      scanText(readLine(), start, GenreGroup::kMaxMemberBytes, name);
      // An empty line still adds an empty member, which keeps the later members at their index.
      group.members.push_back(name);
    }
    groups_.push_back(std::move(group));
    readLine();
  }
  // The records come before the groups in the text, so this has to wait until all groups are read.
  // Each record gets its own copy of the full list.
  for (GuiRecord& record : records_) record.groups = groups_;
  return true;
}
