// libFuzzer target: the XML parser, and the XML attribute archive reading a settings document
// and an object document.
#include <cstddef>
#include <cstdint>

#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"
#include "framework/io/Xml.h"

namespace {

// The write leaves the stream position behind the last byte, so without the rewind a reader would
// start at the end and see no input.
void fill(FMemoryStream& stream, const uint8_t* data, size_t size) {
  stream.write(data, int64_t(size));
  stream.rewind();
}

}  // namespace

// libFuzzer calls this once before the first input, so the registration is in place for each input
// and is not repeated.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  registerFrameworkIo();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    auto* stream = new FMemoryStream;
    fill(*stream, data, size);
    FXmlParser parser(stream);
    // The parser goes on using the stream in parse(), so it holds a reference of its own.
    stream->release();
    parser.setReportComments(true);
    parser.parse();
  }
  {
    FMemoryStream stream;
    fill(stream, data, size);
    FAttributeArchive reader(&stream, false);
    FAttributes set;
    reader.readRoot("Settings", set);
  }
  FMemoryStream stream;
  fill(stream, data, size);
  FAttributeArchive reader(&stream, false);
  if (reader.readObjectDocument("Project")) {
    // A root object comes with a reference for the caller; keeping it would leak one object per
    // input.
    if (CmObject* object = reader.getRootObject("a", nullptr)) object->release();
  }
  return 0;
}
