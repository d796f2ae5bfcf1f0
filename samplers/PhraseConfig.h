// PhraseStyleConfig and its readers: the "config.txt" of a style-phrase (SA) or
// percussion-phrase (PA) style, the lists of records built from the built-in names, and
// the entries of a "Style"/"Inst" choice made from such a list.
#pragma once

#include <string>
#include <vector>

class DbFileWrapper;

// SA and PA share the first group of fields; the rest is read for SA only.
struct PhraseStyleConfig {
  // Stands for a number the file did not give: that variation loads no file.
  static constexpr int kMissing = -1;

  std::vector<int> loopNumbers;
  float firstValue = 0.0f;   // dry gain in dB
  float secondValue = 0.0f;  // ambience gain in dB
  std::string styleName;     // the folder name the record was read for
  std::string label;         // shown name
  int number = 0;            // place in the style list
  bool configFlag = false;
  std::vector<int> fillNumbers;
  std::vector<int> halfNumbers;
  std::vector<int> hitNotes;
  std::vector<std::string> hitDrySamples;
  std::vector<std::string> hitWetSamples;
  std::string rangeLabel;

  // Entry i of a number list, kMissing beyond its end.
  static int numberAt(const std::vector<int>& list, int i);
};

// Longest word taken from a config line; a sample line with a longer word is ignored.
constexpr size_t kMaxConfigWord = 999;

// False, record untouched, when the archives have no such config or it does not open.
bool readSaConfig(const std::string& styleName, PhraseStyleConfig& record);
bool readPaConfig(const std::string& styleName, PhraseStyleConfig& record);
// The same from a config already open; the file stays open.
void readSaConfig(DbFileWrapper& file, const std::string& styleName, PhraseStyleConfig& record);
void readPaConfig(DbFileWrapper& file, const std::string& styleName, PhraseStyleConfig& record);

// Record 0 is empty ("--"); then one record for each name from index 1 whose config was
// read. count: names given in, records made out.
std::vector<PhraseStyleConfig> buildSaConfigList(const std::string* names, int& count);
std::vector<PhraseStyleConfig> buildPaConfigList(const std::string* names, int& count);

// The entries of a style choice: "--", then the label of the record with place n at n + 1;
// places outside 0 .. size - 2 fill nothing and unfilled entries stay empty.
std::vector<std::string> styleChoiceEntries(const std::vector<PhraseStyleConfig>& records);
// The same with another text of the records (the SA player's ranges).
std::vector<std::string> choiceEntries(const std::vector<PhraseStyleConfig>& records,
                                       std::string PhraseStyleConfig::*text);
