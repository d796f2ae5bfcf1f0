// One round of the skin-pack robustness check: a "Skins" folder of skin headers and resource
// archives mutated from a seed, scanned and validated through a skin manager.
#pragma once

#include <cstdint>
#include <string>

namespace skin_pack_fuzz {

struct ScanResult {
  int written = 0;    // entries written into the folder
  int listed = 0;     // packs the scan listed
  int validated = 0;  // entries validate accepted
};

// Makes "<parent>Skins\" (parent ends in a backslash) with count entries mutated from seed
// (plain XML files, folders holding "skin.xml", ".qrf" archives, some with their bytes
// mutated after the build), scans it twice, validates every entry with messages shown through
// the installed modal seam, selects one pack, builds the menu, then removes the folder.
ScanResult scanMutatedSkins(const std::string& parent, uint32_t seed, int count);

}  // namespace skin_pack_fuzz
