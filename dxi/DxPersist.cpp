// The filter's stored state: the plug-in's bank in the layout of bank files
// (big-endian), then the 128 patch flags, then the current program.
#include "dxi/DxPluginFilter.h"
#include "dxi/DxStream.h"
#include "plugin/KzoEffectBase.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kMagic = kzo::fourCC("CcnK");
constexpr int32_t kBankChunk = kzo::fourCC("FBCh");
constexpr int32_t kBankParams = kzo::fourCC("FxBk");
constexpr int32_t kProgramParams = kzo::fourCC("FxCk");
constexpr int32_t kNameField = 28;
constexpr int32_t kPatchFlags = 128;
constexpr int32_t kProgramMark = kzo::fourCC("Prog");
constexpr int64_t kLargestChunk = 256 * 1024 * 1024;
constexpr int64_t kReadPiece = 65536;

bool writeZeros(DxStream& stream, int count) {
  const uint8_t zero[128] = {};
  return stream.writeItems(zero, 1, count);
}

// True when no byte is left (a byte that is there is read past).
bool atEnd(DxStream& stream) {
  uint8_t byte = 0;
  return stream.read(&byte, 1) == 0;
}

bool skip(DxStream& stream, int count) {
  uint8_t scratch[128];
  return count <= static_cast<int>(sizeof(scratch)) && stream.readItems(scratch, 1, count);
}

bool expect(DxStream& stream, int32_t value) {
  int32_t got = 0;
  return stream.readInt32(got) && got == value;
}

// Reads up to count bytes, taking memory only as the bytes arrive.
std::vector<uint8_t> readUpTo(DxStream& stream, int64_t count) {
  std::vector<uint8_t> bytes;
  while (count > 0) {
    const int64_t piece = std::min(count, kReadPiece);
    const size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(piece));
    const int64_t got = stream.read(bytes.data() + at, piece);
    bytes.resize(at + static_cast<size_t>(std::max<int64_t>(got, 0)));
    if (got < piece) break;
    count -= piece;
  }
  return bytes;
}

}  // namespace

bool DxPluginHost::writeProgram(DxStream& stream) {
  KzoEffectRecord* rec = record();
  char name[kNameField] = {};
  char full[256] = {};
  plugin_->getCurrentProgramName(full);
  std::memcpy(name, full, std::min(std::strlen(full), static_cast<size_t>(kNameField - 1)));
  bool ok = stream.writeInt32(kMagic) && stream.writeInt32(0) && stream.writeInt32(kProgramParams) &&
            stream.writeInt32(1) && stream.writeInt32(rec->pluginId) && stream.writeInt32(rec->pluginVersion) &&
            stream.writeInt32(rec->parameterCount) && stream.writeItems(name, 1, kNameField);
  for (int32_t i = 0; ok && i < rec->parameterCount; ++i) ok = stream.writeFloat(plugin_->getParameterValue(i));
  return ok;
}

// False when the record is not read whole: the bank is damaged or cut short.
bool DxPluginHost::readProgram(DxStream& stream, DxBankImage& bank) {
  KzoEffectRecord* rec = record();
  int32_t count = 0;
  DxBankImage::Program program;
  if (!expect(stream, kMagic) || !skip(stream, 4) || !expect(stream, kProgramParams) || !skip(stream, 4) ||
      !expect(stream, rec->pluginId) || !skip(stream, 4) || !stream.readInt32(count) || count < 0 ||
      !stream.readItems(program.name, 1, kNameField))
    return false;
  program.name[kNameField - 1] = '\0';
  program.values.reserve(static_cast<size_t>(std::max(0, std::min(count, rec->parameterCount))));
  for (int32_t i = 0; i < count; ++i) {
    float value = 0.0f;
    if (!stream.readFloat(value)) return false;
    // Values beyond the plug-in's count are read past so the next record stays aligned.
    if (i < rec->parameterCount) program.values.push_back(value);
  }
  bank.programs.push_back(std::move(program));
  return true;
}

bool DxPluginHost::writeBank(DxStream& stream) {
  KzoEffectRecord* rec = record();
  if (!rec) return false;
  stream.setByteOrder(1);
  const bool chunks = (rec->capabilityFlags & kzo::flag::ProgramChunks) != 0;
  bool ok = stream.writeInt32(kMagic) && stream.writeInt32(0) && stream.writeInt32(chunks ? kBankChunk : kBankParams) &&
            stream.writeInt32(1) && stream.writeInt32(rec->pluginId) && stream.writeInt32(rec->pluginVersion) &&
            stream.writeInt32(rec->programCount) && writeZeros(stream, 128);
  if (!ok) return false;
  return guarded([&] {
    if (chunks) {
      void* data = nullptr;
      const int32_t size = plugin_->writeChunk(&data, false);
      // No chunk given: nothing to save, and a bank without one would restore nothing.
      ok = size > 0 && data && stream.writeInt32(size) && stream.writeItems(data, 1, size);
      return;
    }
    const int32_t current = plugin_->getCurrentProgram();
    for (int32_t p = 0; ok && p < rec->programCount; ++p) {
      plugin_->selectProgram(p);
      ok = writeProgram(stream);
    }
    plugin_->selectProgram(current);
  }) && ok;
}

bool DxPluginHost::readBank(DxStream& stream, DxBankImage& bank) {
  KzoEffectRecord* rec = record();
  if (!rec) return false;
  stream.setByteOrder(1);
  bank = DxBankImage{};
  bank.chunkForm = (rec->capabilityFlags & kzo::flag::ProgramChunks) != 0;
  if (!expect(stream, kMagic) || !skip(stream, 4) || !expect(stream, bank.chunkForm ? kBankChunk : kBankParams) ||
      !skip(stream, 4) || !expect(stream, rec->pluginId) || !expect(stream, rec->pluginVersion))
    return false;
  if (bank.chunkForm) {
    int32_t size = 0;
    if (!skip(stream, 4) || !skip(stream, 128) || !stream.readInt32(size) || size < 0) return false;
    if (size > kLargestChunk) return false;
    if (size == 0) return true;
    int64_t available = size;
    const int64_t total = stream.size();
    if (total > 0) available = std::min<int64_t>(size, std::max<int64_t>(total - stream.position(), 0));
    bank.chunk = readUpTo(stream, available);
    // A stream that ends inside the chunk is cut short.
    return bank.chunk.size() == static_cast<size_t>(size);
  }
  int32_t programs = 0;
  if (!stream.readInt32(programs) || programs != rec->programCount || !skip(stream, 128)) return false;
  for (int32_t p = 0; p < programs; ++p)
    if (!readProgram(stream, bank)) return false;
  return true;
}

bool DxPluginHost::applyBank(DxBankImage& bank) {
  if (bank.chunkForm) {
    // A bank without a chunk (of the older layouts, checked by the caller) loads nothing.
    if (bank.chunk.empty()) return true;
    // The plug-in refuses a chunk it cannot read whole (0) or of a newer version (-1, with
    // its message) before it changes anything.
    int32_t answer = 0;
    return guarded([&] {
      answer = plugin_->readChunk(bank.chunk.data(), static_cast<int32_t>(bank.chunk.size()), false);
    }) && answer > 0;
  }
  const int32_t parameters = record()->parameterCount;
  return guarded([&] {
    const int32_t current = plugin_->getCurrentProgram();
    for (size_t p = 0; p < bank.programs.size(); ++p) {
      const DxBankImage::Program& program = bank.programs[p];
      plugin_->selectProgram(static_cast<int32_t>(p));
      plugin_->renameProgram(program.name);
      for (size_t i = 0; i < program.values.size() && static_cast<int32_t>(i) < parameters; ++i)
        plugin_->setParameterValue(static_cast<int32_t>(i), program.values[i]);
    }
    plugin_->selectProgram(current);
  });
}

bool DxPluginHost::bankIsChunk() const {
  const KzoEffectRecord* rec = record();
  return rec && (rec->capabilityFlags & kzo::flag::ProgramChunks) != 0;
}

uint32_t DxPluginFilter::changeStamp() const {
  return host_->changeCount() + (automation_ ? automation_->editCount() : 0);
}

bool DxPluginFilter::writeState(DxMemoryStream& image, uint32_t& stamp) {
  CAutoLock persist(&persistLock_);
  // The streaming lock only for the copies: the chunk is the plug-in's snapshot of itself,
  // made while blocks go on, as in any host of the plug-in.
  uint8_t flags[kPatchFlags] = {};
  {
    CAutoLock lock(&lock_);
    if (patchFlags()) std::memcpy(flags, patchFlags(), kPatchFlags);
  }
  const int32_t program = host_->lookAtProgram();
  stamp = changeStamp();
  bool written = false;
  if (host_->bankIsChunk()) {
    written = host_->writeBank(image);
  } else {
    // The parameter form selects every program in turn: not while a block plays.
    CAutoLock lock(&lock_);
    written = host_->writeBank(image);
  }
  // Readers from before the program was stored stop after the patch flags.
  image.writeInt32(kPatchFlags);
  image.writeItems(flags, 1, kPatchFlags);
  image.writeInt32(kProgramMark);
  image.writeInt32(program);
  return written;
}

HRESULT DxPluginFilter::WriteToStream(IStream* stream) {
  DxMemoryStream image;
  uint32_t stamp = 0;
  const bool written = writeState(image, stamp);
  if (image.failed()) return E_OUTOFMEMORY;
  if (!written) return E_FAIL;
  ULONG done = 0;
  const HRESULT result = stream->Write(image.data(), static_cast<ULONG>(image.size()), &done);
  if (SUCCEEDED(result)) savedStamp_ = stamp;
  return result;
}

HRESULT DxPluginFilter::ReadFromStream(IStream* stream) {
  CAutoLock persist(&persistLock_);
  // The host's stream is read whole before anything changes, and without the streaming
  // lock: blocks go on meanwhile.
  DxComStreamReader reader(stream);
  DxBankImage bank;
  bool read = false;
  if (!DxPluginHost::guarded([&] { read = host_->readBank(reader, bank); })) return E_OUTOFMEMORY;
  if (!read) return E_FAIL;
  int32_t length = 0, mark = 0, program = 0;
  uint8_t flags[kPatchFlags] = {};
  // Streams of earlier layouts end after the bank or after the patch flags; flags or a
  // program that begin and do not read whole make the stream damaged, as does a program
  // the plug-in does not have. Nothing has changed yet.
  const bool lengthRead = reader.readInt32(length);
  const bool hasFlags = lengthRead && length == kPatchFlags;
  if (hasFlags && !reader.readItems(flags, 1, kPatchFlags)) return E_FAIL;
  // A stream without the program stays on the one the bank left current.
  const bool markRead = hasFlags && reader.readInt32(mark);
  const bool hasProgram = markRead && mark == kProgramMark;
  if (hasProgram && (!reader.readInt32(program) || program < 0 || program >= host_->record()->programCount))
    return E_FAIL;
  // A chunk size of 0 is an empty bank of the older layouts only when nothing but the patch
  // flags and the program follows; anything else is a chunk whose size was lost.
  if (bank.chunkForm && bank.chunk.empty() && !(hasProgram ? atEnd(reader) : hasFlags ? !markRead : !lengthRead))
    return E_FAIL;

  bool taken = false;
  if (bank.chunkForm) {
    // The plug-in takes its chunk while blocks go on, as in any host of the plug-in.
    taken = host_->applyBank(bank);
  } else {
    // The parameter form selects every program in turn: not while a block plays.
    CAutoLock lock(&lock_);
    taken = host_->applyBank(bank);
  }
  // Refused: the filter stays exactly as it was, patch flags and program too.
  if (!taken) return E_FAIL;
  if (hasFlags) {
    CAutoLock lock(&lock_);
    if (patchFlags()) std::memcpy(patchFlags(), flags, kPatchFlags);
  }
  // The bank read applied its own current program already: the same one is not applied again.
  if (hasProgram && program != host_->currentProgram()) host_->selectProgram(program);
  host_->lookAtProgram();
  savedStamp_ = changeStamp();
  return S_OK;
}

int DxPluginFilter::SizeMax() {
  DxMemoryStream image;
  uint32_t stamp = 0;
  return writeState(image, stamp) && !image.failed() ? static_cast<int>(image.size()) : 0;
}

HRESULT STDMETHODCALLTYPE DxPluginFilter::IsDirty() {
  host_->lookAtProgram();
  return dirty_ || changeStamp() != savedStamp_ ? S_OK : S_FALSE;
}
