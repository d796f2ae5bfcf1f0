/*
 * Loads preset files from a folder under the install folder into one compound or into the
 * compounds of its whole graph. loadUserPresets checks the folder name and extension, creates the
 * folder if needed, lists it and takes the files one at a time. Each file is read whole and walked
 * by checkPresetText, and only then parsed by the compound's readPreset. A file that fails either
 * step adds a message to the problems and is skipped, so the others still load.
 */
#include "engine/effects/UserPresetFolders.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Observable.h"
#include "engine/Platform.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The preset reader's line limit (a 100 000-byte buffer).
constexpr std::size_t kMaxPresetLine = 99999;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The cast keeps bytes from 128 up, as in UTF-8 names, from counting as control characters where
// char is signed.
bool isForbidden(char c) {
  return static_cast<unsigned char>(c) < 32 || c == ':' || c == '*' || c == '?' || c == '"' ||
         c == '<' || c == '>' || c == '|';
}

// Walks a preset block the way the preset reader does: lines end at a line feed, the
// data ends where only NUL bytes are left.
class PresetWalk {
 public:
  // Keeps a reference, so the bytes must outlive the walk.
  explicit PresetWalk(const std::string& bytes) : bytes_(bytes) {}

  // A NUL followed by any other byte does not end the data: the scan looks at the rest, not just
  // at the next byte.
  bool atEnd() const {
    for (std::size_t i = pos_; i < bytes_.size(); ++i)
      if (bytes_[i] != '\0') return false;
    return true;
  }

  // false when the data has ended or the line is too long.
  bool line(std::string& out, std::string& why) {
    if (atEnd()) {
      // Counted even on failure, so the message names the line that was expected.
      ++number_;
      why = "the text ends early";
      return false;
    }
    ++number_;
    // The last line may lack a line feed; find then gives npos and min turns it into the end of
    // the data.
    const std::size_t end = std::min(bytes_.find('\n', pos_), bytes_.size());
    if (end - pos_ > kMaxPresetLine) {
      why = "a line longer than " + std::to_string(kMaxPresetLine) + " characters";
      return false;
    }
    out.assign(bytes_, pos_, end - pos_);
    // A NUL cuts the text of the line, but the walk still moves on to the next line feed.
    const std::size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    if (!out.empty() && out.back() == '\r') {
      out.pop_back();
      // Only the first line decides whether the text counts as CR LF, so this must run before pos_
      // moves on.
      if (pos_ == 0) crlf_ = true;
    }
    pos_ = end < bytes_.size() ? end + 1 : end;
    return true;
  }

  // One raw byte and its line end; in CR LF text, CR LF itself is controller 10.
  bool controller(std::string& why) {
    if (atEnd()) {
      ++number_;
      why = "the text ends early";
      return false;
    }
    ++number_;
    // In CR LF text controller 10 is "\r\n\r\n". This steps over the first CR, the next statement
    // over its LF, and the remaining pair is taken as the line end. Without crlf_, controller 13
    // in LF text, "\r\n", would be misread as controller 10.
    if (crlf_ && bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    if (pos_ >= bytes_.size() || bytes_[pos_] == '\n') {
      pos_ = std::min(pos_ + 1, bytes_.size());
      return true;
    }
    if (bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') {
      pos_ += 2;
      return true;
    }
    why = "a controller line holds more than one byte";
    return false;
  }

  // Number of the line last attempted, from 1; a controller counts as one line even if its byte is
  // a line feed.
  int number() const { return number_; }

 private:
  const std::string& bytes_;
  std::size_t pos_ = 0;
  int number_ = 0;
  bool crlf_ = false;
};

// from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand. Text
// after the digits is ignored: " +12 x" gives 12. Negative numbers and those too large for an int
// are refused.
bool scanCount(const std::string& line, int& out) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == '+') ++i;
  const auto result = std::from_chars(line.data() + i, line.data() + line.size(), out);
  return result.ec == std::errc() && out >= 0;
}

// from_chars also accepts "inf" and "nan", hence the test for a finite value.
bool scanValue(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == '+') ++i;
  float value = 0.0f;
  const auto result = std::from_chars(line.data() + i, line.data() + line.size(), value);
  return result.ec == std::errc() && std::isfinite(value);
}

// The whole file, or false with the reason.
bool readFile(const std::string& path, std::string& bytes, std::string& why) {
  // Binary mode keeps CR and LF bytes as they are, which the controller bytes depend on. The
  // deleter closes the file on each return.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    why = "can't be opened";
    return false;
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0) {
    why = "can't be read";
    return false;
  }
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    why = "can't be read";
    return false;
  }
  // Tested before the buffer is sized, so an oversized file costs no memory.
  if (static_cast<unsigned long>(size) > kMaxUserPresetFileSize) {
    why = "is larger than " + std::to_string(kMaxUserPresetFileSize) + " bytes";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  // An empty file counts as read here; checkPresetText then turns it down as too short.
  const std::size_t got = size > 0 ? std::fread(bytes.data(), 1, bytes.size(), file.get()) : 0;
  if (got != bytes.size()) {
    why = "can't be read";
    return false;
  }
  return true;
}

void addToCompound(CompoundModule& compound, const CmPreset& read) {
  const CmPreset adapted = compound.adaptPreset(read);
  compound.addPreset(adapted);
  compound.notify(NotifyCode::PresetsApplied);
}

void addToGraph(CompoundModule& reader, const CmPreset& read) {
  std::vector<CompoundModule*> compounds;
  reader.getRootCompound()->collectCompoundModules(compounds);
  // A compound whose section is being read has not joined its owner yet.
  if (std::find(compounds.begin(), compounds.end(), &reader) == compounds.end())
    compounds.push_back(&reader);
  for (CompoundModule* compound : compounds) {
    // A copy for each compound, so that fitting the preset to one does not affect the next.
    // Compounds that refuse it get neither preset nor notification.
    CmPreset prepared = read;
    if (!CompoundModule::applyPresetToCompound(*compound, prepared)) continue;
    compound->addPreset(prepared);
    compound->notify(NotifyCode::PresetsApplied);
  }
}

}  // namespace

// Accepts a relative path of one or more parts: "a/b" and "a/b/" pass, while "/a", "a//b",
// "a/../b" and "C:a" do not.
bool isSafeContentName(const std::string& name) {
  if (name.empty() || isSeparator(name.front())) return false;
  std::size_t start = 0;
  // The bound includes name.size() so that the empty part after a trailing separator is visited
  // too.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    const std::string part = name.substr(start, end - start);
    // A trailing separator is allowed; an empty part in the middle is not.
    if (part.empty()) {
      if (end < name.size()) return false;
    } else {
      if (std::any_of(part.begin(), part.end(), isForbidden)) return false;
      // Windows drops trailing dots and blanks, so "..." or ". ." would name the parent.
      if (part.back() == '.' || part.back() == ' ') return false;
    }
    start = end + 1;
  }
  return true;
}

// The extension becomes part of a search pattern, so wildcards are refused along with separators
// and "..".
bool isSafeExtension(const std::string& extension) {
  if (extension.empty()) return false;
  return std::none_of(extension.begin(), extension.end(),
                      [](char c) { return isForbidden(c) || isSeparator(c); }) &&
         extension.find("..") == std::string::npos;
}

// Anything already at the path is left alone, even a plain file.
void ensureContentFolder(const std::string& installFolder, const std::string& name) {
  const std::string path = installFolder + "/" + name;
  if (platform::isDirectory(path) || platform::fileExists(path)) return;
  platform::createFolder(path);
}

bool checkPresetText(const std::string& bytes, int& line, std::string& why) {
  PresetWalk walk(bytes);
  auto fail = [&] {
    line = walk.number();
    return false;
  };
  if (bytes.size() < 10) {
    why = "too short to hold a preset";
    line = 1;
    return false;
  }
  std::string text;
  for (int i = 0; i < 3; ++i)
    if (!walk.line(text, why)) return fail();
  int values = 0;
  if (!walk.line(text, why)) return fail();
  if (!scanCount(text, values)) {
    why = "expected the number of values";
    return fail();
  }
  // A count larger than the file holds ends at the first missing line, not after that many rounds.
  for (int i = 0; i < values; ++i) {
    if (!walk.line(text, why)) return fail();
    if (!walk.line(text, why)) return fail();
    if (!scanValue(text)) {
      why = "expected a number";
      return fail();
    }
    if (!walk.controller(why)) return fail();
  }
  // The text section may be absent; data that ends after the values is complete.
  if (walk.atEnd()) return true;
  int texts = 0;
  if (!walk.line(text, why)) return fail();
  if (!scanCount(text, texts)) {
    why = "expected the number of texts";
    return fail();
  }
  // A name and a text each; a count past the file ends with it.
  for (int i = 0; i < texts; ++i)
    for (int k = 0; k < 2; ++k)
      if (!walk.line(text, why)) return fail();
  return true;
}

// True means the listing was not empty, even if all its files were skipped. A refused name or
// extension returns false without adding a problem.
bool loadUserPresets(CompoundModule& compound, const std::string& installFolder,
                     const std::string& folder, const std::string& extension, bool applyToAll,
                     std::vector<std::string>& problems) {
  // Must come before ensureContentFolder, or a refused name could still create a folder.
  if (!isSafeContentName(folder) || !isSafeExtension(extension)) return false;
  const std::string dotted = "." + extension;
  ensureContentFolder(installFolder, folder);
  const std::string folderPath = installFolder + "/" + folder + "/";
  const std::vector<std::string> names = platform::listDirectory(installFolder + "/" + folder,
                                                                 "*" + dotted);
  if (names.empty()) return false;

  std::vector<std::string> paths;
  // A second filter on the listing, case-sensitive: with extension "abc", "x.ABC" is dropped.
  for (const std::string& name : names)
    if (name.find(dotted) != std::string::npos) paths.push_back(folderPath + name);

  for (const std::string& path : paths) {
    std::string bytes, why;
    if (!readFile(path, bytes, why)) {
      problems.push_back("User preset file [" + path + "] " + why + "; file skipped");
      continue;
    }
    int line = 0;
    // Runs before readPreset, so the parser only sees text whose counts, numbers and line lengths
    // have been checked.
    if (!checkPresetText(bytes, line, why)) {
      problems.push_back("User preset file [" + path + "] line " + std::to_string(line) + ": " +
                         why + "; file skipped");
      continue;
    }
    std::string firstLine;
    const CmPreset read =
        compound.readPreset(bytes.data(), static_cast<int>(bytes.size()), firstLine, false);
    if (applyToAll) addToGraph(compound, read);
    else addToCompound(compound, read);
  }
  return true;
}
