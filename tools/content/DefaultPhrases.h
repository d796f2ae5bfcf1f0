// The default phrase content: style-phrase (SA) and percussion-phrase (PA) folders with
// their "config.txt", one-beat phrase samples (dry and ambience FLAC) in the "_flac"
// folders, and the phrase MIDI files of the "_midi" folders as an rxsmf listing.
#pragma once

#include "tools/content/DefaultKits.h"

#include <string>

namespace default_phrases {

// Writes OUTDIR/SA/... and OUTDIR/PA/... and the rxsmf listing of the MIDI files (its file
// names relative to OUTDIR).
void writePhrases(default_kits::Profile profile, const std::string& outDir, const std::string& listing);

}  // namespace default_phrases
