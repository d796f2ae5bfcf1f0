/*
 * Turns text files into data lines and lines into typed words. readDataLine passes over lines
 * without data; a LineWords cursor then steps through one line, its typed readers taking each word
 * through nextText and nextWord. A word that fails to convert is still consumed, so the next call
 * moves on.
 */
#include "samplers/ContentLines.h"

#include "engine/content/DbFileWrapper.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <memory>
#include <sstream>

namespace {

constexpr char kSeparators[] = " \t\r\n";

// strchr also matches the terminating null, so '\0' is ruled out first and counts as part of a
// word.
bool isSeparator(char c) { return c != '\0' && std::strchr(kSeparators, c) != nullptr; }

// The number at the start of the word, read as a stream reads a float; 0 when none.
float wordToFloat(const std::string& word) {
  std::istringstream in(word);
  // Keeps the point as decimal mark whatever the global locale: 0.5 stays 0.5.
  in.imbue(std::locale::classic());
  float value = 0.0f;
  if (!(in >> value)) return 0.0f;
  return value;
}

}  // namespace

bool readDataLine(DbFileWrapper& file, std::string& line) {
  // Not zeroed: readLine terminates what it reads, and the content's lines are read by
  // the thousand.
  const std::unique_ptr<char[]> buffer(new char[kMaxDataLine + 1]);
  while (file.eof() == 0) {
    if (!file.readLine(buffer.get(), kMaxDataLine + 1)) return false;
    std::size_t n = std::strlen(buffer.get());
    // Disk files keep the line end; archive entries drop it.
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) --n;
    if (n == 0) continue;
    const char first = buffer[0];
    // A leading tab does not skip the line; nextWord steps over it later.
    if (first == ' ' || first == ';' || first == '\r') continue;
    line.assign(buffer.get(), n);
    return true;
  }
  return false;
}

LineWords::LineWords(std::string text) : text_(std::move(text)) {}

bool LineWords::nextWord(std::size_t& start, std::size_t& length) {
  while (position_ < text_.size() && isSeparator(text_[position_])) ++position_;
  if (position_ >= text_.size()) return false;
  start = position_;
  while (position_ < text_.size() && !isSeparator(text_[position_])) ++position_;
  length = position_ - start;
  return true;
}

bool LineWords::nextText(std::string& word) {
  std::size_t start = 0, length = 0;
  if (!nextWord(start, length)) return false;
  word.assign(text_, start, length);
  return true;
}

bool LineWords::nextNumber(float& value) {
  std::string word;
  if (!nextText(word)) return false;
  value = wordToFloat(word);
  return true;
}

int LineWords::nextInteger(int& value) {
  std::string word;
  if (!nextText(word)) return 0;
  const char* begin = word.c_str();
  char* end = nullptr;
  const long v = std::strtol(begin, &end, 10);
  // No digits converted: abc gives 0, while 12abc passes and yields 12.
  if (end == begin) return 0;
  // Clamped, since long can be wider than int: 3000000000 becomes 2147483647.
  value = static_cast<int>(std::min<long>(std::max<long>(v, INT_MIN), INT_MAX));
  return 1;
}

// The temporary cursor starts at position 0, so repeated calls give the same word.
bool firstWordAsNumber(const std::string& text, float& value) { return LineWords(text).nextNumber(value); }

int firstWordAsInteger(const std::string& text, int& value) { return LineWords(text).nextInteger(value); }

bool firstWordAsText(const std::string& text, std::string& word) { return LineWords(text).nextText(word); }
