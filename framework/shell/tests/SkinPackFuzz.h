// One round of the skin-pack robustness check: a "Skins" folder of skin headers and resource
// archives mutated from a seed, scanned and validated through a skin manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skin_pack_fuzz {

struct ScanResult {
  int written = 0;    // entries written into the folder
  int listed = 0;     // packs the scan listed
  int validated = 0;  // entries validate accepted
};

using Input = std::vector<uint8_t>;

// count inputs mutated from seed skins: each is a kind byte (0 XML file, 1 folder holding
// "skin.xml", 2 resource archive, 3 resource archive with its bytes mutated after the build)
// and the skin text.
std::vector<Input> makeMutatedSkins(uint32_t seed, int count);

// Makes "<parent>Skins\" (parent ends in a backslash) of the inputs, scans it twice, validates
// every entry with messages (answered by a seam of its own), selects one pack, builds the menu,
// checks the lists agree, then removes the folder. The same inputs give the same files.
ScanResult scanSkinInputs(const std::string& parent, const std::vector<Input>& inputs);

// makeMutatedSkins, then scanSkinInputs.
ScanResult scanMutatedSkins(const std::string& parent, uint32_t seed, int count);

}  // namespace skin_pack_fuzz
