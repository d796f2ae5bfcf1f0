#include "framework/io/SettingsFile.h"

#include <windows.h>

#include "framework/base/ModalSeam.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"

namespace {

constexpr int kUserFolder = 1;
constexpr int kProgramFolder = 3;

// N (with suffix) plus the type's extension in a standard folder; null when the folder is
// missing (the user folder is created when needed).
FNPath* settingsPath(const char* name, const char* suffix, const FFileType& type, int location) {
  if (!name || !*name) return nullptr;
  CmText fileName(name);
  if (suffix) fileName.append(suffix);
  auto* path = new FNPath(FPath::kFile);
  path->setName(fileName.text());
  if (!path->setLocation(location, nullptr, location == kUserFolder)) {
    path->release();
    return nullptr;
  }
  path->setFileType(type);
  path->applyFileTypeExtension(false);
  return path;
}

FNPath* temporaryPath(const FNPath& target) {
  auto* path = new FNPath(target);
  CmText name(target.getName());
  name.append(".tmp");
  path->setName(name.text());
  return path;
}

bool systemName(const FNPath& path, char* buffer) {
  path.getFullPathBuffer(buffer);
  return *buffer != '\0';
}

FStream* openForReading(const char* name, const FFileType& type) {
  FNFileSystem& system = FNFileSystem::instance();
  for (int location : {kUserFolder, kProgramFolder}) {
    FNPath* path = settingsPath(name, nullptr, type, location);
    if (!path) continue;
    FStream* stream = system.openFile(path, FFileStream::kRead, nullptr);
    path->release();
    if (stream) return stream;
  }
  return nullptr;
}

bool removeFile(const char* name, const FFileType& type) {
  FNPath* path = settingsPath(name, nullptr, type, kUserFolder);
  if (!path) return false;
  bool done = FNFileSystem::instance().deleteFile(path);
  path->release();
  return done;
}

bool fileThere(const char* name, const FFileType& type) {
  FNPath* path = settingsPath(name, nullptr, type, kUserFolder);
  if (!path) return false;
  bool found = FNFileSystem::instance().fileExists(path);
  path->release();
  return found;
}

}  // namespace

struct FSettingsWrite {
  FNPath* target = nullptr;     // N.xml
  FNPath* temporary = nullptr;  // the new contents until they are complete
  ~FSettingsWrite() {
    if (target) target->release();
    if (temporary) temporary->release();
  }
};

const FFileType& settingsXmlFileType() {
  static const FFileType type("Quorvanix XML File", "TEXT", "xml", "xml");
  return type;
}

const FFileType& settingsBinaryFileType() {
  static const FFileType type("Quorvanix BIN File", "DATA", "bin", "bin");
  return type;
}

FStream* openSettingsFileForWrite(const char* name, bool ask, FSettingsWrite** write) {
  if (write) *write = nullptr;
  FNPath* target = settingsPath(name, nullptr, settingsXmlFileType(), kUserFolder);
  if (!target) return nullptr;
  FNFileSystem& system = FNFileSystem::instance();
  if (ask && system.fileExists(target)) {
    CmText question(translateText("Do you want to replace "));
    question.append(name);
    question.append(translateText("?"));
    // The first button ("Replace") replaces; any other answer keeps everything as it is.
    if (FModalSeam::instance().alert(question.text(), nullptr, MB_OKCANCEL | MB_ICONQUESTION) !=
        FModalSeam::kOk) {
      target->release();
      return nullptr;
    }
  }
  auto* record = new FSettingsWrite;
  record->target = target;
  record->temporary = temporaryPath(*target);
  FStream* stream = system.createFile(record->temporary, FFileStream::kWrite, nullptr);
  if (!stream) {
    delete record;
    return nullptr;
  }
  if (write)
    *write = record;
  else
    delete record;
  return stream;
}

bool finishSettingsStream(FStream* stream) {
  if (!stream) return false;
  auto* file = dynamic_cast<FFileStream*>(stream);
  bool ok = true;
  if (file) {
    file->flush();
    ok = !file->hasError();
  }
  return FNFileSystem::instance().closeStream(stream) && ok;
}

bool closeSettingsFile(bool success, FSettingsWrite* write, const char* /*name*/) {
  if (!write) return false;
  FNFileSystem& system = FNFileSystem::instance();
  char target[FPath::kMaxPath], temporary[FPath::kMaxPath], backup[FPath::kMaxPath];
  bool named = systemName(*write->target, target) && systemName(*write->temporary, temporary);
  FNPath backupPath(*write->target);
  {
    CmText base;
    write->target->getBaseName(base, true);
    base.append("_old");
    backupPath.setName(base.text());
    backupPath.applyFileTypeExtension(false);
  }
  named = named && systemName(backupPath, backup);
  if (!success || !named) {
    system.deleteFile(write->temporary);
    delete write;
    return false;
  }
  bool placed;
  if (GetFileAttributesA(target) == INVALID_FILE_ATTRIBUTES) {
    placed = MoveFileA(temporary, target);
  } else {
    DeleteFileA(backup);
    if (MoveFileA(target, backup)) {
      placed = MoveFileA(temporary, target);
      if (placed)
        DeleteFileA(backup);
      else
        MoveFileA(backup, target);  // the previous file goes back
    } else {
      // No backup possible: the complete new file replaces the old one in one step.
      placed = MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING);
    }
  }
  if (!placed) DeleteFileA(temporary);
  if (placed) system.notifyChange(1, write->target, nullptr);
  delete write;
  return placed;
}

bool saveAttributesToSettingsFile(const char* name, const char* rootName, FAttributes& set,
                                  bool ask) {
  FSettingsWrite* write = nullptr;
  FStream* stream = openSettingsFileForWrite(name, ask, &write);
  if (!stream) return false;
  bool success;
  {
    FAttributeArchive archive(stream, true);
    success = archive.writeDocument(rootName, set);
  }
  success = finishSettingsStream(stream) && success;
  return closeSettingsFile(success, write, name);
}

bool saveSettingsFile(const char* name, const char* rootName, CmObject* object, bool ask) {
  if (!object) return false;
  FSettingsWrite* write = nullptr;
  FStream* stream = openSettingsFileForWrite(name, ask, &write);
  if (!stream) return false;
  bool success;
  {
    FAttributeArchive archive(stream, true);
    auto* set = new FAttributes;
    success = object->storeState(*set) && archive.writeDocument(rootName, *set);
    set->release();
  }
  success = finishSettingsStream(stream) && success;
  return closeSettingsFile(success, write, name);
}

FStream* openSettingsFileForRead(const char* name) {
  return openForReading(name, settingsXmlFileType());
}

bool loadSettingsFile(const char* name, const char* rootName, CmObject* object) {
  FStream* stream = openSettingsFileForRead(name);
  if (!stream) return false;
  bool ok = FAttributeArchive::loadAttributesFromStream(stream, rootName, object);
  FNFileSystem::instance().closeStream(stream);
  return ok;
}

bool loadAttributesFromSettingsFile(const char* name, const char* rootName, FAttributes& set) {
  FStream* stream = openSettingsFileForRead(name);
  if (!stream) return false;
  bool ok;
  {
    FAttributeArchive archive(stream, false);
    ok = archive.readRoot(rootName, set);
  }
  FNFileSystem::instance().closeStream(stream);
  return ok;
}

bool deleteSettingsFile(const char* name) { return removeFile(name, settingsXmlFileType()); }
bool settingsFileExists(const char* name) { return fileThere(name, settingsXmlFileType()); }

bool saveBinarySettingsFile(const char* name, CmObject* object) {
  if (!object) return false;
  FNPath* target = settingsPath(name, nullptr, settingsBinaryFileType(), kUserFolder);
  if (!target) return false;
  FNPath* temporary = temporaryPath(*target);
  FNFileSystem& system = FNFileSystem::instance();
  FStream* stream = system.createFile(temporary, FFileStream::kWrite, nullptr);
  bool success = false;
  if (stream) {
    {
      FBinaryArchive archive(stream, true);
      success = object->writeBinary(archive) && archive.getStatus() == 0;
    }
    success = finishSettingsStream(stream) && success;
    // The old N.bin stays until the new one is complete.
    char from[FPath::kMaxPath], to[FPath::kMaxPath];
    success = success && systemName(*temporary, from) && systemName(*target, to) &&
              MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING);
    if (!success) system.deleteFile(temporary);
  }
  temporary->release();
  target->release();
  return success;
}

bool loadBinarySettingsFile(const char* name, CmObject* object, const char* const* allowed) {
  if (!object) return false;
  FStream* stream = openForReading(name, settingsBinaryFileType());
  if (!stream) return false;
  bool ok;
  {
    FBinaryArchive archive(stream, false);
    archive.setAllowedClasses(allowed ? allowed : kAttributeDataClasses);
    ok = object->readBinary(archive);
  }
  FNFileSystem::instance().closeStream(stream);
  return ok;
}

bool deleteBinarySettingsFile(const char* name) {
  return removeFile(name, settingsBinaryFileType());
}
bool binarySettingsFileExists(const char* name) {
  return fileThere(name, settingsBinaryFileType());
}
