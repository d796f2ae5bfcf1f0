// The default kits: "01X Studio", "02X Vintage" and "03X Electro" for each slot letter X,
// with their samples made by the drum synthesis. Full kits for the instrument as shipped,
// lite kits (one layer, one alternative, short tails) for the tests.
#pragma once

#include <string>

namespace default_kits {

enum class Profile { Full, Lite };

// Writes OUTDIR/Instruments/NNX Name.txt (and .fxb for kits with a bank) and the kit's
// samples into OUTDIR/Samples; only the slot of that letter when slotLetter is not 0.
// False for an unknown kit name.
bool writeKits(Profile profile, const std::string& kit, const std::string& outDir, char slotLetter = 0);

// The sample name of the loudest layer of a Studio kit note (its first alternative, or
// its ambience); empty for a note no Studio kit plays.
std::string studioSampleName(Profile profile, int note, bool ambience);

}  // namespace default_kits
