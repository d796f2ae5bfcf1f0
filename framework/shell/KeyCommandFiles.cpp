/*
 * Moves key and macro commands between a command manager and files. XML documents are written and
 * restored through attribute sets, and an older line-based text format can still be read. Reading
 * tries the XML form first and falls back to the text form for key command files. Alternate key
 * sets are XML files in a folder under the user location; they are addressed by their position in
 * the folder listing, so a position holds only while that folder is unchanged. One shared index
 * remembers which set the next toggle will try, and a replaceable notice function reports the set
 * that was loaded.
 */
#include "framework/shell/KeyCommandFiles.h"

#include <cstdio>
#include <cstring>

#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/base/Container.h"
#include "framework/base/Hooks.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/PopupWindow.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Path.h"
#include "framework/io/Stream.h"
#include "framework/shell/InputDialogs.h"

namespace keyfiles {

constexpr const char* kKeyRoot = "KeyCommands";
constexpr const char* kMacroRoot = "MacroCommands";
constexpr const char* kSetFolder = "Alt_Keycommands";
constexpr int kUserFolder = 1;
constexpr int kProgramFolder = 3;
constexpr int kLineSize = 1024;
constexpr float kNewestVersion = 1.1f;
constexpr float kPadVersion = 1.0f;

// Position of the set that the next toggle will try, not of the one loaded last. It may be out of
// range after files were removed or a caller stored any number; loadNextAlternateKeySet brings it
// back to 0 before use.
int& setIndex() {
  static int index = 0;
  return index;
}

void showKeySetPopup(const char* text, int milliseconds) { showTextPopup(text, milliseconds); }

GKeySetNotice& notice() {
  static GKeySetNotice shown = &showKeySetPopup;
  return shown;
}

// Case is ignored, so "SET.XML" matches "xml". A path without an extension matches nothing.
bool hasExtension(const FPath& path, const char* extension) {
  CmText text;
  return path.getExtension(text) && text.compare(extension, kCaseIgnore) == 0;
}

// One read of a line into the buffer: bytes up to and with the line feed, at most size - 1;
// the line end stays. False when nothing could be read.
bool readRawLine(FStream& stream, char* buffer, int size) {
  int stored = 0;
  // One byte stays reserved for the terminator: with a 1024-byte buffer a read stores at most 1023
  // bytes, and the rest of a longer line comes with the next call.
  while (stored < size - 1) {
    char c = 0;
    if (stream.read(&c, 1) != 1) break;
    buffer[stored++] = c;
    if (c == '\n') break;
  }
  buffer[stored] = 0;
  return stored > 0;
}

// The quote-separated fields of a line: runs of quotes count as one, empty fields vanish.
int splitQuotedFields(const char* line, const char* fields[5], int lengths[5]) {
  // The fields point into the line and are not terminated, so they need their lengths and last
  // only until the line buffer is read into again. The text between two quoted parts counts as a
  // field too: "Edit" "Copy" "Ctrl+C" gives Edit, a space, Copy, a space, Ctrl+C, which puts the
  // useful parts at 0, 2 and 4.
  int count = 0;
  const char* p = line;
  while (*p && count < 5) {
    while (*p == '"') ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != '"') ++p;
    fields[count] = start;
    lengths[count] = int(p - start);
    ++count;
  }
  return count;
}

// Reads the stream's XML document under the root and restores the manager from it.
bool restoreFromStream(GCommandManager& manager, FStream& stream, const char* root) {
  FAttributeArchive archive(&stream, false);
  auto* set = new FAttributes;
  // The order matters: the manager is touched only after the document was read and its root
  // matched the expected name. A macro document therefore does not get restored as key commands,
  // or the reverse.
  const bool ok =
      archive.readRoot(root, *set) && archive.foundRoot() && manager.restoreState(*set);
  set->release();
  return ok;
}

FStream* openForReading(FNPath& path) {
  return FNFileSystem::instance().openFile(&path, FFileStream::kRead, nullptr);
}

void closeStream(FStream* stream) { FNFileSystem::instance().closeStream(stream); }

// Writes the set as a document with the root to the path, replacing the old file in one step.
bool writeDocumentFile(FNPath& path, const char* root, FAttributes& set) {
  FReplacingWrite replacing(FNFileSystem::instance(), path);
  FStream* stream = replacing.create(FFileStream::kWrite, nullptr);
  if (!stream) return false;
  bool written;
  {
    // The inner block ends the archive's life before the stream it writes to is abandoned or
    // committed.
    FAttributeArchive archive(stream, true);
    written = archive.writeDocument(root, set);
  }
  if (!written) {
    replacing.abandon();
    return false;
  }
  return replacing.commit();
}

// The XML files of the folder in listing order, as new paths.
void collectSetFiles(std::vector<FNPath*>& files) {
  // The paths are added as new objects owned by the caller, who gives them back with releaseAll or
  // one by one. A missing folder simply adds nothing.
  FNPath* folder = alternateKeySetFolder();
  if (!folder) return;
  FNFileSystem& system = FNFileSystem::instance();
  if (system.folderExists(folder)) {
    if (FFileIterator* iterator = system.newIterator(folder, 1)) {
      while (FPath* entry = iterator->next())
        if (entry->isFile() && hasExtension(*entry, "xml"))
          files.push_back(new FNPath(*static_cast<FNPath*>(entry)));
      iterator->release();
    }
  }
  folder->release();
}

void releaseAll(std::vector<FNPath*>& files) {
  for (FNPath* path : files) path->release();
  files.clear();
}

// The set file at the list position (a new path), or null.
FNPath* setFileAt(int position) {
  if (position < 0) return nullptr;
  std::vector<FNPath*> files;
  collectSetFiles(files);
  FNPath* found = nullptr;
  if (position < int(files.size())) {
    found = files[size_t(position)];
    // Emptying the slot hands this path to the caller; the loop below releases the others and
    // skips the null.
    files[size_t(position)] = nullptr;
  }
  for (FNPath* path : files)
    if (path) path->release();
  return found;
}

// Answers true whether or not anything was copied, since finding the user's folder already in
// place is the normal case.
bool copyHook() {
  copyAlternateKeySetsOnce();
  return true;
}

FInitializer copyInitializer(&copyHook, "GCommandEditController");

}  // namespace keyfiles

const FFileType& keyCommandsFileType() {
  static const FFileType type("Key Commands File", "TEXT", "key", "key");
  return type;
}

const FFileType& macroCommandsFileType() {
  static const FFileType type("Macro Commands File", "TEXT", "mac", "mac");
  return type;
}

const FFileType& keySetXmlFileType() {
  static const FFileType type("XML File", nullptr, "xml", "xml", "text/xml");
  return type;
}

// Stores the manager's whole state in a temporary set and passes on just the "Macros" entries.
// Without macros enabled or without the macro category, the given set stays as it was.
void storeMacroCommands(GCommandManager& manager, FAttributes& set) {
  if (!manager.macrosEnabled() || !manager.findCategory(GMacroCommand::kCategory)) return;
  auto* all = new FAttributes;
  if (manager.storeState(*all))
    while (FAttributes* macro = all->nextAttributes("Macros")) set.appendAttributes("Macros", macro);
  all->release();
}

bool writeKeyCommandFile(GCommandManager& manager, FNPath& path, bool macrosOnly) {
  auto* set = new FAttributes;
  bool ok = true;
  if (macrosOnly)
    storeMacroCommands(manager, *set);
  else
    ok = manager.storeState(*set);
  ok = ok && keyfiles::writeDocumentFile(path, macrosOnly ? keyfiles::kMacroRoot
                                                          : keyfiles::kKeyRoot,
                                         *set);
  set->release();
  return ok;
}

GKeyFileResult importLegacyKeyCommands(GCommandManager& manager, FStream& stream) {
  char line[keyfiles::kLineSize];
  // The first line is read and ignored; the second must begin with the 19 characters of the
  // header. The short-circuit keeps the buffer from being compared when a read failed.
  if (!keyfiles::readRawLine(stream, line, sizeof line) ||
      !keyfiles::readRawLine(stream, line, sizeof line) ||
      std::strncmp(line, "# Key Commands File", 19) != 0)
    return GKeyFileResult::kNotKeyFile;
  if (!keyfiles::readRawLine(stream, line, sizeof line)) return GKeyFileResult::kBadVersion;
  float version = 0;
  if (std::strncmp(line, "# Version:", 10) == 0 && std::sscanf(line, "# Version: %f", &version) != 1)
    version = 0;
  // A missing or unreadable number leaves version at 0 and is refused here. So 1.0 and 1.1 pass,
  // while 0 and 1.2 do not.
  if (!(version > 0 && version <= keyfiles::kNewestVersion)) return GKeyFileResult::kBadVersion;
  bool cleared = false;
  while (keyfiles::readRawLine(stream, line, sizeof line)) {
    if (line[0] == '#') continue;
    const char* fields[5] = {};
    int lengths[5] = {};
    const int count = keyfiles::splitQuotedFields(line, fields, lengths);
    // Category and name are fields 0 and 2, so a line with fewer than three fields cannot name a
    // command.
    if (count < 3) continue;
    CmText category, name;
    category.assign(fields[0], lengths[0]);
    name.assign(fields[2], lengths[2]);
    GCommand* command = manager.findCommand(category, name);
    if (!command) continue;
    // The present keys are cleared only when the first known command turns up. A file that names
    // no known command leaves the manager's keys alone, though the result is still kRead.
    if (!cleared) {
      manager.clearKeyCommands();
      cleared = true;
    }
    CmText keyText;
    // With an empty key, as in "Edit" "Copy" "", the run of quotes is skipped and field 4 begins
    // with the line end. That must count as no key, not as key text.
    if (count >= 5 && fields[4][0] != '\n' && fields[4][0] != '\r')
      keyText.assign(fields[4], lengths[4]);
    // Files up to version 1.0 wrote these pad keys as the bare character: "+" becomes "Pad +",
    // while in a 1.1 file it stays "+". The length test comes first because strchr would also find
    // the terminator of an empty text.
    if (version <= keyfiles::kPadVersion && keyText.length() == 1 &&
        std::strchr("/*-+.", keyText.text()[0])) {
      CmText pad("Pad ");
      pad.append(keyText);
      keyText.assign(pad);
    }
    // A key text with both "Arrow" and "Shift" is dropped, so the command goes on with an empty
    // key text.
    if (keyText.find("Arrow", -1, kCaseExact) >= 0 && keyText.find("Shift", -1, kCaseExact) >= 0)
      keyText.assign("");
    UKeyCode key;
    key.parse(keyText, false);
    // The key is removed before it is added, so when two lines use the same key the later one gets
    // it.
    manager.removeKeyCommand(key);
    manager.addKeyCommand(category, name, key);
    manager.updateMenuKeys(command, key);
  }
  return GKeyFileResult::kRead;
}

GKeyFileResult readKeyCommandStream(GCommandManager& manager, FStream& stream, bool macroFile) {
  if (macroFile)
    return keyfiles::restoreFromStream(manager, stream, keyfiles::kMacroRoot)
               ? GKeyFileResult::kRead
               : GKeyFileResult::kNotRead;
  if (keyfiles::restoreFromStream(manager, stream, keyfiles::kKeyRoot)) return GKeyFileResult::kRead;
  // The XML attempt has already consumed bytes, and the text import has to see the file from its
  // first line.
  stream.rewind();
  return importLegacyKeyCommands(manager, stream);
}

GKeyFileResult readKeyCommandFile(GCommandManager& manager, FNPath& path, bool macroFile) {
  FStream* stream = keyfiles::openForReading(path);
  if (!stream) return GKeyFileResult::kNotRead;
  const GKeyFileResult result = readKeyCommandStream(manager, *stream, macroFile);
  keyfiles::closeStream(stream);
  return result;
}

bool exportKeyCommandFile(GCommandManager& manager) {
  CmLinkedList types;
  types.add(const_cast<FFileType*>(&keyCommandsFileType()));
  // The macro type is offered only when the manager has a macro category. The types are function
  // statics and outlive this list.
  if (manager.findCategory(GMacroCommand::kCategory))
    types.add(const_cast<FFileType*>(&macroCommandsFileType()));
  FNPath* chosen = FNFileSystem::instance().saveDialog(translateText("Export Key Commands"),
                                                       &types, 0, nullptr);
  types.removeAll();
  if (!chosen) return false;
  CmText extension;
  // A name typed without an extension becomes a key commands file. The extension then decides the
  // content: "mac" in any case writes macros only, anything else writes the full state.
  if (!chosen->getExtension(extension)) {
    chosen->setFileType(keyCommandsFileType());
    chosen->applyFileTypeExtension(false);
  }
  const bool macros = keyfiles::hasExtension(*chosen, "mac");
  const bool written = writeKeyCommandFile(manager, *chosen, macros);
  chosen->release();
  return written;
}

bool importKeyCommandFile(GCommandManager& manager) {
  CmLinkedList types;
  types.add(const_cast<FFileType*>(&keyCommandsFileType()));
  types.add(const_cast<FFileType*>(&macroCommandsFileType()));
  FNPath* chosen = FNFileSystem::instance().openDialog(translateText("Import Key Commands"),
                                                       &types, 0, nullptr);
  types.removeAll();
  if (!chosen) return false;
  const GKeyFileResult result =
      readKeyCommandFile(manager, *chosen, keyfiles::hasExtension(*chosen, "mac"));
  chosen->release();
  // Only these two results are explained to the user; kNotRead gives false without a message.
  if (result == GKeyFileResult::kNotKeyFile)
    showAlert(translateText("This is not a key commands file!"));
  else if (result == GKeyFileResult::kBadVersion)
    showAlert(translateText("Can not import this version of key commands file!"));
  return result == GKeyFileResult::kRead;
}

bool isValidKeySetName(const char* name) {
  if (!name || !*name || std::strstr(name, "..")) return false;
  for (const char* p = name; *p; ++p) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, are not taken for negative values
    // below 0x20 and refused.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c)) return false;
  }
  return true;
}

FNPath* alternateKeySetFolder() {
  auto* folder = new FNPath(FPath::kFolder);
  // Only builds the path; the folder itself may not exist, so callers check that. The caller
  // releases the result.
  if (!folder->setLocation(keyfiles::kUserFolder, nullptr, false)) {
    folder->release();
    return nullptr;
  }
  folder->descend(keyfiles::kSetFolder, FPath::kFolder);
  return folder;
}

// Appends to names without clearing it. The order is that of the folder listing, so an entry's
// index in a list that began empty is the position that loadAlternateKeySet and
// deleteAlternateKeySet take.
void listAlternateKeySets(std::vector<CmText>& names) {
  std::vector<FNPath*> files;
  keyfiles::collectSetFiles(files);
  for (FNPath* path : files) {
    CmText name;
    path->getBaseName(name, false);
    names.push_back(name);
  }
  keyfiles::releaseAll(files);
}

bool askAlternateKeySetName(CmTextBase& name) {
  const char* label = translateText("Name");
  return askText(label, label, "", name);
}

bool storeAlternateKeySet(const char* name, FAttributes& set) {
  // An empty set is refused, so a stored file always has something to restore.
  if (!isValidKeySetName(name) || set.getCount() == 0) return false;
  FNPath* folder = alternateKeySetFolder();
  if (!folder) return false;
  bool written = false;
  // The folder is not created here; without it the answer is false. An existing set of the same
  // name is replaced.
  if (FNFileSystem::instance().folderExists(folder)) {
    FNPath file(name, *folder, FPath::kFile);
    file.setFileType(keySetXmlFileType());
    CmText fileName(name);
    fileName.append(".xml");
    // The full name is set last, with the extension appended by hand, so a dot inside the name
    // survives: "Lead 1.2" is stored as "Lead 1.2.xml".
    file.setName(fileName);
    written = keyfiles::writeDocumentFile(file, keyfiles::kKeyRoot, set);
  }
  folder->release();
  return written;
}

bool deleteAlternateKeySet(int position) {
  // The position is turned into a path before the question is shown, so the file deleted is the
  // one found at the time of the call. Only answer 1, the Remove button, deletes.
  FNPath* file = keyfiles::setFileAt(position);
  if (!file) return false;
  bool deleted = false;
  if (askAlert(translateText("Do you want to remove this key command set?"),
               translateText("Remove"), translateText("Cancel")) == 1)
    deleted = FNFileSystem::instance().deleteFile(file);
  file->release();
  return deleted;
}

bool loadAlternateKeySet(int position, GCommandManager& manager) {
  FNPath* file = keyfiles::setFileAt(position);
  if (!file) return false;
  bool loaded = false;
  if (FStream* stream = keyfiles::openForReading(*file)) {
    loaded = keyfiles::restoreFromStream(manager, *stream, keyfiles::kKeyRoot);
    keyfiles::closeStream(stream);
  }
  file->release();
  return loaded;
}

bool loadNextAlternateKeySet(GCommandManager& manager) {
  std::vector<FNPath*> files;
  keyfiles::collectSetFiles(files);
  int& index = keyfiles::setIndex();
  if (files.empty()) {
    index = 0;
    return false;
  }
  // The index wraps: with three sets, index 2 loads the third and leaves 0 for the next toggle.
  if (index < 0 || index >= int(files.size())) index = 0;
  FNPath* file = files[size_t(index)];
  // A set that cannot be read is passed over, so that the next toggle tries the following one.
  index = (index + 1) % int(files.size());
  bool loaded = false;
  if (FStream* stream = keyfiles::openForReading(*file)) {
    loaded = keyfiles::restoreFromStream(manager, *stream, keyfiles::kKeyRoot);
    keyfiles::closeStream(stream);
  }
  if (loaded && keyfiles::notice()) {
    CmText name;
    file->getBaseName(name, false);
    char text[512];
    // A long set name is cut to fit the buffer. The name goes in as an argument, so percent signs
    // in it are not read as format codes.
    std::snprintf(text, sizeof text, translateFormatText("'%s' Key Commands Loaded"),
                  name.text());
    keyfiles::notice()(text, 1400);
  }
  keyfiles::releaseAll(files);
  return loaded;
}

int getAlternateKeySetIndex() { return keyfiles::setIndex(); }
void setAlternateKeySetIndex(int index) { keyfiles::setIndex() = index; }
void setKeySetNotice(GKeySetNotice notice) {
  // Null brings back the built-in popup instead of switching the notice off.
  keyfiles::notice() = notice ? notice : &keyfiles::showKeySetPopup;
}

bool copyAlternateKeySetsOnce() {
  FNFileSystem& system = FNFileSystem::instance();
  FNPath* user = alternateKeySetFolder();
  if (!user) return false;
  FNPath program(FPath::kFolder);
  bool copied = false;
  // The user's folder serves as the mark that the copy was done: while it exists, even empty,
  // nothing is copied, so sets the user changed or deleted are not brought back.
  if (!system.folderExists(user) &&
      program.setLocation(keyfiles::kProgramFolder, nullptr, false)) {
    program.descend(keyfiles::kSetFolder, FPath::kFolder);
    FNPath userRoot(FPath::kFolder);
    if (system.folderExists(&program) &&
        userRoot.setLocation(keyfiles::kUserFolder, nullptr, true) && system.createFolder(user)) {
      system.copyFolderContents(&program, user, -1);
      // True means that the user's folder was created by this call; the outcome of the copy itself
      // is not looked at.
      copied = true;
    }
  }
  user->release();
  return copied;
}

void registerKeyCommandFiles() {
  // The three calls build the static file types now instead of at their first use. The toggle then
  // reaches loadNextAlternateKeySet through the loader installed in the command manager.
  keyCommandsFileType();
  macroCommandsFileType();
  keySetXmlFileType();
  GCommandManager::setAlternateSetLoader(&loadNextAlternateKeySet);
}
