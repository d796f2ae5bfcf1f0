// Helpers of the pattern tests: the MIDI file fixtures. The content store over the fixture
// archives of kit_content/ comes from stk::useKitContent.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ptk {

inline std::vector<uint8_t> fixture(const std::string& name) {
  std::ifstream in("smf_fixtures/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ptk
