// Randomised robustness run for the stored forms of brushes and pens (libFuzzer does not run
// under Wine): from a fixed seed, their binary records (alone and inside a binary object
// archive) and their attribute documents are mutated and truncated, read back, and the results
// are drawn with on a memory context. It passes when nothing crashes or hangs.
//   fw_views_brush_robustness [iterations [seed]]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/Mutator.h"
#include "framework/views/Registration.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/StreamArchive.h"

namespace {

using robustness::Bytes;
using robustness::mutate;

// Lets the caller choose the format version that readBinary and writeBinary see; the base
// constructor takes none.
class VersionedArchive : public StreamArchive {
 public:
  VersionedArchive(FBinaryIO& stream, bool writing, int16_t version)
      : StreamArchive(stream, writing) {
    version_ = version;
  }
};

// Copies the bytes, so the result stays valid after the stream is gone.
Bytes contentOf(FMemoryStream& stream) {
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

UBrush sampleBrush() {
  UBrush brush(UColor::UColorFromRGB(0x336699));
  brush.mode = 2;
  brush.pattern = 7;
  brush.alpha = 0.5f;
  brush.antialias = 1;
  return brush;
}

UPen samplePen() {
  UPen pen(UColor::UColorFromRGB(0x996633));
  pen.width = 3;
  pen.dotted = 1;
  pen.mode = UPen::kMerge;
  return pen;
}

// Well-formed starting data, built once. Each iteration changes copies, so damage does not add up
// from one iteration to the next.
struct Seeds {
  Bytes brushRecord, penRecord, objectArchive, attributeDocument;
};

// Both plain records are written as version 2, the form in which a brush includes antialias;
// readAll then reads them as version 1 as well.
Seeds makeSeeds() {
  Seeds seeds;
  UBrush brush = sampleBrush();
  UPen pen = samplePen();
  FMemoryStream a, b, c, d;
  VersionedArchive brushOut(a, true, 2);
  brush.writeBinary(brushOut);
  seeds.brushRecord = contentOf(a);
  VersionedArchive penOut(b, true, 2);
  pen.writeBinary(penOut);
  seeds.penRecord = contentOf(b);
  FBinaryArchive objects(&c, true);
  // Brush first, then pen: readAll asks for the classes in this order.
  objects.writeObject(&brush, false);
  objects.writeObject(&pen, false);
  seeds.objectArchive = contentOf(c);
  FAttributes set;
  brush.storeState(set);
  // The root name must match the one readAll passes to readRoot, or an undamaged document would be
  // refused too.
  FAttributeArchive(&d, true).writeDocument("Brush", set);
  seeds.attributeDocument = contentOf(d);
  return seeds;
}

// The caller owns the returned stream and must release it. It is rewound because writing leaves
// the position at the end.
FMemoryStream* streamOf(const Bytes& data) {
  auto* stream = new FMemoryStream;
  stream->write(data.data(), int64_t(data.size()));
  stream->rewind();
  return stream;
}

// Whatever was read is drawn with, so odd widths, modes and colours reach GDI.
void drawWith(DibCanvas& canvas, const UBrush& brush, const UPen& pen) {
  auto* device = new UPhysicalDrawDevice(canvas.dc());
  device->setBrush(brush);
  device->setPen(pen);
  device->fillRect(URect(1, 1, 20, 20));
  device->moveTo(UPoint(0, 0));
  device->lineTo(UPoint(30, 17));
  device->frameRect(URect(2, 2, 30, 30));
  device->fillEllipse(URect(3, 3, 12, 12));
  device->release();
}

void readAll(const Seeds& seeds, std::mt19937& random, DibCanvas& canvas) {
  UBrush brush;
  UPen pen;
  // The same brush and pen serve both versions, so a field the second read does not reach keeps
  // what the first left. The read results are not checked: a failed read is an expected outcome,
  // and the partly filled objects are drawn with as well.
  for (int16_t version : {1, 2}) {
    FMemoryStream* s = streamOf(mutate(seeds.brushRecord, random));
    VersionedArchive in(*s, false, version);
    brush.readBinary(in);
    s->release();
    s = streamOf(mutate(seeds.penRecord, random));
    VersionedArchive penIn(*s, false, version);
    pen.readBinary(penIn);
    s->release();
  }
  drawWith(canvas, brush, pen);

  FMemoryStream* s = streamOf(mutate(seeds.objectArchive, random));
  {
    // The block ends the archive's life before the stream under it is released.
    FBinaryArchive objects(s, false);
    for (const char* name : {"UBrush", "UPen"}) {
      // Damaged data may yield null or an object of another class than the one asked for. The
      // casts give null in both cases, so only a real brush or pen is drawn with, and whatever was
      // read is released.
      CmObject* read = objects.readObject(name, false);
      if (auto* b = dynamic_cast<UBrush*>(read)) drawWith(canvas, *b, pen);
      if (auto* p = dynamic_cast<UPen*>(read)) drawWith(canvas, brush, *p);
      if (read) read->release();
      // After an error the position in the stream means nothing for the next object.
      if (objects.getStatus() != 0) break;
    }
  }
  s->release();

  s = streamOf(mutate(seeds.attributeDocument, random));
  {
    FAttributes set;
    if (FAttributeArchive(s, false).readRoot("Brush", set)) {
      // Starts from the defaults, which stay in place for attributes that the damaged document
      // lacks.
      UBrush restored;
      restored.restoreState(set);
      drawWith(canvas, restored, pen);
    }
  }
  s->release();
}

}  // namespace

int main(int argc, char** argv) {
  registerFrameworkViews();
  // Text that is not a number gives 0, which runs no iteration and still prints the closing line.
  const long iterations = argc > 1 ? strtol(argv[1], nullptr, 10) : 2000;
  const unsigned seed = argc > 2 ? unsigned(strtoul(argv[2], nullptr, 10)) : 3737u;
  const Seeds seeds = makeSeeds();
  // One generator runs through all iterations, so each depends on those before it. To repeat a
  // fault from iteration 500, use the same seed and at least 500 iterations.
  std::mt19937 random(seed);
  DibCanvas canvas(32, 32);
  for (long i = 0; i < iterations; ++i) readAll(seeds, random, canvas);
  printf("brush robustness: %ld iterations from seed %u without a fault\n", iterations, seed);
  return 0;
}
