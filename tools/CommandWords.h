// The command lines of the test hosts: words from a script file, numbers in decimal
// or 0x hex, and CommandReader, which hands out a command line word by word.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Appends the words of a script ('#' starts a comment); false when it cannot be read.
inline bool readScriptWords(const std::string& path, std::vector<std::string>& words) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream tokens(line);
    std::string w;
    while (tokens >> w) words.push_back(w);
  }
  return true;
}

inline bool parseNumber(const std::string& text, double& out) {
  const char* s = text.c_str();
  char* end = nullptr;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    out = static_cast<double>(std::strtoll(s, &end, 16));
  else
    out = std::strtod(s, &end);
  return end != s && *end == '\0';
}

class CommandReader {
 public:
  explicit CommandReader(std::vector<std::string> words) : words_(std::move(words)) {}

  bool atEnd() const { return pos_ >= words_.size(); }
  bool word(std::string& out) {
    if (atEnd()) return false;
    out = words_[pos_++];
    return true;
  }
  // Takes the next word only when it is a number.
  bool number(double& out) {
    if (atEnd() || !parseNumber(words_[pos_], out)) return false;
    ++pos_;
    return true;
  }
  // The next word without taking it; empty at the end.
  std::string peek() const { return atEnd() ? std::string() : words_[pos_]; }
  // Takes the next word only when it is the expected one.
  bool take(const std::string& expected) {
    if (atEnd() || words_[pos_] != expected) return false;
    ++pos_;
    return true;
  }

 private:
  std::vector<std::string> words_;
  size_t pos_ = 0;
};
