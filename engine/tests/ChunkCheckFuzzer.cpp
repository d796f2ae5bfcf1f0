// Fuzz target: a host's chunk checked and read as the plug-in takes one on any thread
// (CompoundModule::checkPresetChunk, then readPresetChunk), as a program chunk (one block
// with the editor value) and as a bank (a block for each program slot). The check must
// answer as the read does (taken, refused, a bank of a newer version) and take nothing from
// the heap; the read allocates in proportion to the data; a chunk taken, written again by
// the engine's writer, is taken again with the same contents.
#include "engine/graph/CompoundModule.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace chunk_check_fuzzer {

// The plug-in's program slots, and a version of it: a bank traced newer is refused.
constexpr int kProgramSlots = 20;
constexpr int kVersion = 0x0300020E;
// What the read may take from the heap: a few hundred bytes for each byte of data (an entry
// of two bytes becomes a preset entry, its vector grown by doubling), and the blocks.
constexpr std::size_t kHeapPerByte = 256;
constexpr std::size_t kHeapFixed = 16384;

// The heap taken on this thread while counting (the sanitizer's hooks see every allocation).
thread_local bool tCounting = false;
thread_local std::size_t tAllocations = 0;
thread_local std::size_t tBytes = 0;

void onMalloc(const volatile void*, std::size_t size) {
  if (!tCounting) return;
  ++tAllocations;
  tBytes += size;
}
void onFree(const volatile void*) {}

struct Counting {
  Counting() {
    tAllocations = 0;
    tBytes = 0;
    tCounting = true;
  }
  ~Counting() { tCounting = false; }
};

[[noreturn]] void fail(const char* form, const char* what, long long a, long long b) {
  std::fprintf(stderr, "chunk_check_fuzzer: %s: ", what);
  std::fprintf(stderr, form, a, b);
  std::fprintf(stderr, "\n");
  std::abort();
}

// The plug-in's answer: 1 taken, 0 refused, -1 a bank of a newer version.
int answer(bool whole, bool bank, int newest) {
  if (!whole) return 0;
  return bank && newest > kVersion ? -1 : 1;
}

bool sameEntries(const CmPreset& a, const CmPreset& b) {
  const auto& x = a.getParamEntries();
  const auto& y = b.getParamEntries();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i].getName() != y[i].getName() || x[i].getValue() != y[i].getValue() ||
        x[i].getController() != y[i].getController())
      return false;
  const auto& s = a.getStringEntries();
  const auto& t = b.getStringEntries();
  if (s.size() != t.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i].getName() != t[i].getName() || s[i].getText() != t[i].getText()) return false;
  return a.getName() == b.getName();
}

// A block the read took, as the plug-in saves it again: its preset under the traced
// versions (once each) and the editor value; read back it must give the same.
void writeAgain(const CompoundModule::ChunkBlock& block, bool withEditorValue, int editorValue) {
  static CompoundModule root(CompoundModule::kTypeId, "Fuzz", 44100, nullptr);
  root.setEffectName("Chunk");
  root.clearVersionTrace();
  root.addVersionTraces(block.trace);
  root.setEditorValue(editorValue);
  const std::vector<char> bytes = root.writePreset(block.preset, withEditorValue);
  std::vector<CompoundModule::ChunkBlock> again;
  int editor = ~editorValue;  // unlike the value written, for any value: the read must set it
  if (!CompoundModule::readPresetChunk(bytes.data(), static_cast<int>(bytes.size()), 1, withEditorValue,
                                       again, editor))
    fail("%lld bytes written (editor %lld)", "a block taken does not read again",
         static_cast<long long>(bytes.size()), editorValue);
  if (!sameEntries(block.preset, again.front().preset))
    fail("%lld entries, %lld again", "a block written again reads otherwise",
         static_cast<long long>(block.preset.getParamEntries().size()),
         static_cast<long long>(again.front().preset.getParamEntries().size()));
  if (again.front().trace != root.getVersionTrace())
    fail("%lld versions, %lld again", "a trace written again reads otherwise",
         static_cast<long long>(root.getVersionTrace().size()),
         static_cast<long long>(again.front().trace.size()));
  if (withEditorValue && editor != editorValue)
    fail("%lld, again %lld", "the editor value written again", editorValue, editor);
}

void checkAndRead(const char* data, int size, bool bank) {
  const int blocks = bank ? kProgramSlots : 1;
  const bool withEditorValue = !bank;

  constexpr int kNoVersion = std::numeric_limits<int>::min();
  int newest = kNoVersion;
  bool checked = false;
  {
    Counting counting;
    checked = CompoundModule::checkPresetChunk(data, size, blocks, withEditorValue, newest);
    if (tAllocations != 0)
      fail("%lld allocations of %lld bytes", "the check allocates", static_cast<long long>(tAllocations),
           static_cast<long long>(tBytes));
  }
  if (!checked && newest != kNoVersion)
    fail("%lld (%lld)", "a refused chunk's newest version is set", newest, 0);

  // The read, as the plug-in's thread makes it: outputs it must leave alone when it refuses.
  const int editorBefore = 7;
  std::vector<CompoundModule::ChunkBlock> read(1);
  read.front().preset.setName("untouched");
  int editor = editorBefore;
  bool taken = false;
  {
    Counting counting;
    taken = CompoundModule::readPresetChunk(data, size, blocks, withEditorValue, read, editor);
    const std::size_t most = kHeapPerByte * static_cast<std::size_t>(size) + kHeapFixed;
    if (tBytes > most)
      fail("%lld bytes from %lld of data", "the read allocates more than the data holds",
           static_cast<long long>(tBytes), size);
  }
  int readNewest = kNoVersion;
  if (taken)
    for (const auto& block : read)
      for (int version : block.trace) readNewest = std::max(readNewest, version);

  const int fromCheck = answer(checked, bank, newest), fromRead = answer(taken, bank, readNewest);
  if (fromCheck != fromRead)
    fail("check %lld, read %lld", bank ? "bank answers differ" : "program answers differ", fromCheck,
         fromRead);
  if (!taken) {
    if (read.size() != 1 || read.front().preset.getName() != "untouched" || editor != editorBefore)
      fail("%lld blocks, editor %lld", "a refused read changed its outputs",
           static_cast<long long>(read.size()), editor);
    return;
  }
  if (read.size() != static_cast<std::size_t>(blocks))
    fail("%lld blocks of %lld", "the read gave another count", static_cast<long long>(read.size()), blocks);
  if (newest != readNewest) fail("check %lld, read %lld", "the newest versions differ", newest, readNewest);
  for (const auto& block : read) writeAgain(block, withEditorValue, editor);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  checkAndRead(bytes, static_cast<int>(size), false);
  checkAndRead(bytes, static_cast<int>(size), true);
  return 0;
}

}  // namespace chunk_check_fuzzer
