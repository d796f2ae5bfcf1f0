// The editor's text tables: AReader (a text read whole from the content archives or a
// disk file, handed out line by line), NonMouseAreaReader ("Mouse.txt": number triples
// for the hit tests of controls) and GenreReader ("Genre.txt": named groups for sliders
// and option menus).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DiskImageStore;

class AReader {
 public:
  // fromArchives: a virtual path of the content archives (the toolkit's content store);
  // else a disk file read as text lines.
  AReader(const std::string& path, bool fromArchives);
  // Over a text held in memory.
  explicit AReader(std::string text);
  virtual ~AReader() = default;

  virtual bool parse() = 0;

  bool isGood() const { return good_; }
  // The next line without its "\n"; empty at the end of the text.
  std::string readLine();
  bool atEnd() const { return position_ >= text_.size(); }

 protected:
  std::string text_;
  size_t position_ = 0;
  bool good_ = false;
};

// Where a table's record applies: a page and a control position on it.
struct TablePlace {
  int32_t page = 0, x = 0, y = 0;
};

struct MouseRecord : TablePlace {
  struct Triple {
    int32_t a, b, c;
  };
  std::vector<Triple> triples;
};

struct GenreGroup {
  static constexpr size_t kMaxNameBytes = 999;
  static constexpr size_t kMaxMemberBytes = 979;
  std::string name;
  std::vector<std::string> members;
};

struct GuiRecord : TablePlace {
  std::vector<GenreGroup> groups;
};

class NonMouseAreaReader : public AReader {
 public:
  using AReader::AReader;
  bool parse() override;
  const std::vector<MouseRecord>& records() const { return records_; }

 private:
  std::vector<MouseRecord> records_;
};

class GenreReader : public AReader {
 public:
  using AReader::AReader;
  bool parse() override;
  const std::vector<GuiRecord>& records() const { return records_; }
  const std::vector<GenreGroup>& groups() const { return groups_; }

 private:
  std::vector<GuiRecord> records_;
  std::vector<GenreGroup> groups_;
};

// Scans a line as a formatted scan does with literal text and "%d" fields: the literal
// prefix, then up to count numbers separated by "|". Fields that do not scan stay 0;
// answers the number scanned.
int scanTableInts(const std::string& line, const char* prefix, int32_t* out, int count);
