#include "framework/shell/KeyCommandFiles.h"

#include "framework/app/CommandManager.h"
#include "framework/io/Attributes.h"
#include "framework/io/FileType.h"
#include "framework/io/Path.h"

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

void storeMacroCommands(GCommandManager&, FAttributes&) {}
bool writeKeyCommandFile(GCommandManager&, FNPath&, bool) { return false; }
GKeyFileResult readKeyCommandFile(GCommandManager&, FNPath&, bool) {
  return GKeyFileResult::kNotRead;
}
GKeyFileResult importLegacyKeyCommands(GCommandManager&, FStream&) {
  return GKeyFileResult::kNotKeyFile;
}
bool exportKeyCommandFile(GCommandManager&) { return false; }
bool importKeyCommandFile(GCommandManager&) { return false; }
bool isValidKeySetName(const char*) { return false; }
FNPath* alternateKeySetFolder() { return nullptr; }
void listAlternateKeySets(std::vector<CmText>&) {}
bool askAlternateKeySetName(CmTextBase&) { return false; }
bool storeAlternateKeySet(const char*, FAttributes&) { return false; }
bool deleteAlternateKeySet(int) { return false; }
bool loadAlternateKeySet(int, GCommandManager&) { return false; }
bool loadNextAlternateKeySet(GCommandManager&) { return false; }
int getAlternateKeySetIndex() { return 0; }
void setAlternateKeySetIndex(int) {}
bool copyAlternateKeySetsOnce() { return false; }
void registerKeyCommandFiles() {
  GCommandManager::setAlternateSetLoader(&loadNextAlternateKeySet);
}
