// readDataLine, LineWords and the first-word readers: the line rules of the content's
// text files (kit definitions, phrase "config.txt" files, "styles.txt").
#pragma once

#include <cstddef>
#include <string>

class DbFileWrapper;

// Longest line read at once; the rest of a longer line comes back as the next line.
constexpr int kMaxDataLine = 10000;

// The next line of the open file that carries data, without its line end (LF or CRLF). Empty lines
// and lines that begin with a blank, ';' or a carriage return are skipped. False at
// the end of the file, leaving line unchanged.
bool readDataLine(DbFileWrapper& file, std::string& line);

// The words of one line, split at blanks, tabs, carriage returns and line feeds, taken
// one after the other. A cursor over its own copy, so two loading threads never share state.
class LineWords {
 public:
  explicit LineWords(std::string text);

  // False (word unchanged) when no word is left.
  bool nextText(std::string& word);
  // The next word as a float (the engine's text-to-number rules); false when no word is left
  // (value unchanged). A word that is no number gives 0, as the text reader does.
  bool nextNumber(float& value);
  // The next word as a decimal integer: 1 when converted, else 0 (value unchanged).
  int nextInteger(int& value);

 private:
  bool nextWord(std::size_t& start, std::size_t& length);

  std::string text_;
  std::size_t position_ = 0;
};

// A text of separators only has no first word: the readers then answer false (0) and
// leave the value unchanged, and the caller skips the line.
bool firstWordAsNumber(const std::string& text, float& value);
int firstWordAsInteger(const std::string& text, int& value);
bool firstWordAsText(const std::string& text, std::string& word);
