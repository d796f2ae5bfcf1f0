// Phrase style configs from arbitrary bytes, read as an SA and as a PA "config.txt"; the
// choice entries built from them, then the style loaders run on the records.
#include "samplers/PhraseConfig.h"
#include "samplers/StyleLibrary.h"
#include "samplers/tests/SampleTestKit.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Runs one input through both config readers, then through the choice lists and the style loader
// that use the records. The readers' return values are ignored, so later steps must also cope with
// a record left at its defaults. A broken rule traps, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  PhraseStyleConfig sa, pa;
  auto saFile = sample_test_kit::memoryFile("config.txt", bytes);
  if (!saFile->open("rb")) return 0;
  readSaConfig(*saFile, "01 Motown 120", sa);
  auto paFile = sample_test_kit::memoryFile("config.txt", bytes);
  if (!paFile->open("rb")) return 0;
  readPaConfig(*paFile, "50 Shaker 120-8", pa);

  // Each list must keep one entry per record, the blank one at index 0 included, so an index means
  // the same style in both. Indices -1 and 29 fall outside a 25-number loop list.
  for (const PhraseStyleConfig* record : {&sa, &pa}) {
    const std::vector<PhraseStyleConfig> records{PhraseStyleConfig(), *record};
    const std::vector<std::string> entries = styleChoiceEntries(records);
    const std::vector<std::string> ranges = choiceEntries(records, &PhraseStyleConfig::rangeLabel);
    if (entries.size() != records.size() || ranges.size() != records.size()) __builtin_trap();
    for (int i = -1; i < 30; ++i) PhraseStyleConfig::numberAt(record->loopNumbers, i);
  }
  // One index addresses a hit's note, dry and wet sample, so a rejected line must add to none of
  // the three.
  if (sa.hitNotes.size() != sa.hitDrySamples.size() || sa.hitNotes.size() != sa.hitWetSamples.size())
    __builtin_trap();

  StyleFiles files;
  files.saConfigs = std::make_shared<const std::vector<PhraseStyleConfig>>(std::vector<PhraseStyleConfig>{PhraseStyleConfig(), sa});
  files.paConfigs = std::make_shared<const std::vector<PhraseStyleConfig>>(std::vector<PhraseStyleConfig>{PhraseStyleConfig(), pa});
  // Pending names come from the records themselves, so the loader is asked for styles its lists
  // hold.
  files.pendingPaStyle = pa.styleName;
  files.pendingSaStyle = sa.styleName;
  files.loadPendingStyles();
  if (files.take() == nullptr) __builtin_trap();
  files.freeRetired();
  return 0;
}
