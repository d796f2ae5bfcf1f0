// Randomised robustness run for the archive readers (libFuzzer does not run under Wine): from a
// fixed seed, valid XML documents and binary archives are mutated, truncated and nested deeply,
// then read by the XML parser, the XML attribute archive and both binary archive kinds, and what
// the binary archives read is walked once they have ended. It passes when nothing crashes or
// hangs.
//   fw_io_archive_robustness [iterations [seed]] | fw_io_archive_robustness FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/base/Buffer.h"
#include "framework/base/String.h"
#include "framework/io/AttrLists.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"
#include "framework/io/Xml.h"
#include "ArchiveSeeds.h"
#include "BinaryArchiveRead.h"
#include "Mutator.h"

namespace {

using robustness::Bytes;
using robustness::mutate;
using archive_seeds::makeSeeds;

Bytes deepNesting(std::mt19937& random) {
  std::string text = "<Settings>";
  int depth = 200 + int(random() % 400);
  for (int i = 0; i < depth; ++i) text += "<member name=\"m\">";
  text += "<obj name=\"o\" ID=\"5\"/>";
  if (random() % 2)
    for (int i = 0; i < depth; ++i) text += "</member>";
  return Bytes(text.begin(), text.end());
}

void readAll(const Bytes& data) {
  {
    auto* stream = new FMemoryStream;
    stream->write(data.data(), int64_t(data.size()));
    stream->rewind();
    FXmlParser parser(stream);
    stream->release();
    parser.setReportComments(true);
    parser.parse();
  }
  for (int form = 0; form < 2; ++form) {
    FMemoryStream stream;
    stream.write(data.data(), int64_t(data.size()));
    stream.rewind();
    FAttributeArchive reader(&stream, false);
    if (form == 0) {
      FAttributes set;
      reader.readRoot("Settings", set);
      if (CmObject* o = set.getObject("one", nullptr)) o->release();
    } else if (reader.readObjectDocument("Project")) {
      if (CmObject* o = reader.getRootObject("a", nullptr)) o->release();
    }
  }
  for (uint16_t swap : {0, 1}) {
    for (int kind = 0; kind < 2; ++kind) {
      FMemoryStream stream;
      stream.setByteSwap(swap);
      stream.write(data.data(), int64_t(data.size()));
      stream.rewind();
      readBinaryArchives(stream, kind == 1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerFrameworkIo();
  if (argc == 2 && !isdigit(uint8_t(argv[1][0]))) {
    FILE* file = fopen(argv[1], "rb");
    if (!file) {
      fprintf(stderr, "cannot open %s\n", argv[1]);
      return 2;
    }
    Bytes data;
    int c;
    while ((c = fgetc(file)) != EOF) data.push_back(uint8_t(c));
    fclose(file);
    readAll(data);
    printf("replayed %zu bytes\n", data.size());
    return 0;
  }
  const long iterations = argc > 1 ? atol(argv[1]) : 2000;
  const unsigned seed = argc > 2 ? unsigned(atol(argv[2])) : 34u;
  std::mt19937 random(seed);
  std::vector<Bytes> seeds = makeSeeds();
  // A list without ownership, and damaged archives whose records read past their lengths,
  // mutated like the others.
  seeds.push_back(archive_seeds::unownedListArchive(3));
  seeds.push_back(archive_seeds::cutStackArchive());
  seeds.push_back(archive_seeds::cutStackInList());
  // Containers meeting one object twice, and containers stored without ownership.
  for (const archive_seeds::NamedSeed& s : archive_seeds::containerSeeds()) seeds.push_back(s.bytes);
  for (const Bytes& s : seeds) readAll(s);
  for (long i = 0; i < iterations; ++i) {
    if (i % 50 == 0) readAll(deepNesting(random));
    else readAll(mutate(seeds[size_t(random()) % seeds.size()], random));
  }
  printf("%ld inputs read without a fault (seed %u)\n", iterations, seed);
  return 0;
}
