#include "samplers/KitDefinition.h"

#include "engine/content/DbFileWrapper.h"
#include "samplers/ContentLines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char* const kSamples = "C:/RX3/Samples/";
constexpr int kMaxWord = 999;

float gainOf(float db) { return std::pow(10.0f, db / 20.0f); }

// One line of a definition: "%d %d %d %d %d %s %s %s", fields the line lacks keeping the
// previous entry's values (the group word excepted).
struct KitEntry {
  int fields[5] = {};
  std::string dry;
  std::string wet;
  bool grouped = false;

  // False for a line to skip (a word over 999 characters).
  bool read(const std::string& line) {
    LineWords words(line);
    std::string word;
    grouped = false;
    for (int& field : fields)
      if (words.nextInteger(field) != 1) return true;  // scanning stops at the first miss
    std::string* texts[] = {&dry, &wet};
    for (std::string* text : texts) {
      if (!words.nextText(word)) return true;
      if (word.size() > kMaxWord) return false;
      *text = word;
    }
    if (words.nextText(word)) {
      if (word.size() > kMaxWord) return false;
      grouped = true;
    }
    return true;
  }
};

}  // namespace

float kitLevelDb(float gain) { return 20.0f * std::log10(std::max(gain, 1e-24f)); }

KitBank::KitBank(std::unique_ptr<DbFileWrapper> file) {
  if (!file) return;
  file->open("rb");
  bytes_.resize(static_cast<size_t>(std::max(file->getSize(), 0)));
  const std::int64_t got = bytes_.empty() ? 0 : file->read(bytes_.data(), 1, bytes_.size());
  bytes_.resize(static_cast<size_t>(std::max<std::int64_t>(got, 0)));
  file->close();
}

float KitBank::value(int program, int param) const {
  const std::int64_t at = 212 + 312 * static_cast<std::int64_t>(program) + 4 * static_cast<std::int64_t>(param);
  if (program < 0 || param < 0 || at + 4 > static_cast<std::int64_t>(bytes_.size())) return 0.5f;
  const unsigned char* b = bytes_.data() + at;
  const std::uint32_t bits = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                             (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void readKitDefinition(DbFileWrapper& definition, const KitBank& bank,
                       const std::function<void(const KitLine&)>& take,
                       const std::function<void(const std::string&)>& skip) {
  int previousNote = 0, alternative = -1, layer = 0, low = 0, previousHigh = 0, previousLow = 0;
  KitEntry entry;
  std::string line;
  while (readDataLine(definition, line)) {
    if (!entry.read(line)) continue;
    const int note = entry.fields[0];
    if (note < 1 || note > 127) continue;
    const int high = std::clamp(entry.fields[4], 0, 127);
    // A grouped line of the previous line's note and high velocity is one more alternative
    // of that layer; a line without a group word is none and starts a new group.
    const bool sameNote = note == previousNote;
    const bool nextAlternative = entry.grouped && sameNote && high == previousHigh;
    const int lineLow = nextAlternative ? previousLow : sameNote ? low : 0;
    if (high < lineLow) {  // an empty velocity range
      skip(line);
      continue;
    }
    if (nextAlternative) ++alternative;
    else if (entry.grouped || alternative > 0) alternative = 0;
    if (!sameNote) layer = 0;
    else if (alternative <= 0) ++layer;
    previousNote = note;

    KitLine out;
    out.note = note;
    out.mappedNote = entry.fields[1] >= 1 && entry.fields[1] <= 127 ? entry.fields[1] : 0;
    out.lowVelocity = lineLow;
    out.highVelocity = high;
    out.alternative = alternative;
    const float layerDb = layer < 10 ? (bank.value(note, 35 + layer) - 0.5f) * 40.0f : 0.0f;
    const float dryValue = bank.value(note, 0);
    const float wetValue = bank.value(note, 2);
    const float dryDb = (dryValue - 0.5f) * 40.0f;
    const float wetDb = (wetValue - 0.5f) * 40.0f - (wetValue > 0.0f ? 17.0f : 0.0f);
    out.dryDb = kitLevelDb(gainOf(dryDb) * gainOf(layerDb));
    out.wetDb = kitLevelDb(gainOf(wetDb) * gainOf(layerDb));
    out.pan = (bank.value(note, 4) - 0.5f) * 2.0f;
    out.dryPath = kSamples + entry.dry + ".flac";
    out.wetPath = kSamples + entry.wet + ".flac";
    take(out);

    previousHigh = high;
    previousLow = lineLow;
    low = high + 1;
  }
}
