// libFuzzer target: the help map text. Every reported line keeps the reader's promises (no
// break, no NUL, within the line limit, a file index of a declared file); stored page texts
// made from the input split within themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/io/HelpMap.h"

namespace help_map_fuzzer {

void check(const char* text, size_t length) {
  if (length == 0 || length > UHelpMapLimits::kMaxLine) std::abort();
  for (size_t i = 0; i < length; ++i)
    if (text[i] == 0 || text[i] == '\n' || text[i] == '\r') std::abort();
}

class CheckingSink : public UHelpMapSink {
 public:
  void declareFile(const char* name, size_t length) override {
    check(name, length);
    if (++files > UHelpMapLimits::kMaxFiles) std::abort();
  }
  void addTopic(const char* key, size_t keyLength, const char* page, size_t pageLength,
                int32_t fileIndex) override {
    check(key, keyLength);
    check(page, pageLength);
    if (fileIndex < -1 || fileIndex >= files) std::abort();
    if (++topics > UHelpMapLimits::kMaxTopics) std::abort();
    // the page as the online help stores it, split again
    const std::string stored = "[" + std::to_string(fileIndex) + "]" + std::string(page, pageLength);
    const int32_t count = files > 0 ? files : 1;
    const UHelpPageRef ref = splitHelpPage(stored.c_str(), count);
    if (ref.fileIndex < 0 || ref.fileIndex >= count) std::abort();
    if (ref.page < stored.c_str() || ref.page > stored.c_str() + stored.size()) std::abort();
  }
  int32_t files = 0;
  int32_t topics = 0;
};

}  // namespace help_map_fuzzer

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  help_map_fuzzer::CheckingSink sink;
  readHelpMap(reinterpret_cast<const char*>(data), size, sink);
  // the input itself as a stored text (up to its first NUL)
  const std::string text(reinterpret_cast<const char*>(data), size);
  const UHelpPageRef ref = splitHelpPage(text.c_str(), 4);
  if (ref.fileIndex < 0 || ref.fileIndex > 3) std::abort();
  if (ref.page < text.c_str() || ref.page > text.c_str() + std::strlen(text.c_str())) std::abort();
  return 0;
}
