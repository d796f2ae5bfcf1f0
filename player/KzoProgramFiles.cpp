// Program and bank files: a 'CcnK' record (big-endian) of form "FxCk", "FPCh", "FxBk" or
// "FBCh". Files are outside input: counts and sizes are checked against the record and the
// stream before anything is allocated or applied.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Path.h"
#include "framework/io/Stream.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"

namespace {

constexpr int32_t kChunkMagic = kzo::fourCC("CcnK");
constexpr int32_t kProgramForm = kzo::fourCC("FxCk");
constexpr int32_t kProgramChunkForm = kzo::fourCC("FPCh");
constexpr int32_t kBankForm = kzo::fourCC("FxBk");
constexpr int32_t kBankChunkForm = kzo::fourCC("FBCh");
constexpr int32_t kNameField = 28;
constexpr int32_t kReserved = 128;
constexpr int32_t kHeaderFields = 20;  // form, version, id, plug-in version, count

// Handed to the plug-in (opcodes 75 and 76) in the host's byte order.
struct FileInformation {
  int32_t version;
  int32_t id;
  int32_t pluginVersion;
  int32_t count;
  char zero[48];
};
static_assert(sizeof(FileInformation) == 64, "file information is 64 bytes");

// The end of the record that starts after its byte size, within limit (limit itself when the
// size does not fit).
int64_t recordEndOf(FStream& stream, int32_t byteSize, int64_t limit) {
  const int64_t here = stream.tell();
  return byteSize < 0 || here + byteSize > limit ? limit : here + byteSize;
}

int64_t bytesBefore(FStream& stream, int64_t end) { return end - stream.tell(); }

int64_t streamEnd(FStream& stream) {
  const int64_t left = stream.bytesLeft();
  return stream.tell() + (left < 0 ? 0 : left);
}

bool readHeaderFields(FStream& stream, FileInformation& info) {
  std::memset(&info, 0, sizeof(info));
  return stream.readInt32(info.version) && stream.readInt32(info.id) && stream.readInt32(info.pluginVersion) &&
         stream.readInt32(info.count);
}

bool readName(FStream& stream, char (&name)[kNameField]) {
  const bool read = stream.read(name, kNameField) == kNameField;
  name[kNameField - 1] = '\0';
  return read;
}

void skipTo(FStream& stream, int64_t end) { stream.seek(end, FBinaryIO::seekFromStart); }

FFileType& programFileType() {
  static FFileType type("Kzo Effect Program", "AFxP", "fxp", "fxp", "application/x-vnd.Quorvanix-kzo-effect-program");
  return type;
}

FFileType& bankFileType() {
  static FFileType type("Kzo Effect Bank", "AFxB", "fxb", "fxb", "application/x-vnd.Quorvanix-kzo-effect-bank");
  return type;
}

}  // namespace

// Writing ------------------------------------------------------------------------------------

void KzoPlugin::writeHeader(FStream& stream, int32_t form, int32_t count) {
  stream.writeInt32(form);
  stream.writeInt32(1);
  stream.writeInt32(record_ ? record_->pluginId : 0);
  stream.writeInt32(record_ ? record_->pluginVersion : 0);
  stream.writeInt32(count);
}

void KzoPlugin::writeProgramName(FStream& stream) {
  char name[kzo_player::kProgramNameBuffer] = {};
  getProgramName(name, sizeof(name));
  char field[kNameField] = {};
  std::memcpy(field, name, kNameField);
  field[kNameField - 1] = '\0';
  stream.write(field, kNameField);
}

int32_t KzoPlugin::writeChunkBody(FStream& stream, bool program) {
  void* data = nullptr;
  intptr_t size = 0;
  const bool given = kzo_player::guardedCall(
      [&] { size = dispatch(kzo::op::GetChunk, program ? 1 : 0, program ? 1 : 0, &data); });
  if (!given || size <= 0 || size > INT32_MAX || !data) {
    stream.writeInt32(0);
    return given ? int32_t(size > INT32_MAX ? 0 : size) : 0;
  }
  stream.writeInt32(int32_t(size));
  stream.write(data, size);
  return int32_t(size);
}

int32_t KzoPlugin::writeProgram(FStream& stream) {
  stream.setByteSwap(1);
  stream.writeInt32(kChunkMagic);
  FSizedChunk size(&stream);
  size.beginWrite();
  if (hasChunks()) {
    writeHeader(stream, kProgramChunkForm, numParameters());
    writeProgramName(stream);
    writeChunkBody(stream, true);
    return size.endWrite();
  }
  writeHeader(stream, kProgramForm, numParameters());
  writeProgramName(stream);
  for (int32_t i = 0; i < numParameters(); ++i)
    stream.writeFloat(record_->getParameterEntry ? record_->getParameterEntry(record_, i) : 0.0f);
  return size.endWrite();
}

int32_t KzoPlugin::writeProgramChunk(FStream& stream) {
  stream.setByteSwap(1);
  stream.writeInt32(kChunkMagic);
  FSizedChunk size(&stream);
  size.beginWrite();
  writeHeader(stream, kProgramChunkForm, numParameters());
  writeProgramName(stream);
  const int32_t chunk = writeChunkBody(stream, true);
  size.endWrite();
  return chunk;
}

int32_t KzoPlugin::writeBank(FStream& stream) {
  stream.setByteSwap(1);
  stream.writeInt32(kChunkMagic);
  FSizedChunk size(&stream);
  size.beginWrite();
  const char reserved[kReserved] = {};
  if (hasChunks()) {
    writeHeader(stream, kBankChunkForm, numPrograms());
    stream.write(reserved, kReserved);
    writeChunkBody(stream, false);
    return size.endWrite();
  }
  writeHeader(stream, kBankForm, numPrograms());
  stream.write(reserved, kReserved);
  const int32_t current = int32_t(dispatch(kzo::op::GetProgram));
  for (int32_t program = 0; program < numPrograms(); ++program) {
    setProgram(program);
    writeProgram(stream);
  }
  setProgram(current);
  return size.endWrite();
}

int32_t KzoPlugin::writeBankChunk(FStream& stream) {
  stream.setByteSwap(1);
  stream.writeInt32(kChunkMagic);
  FSizedChunk size(&stream);
  size.beginWrite();
  const char reserved[kReserved] = {};
  writeHeader(stream, kBankChunkForm, numPrograms());
  stream.write(reserved, kReserved);
  const int32_t chunk = writeChunkBody(stream, false);
  size.endWrite();
  return chunk;
}

// Reading ------------------------------------------------------------------------------------

namespace {

// What the plug-in and the player decide about a record: true refuses it.
bool refusedBy(intptr_t answer, const FileInformation& info, const KzoEffectRecord& record, bool bank) {
  if (answer < 0) return true;
  if (answer > 0) return false;
  if (info.id != record.pluginId) return true;
  return bank && (info.pluginVersion > record.pluginVersion || info.count > record.programCount);
}

// An "FxCk" record after its form: header fields, name and values.
struct ProgramRecord {
  FileInformation info;
  char name[kNameField];
  std::vector<float> values;
};

// The header fields, with a count of values the record can hold (nothing is allocated for
// one it cannot).
bool readProgramHeader(FStream& stream, int64_t end, ProgramRecord& program) {
  return readHeaderFields(stream, program.info) && program.info.count >= 0 &&
         int64_t(kNameField) + 4 * int64_t(program.info.count) <= bytesBefore(stream, end);
}

// The name and every value; a parameter value is a number from 0 to 1.
bool readProgramBody(FStream& stream, ProgramRecord& program) {
  if (!readName(stream, program.name)) return false;
  program.values.resize(size_t(program.info.count));
  for (float& value : program.values)
    if (!stream.readFloat(value) || !(value >= 0.0f && value <= 1.0f)) return false;
  return true;
}

// One program of a bank: a whole "FxCk" record inside the bank's bytes before limit; the
// stream is left after it.
bool readBankProgram(FStream& stream, int64_t limit, ProgramRecord& program) {
  int32_t magic = 0, byteSize = 0, form = 0;
  if (!stream.readInt32(magic) || magic != kChunkMagic || !stream.readInt32(byteSize) || byteSize < 0 ||
      byteSize > bytesBefore(stream, limit))
    return false;
  const int64_t end = stream.tell() + byteSize;
  if (!stream.readInt32(form) || form != kProgramForm || !readProgramHeader(stream, end, program) ||
      !readProgramBody(stream, program))
    return false;
  skipTo(stream, end);
  return true;
}

// The name and the values into the plug-in's current program (as many values as it has
// parameters).
void applyProgram(KzoPlugin& plugin, const ProgramRecord& program) {
  KzoEffectRecord* record = plugin.getRecord();
  plugin.dispatch(kzo_player::kBeginSetProgram);
  const int32_t current = int32_t(plugin.dispatch(kzo::op::GetProgram));
  plugin.setProgramName(current, program.name);
  const int32_t applied = program.info.count < plugin.numParameters() ? program.info.count : plugin.numParameters();
  for (int32_t i = 0; i < applied; ++i)
    if (record->setParameterEntry) record->setParameterEntry(record, i, program.values[size_t(i)]);
  plugin.dispatch(kzo_player::kEndSetProgram);
}

}  // namespace

int32_t KzoPlugin::readProgram(FStream& stream) { return readProgramWithin(stream, streamEnd(stream)); }

int32_t KzoPlugin::readProgramWithin(FStream& stream, int64_t limit) {
  stream.setByteSwap(1);
  int32_t magic = 0, byteSize = 0, form = 0;
  if (!stream.readInt32(magic) || magic != kChunkMagic || !record_) return 0;
  if (!stream.readInt32(byteSize)) return 0;
  const int64_t end = recordEndOf(stream, byteSize, limit);
  if (!stream.readInt32(form)) return 0;
  if (form == kProgramChunkForm && hasChunks()) return readProgramChunkWithin(stream, end);
  if (form != kProgramForm) {
    skipTo(stream, end);
    return 0;
  }
  // A count the record cannot hold is refused before anything reaches the plug-in; the values
  // are read and checked before any of them is applied: a record that does not read whole,
  // or holds a value that is no parameter value, changes nothing.
  ProgramRecord program;
  const bool whole = readProgramHeader(stream, end, program) &&
                     !refusedBy(dispatch(kzo_player::kBeginLoadProgram, 0, 0, &program.info), program.info,
                                *record_, false) &&
                     readProgramBody(stream, program);
  if (whole) applyProgram(*this, program);
  skipTo(stream, end);
  return whole ? 1 : 0;
}

int32_t KzoPlugin::readProgramChunk(FStream& stream) { return readProgramChunkWithin(stream, streamEnd(stream)); }

int32_t KzoPlugin::readProgramChunkWithin(FStream& stream, int64_t end) {
  if (!record_) return 0;
  FileInformation info;
  char name[kNameField];
  int32_t chunkSize = 0;
  if (!readHeaderFields(stream, info) || info.count < 0 || !readName(stream, name) || !stream.readInt32(chunkSize) ||
      chunkSize < 0 || chunkSize > bytesBefore(stream, end)) {
    skipTo(stream, end);
    return 0;
  }
  const bool refused = refusedBy(dispatch(kzo_player::kBeginLoadProgram, 0, 0, &info), info, *record_, false);
  bool taken = false;
  if (!refused) {
    dispatch(kzo_player::kBeginSetProgram);
    const int32_t current = int32_t(dispatch(kzo::op::GetProgram));
    char earlier[kzo_player::kProgramNameBuffer] = {};
    getProgramName(earlier, sizeof(earlier));
    setProgramName(current, name);
    taken = chunkSize > 0 && takeChunk(stream, chunkSize, true);
    // A chunk the plug-in did not take leaves the program as it was, its name too.
    if (!taken) setProgramName(current, earlier);
    dispatch(kzo_player::kEndSetProgram);
  }
  skipTo(stream, end);
  return taken ? 1 : 0;
}

bool KzoPlugin::takeChunk(FStream& stream, int32_t size, bool program) {
  char* data = new (std::nothrow) char[size_t(size)];
  if (!data) return false;
  intptr_t answer = 0;
  // Only a chunk read whole reaches the plug-in; it answers 1 when it took the chunk.
  const bool ran = stream.read(data, size) == size &&
                   kzo_player::guardedCall([&] { answer = dispatch(kzo::op::SetChunk, program ? 1 : 0, size, data); });
  delete[] data;
  return ran && answer > 0;
}

int32_t KzoPlugin::readBank(FStream& stream) {
  stream.setByteSwap(1);
  int32_t magic = 0, byteSize = 0, form = 0;
  if (!stream.readInt32(magic) || magic != kChunkMagic || !record_) return 0;
  if (!stream.readInt32(byteSize)) return 0;
  const int64_t end = recordEndOf(stream, byteSize, streamEnd(stream));
  int32_t result = 0;
  const bool ran = kzo_player::guardedCall([&] {
    if (!stream.readInt32(form)) return;
    if (form == kBankChunkForm && hasChunks()) {
      result = readBankChunkWithin(stream, end);
      return;
    }
    if (form != kBankForm) return;
    FileInformation info;
    if (!readHeaderFields(stream, info) || info.count < 0 || kReserved > bytesBefore(stream, end)) return;
    if (refusedBy(dispatch(kzo_player::kBeginLoadBank, 0, 0, &info), info, *record_, true)) return;
    stream.seek(kReserved, FBinaryIO::seekFromCurrent);
    // Every program is read, checked and offered to the plug-in before any is applied: a bank
    // with one program cut, damaged or refused loads nothing.
    std::vector<ProgramRecord> programs;
    for (int32_t i = 0; i < info.count; ++i) {
      programs.emplace_back();
      if (!readBankProgram(stream, end, programs.back())) return;
    }
    for (ProgramRecord& program : programs)
      if (refusedBy(dispatch(kzo_player::kBeginLoadProgram, 0, 0, &program.info), program.info, *record_, false))
        return;
    if (programs.empty()) return;
    const int32_t current = int32_t(dispatch(kzo::op::GetProgram));
    for (size_t i = 0; i < programs.size(); ++i) {
      setProgram(int32_t(i));
      applyProgram(*this, programs[i]);
    }
    setProgram(current);
    result = 1;
  });
  if (!ran) result = 0;
  skipTo(stream, end);
  return result;
}

int32_t KzoPlugin::readBankChunk(FStream& stream) { return readBankChunkWithin(stream, streamEnd(stream)); }

int32_t KzoPlugin::readBankChunkWithin(FStream& stream, int64_t end) {
  if (!record_) return 0;
  FileInformation info;
  int32_t chunkSize = 0;
  if (!readHeaderFields(stream, info) || info.count < 0 || kReserved + 4 > bytesBefore(stream, end)) {
    skipTo(stream, end);
    return 0;
  }
  stream.seek(kReserved, FBinaryIO::seekFromCurrent);
  if (!stream.readInt32(chunkSize) || chunkSize < 0 || chunkSize > bytesBefore(stream, end)) {
    skipTo(stream, end);
    return 0;
  }
  const bool refused = refusedBy(dispatch(kzo_player::kBeginLoadBank, 0, 0, &info), info, *record_, true);
  const bool taken = chunkSize > 0 && !refused && takeChunk(stream, chunkSize, false);
  skipTo(stream, end);
  return taken ? 1 : 0;
}

// File operations ----------------------------------------------------------------------------

namespace {

std::string fullPathOf(const FPath& path) {
  CmText text;
  path.getFullPath(text);
  return text.text();
}

// Why the system could not save or open a file, as the system tells it.
std::string reasonFor(uint32_t error) {
  if (error == 0) return translateText("the file could not be written completely.");
  CmText text;
  getSystemErrorText(error, text);
  if (*text.text()) return text.text();
  char code[48];
  std::snprintf(code, sizeof(code), translateFormatText("system error %u."), unsigned(error));
  return code;
}

std::string formatted(const char* format, const std::string& first, const std::string& second) {
  const int length = std::snprintf(nullptr, 0, format, first.c_str(), second.c_str());
  if (length <= 0) return format;
  std::string text(size_t(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, first.c_str(), second.c_str());
  text.resize(size_t(length));
  return text;
}

}  // namespace

int32_t KzoPlugin::saveFile(FNPath& path, bool bank) {
  // The file is made in memory and saved beside the target, which it replaces in one step
  // once it is complete: a failed save leaves an earlier file as it was.
  FMemoryStream memory;
  KzoPluginManager* manager = KzoPluginManager::instance();
  if (manager) manager->setCurrentFile(&path);
  const int32_t written = bank ? writeBank(memory) : writeProgram(memory);
  if (manager) manager->setCurrentFile(nullptr);
  FNFileSystem& files = FNFileSystem::instance();
  const bool existed = files.fileExists(&path);
  uint32_t error = 0;
  const bool saved = memory.getSize() == 8 + int64_t(written) && written > 0 &&
                     saveFileReplacing(files, path, memory.getBuffer(), memory.getSize(), &error);
  if (saved) return bank ? written : 1;
  std::string text = formatted(translateFormatText("The file \"%s\" could not be saved: %s"), fullPathOf(path),
                               reasonFor(error));
  if (existed) text.append("\n").append(translateText("The earlier file is unchanged."));
  text.append("\n").append(translateText("Choose another file or folder, or cancel."));
  showAlert(text.c_str());
  return -1;
}

int32_t KzoPlugin::loadFile(FNPath& path, bool bank) {
  FNFileSystem& files = FNFileSystem::instance();
  uint32_t error = 0;
  FStream* stream = files.openFile(&path, FFileStream::kRead, &error);
  if (!stream) {
    showAlert(formatted(translateFormatText("The file \"%s\" could not be opened: %s"), fullPathOf(path),
                        reasonFor(error))
                  .c_str());
    return -1;
  }
  KzoPluginManager* manager = KzoPluginManager::instance();
  if (manager) manager->setCurrentFile(&path);
  const int32_t result = bank ? readBank(*stream) : readProgram(*stream);
  if (manager) manager->setCurrentFile(nullptr);
  files.closeStream(stream);
  if (result != 1) {
    const char* format = bank ? "\"%s\" is not a bank of %s, or it is damaged. Nothing was loaded."
                              : "\"%s\" is not a program of %s, or it is damaged. Nothing was loaded.";
    showAlert(formatted(translateFormatText(format), fullPathOf(path), name_).c_str());
  }
  return result;
}

int32_t KzoPlugin::fileOperation(bool saving, bool bank) {
  if (saving && bank && numPrograms() <= 0) return 0;
  FFileType& type = bank ? bankFileType() : programFileType();
  type.setDescription(translateText(bank ? "Effect Bank" : "Effect Program"));
  char title[256];
  if (saving) {
    // The program title has 256 bytes, the bank title 64.
    std::snprintf(title, bank ? 64 : sizeof(title), translateFormatText(bank ? "Save %s Bank" : "Save %s Program"), name_);
  } else {
    std::snprintf(title, sizeof(title), "%s", translateText(bank ? "Open Effect Bank" : "Open Effect Program"));
  }
  FNFileSystem& files = FNFileSystem::instance();
  if (!saving) {
    FNPath* path = files.openDialogForType(title, type, nullptr);
    if (!path) return 0;
    const int32_t result = loadFile(*path, bank);
    path->release();
    return result;
  }
  // A save that failed was told; the dialog comes again at the same place until a save
  // succeeds or the user cancels (the answer of the failed save stays).
  int32_t result = 0;
  FNPath* again = nullptr;
  for (;;) {
    FNPath* path = files.saveDialogForType(title, type, again);
    if (again) again->release();
    if (!path) return result;
    result = saveFile(*path, bank);
    if (result >= 0) {
      path->release();
      return result;
    }
    again = path;
  }
}

int32_t KzoPlugin::saveProgramDialog() { return fileOperation(true, false); }
int32_t KzoPlugin::loadProgramDialog() { return fileOperation(false, false); }
int32_t KzoPlugin::saveBankDialog() { return fileOperation(true, true); }
int32_t KzoPlugin::loadBankDialog() { return fileOperation(false, true); }
