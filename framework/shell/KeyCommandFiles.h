// Key command files: export and import of "key" (root "KeyCommands") and "mac" (root
// "MacroCommands") attribute documents, the import of the older line-oriented text form, and
// the alternate key sets (XML files in the settings folder "Alt_Keycommands") that the
// toggle command loads one after the other.
#pragma once

#include <vector>

#include "framework/base/Text.h"

class FAttributes;
class FFileType;
class FNPath;
class FStream;
class GCommandManager;

// The file types, made once: "Key Commands File" (TEXT, key), "Macro Commands File" (TEXT,
// mac) and the framework's "XML File" (xml, text/xml) of the alternate sets.
const FFileType& keyCommandsFileType();
const FFileType& macroCommandsFileType();
const FFileType& keySetXmlFileType();

// The macros of the manager as a "Macros" list (empty when macros are off or there is no
// category "Macro"). The set stays the caller's.
void storeMacroCommands(GCommandManager& manager, FAttributes& set);

// Writes the key commands (root "KeyCommands") or only the macros (root "MacroCommands") to
// the file at path; the old file stays whole when the write fails. Path stays the caller's.
bool writeKeyCommandFile(GCommandManager& manager, FNPath& path, bool macrosOnly);

// The outcome of reading a file.
enum class GKeyFileResult {
  kRead,        // something was read
  kNotRead,     // cannot open, or a macro file without its root, or the restore failed
  kNotKeyFile,  // a text file whose second line is not "# Key Commands File"
  kBadVersion,  // a text file whose version is missing or not in (0, 1.1]
};

// Reads a "mac" file (macroFile) or a "key" file, falling back to the legacy text form for a
// "key" file without a usable XML root. No message is shown. Path stays the caller's.
GKeyFileResult readKeyCommandFile(GCommandManager& manager, FNPath& path, bool macroFile);
// The same from a stream read from its start (the stream stays the caller's).
GKeyFileResult readKeyCommandStream(GCommandManager& manager, FStream& stream, bool macroFile);

// Reads the legacy text form from the stream's current position (the stream stays the
// caller's): kRead, kNotKeyFile or kBadVersion.
GKeyFileResult importLegacyKeyCommands(GCommandManager& manager, FStream& stream);

// Through the file dialogs (titles "Export Key Commands" / "Import Key Commands"); false when
// cancelled or nothing was written / read. The import's refusals show their alert.
bool exportKeyCommandFile(GCommandManager& manager);
bool importKeyCommandFile(GCommandManager& manager);

// A set name that may become a file name: not empty, no \ / : * ? " < > |, no control
// characters and no "..".
bool isValidKeySetName(const char* name);

// The folder "Alt_Keycommands" in the user settings folder (never created here); a new path
// for the caller to release, or null when the settings folder is unknown.
FNPath* alternateKeySetFolder();

// The names of the sets (the XML files of the folder, without extension), in folder order.
void listAlternateKeySets(std::vector<CmText>& names);

// Asks for a set name (the text-input dialog, title and prompt "Name"); false when cancelled.
bool askAlternateKeySetName(CmTextBase& name);
// Writes the set as "<name>.xml" (root "KeyCommands"), replacing a file of that name in one
// step. False, with nothing written, for a refused name, an empty set or a missing folder.
bool storeAlternateKeySet(const char* name, FAttributes& set);
// Asks "Do you want to remove this key command set?" and deletes the set at the list
// position when answered "Remove"; false for no selection (-1), a position past the end or
// another answer.
bool deleteAlternateKeySet(int position);
// Restores the manager from the set at the list position; false when there is none or it
// cannot be read.
bool loadAlternateKeySet(int position, GCommandManager& manager);

// The toggle: restores the manager from the set at the process-wide index and moves the index
// on (wrapping to the first set). A set that cannot be opened or restored is passed over
// (false). False too when there is no set.
bool loadNextAlternateKeySet(GCommandManager& manager);
int getAlternateKeySetIndex();
void setAlternateKeySetIndex(int index);
// Shows "'<name>' Key Commands Loaded" for the given milliseconds after a set was loaded: a text
// pop-up unless another is installed (null gives the pop-up back).
using GKeySetNotice = void (*)(const char* text, int milliseconds);
void setKeySetNotice(GKeySetNotice notice);

// Copies the program folder's "Alt_Keycommands" (all depths) into the user settings folder
// when the user has none and the program has one; true when copied.
bool copyAlternateKeySetsOnce();

// Makes the file types, installs the manager's toggle hook. Called by fw_shell's registration.
void registerKeyCommandFiles();
