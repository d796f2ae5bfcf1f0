// Randomised robustness run for the text editor's buffer and the text stream viewer (libFuzzer
// does not run under Wine): from a fixed seed, the binary and attribute forms of sample buffers
// are mutated and read back, and random streams (long lines, CR/LF runs, bytes of 192 and
// above) are indexed and drawn. It passes when nothing crashes or hangs, a read buffer never
// holds more than its capacity, the line count equals a reference count and no drawn token
// holds a line end.
//   fw_lists_text_robustness [iterations [seed]]
//   fw_lists_text_robustness FILE   (replays one input: first byte 0 binary, 1 attributes,
//                                    else a stream)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/Mutator.h"
#include "framework/lists/Registration.h"
#include "framework/lists/TextEditor.h"
#include "framework/lists/TextStreamViewer.h"
#include "framework/views/DrawDevice.h"

namespace text_robustness {

using robustness::Bytes;
using robustness::mutate;
using robustness::readFile;

int failures = 0;

void fail(const char* what) {
  if (++failures <= 20) fprintf(stderr, "broken rule: %s\n", what);
}

Bytes contentOf(FMemoryStream& stream) {
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

void checkBuffer(const UTextEditorBuffer& buffer) {
  if (buffer.getSize() > buffer.getCapacity()) fail("a buffer holds more than its capacity");
  if (buffer.getText().size() != buffer.getSize()) fail("the text differs from the used size");
}

void readBinaryForm(const Bytes& bytes) {
  FMemoryStream stream;
  if (!bytes.empty()) stream.write(bytes.data(), int64_t(bytes.size()));
  stream.rewind();
  FBinaryArchive in(&stream, false);
  CmObject* read = in.readObject("UTextEditorBuffer");
  if (!read) return;
  if (!read->isKindOf("UTextEditorBuffer")) fail("another class came back");
  else checkBuffer(*static_cast<UTextEditorBuffer*>(read));
  read->release();
}

void readAttributeForm(const Bytes& bytes) {
  FMemoryStream xml;
  if (!bytes.empty()) xml.write(bytes.data(), int64_t(bytes.size()));
  xml.rewind();
  FAttributes set;
  if (!FAttributeArchive(&xml, false).readRoot("Texts", set)) return;
  UTextEditorBuffer buffer;
  buffer.setText(std::string("before"));
  set.restoreObject("Buffer", &buffer);
  checkBuffer(buffer);
}

// Counted independently of the index: a line end (CR, LF, or a CR LF / LF CR pair) followed by
// any character starts a line.
int64_t referenceLineCount(const Bytes& bytes) {
  int64_t lines = 1;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t c = bytes[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    size_t next = i + 1;
    if (next < bytes.size() && (bytes[next] == '\r' || bytes[next] == '\n') && bytes[next] != c) ++next;
    if (next < bytes.size()) ++lines;
    i = next;
  }
  return lines;
}

class NullDevice : public UPhysicalDrawDevice {
 public:
  void drawString(const char* text, const UPoint&) override {
    ++strings;
    for (const char* p = text; p && *p; ++p)
      if (*p == '\r' || *p == '\n') fail("a drawn token holds a line end");
  }
  int32_t getStringWidth(const char* text) override { return text ? 5 * int32_t(std::strlen(text)) : 0; }
  void fillRect(const URect&) override {}
  int64_t strings = 0;
};

void indexAndDraw(const Bytes& bytes, uint32_t salt) {
  auto* stream = new FMemoryStream;
  if (!bytes.empty()) stream->write(bytes.data(), int64_t(bytes.size()));
  stream->rewind();
  auto* viewer = new UTextStreamViewer(URect(0, 0, 300, 200), stream);
  if (viewer->getIndex().getLineCount() != referenceLineCount(bytes)) fail("the line count differs");
  const char* const words[] = {"if", "else", "\xC0\xC1", nullptr};
  viewer->setKeywordList(CmRef<UKeywordList>::adopt(new UKeywordList(words)));
  auto* device = new NullDevice;
  viewer->setDrawDevice(device);
  const int32_t height = viewer->getHeight();
  const int32_t top = height > 0 ? int32_t(salt % uint32_t(height)) : 0;
  viewer->draw(URect(0, top, 2500, top + 300));
  viewer->draw(URect(0, height - 50, 2500, height + 50));
  viewer->findText("else", int64_t(salt % 7));
  device->release();
  viewer->release();
  stream->release();
}

// A random stream: runs of letters, high bytes, spaces and tabs, CR/LF runs and long lines.
Bytes randomStream(std::mt19937& random) {
  Bytes out;
  const int pieces = int(random() % 200);
  for (int p = 0; p < pieces; ++p) {
    switch (random() % 6) {
      case 0:
      case 1: {
        const int n = 1 + int(random() % 12);
        for (int i = 0; i < n; ++i) out.push_back(uint8_t('a' + random() % 26));
        break;
      }
      case 2: {
        const int n = 1 + int(random() % 6);
        for (int i = 0; i < n; ++i) out.push_back(uint8_t(192 + random() % 64));
        break;
      }
      case 3: {
        const int n = 1 + int(random() % 5);
        for (int i = 0; i < n; ++i) out.push_back(random() % 2 ? '\r' : '\n');
        break;
      }
      case 4:
        out.push_back(random() % 2 ? ' ' : '\t');
        out.push_back(uint8_t(random() % 256));
        break;
      default: {
        const int n = 500 + int(random() % 5000);  // a long line
        for (int i = 0; i < n; ++i) out.push_back(uint8_t(33 + random() % 200));
        break;
      }
    }
  }
  return out;
}

std::vector<Bytes> binarySeeds() {
  std::vector<Bytes> seeds;
  const char* const texts[] = {"", "one line", "two\nlines\n", "\xC4\xD6\xDC\n\tindented\n"};
  int32_t cursor = 0;
  for (const char* text : texts) {
    auto* buffer = new UTextEditorBuffer;
    buffer->setText(std::string(text));
    buffer->setCursor(cursor++);
    FMemoryStream stream;
    {
      FBinaryArchive out(&stream, true);
      out.writeObject(buffer);
    }
    seeds.push_back(contentOf(stream));
    buffer->release();
  }
  return seeds;
}

std::vector<Bytes> attributeSeeds() {
  std::vector<Bytes> seeds;
  const char* const texts[] = {"short", "line\nline\n<tag> & \"quoted\""};
  for (const char* text : texts) {
    UTextEditorBuffer buffer;
    buffer.setText(std::string(text));
    buffer.setCursor(3);
    FAttributes set;
    set.storeObject("Buffer", &buffer);
    FMemoryStream xml;
    FAttributeArchive(&xml, true).writeDocument("Texts", set);
    seeds.push_back(contentOf(xml));
  }
  return seeds;
}

}  // namespace text_robustness

int main(int argc, char** argv) {
  using namespace text_robustness;
  registerFrameworkLists();
  if (argc > 1 && (argv[1][0] < '0' || argv[1][0] > '9')) {
    Bytes input = readFile(argv[1]);
    const uint8_t kind = input.empty() ? 2 : input[0];
    const Bytes body(input.begin() + (input.empty() ? 0 : 1), input.end());
    if (kind == 0) readBinaryForm(body);
    else if (kind == 1) readAttributeForm(body);
    else indexAndDraw(body, 1);
    printf("%s replayed, %d broken rules\n", argv[1], failures);
    return failures ? 1 : 0;
  }
  const int iterations = argc > 1 ? atoi(argv[1]) : 600;
  const unsigned seed = argc > 2 ? unsigned(strtoul(argv[2], nullptr, 10)) : 64u;
  std::mt19937 random(seed);
  const std::vector<Bytes> binary = binarySeeds();
  const std::vector<Bytes> attributes = attributeSeeds();
  for (const Bytes& s : binary) readBinaryForm(s);
  for (const Bytes& s : attributes) readAttributeForm(s);
  if (failures) {
    fprintf(stderr, "the unmutated forms break a rule\n");
    return 1;
  }
  for (int i = 0; i < iterations; ++i) {
    readBinaryForm(mutate(binary[random() % binary.size()], random));
    readAttributeForm(mutate(attributes[random() % attributes.size()], random));
    indexAndDraw(randomStream(random), uint32_t(random()));
  }
  printf("%d mutated buffers and random streams (seed %u), %d broken rules\n", iterations, seed,
         failures);
  return failures ? 1 : 0;
}
