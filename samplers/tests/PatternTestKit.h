// Helpers of the pattern tests: the MIDI file fixtures and the content store over the
// fixture archives of kit_content/.
#pragma once

#include "engine/Platform.h"
#include "engine/content/ContentFolder.h"
#include "engine/content/DiskImage.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ptk {

inline std::vector<uint8_t> fixture(const std::string& name) {
  std::ifstream in("smf_fixtures/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the process-wide content store at kit_content/ under the C:/RX3/ root; must run
// before anything opens the store.
inline void useFixtureContent() {
  platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", "kit_content");
  DiskImageStore::setVirtualRoot("C:/RX3/");
}

}  // namespace ptk
