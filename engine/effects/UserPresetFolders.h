// User preset folders: folders below the install folder, named by an effect file, whose
// preset files (the preset text block, one per file) become presets of the compounds
// when the effect is read. Also the content-folder names those files may use.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CompoundModule;

// Largest user preset file read; bigger ones are skipped.
constexpr std::size_t kMaxUserPresetFileSize = 4u << 20;

// A folder name from an effect file that stays below the install folder: not empty,
// relative, no drive, no "." or ".." part (nor one of dots and blanks only), no
// wildcard, no control character.
bool isSafeContentName(const std::string& name);
// A file extension without its dot: not empty, no separator, drive or wildcard.
bool isSafeExtension(const std::string& extension);

// Makes sure <installFolder>/<name> exists (created when there is no entry of that path);
// a failure is not reported. The name must be safe.
void ensureContentFolder(const std::string& installFolder, const std::string& name);

// Whether a preset file holds a complete preset text block: the three name lines, the
// number of values and every value (name, a number, a controller byte), and, when the text
// goes on, the number of texts and every text. false: line names the first bad line
// (1-based) and why says what is wrong.
bool checkPresetText(const std::string& bytes, int& line, std::string& why);

// Loads the preset files <installFolder>/<folder>/*.<extension> (names holding
// ".<extension>", in listing order). Without applyToAll each becomes a preset of compound,
// adapted to its parameters; with applyToAll every compound of the graph whose current
// parameters it translates to gets it. Compounds that gain a preset notify code 8.
// Files that can't be read or are not a complete preset are skipped, one message each in
// problems. false when the search finds no file.
bool loadUserPresets(CompoundModule& compound, const std::string& installFolder,
                     const std::string& folder, const std::string& extension, bool applyToAll,
                     std::vector<std::string>& problems);
