// The Classic style table "styles.txt" from arbitrary bytes: rows read, each style's
// pattern file name made.
#include "samplers/Rx3ClassicControl.h"
#include "samplers/tests/SampleTestKit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = sample_test_kit::memoryFile("styles.txt", std::string(reinterpret_cast<const char*>(data), size));
  if (!file->open("rb")) return 0;
  const std::vector<Rx3Style> styles = Rx3ClassicControl::readStyles(*file);
  if (styles.size() > static_cast<std::size_t>(Rx3ClassicControl::kMaxStyles)) __builtin_trap();
  for (const Rx3Style& style : styles) Rx3ClassicControl::patternFileName(style.displayName);
  return 0;
}
