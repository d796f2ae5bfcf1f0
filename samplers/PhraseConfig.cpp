/*
 * Reads the text settings of phrase styles into records and turns those records into the entries
 * of a choice list. A list builder takes each name to a by-name reader, which opens the style's
 * config.txt through the disk image store and hands it to the parser for its layout: SA, one fixed
 * run of lines, or PA, repeated groups of five. Parsers fill a local record and move it out at the
 * end, so nothing already in the caller's record survives. Slot 0 of names, records and entries is
 * reserved throughout.
 */
#include "samplers/PhraseConfig.h"

#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"
#include "samplers/ContentLines.h"

#include <memory>

namespace {

// Null when the store lacks the path or the entry can't be opened; the error text is dropped, so
// callers can't tell these apart.
std::unique_ptr<DbFileWrapper> openConfig(const std::string& path) {
  std::string error;
  DiskImageStore& store = DiskImageStore::instance(error);
  if (!store.exists(path)) return nullptr;
  std::unique_ptr<DbFileWrapper> file = store.openEntry(path);
  if (!file || !file->open("rb")) return nullptr;
  return file;
}

std::string wholeLine(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// count integers of one line; the ones the line lacks are kMissing.
void readNumbers(const std::string& line, int count, std::vector<int>& out) {
  // Appends exactly count values whatever the line holds, so positions stay fixed: "4 7" with
  // count 5 adds 4, 7 and three kMissing.
  LineWords words(line);
  for (int i = 0; i < count; ++i) {
    int value = PhraseStyleConfig::kMissing;
    if (!words.nextInteger(value)) value = PhraseStyleConfig::kMissing;
    out.push_back(value);
  }
}

void readFloats(const std::string& line, float& first, float& second) {
  LineWords words(line);
  // Zeroed first, so that a PA group with a short line doesn't keep the numbers of the group
  // before.
  first = second = 0.0f;
  words.nextNumber(first);
  words.nextNumber(second);
}

bool shortWord(const std::string& word) { return word.size() <= kMaxConfigWord; }

template <class Reader>
std::vector<PhraseStyleConfig> buildList(const std::string* names, int& count, Reader read) {
  // Record 0 stays default and names[0] is never read. A style that fails to read is left out and
  // later ones move up: with count 4 and names[2] unreadable, the records are default, names[1],
  // names[3], and count becomes 3. So an index into names may not fit the records.
  std::vector<PhraseStyleConfig> records(1);
  for (int i = 1; i < count; ++i) {
    PhraseStyleConfig record;
    if (read(names[i], record)) records.push_back(std::move(record));
  }
  count = static_cast<int>(records.size());
  return records;
}

}  // namespace

int PhraseStyleConfig::numberAt(const std::vector<int>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : kMissing;
}

// True means only that the file opened: an empty one still replaces record. On false, record is
// untouched.
bool readSaConfig(const std::string& styleName, PhraseStyleConfig& record) {
  std::unique_ptr<DbFileWrapper> file = openConfig("C:/RX3/SA/" + styleName + "/config.txt");
  if (!file) return false;
  readSaConfig(*file, styleName, record);
  file->close();
  return true;
}

void readSaConfig(DbFileWrapper& file, const std::string& styleName, PhraseStyleConfig& record) {
  PhraseStyleConfig read;
  read.styleName = styleName;
  std::string line;
  int lineNumber = 0;
  while (readDataLine(file, line)) {
    ++lineNumber;
    switch (lineNumber) {
      case 1: read.label = wholeLine(line); break;
      case 2: firstWordAsInteger(line, read.number); break;
      case 3: readNumbers(line, 25, read.loopNumbers); break;
      case 4: readNumbers(line, 25, read.fillNumbers); break;
      case 5: readNumbers(line, 25, read.halfNumbers); break;
      case 6: readFloats(line, read.firstValue, read.secondValue); break;
      case 7: {
        std::string word;
        if (firstWordAsText(line, word)) read.rangeLabel = word.substr(0, kMaxConfigWord);
        break;
      }
      default: {
        // From the eighth data line on, each line is one hit. It is added to all three lists or to
        // none, which keeps them parallel by index.
        LineWords words(line);
        int note = 0;
        std::string dry, wet;
        if (words.nextInteger(note) && words.nextText(dry) && words.nextText(wet) && shortWord(dry) && shortWord(wet)) {
          read.hitNotes.push_back(note);
          read.hitDrySamples.push_back("C:/RX3/Samples/" + dry + ".flac");
          read.hitWetSamples.push_back("C:/RX3/Samples/" + wet + ".flac");
        }
      }
    }
  }
  // A file cut short still names 25 variations; its missing ones load nothing.
  for (std::vector<int>* list : {&read.loopNumbers, &read.fillNumbers, &read.halfNumbers})
    list->resize(25, PhraseStyleConfig::kMissing);
  record = std::move(read);
}

bool readPaConfig(const std::string& styleName, PhraseStyleConfig& record) {
  std::unique_ptr<DbFileWrapper> file = openConfig("C:/RX3/PA/" + styleName + "/config.txt");
  if (!file) return false;
  readPaConfig(*file, styleName, record);
  file->close();
  return true;
}

void readPaConfig(DbFileWrapper& file, const std::string& styleName, PhraseStyleConfig& record) {
  PhraseStyleConfig read;
  read.styleName = styleName;
  std::string lines[5];
  for (;;) {
    int got = 0;
    while (got < 5 && readDataLine(file, lines[got])) ++got;
    // Twelve data lines give two groups and ten loop numbers. Label, number and values end up as
    // the last full group's, while configFlag stays set once one group sets it.
    if (got < 5) break;  // a group cut short by the end of the file is left out
    read.label = wholeLine(lines[0]);
    firstWordAsInteger(lines[1], read.number);
    readNumbers(lines[2], 5, read.loopNumbers);
    readFloats(lines[3], read.firstValue, read.secondValue);
    float flag = 0.0f;
    // The flag's whole part is 1 (checked before any conversion: the word may be huge).
    if (firstWordAsNumber(lines[4], flag) && flag >= 1.0f && flag < 2.0f) read.configFlag = true;
  }
  record = std::move(read);
}

std::vector<PhraseStyleConfig> buildSaConfigList(const std::string* names, int& count) {
  return buildList(names, count, [](const std::string& name, PhraseStyleConfig& r) { return readSaConfig(name, r); });
}

std::vector<PhraseStyleConfig> buildPaConfigList(const std::string* names, int& count) {
  return buildList(names, count, [](const std::string& name, PhraseStyleConfig& r) { return readPaConfig(name, r); });
}

std::vector<std::string> styleChoiceEntries(const std::vector<PhraseStyleConfig>& records) {
  return choiceEntries(records, &PhraseStyleConfig::label);
}

std::vector<std::string> choiceEntries(const std::vector<PhraseStyleConfig>& records,
                                       std::string PhraseStyleConfig::*text) {
  std::vector<std::string> entries(records.empty() ? 1 : records.size());
  entries[0] = "--";
  // Entries are placed by the record's own number, not its index: with 4 records, numbers 0 to 2
  // fill entries 1 to 3 and others are skipped. A repeated number keeps the later record's text,
  // and a place nobody claims stays empty.
  for (size_t i = 1; i < records.size(); ++i) {
    const int place = records[i].number;
    if (place >= 0 && static_cast<size_t>(place) < entries.size() - 1)
      entries[static_cast<size_t>(place) + 1] = records[i].*text;
  }
  return entries;
}
