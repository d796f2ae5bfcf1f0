#include "framework/io/SettingsFile.h"

#include <windows.h>

#include <cstdio>

#include "framework/base/ModalSeam.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/SettingsFormat.h"
#include "framework/io/Xml.h"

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

// Removes N_old.xml (or .bin), the backup a save of an earlier version may have left.
void removeBackup(const char* name, const FFileType& type) {
  FNPath* backup = settingsPath(name, "_old", type, kUserFolder);
  if (!backup) return;
  FNFileSystem& system = FNFileSystem::instance();
  if (system.fileExists(backup)) system.deleteFile(backup);
  backup->release();
}

// The stream of the first file there; opened: its path (one reference), when asked.
FStream* openForReading(const char* name, const FFileType& type, FNPath** opened = nullptr) {
  FNFileSystem& system = FNFileSystem::instance();
  // The user's file; else the backup a save of an earlier version may have left without it;
  // else the program's.
  struct Place {
    int location;
    const char* suffix;
  };
  for (Place place : {Place{kUserFolder, nullptr}, Place{kUserFolder, "_old"},
                      Place{kProgramFolder, nullptr}}) {
    FNPath* path = settingsPath(name, place.suffix, type, place.location);
    if (!path) continue;
    FStream* stream = system.openFile(path, FFileStream::kRead, nullptr);
    if (stream && opened) {
      *opened = path;
      return stream;
    }
    path->release();
    if (stream) return stream;
  }
  return nullptr;
}

// The XML parser takes a text that ends inside an element as read: a file cut short is told
// by the elements still open at its end.
bool closesEveryElement(FStream* stream) {
  if (stream->seek(0, FStream::seekFromStart) != 0) return false;
  FXmlParser parser(stream);
  return parser.parse() && parser.getDepth() == 0;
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
  explicit FSettingsWrite(const FNPath& target) : replacing(FNFileSystem::instance(), target) {}
  FReplacingWrite replacing;  // N.xml and the new contents beside it until they are complete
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
    if (askAlert(question.text(), translateText("Replace"), translateText("Cancel")) != 1) {
      target->release();
      return nullptr;
    }
  }
  auto* record = new FSettingsWrite(*target);
  target->release();
  // The caller closes the stream (finishSettingsStream) before the write is committed.
  FStream* stream =
      system.createFile(record->replacing.getReplacementPath(), FFileStream::kWrite, nullptr);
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
  return finishWrittenStream(FNFileSystem::instance(), stream);
}

bool closeSettingsFile(bool success, FSettingsWrite* write, const char* name) {
  if (!write) return false;
  bool placed = false;
  if (success) {
    placed = write->replacing.commit();
  } else {
    write->replacing.abandon();
  }
  if (placed) removeBackup(name, settingsXmlFileType());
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
  bool ok = readSettingsObject(stream, rootName, object);
  FNFileSystem::instance().closeStream(stream);
  return ok;
}

bool loadAttributesFromSettingsFile(const char* name, const char* rootName, FAttributes& set) {
  FStream* stream = openSettingsFileForRead(name);
  if (!stream) return false;
  bool ok = readSettingsAttributes(stream, rootName, set);
  FNFileSystem::instance().closeStream(stream);
  return ok;
}

FSettingsRead loadSettingsFileKeepingDamaged(const char* name, const char* rootName,
                                             CmObject* object, CmTextBase* keptAs) {
  if (keptAs) keptAs->assign("");
  FNPath* path = nullptr;
  FStream* stream = openForReading(name, settingsXmlFileType(), &path);
  if (!stream) return FSettingsRead::kMissing;
  FNFileSystem& system = FNFileSystem::instance();
  bool read;
  {
    FAttributeArchive archive(stream, false);
    auto* set = new FAttributes;
    // Text without the root element parses without an error, and holds nothing.
    const bool whole = archive.readRoot(rootName, *set) && archive.foundRoot() && closesEveryElement(stream);
    // What came before the damage is taken too: the next save writes it.
    const bool taken = object && archive.foundRoot() && object->restoreState(*set);
    read = whole && taken;
    set->release();
  }
  const int64_t size = stream->seek(0, FStream::seekFromEnd);
  system.closeStream(stream);
  FSettingsRead result = FSettingsRead::kRead;
  if (!read && size != 0) {
    result = FSettingsRead::kDamaged;
    keepDamagedCopy(
        path, [name](const char* suffix) { return settingsPath(name, suffix, settingsXmlFileType(), kUserFolder); },
        keptAs);
  } else if (!read) {
    result = FSettingsRead::kMissing;  // an empty file holds nothing to lose
  }
  path->release();
  return result;
}

bool deleteSettingsFile(const char* name) { return removeFile(name, settingsXmlFileType()); }
bool settingsFileExists(const char* name) { return fileThere(name, settingsXmlFileType()); }

bool saveBinarySettingsFile(const char* name, CmObject* object) {
  if (!object) return false;
  FNPath* target = settingsPath(name, nullptr, settingsBinaryFileType(), kUserFolder);
  if (!target) return false;
  // The old N.bin stays until the new one is complete.
  FReplacingWrite replacing(FNFileSystem::instance(), *target);
  target->release();
  FStream* stream = replacing.create(FFileStream::kWrite, nullptr);
  if (!stream) return false;
  bool success;
  {
    FBinaryArchive archive(stream, true);
    success = object->writeBinary(archive) && archive.getStatus() == 0;
  }
  if (!success) {
    replacing.abandon();
    return false;
  }
  if (!replacing.commit()) return false;
  removeBackup(name, settingsBinaryFileType());
  return true;
}

bool loadBinarySettingsFile(const char* name, CmObject* object, const char* const* allowed) {
  if (!object) return false;
  FStream* stream = openForReading(name, settingsBinaryFileType());
  if (!stream) return false;
  bool ok = readBinarySettings(stream, object, allowed);
  FNFileSystem::instance().closeStream(stream);
  return ok;
}

bool deleteBinarySettingsFile(const char* name) {
  return removeFile(name, settingsBinaryFileType());
}
bool binarySettingsFileExists(const char* name) {
  return fileThere(name, settingsBinaryFileType());
}
