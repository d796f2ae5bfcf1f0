// libFuzzer target: the resource-archive layout and directory. Every file record read must lie
// within the data before the directory, and its bytes must read from there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/io/ResourceFormat.h"

namespace qrf_fuzzer {

class Checker : public FQrfDirectorySink {
 public:
  Checker(FStream& stream, const FQrfLayout& layout) : stream_(stream), layout_(layout) {}
  bool folder(const FQrfRecord&) override {
    ++depth_;
    return true;
  }
  void folderEnd() override {
    if (--depth_ < 0) std::abort();
  }
  bool file(const FQrfRecord& record) override {
    if (record.offset < kQrfHeaderSize || record.storedSize < 0 ||
        record.offset + record.storedSize > layout_.directoryStart || record.unpackedSize < 0)
      std::abort();
    files_.push_back({record.offset, record.storedSize});
    return true;
  }
  // After the directory: each entry's bytes read whole.
  void readEntries() {
    uint8_t block[256];
    for (const auto& file : files_) {
      if (stream_.seek(file.first, FStream::seekFromStart) != file.first) std::abort();
      int64_t want = file.second < int64_t(sizeof block) ? file.second : int64_t(sizeof block);
      if (stream_.read(block, want) != want) std::abort();
    }
  }
  int depth() const { return depth_; }

 private:
  FStream& stream_;
  const FQrfLayout& layout_;
  int depth_ = 0;
  std::vector<std::pair<int64_t, int64_t>> files_;
};

}  // namespace qrf_fuzzer

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FMemoryStream stream;
  stream.write(data, int64_t(size));
  FQrfLayout layout;
  if (!readQrfLayout(stream, layout)) return 0;
  qrf_fuzzer::Checker checker(stream, layout);
  if (readQrfDirectory(stream, layout, checker)) {
    if (checker.depth() != 0) std::abort();  // every folder closed
    checker.readEntries();
  }
  return 0;
}
