// EffectLines, ScanTarget, scanEffectLine: reading the line-oriented text of effect files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The blanks of scanf: space, tab, line feed, vertical tab, form feed, carriage return.
inline bool isScanSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The lines of an effect text. The text ends at its first NUL byte; a line ends at a line
// feed, and one carriage return before it (or at the end of the text) is dropped.
class EffectLines {
 public:
  // Longest line the format allows (a 10,000-byte line buffer with its NUL).
  static constexpr std::size_t kMaxLineLength = 9999;

  explicit EffectLines(std::string_view text);

  // The next line; false at the end of the text. The view lives as long as the text.
  bool next(std::string_view& line);
  bool next(std::string& line);
  bool atEnd() const { return position_ >= text_.size(); }
  // 1-based number of the line last returned (0 before the first).
  int lineNumber() const { return lineNumber_; }
  // The line last returned was longer than kMaxLineLength.
  bool lastTooLong() const { return lastTooLong_; }

  // Where the next line starts, and a jump back to such a place.
  std::size_t position() const { return position_; }
  void seek(std::size_t position, int lineNumber);

  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  int lineNumber_ = 0;
  bool lastTooLong_ = false;
};

// One output of a scan: an int, a float, a text or a character.
class ScanTarget {
 public:
  enum class Kind { Int, Float, Text, Char };
  ScanTarget(int& out) : kind_(Kind::Int), out_(&out) {}
  ScanTarget(float& out) : kind_(Kind::Float), out_(&out) {}
  ScanTarget(std::string& out) : kind_(Kind::Text), out_(&out) {}
  ScanTarget(char& out) : kind_(Kind::Char), out_(&out) {}
  Kind kind() const { return kind_; }
  void* out() const { return out_; }

 private:
  Kind kind_;
  void* out_;
};

// Scans a line the way sscanf would with the same format, for the conversions the effect
// formats use: %d (int, saturating), %f (float), %s, %c, %[^...] and %[...] (texts), "%%",
// literal characters and whitespace. Returns the number of targets filled; a conversion that
// does not match ends the scan and leaves its target and the later ones unchanged. A
// conversion whose target has another kind also ends the scan. Floats never come out NaN.
int scanEffectFields(std::string_view line, const char* format, const ScanTarget* targets,
                     int count);

template <class... T>
int scanEffectLine(std::string_view line, const char* format, T&... out) {
  const ScanTarget targets[] = {ScanTarget(out)...};
  return scanEffectFields(line, format, targets, static_cast<int>(sizeof...(T)));
}
