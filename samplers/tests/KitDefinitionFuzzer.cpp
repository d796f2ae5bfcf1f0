// Kit definitions and banks from arbitrary bytes: a definition, optionally followed by
// "\0BANK" and the bank's bytes, read into a library; then a voice of every loaded note at
// several velocities renders a block.
#include "samplers/KitDefinition.h"
#include "samplers/PlayingNote.h"
#include "samplers/SampleLibrary.h"
#include "samplers/tests/SampleTestKit.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string marker("\0BANK", 5);
  const std::size_t split = bytes.find(marker);
  const std::string text = bytes.substr(0, split);
  const std::string bankBytes = split == std::string::npos ? std::string() : bytes.substr(split + marker.size());

  auto definition = sample_test_kit::memoryFile("kit.txt", text);
  if (!definition->open("rb")) return 0;
  const KitBank bank(std::vector<unsigned char>(bankBytes.begin(), bankBytes.end()));
  SampleLibrary library("fuzz");
  std::set<int> notes;
  readKitDefinition(
      *definition, bank,
      [&](const KitLine& line) {
        if (line.note < 1 || line.note > 127 || line.lowVelocity < 0 || line.lowVelocity > line.highVelocity ||
            line.highVelocity > 127 || line.mappedNote < 0 || line.mappedNote > 127)
          __builtin_trap();
        // Names the (empty) store lacks load as empty samples: the velocity tables still fill.
        library.addSample(false, false, line.alternative, 0, 0, line.note, line.dryPath, false, 0.0f, line.dryDb,
                          line.lowVelocity, line.highVelocity, false, line.pan, true);
        library.addSample(false, true, line.alternative, 0, 0, line.note, line.wetPath, false, 0.0f, line.wetDb,
                          line.lowVelocity, line.highVelocity, false, 0.0f, true);
        notes.insert(line.note);
      },
      [](const std::string&) {});
  definition->close();

  float left[128] = {}, right[128] = {};
  PlayingNote voice;
  for (int note : notes)
    for (int velocity : {0, 1, 63, 64, 127}) {
      voice.start(&library, 1, note, velocity, 0, 1.0f, 0.5f, 0.0f, 0);
      voice.render(128, 48000.0f, left, right, nullptr, nullptr);
    }
  voice.stop();
  return 0;
}
