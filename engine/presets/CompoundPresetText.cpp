// The text block of a preset: writer and readers. The blocks are the plug-in's program
// and bank chunks, kept by hosts in their projects, so the layout is fixed:
//   effect name, compound name, preset name, N, N x (name, value "%g" with more digits
//   when six do not give it back, controller as one raw byte), M, M x (name, text),
//   [editor value], ["VersionTrace:" V, V x version], NUL.
#include "engine/graph/CompoundModule.h"
#include "engine/effects/EffectText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace {

constexpr int kMinBlockSize = 10;
// A reader buffer of 100 000 bytes: lines of at most 99 999 characters.
constexpr size_t kMaxLineLength = 99999;
constexpr const char* kVersionTraceTag = "VersionTrace:";

void appendLine(std::string& out, const std::string& text) {
  // A line feed inside a name or text would split the line and shift every later one.
  for (char c : text) out += c == '\n' ? ' ' : c;
  out += '\n';
}

void appendNumber(std::string& out, long long value) {
  out += std::to_string(value);
  out += '\n';
}

// printf's "%g", in the C locale whatever the host's locale: six significant digits, or
// as many more as the value needs to read back as itself (a value read from six digits
// writes them again).
void appendValue(std::string& out, float value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  for (int digits = 7; digits <= 9 && std::isfinite(value); ++digits) {
    float back = 0.0f;
    std::from_chars(text, result.ptr, back);
    if (back == value) break;
    result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
  }
  out.append(text, result.ptr);
  out += '\n';
}

// "%d" from the start of the line: blanks, a sign, digits; saturates. false: no number.
bool scanLeadingInt(std::string_view line, size_t from, int& out) {
  size_t i = from;
  while (i < line.size() && isScanSpace(line[i])) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return false;
  long long value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
    value = std::min<long long>(value * 10 + (line[i] - '0'), 1LL << 32);
  if (negative) value = -value;
  out = static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
  return true;
}

int intOrZero(std::string_view line) {
  int value = 0;
  return scanLeadingInt(line, 0, value) ? value : 0;
}

// "%f" from the start of the line; 0 when it does not scan or is not a finite number.
float floatOrZero(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isScanSpace(line[i])) ++i;
  if (i < line.size() && line[i] == '+') ++i;
  float value = 0.0f;
  const auto result = std::from_chars(line.data() + i, line.data() + line.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0.0f;
  return value;
}

// Lines of a block that came from outside: nothing is read past `size`, and a count in
// the data never makes the reader go on after the data ends.
class BlockReader {
 public:
  BlockReader(const char* data, size_t size) : data_(data), size_(size) {}

  // Only the block's terminating NUL (or nothing) is left.
  bool atEnd() const {
    for (size_t i = pos_; i < size_; ++i)
      if (data_[i] != '\0') return false;
    return true;
  }

  // The next line without its line feed, read as C text (it ends at a NUL), lent until the
  // data goes. In a block whose lines end in CR LF the carriage return of the line end is
  // removed; elsewhere a final carriage return belongs to the text. A line over the limit
  // marks the read failed; the rest of it is skipped so the next line is still a line.
  std::string_view line() {
    const size_t left = size_ - pos_;
    const void* lf = left ? std::memchr(data_ + pos_, '\n', left) : nullptr;
    const size_t length = lf ? static_cast<const char*>(lf) - (data_ + pos_) : left;
    if (length > kMaxLineLength) failed_ = true;
    const char* start = data_ + pos_;
    // The first line tells how the block's lines end.
    if (pos_ == 0 && lf && length > 0 && start[length - 1] == '\r') crlf_ = true;
    const size_t kept = std::min(length, kMaxLineLength);
    const void* nul = kept ? std::memchr(start, '\0', kept) : nullptr;
    std::string_view text(start, nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : kept);
    if (crlf_ && !nul && !text.empty() && text.back() == '\r') text.remove_suffix(1);
    pos_ += length + (lf ? 1 : 0);
    lineEnded_ = lf != nullptr;
    lineWhole_ = lf && !nul && length <= kMaxLineLength;
    return text;
  }

  // Whether the last line read ended in a line feed rather than at the end of the data.
  bool lineEnded() const { return lineEnded_; }
  // Whether the last line read was all text: ended by a line feed, no NUL, not too long.
  bool lineWhole() const { return lineWhole_; }

  // Whether the next byte is the block's NUL (or the data ends there); takes the NUL.
  bool blockEnds() {
    if (pos_ >= size_) return true;
    if (data_[pos_] != '\0') return false;
    ++pos_;
    return true;
  }

  // A controller and its line end exactly as the writer puts them.
  bool wholeController(uint8_t& value) {
    if (pos_ >= size_) return false;
    value = static_cast<uint8_t>(data_[pos_++]);
    if (crlf_ && value == '\r' && pos_ < size_ && data_[pos_] == '\n') {
      value = '\n';
      ++pos_;
    }
    if (crlf_ && pos_ + 1 < size_ && data_[pos_] == '\r' && data_[pos_ + 1] == '\n') {
      pos_ += 2;
      return true;
    }
    if (pos_ < size_ && data_[pos_] == '\n') {
      ++pos_;
      return true;
    }
    return false;
  }

  // A controller: exactly one raw byte (10 and 13 included) and its line end. Any
  // further bytes on the line are skipped. In a block whose lines end in CR LF (a file
  // written in text mode) controller 10 itself became CR LF.
  uint8_t controller() {
    if (pos_ >= size_) return CmPresetParam::kNoController;
    auto value = static_cast<uint8_t>(data_[pos_++]);
    if (crlf_ && value == '\r' && pos_ < size_ && data_[pos_] == '\n') {
      value = '\n';
      ++pos_;
    }
    if (pos_ < size_ && data_[pos_] == '\n') {
      ++pos_;
    } else if (pos_ + 1 < size_ && data_[pos_] == '\r' && data_[pos_ + 1] == '\n') {
      pos_ += 2;
    } else if (pos_ < size_) {
      line();
    }
    return value;
  }

  size_t position() const { return pos_; }
  bool failed() const { return failed_; }

 private:
  const char* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
  bool lineEnded_ = false;
  bool lineWhole_ = false;
  bool crlf_ = false;
};

// The lines every reader shares: the names, the numeric and string entries and the
// editor value. An entry cut off by the end of the data is left out.
CmPreset readEntries(BlockReader& reader, std::string& firstLine, bool withEditorValue,
                     int& editorValue) {
  CmPreset preset;
  firstLine = reader.line();
  preset.setOwnerName(std::string(reader.line()));
  preset.setName(std::string(reader.line()));

  const int numeric = intOrZero(reader.line());
  for (int i = 0; i < numeric && !reader.atEnd(); ++i) {
    const std::string name(reader.line());
    if (reader.atEnd()) break;
    const float value = floatOrZero(reader.line());
    // A value cut inside its line is not kept; one whose controller line is missing is,
    // without a controller.
    if (!reader.lineEnded()) break;
    const uint8_t controller =
        reader.atEnd() ? CmPresetParam::kNoController : reader.controller();
    preset.addParamEntry(name, value, controller, true);
  }
  if (reader.atEnd()) return preset;

  const int strings = intOrZero(reader.line());
  for (int i = 0; i < strings && !reader.atEnd(); ++i) {
    const std::string name(reader.line());
    if (reader.atEnd()) break;
    preset.setStringValue(name, std::string(reader.line()));
  }
  if (withEditorValue && !reader.atEnd()) editorValue = intOrZero(reader.line());
  return preset;
}

// A count line read whole: digits only (after blanks, as "%d" skips them), 0 to `most`.
bool wholeCount(std::string_view line, size_t from, int most, int& out) {
  size_t i = from;
  while (i < line.size() && isScanSpace(line[i])) ++i;
  if (i >= line.size()) return false;
  long long value = 0;
  for (; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    value = value * 10 + (line[i] - '0');
    if (value > most) return false;
  }
  out = static_cast<int>(value);
  return true;
}

// A whole line that is a 32-bit number (a version or the editor value).
bool wholeInt(std::string_view line, int& out) {
  size_t i = 0;
  while (i < line.size() && isScanSpace(line[i])) ++i;
  const bool negative = i < line.size() && line[i] == '-';
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
  int magnitude = 0;
  if (!wholeCount(line, i, std::numeric_limits<int>::max(), magnitude) ||
      (i < line.size() && isScanSpace(line[i])))
    return false;
  out = negative ? -magnitude : magnitude;
  return true;
}

// A whole line that is one finite number.
bool wholeValue(std::string_view line, float& out) {
  size_t i = 0;
  while (i < line.size() && isScanSpace(line[i])) ++i;
  if (i < line.size() && line[i] == '+') ++i;
  const char* end = line.data() + line.size();
  const auto result = std::from_chars(line.data() + i, end, out);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

// One block read whole or not at all (CompoundModule::readWholePreset): every line ended,
// every count and number whole, the version trace complete, then the block's NUL or the end
// of the data. What it reads goes to `sink` as it goes (owner, name, value, text, version:
// lent texts); false at the first part that does not read, with `used` and `editorValue`
// as they were. Allocates nothing itself.
template <class Sink>
bool scanWholeBlock(const char* block, int size, bool withEditorValue, Sink& sink, int& used,
                    int& editorValue) {
  if (!block || size < kMinBlockSize) return false;
  BlockReader reader(block, static_cast<size_t>(size));
  // Each entry takes at least four bytes, each version two: a count above that lies.
  const int most = size / 2;
  reader.line();
  if (!reader.lineWhole()) return false;
  sink.owner(reader.line());
  if (!reader.lineWhole()) return false;
  sink.name(reader.line());
  if (!reader.lineWhole()) return false;

  int count = 0;
  std::string_view text = reader.line();
  if (!reader.lineWhole() || !wholeCount(text, 0, most, count)) return false;
  for (int i = 0; i < count; ++i) {
    const std::string_view name = reader.line();
    if (!reader.lineWhole()) return false;
    float value = 0.0f;
    if (!wholeValue(reader.line(), value) || !reader.lineWhole()) return false;
    uint8_t controller = CmPresetParam::kNoController;
    if (!reader.wholeController(controller)) return false;
    sink.value(name, value, controller);
  }

  int editor = editorValue;
  // Blocks of old writers may end after their numeric entries.
  if (!reader.blockEnds()) {
    text = reader.line();
    if (!reader.lineWhole() || !wholeCount(text, 0, most, count)) return false;
    for (int i = 0; i < count; ++i) {
      const std::string_view name = reader.line();
      if (!reader.lineWhole()) return false;
      const std::string_view value = reader.line();
      if (!reader.lineWhole()) return false;
      sink.text(name, value);
    }
    bool versionsRead = false;
    for (bool editorRead = !withEditorValue; !reader.blockEnds();) {
      text = reader.line();
      if (!reader.lineWhole() || versionsRead) return false;
      if (text.compare(0, std::strlen(kVersionTraceTag), kVersionTraceTag) == 0) {
        if (!wholeCount(text, std::strlen(kVersionTraceTag), most, count)) return false;
        for (int i = 0; i < count; ++i) {
          int version = 0;
          if (!wholeInt(reader.line(), version) || !reader.lineWhole()) return false;
          sink.version(version);
        }
        versionsRead = true;
      } else if (!editorRead && wholeInt(text, editor)) {
        editorRead = true;
      } else {
        return false;
      }
    }
  }
  used = static_cast<int>(reader.position());
  editorValue = editor;
  return true;
}

// A chunk's blocks back to back, each taken by scan(index, block, bytes left, taken), then
// nothing but NULs to its end.
template <class Scan>
bool scanChunk(const char* data, int size, int blocks, Scan&& scan) {
  // Each block takes at least one byte: a count above the size lies.
  if (!data || size <= 0 || blocks <= 0 || blocks > size) return false;
  int position = 0;
  for (int k = 0; k < blocks; ++k) {
    int taken = 0;
    if (!scan(k, data + position, size - position, taken)) return false;
    position += taken;
  }
  for (int i = position; i < size; ++i)
    if (data[i] != '\0') return false;
  return true;
}

CmPreset emptyCurrent(std::string& firstLine) {
  firstLine.clear();
  return CmPreset("Current");
}

}  // namespace

std::vector<char> CompoundModule::writePreset(const CmPreset& preset, bool withEditorValue) {
  std::string text;
  appendLine(text, effectName_);
  appendLine(text, getName());
  appendLine(text, preset.getName());

  const auto& entries = preset.getParamEntries();
  appendNumber(text, static_cast<long long>(entries.size()));
  for (const CmPresetParam& entry : entries) {
    appendLine(text, entry.getName());
    appendValue(text, entry.getValue());
    text += static_cast<char>(entry.getController());
    text += '\n';
  }
  const auto& strings = preset.getStringEntries();
  appendNumber(text, static_cast<long long>(strings.size()));
  for (const CmPresetStrParam& entry : strings) {
    appendLine(text, entry.getName());
    appendLine(text, entry.getText());
  }
  if (withEditorValue) appendNumber(text, editorValue_);

  const std::vector<int> trace = getVersionTrace();
  if (!trace.empty()) {
    text += kVersionTraceTag;
    appendNumber(text, static_cast<long long>(trace.size()));
    for (int version : trace) appendNumber(text, version);
  }
  std::vector<char> block(text.begin(), text.end());
  block.push_back('\0');
  return block;
}

CmPreset CompoundModule::readPreset(const char* block, int size, std::string& firstLine,
                                    bool withEditorValue) {
  if (!block || size < kMinBlockSize) return emptyCurrent(firstLine);
  BlockReader reader(block, static_cast<size_t>(size));
  CmPreset preset = readEntries(reader, firstLine, withEditorValue, editorValue_);
  // The version lines are skipped: only the chunk readers take them.
  if (!reader.atEnd()) {
    const int count = intOrZero(reader.line());
    for (int i = 0; i < count && !reader.atEnd(); ++i) reader.line();
  }
  return preset;
}

bool CompoundModule::readWholePreset(const char* block, int size, bool withEditorValue,
                                     CmPreset& preset, int& used, std::vector<int>& trace,
                                     int& editorValue) {
  // What the scan hands over, kept.
  struct Keep {
    CmPreset read;
    std::vector<int> versions;
    void owner(std::string_view text) { read.setOwnerName(std::string(text)); }
    void name(std::string_view text) { read.setName(std::string(text)); }
    void value(std::string_view name, float value, uint8_t controller) {
      read.addParamEntry(std::string(name), value, controller, true);
    }
    void text(std::string_view name, std::string_view text) {
      read.setStringValue(std::string(name), std::string(text));
    }
    void version(int version) { versions.push_back(version); }
  } keep;
  int editor = editorValue;
  if (!scanWholeBlock(block, size, withEditorValue, keep, used, editor)) return false;
  preset = std::move(keep.read);
  trace = std::move(keep.versions);
  editorValue = editor;
  return true;
}

bool CompoundModule::checkWholePreset(const char* block, int size, bool withEditorValue, int& used,
                                      int& newestVersion) {
  // Nothing is kept but the newest version.
  struct Check {
    int newest;
    void owner(std::string_view) {}
    void name(std::string_view) {}
    void value(std::string_view, float, uint8_t) {}
    void text(std::string_view, std::string_view) {}
    void version(int version) { newest = std::max(newest, version); }
  } check{newestVersion};
  int editor = 0;
  int taken = 0;
  if (!scanWholeBlock(block, size, withEditorValue, check, taken, editor)) return false;
  used = taken;
  newestVersion = check.newest;
  return true;
}

bool CompoundModule::checkPresetChunk(const char* data, int size, int blocks, bool withEditorValue,
                                      int& newestVersion) {
  int newest = newestVersion;
  const bool whole = scanChunk(data, size, blocks, [&](int, const char* block, int left, int& taken) {
    return checkWholePreset(block, left, withEditorValue, taken, newest);
  });
  if (whole) newestVersion = newest;
  return whole;
}

bool CompoundModule::firstBlockValue(const char* data, int size, bool withEditorValue, std::string_view name,
                                     float& value) {
  struct Find {
    std::string_view wanted;
    bool found = false;
    float last = 0.0f;
    void owner(std::string_view) {}
    void name(std::string_view) {}
    void value(std::string_view entry, float v, uint8_t) {
      if (entry != wanted) return;
      found = true;
      last = v;
    }
    void text(std::string_view, std::string_view) {}
    void version(int) {}
  } find{name};
  int used = 0, editor = 0;
  if (!data || size <= 0 || !scanWholeBlock(data, size, withEditorValue, find, used, editor) || !find.found)
    return false;
  value = find.last;
  return true;
}

bool CompoundModule::readPresetChunk(const char* data, int size, int blocks, bool withEditorValue,
                                     std::vector<ChunkBlock>& read, int& editorValue) {
  std::vector<ChunkBlock> taken;
  int editor = editorValue;
  const bool whole = scanChunk(data, size, blocks, [&](int k, const char* block, int left, int& used) {
    if (k == 0) taken.resize(static_cast<size_t>(blocks));
    ChunkBlock& into = taken[static_cast<size_t>(k)];
    return readWholePreset(block, left, withEditorValue, into.preset, used, into.trace, editor);
  });
  if (!whole) return false;
  read = std::move(taken);
  editorValue = editor;
  return true;
}
