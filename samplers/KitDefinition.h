// KitBank, KitLine, readKitDefinition: a kit's definition text and its bank, read into the
// lines a kit sampler loads (notes, velocity ranges, alternatives, levels and sample paths).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DbFileWrapper;

// A kit's bank: parameter p of program n as a big-endian float, 0.5 where the bank has none.
class KitBank {
 public:
  KitBank() = default;
  // Reads the whole file (null: no bank).
  explicit KitBank(std::unique_ptr<DbFileWrapper> file);
  // The bank's bytes as they are.
  explicit KitBank(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

  float value(int program, int param) const;

 private:
  std::vector<unsigned char> bytes_;
};

// A gain as a level in dB, the gain held at 1e-24 or above (so no level is below -480 dB).
float kitLevelDb(float gain);

// One entry of a definition as the sampler loads it.
struct KitLine {
  int note = 0;          // 1..127
  int mappedNote = 0;    // the incoming channel-10 note played as `note`; 0 for none
  int lowVelocity = 0;   // lowVelocity <= highVelocity, both in 0..127
  int highVelocity = 0;
  int alternative = -1;  // the map of an alternating set; -1 before any group word
  float dryDb = 0.0f;
  float wetDb = 0.0f;
  float pan = 0.0f;      // -1..1 (a bank may give any value)
  std::string dryPath;   // "C:/RX3/Samples/" + name + ".flac"
  std::string wetPath;
};

// Reads the open definition to its end: each entry goes to `take` in file order; a line whose
// velocity range is empty goes to `skip` (its text) and is left out. Velocities are clamped
// to 0..127 before any arithmetic.
void readKitDefinition(DbFileWrapper& definition, const KitBank& bank,
                       const std::function<void(const KitLine&)>& take,
                       const std::function<void(const std::string&)>& skip);
