// Randomised robustness run of the resource-archive reader and the decompression stream: from
// a fixed seed, archives built from a small tree (with and without the engine) are mutated and
// opened, and every entry that opens is read to its end; compressed data, mutated or random,
// is read through a compression stream. It passes when nothing crashes or hangs and no entry
// delivers more bytes than its directory promises.
//   fw_io_qrf_robustness [iterations [seed]]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "framework/io/Compression.h"
#include "framework/io/FileStream.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"
#include "framework/io/ResourceArchive.h"
#include "ArchiveFixtures.h"
#include "Mutator.h"
#include "TempSettingsFolders.h"

namespace {

using robustness::Bytes;

constexpr int64_t kReadCap = 4 << 20;  // inflating further proves nothing more

// Reads every entry below the node; false when one delivers more than its size.
bool readAll(FResourceArchive& archive, FFileArchiveNode* node, long& entries) {
  for (FFileArchiveNode* child : node->getChildren()) {
    if (child->isFolder()) {
      if (!readAll(archive, child, entries)) return false;
      continue;
    }
    FPath path;
    child->makePath(path);
    FStream* stream = archive.openFile(&path, FFileStream::kRead, nullptr);
    if (!stream) continue;
    ++entries;
    uint8_t block[8192];
    int64_t total = 0, got;
    while (total < kReadCap && (got = stream->read(block, sizeof block)) > 0) total += got;
    archive.closeStream(stream);
    if (total > child->unpackedSize()) return false;
  }
  return true;
}

int64_t inflateAll(const Bytes& data, FCompressionEngine* engine) {
  auto* source = new FMemoryStream;
  if (!data.empty()) source->write(data.data(), int64_t(data.size()));
  source->rewind();
  auto* stream = new FCompressionStream(source, engine);
  int64_t total = 0;
  if (stream->openForRead(-1)) {
    uint8_t block[8192];
    int64_t got;
    while (total < kReadCap && (got = stream->read(block, sizeof block)) > 0) total += got;
    stream->seek(total / 2, FStream::seekFromStart);  // the rewind path over the same bytes
  }
  stream->release();
  source->release();
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const long iterations = argc > 1 ? std::atol(argv[1]) : 2000;
  const unsigned seed = argc > 2 ? unsigned(std::atol(argv[2])) : 39u;
  registerFrameworkIo();
  FResourceArchive::setAlertsEnabled(false);
  test_files::TempSettingsFolders folders("fwio_qrf_robust");
  std::string root = folders.root;
  std::string source = archive_fixtures::makeTree(root);
  FNPath tree(source.c_str(), FPath::kFolder);
  Bytes seeds[2];
  for (int i = 0; i < 2; ++i) {
    std::string path = root + (i ? "zlib.qrf" : "plain.qrf");
    FNPath file(path.c_str(), FPath::kFile);
    auto* archive = new FResourceArchive(&file);
    archive->build(&tree, FResourceArchive::kRecurse | (i ? FResourceArchive::kCompress : 0),
                   nullptr, i ? &FZlibEngine::kClassId : nullptr);
    archive->release();
    seeds[i] = archive_fixtures::readFile(path);
  }
  FCompressionEngine* engine = FCompressionStream::findDefaultEngine();
  Bytes packed;
  {
    auto* out = new FMemoryStream;
    auto* in = new FMemoryStream;
    Bytes text = archive_fixtures::textBytes(40000, 'a');
    in->write(text.data(), int64_t(text.size()));
    in->rewind();
    compressStream(*in, *out, engine, 0.5f, nullptr);
    packed.assign(out->getBuffer(), out->getBuffer() + out->getSize());
    in->release();
    out->release();
  }
  if (seeds[0].empty() || seeds[1].empty() || packed.empty() || !engine) {
    std::fprintf(stderr, "the seed archives could not be built\n");
    return 1;
  }

  std::mt19937 random(seed);
  std::string path = root + "mutated.qrf";
  FNPath mutated(path.c_str(), FPath::kFile);
  long opened = 0, entries = 0;
  int64_t inflated = 0;
  for (long i = 0; i < iterations; ++i) {
    Bytes data = robustness::mutate(seeds[random() % 2], random);
    archive_fixtures::writeFile(path, data);
    auto* archive = new FResourceArchive(&mutated);
    if (archive->open()) {
      ++opened;
      if (!readAll(*archive, archive->getRoot(), entries)) {
        std::fprintf(stderr, "iteration %ld: an entry delivered more than its size\n", i);
        return 1;
      }
    }
    archive->release();
    Bytes compressed = (random() % 4 == 0) ? archive_fixtures::noiseBytes(1 + random() % 4096, random())
                                           : robustness::mutate(packed, random);
    inflated += inflateAll(compressed, engine);
  }
  engine->release();
  std::printf("%ld mutated archives: %ld opened, %ld entries read; %lld bytes inflated (seed %u)\n",
              iterations, opened, entries, (long long)inflated, seed);
  return 0;
}
