// libFuzzer target: the settings-file contents, read as the XML document into a settings
// object and an attribute set, and as the binary form. A failed read leaves the object as it
// was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"
#include "framework/io/SettingsFormat.h"
#include "SettingsFixtures.h"

namespace settings_fuzzer {

FMemoryStream* streamOf(const uint8_t* data, size_t size) {
  auto* stream = new FMemoryStream;
  stream->write(data, int64_t(size));
  stream->rewind();
  return stream;
}

void checkUntouched(bool read, const settings_fixtures::Settings& object) {
  if (!read && !object.atDefaults()) std::abort();
}

}  // namespace settings_fuzzer

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  registerFrameworkIo();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace settings_fuzzer;
  {
    FMemoryStream* stream = streamOf(data, size);
    settings_fixtures::Settings object;
    checkUntouched(readSettingsObject(stream, settings_fixtures::kRoot, &object), object);
    stream->release();
  }
  {
    FMemoryStream* stream = streamOf(data, size);
    FAttributes set;
    readSettingsAttributes(stream, settings_fixtures::kRoot, set);
    stream->release();
  }
  FMemoryStream* stream = streamOf(data, size);
  settings_fixtures::Settings object;
  checkUntouched(readBinarySettings(stream, &object, nullptr), object);
  stream->release();
  return 0;
}
