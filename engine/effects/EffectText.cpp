/*
 * Cuts an effect text into lines and scans the fields of one line against a scanf-style format.
 * EffectLines hands out views into the caller's text and keeps a position, a line number and a
 * too-long flag in step with each line read. scanEffectFields walks format and line together,
 * passing one index to the number scanners, which move it past a number only when they succeed.
 * Fields are written as they are matched, so a scan that stops early leaves the later targets as
 * the caller set them.
 */
#include "engine/effects/EffectText.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <limits>

EffectLines::EffectLines(std::string_view text) : text_(text) {
  // The text ends at its first NUL byte, as a C string would, even if the view given is longer.
  const std::size_t nul = text_.find('\0');
  if (nul != std::string_view::npos) text_ = text_.substr(0, nul);
}

bool EffectLines::next(std::string_view& line) {
  if (atEnd()) return false;
  std::size_t end = text_.find('\n', position_);
  std::size_t following = end == std::string_view::npos ? text_.size() : end + 1;
  if (end == std::string_view::npos) end = text_.size();
  line = text_.substr(position_, end - position_);
  // The carriage return goes before the length is measured, so a CRLF file gets the same length
  // limit as an LF one.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  position_ = following;
  ++lineNumber_;
  lastTooLong_ = line.size() > kMaxLineLength;
  return true;
}

bool EffectLines::next(std::string& line) {
  std::string_view view;
  if (!next(view)) return false;
  line.assign(view.data(), view.size());
  return true;
}

// The next line read is numbered lineNumber + 1, so pass the number of the line before position. A
// position past the end is clamped to the end.
void EffectLines::seek(std::size_t position, int lineNumber) {
  position_ = position < text_.size() ? position : text_.size();
  lineNumber_ = lineNumber;
  lastTooLong_ = false;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void skipSpace(std::string_view s, std::size_t& i) {
  while (i < s.size() && isScanSpace(s[i])) ++i;
}

bool scanInt(std::string_view s, std::size_t& i, int& out) {
  skipSpace(s, i);
  std::size_t p = i;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  if (p >= s.size() || !isDigit(s[p])) return false;
  long long value = 0;
  for (; p < s.size() && isDigit(s[p]); ++p) {
    // Growth stops once the value exceeds INT_MAX + 1, so long long can't overflow, yet the
    // remaining digits are still consumed. "99999999999" stops growing at 9999999999 and is
    // clamped to 2147483647 below.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (s[p] - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  out = static_cast<int>(value);
  i = p;
  return true;
}

// Decimal numbers with an optional fraction and exponent (no hex, infinity or NaN).
bool scanFloat(std::string_view s, std::size_t& i, float& out) {
  skipSpace(s, i);
  std::size_t p = i;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  // The sign is kept out of the range given to from_chars, which rejects a leading '+'.
  const std::size_t start = p;
  std::size_t digits = 0;
  while (p < s.size() && isDigit(s[p])) ++p, ++digits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && isDigit(s[p])) ++p, ++digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  if (digits == 0) return false;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    std::size_t q = p + 1;
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
    // An 'e' counts as an exponent only if digits follow. "3em" therefore reads as 3 and leaves
    // "em" for the rest of the format.
    if (q < s.size() && isDigit(s[q])) {
      while (q < s.size() && isDigit(s[q])) ++q;
      p = q;
    }
  }
  float value = 0.0f;
  const auto result = std::from_chars(s.data() + start, s.data() + p, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a float: infinity or zero, as strtof gives.
    const bool tiny = [&] {
      std::size_t e = start;
      while (e < p && (isDigit(s[e]) || s[e] == '.')) ++e;
      return e < p && s[e + 1] == '-';
    }();
    value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
  } else if (result.ec != std::errc()) {
    return false;
  }
  out = negative ? -value : value;
  i = p;
  return true;
}

}  // namespace

// Returns the number of targets filled, stopping at the first mismatch. With "P|%d|%d", the line
// "P|7|" gives 1 and leaves the second target untouched.
int scanEffectFields(std::string_view line, const char* format, const ScanTarget* targets,
                     int count) {
  std::size_t i = 0;
  int filled = 0;
  for (const char* f = format; *f;) {
    // Space in the format matches any run of space in the line, including none.
    if (isScanSpace(*f)) {
      skipSpace(line, i);
      ++f;
      continue;
    }
    if (*f != '%' || f[1] == '%') {
      const char literal = *f == '%' ? '%' : *f;
      f += *f == '%' ? 2 : 1;
      // A literal missing after the last conversion doesn't lower the count, so callers can't
      // detect it from the result.
      if (i >= line.size() || line[i] != literal) return filled;
      ++i;
      continue;
    }
    ++f;  // the conversion letter
    if (filled >= count) return filled;
    const ScanTarget& target = targets[filled];
    switch (*f) {
      case 'd': {
        // The kind is checked before the cast, since the target's pointer carries no type of its
        // own.
        if (target.kind() != ScanTarget::Kind::Int) return filled;
        int value = 0;
        if (!scanInt(line, i, value)) return filled;
        *static_cast<int*>(target.out()) = value;
        ++f;
        break;
      }
      case 'f': {
        if (target.kind() != ScanTarget::Kind::Float) return filled;
        float value = 0.0f;
        if (!scanFloat(line, i, value)) return filled;
        *static_cast<float*>(target.out()) = value;
        ++f;
        break;
      }
      case 'c': {
        // Unlike the number and 's' conversions, this one skips no leading space: a blank is a
        // valid character.
        if (target.kind() != ScanTarget::Kind::Char || i >= line.size()) return filled;
        *static_cast<char*>(target.out()) = line[i++];
        ++f;
        break;
      }
      case 's': {
        if (target.kind() != ScanTarget::Kind::Text) return filled;
        skipSpace(line, i);
        const std::size_t start = i;
        while (i < line.size() && !isScanSpace(line[i])) ++i;
        if (i == start) return filled;
        static_cast<std::string*>(target.out())->assign(line.data() + start, i - start);
        ++f;
        break;
      }
      case '[': {
        if (target.kind() != ScanTarget::Kind::Text) return filled;
        ++f;
        const bool negated = *f == '^';
        if (negated) ++f;
        const char* setStart = f;
        if (*f == ']') ++f;  // a leading ']' belongs to the set
        while (*f && *f != ']') ++f;
        if (!*f) return filled;  // unterminated set
        // Members are compared one by one, so a '-' in a set stands for itself and "a-z" is not a
        // range.
        const std::string_view set(setStart, static_cast<std::size_t>(f - setStart));
        ++f;
        // Sets are a few characters: a plain walk beats a search call per character.
        auto inSet = [&set](char c) {
          for (const char member : set)
            if (member == c) return true;
          return false;
        };
        const std::size_t start = i;
        while (i < line.size() && inSet(line[i]) != negated) ++i;
        // An empty match ends the scan: "%[^|]|%[^|]" on "|b" returns 0 and never reaches "b".
        if (i == start) return filled;
        static_cast<std::string*>(target.out())->assign(line.data() + start, i - start);
        break;
      }
      // Widths and '*' end up here too, so "%20s" ends the scan at that point.
      default:
        return filled;
    }
    ++filled;
  }
  return filled;
}
