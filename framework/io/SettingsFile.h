// Settings files: an object's state as an XML attribute document N.xml in the user settings
// folder (read falling back to N_old.xml, a backup an earlier save may have left, and then to
// the program folder), written beside N.xml and put in its place in one step so that the
// previous file survives any failure; and the binary family N.bin, saved the same way.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

class CmTextBase;
class FAttributes;
class FFileType;
class FNPath;
class FStream;

const FFileType& settingsXmlFileType();     // "Quorvanix XML File", TEXT, xml
const FFileType& settingsBinaryFileType();  // "Quorvanix BIN File", DATA, bin

// A save in progress: the new file is written under a temporary name next to N.xml.
struct FSettingsWrite;

// The stream of the new file, or null (declined question, no folder, no file). ask: asks
// before an existing N.xml is replaced.
FStream* openSettingsFileForWrite(const char* name, bool ask, FSettingsWrite** write);
// After the stream was closed: success puts the new file in place of N.xml in one step (and
// removes a left-over N_old.xml); failure removes the new file and leaves N.xml as it was. The
// write record is freed; the result is whether N.xml is the new file.
bool closeSettingsFile(bool success, FSettingsWrite* write, const char* name);
// Flushes and closes a stream of openSettingsFileForWrite; false when a write or the close
// failed.
bool finishSettingsStream(FStream* stream);

bool saveSettingsFile(const char* name, const char* rootName, CmObject* object, bool ask);
bool saveAttributesToSettingsFile(const char* name, const char* rootName, FAttributes& set,
                                  bool ask);
FStream* openSettingsFileForRead(const char* name);
bool loadSettingsFile(const char* name, const char* rootName, CmObject* object);
bool loadAttributesFromSettingsFile(const char* name, const char* rootName, FAttributes& set);

// What a read of a settings file found.
enum class FSettingsRead : int32_t { kRead, kMissing, kDamaged };
// Reads N.xml as loadSettingsFile does. A file that is there but does not read whole is copied
// to "N (damaged).xml" in the user folder (numbered when that name holds another file) before a
// save can replace it, and the object takes what was read before the damage. keptAs receives
// the copy's full path, empty when no copy could be made.
FSettingsRead loadSettingsFileKeepingDamaged(const char* name, const char* rootName,
                                             CmObject* object, CmTextBase* keptAs);
bool deleteSettingsFile(const char* name);
bool settingsFileExists(const char* name);

bool saveBinarySettingsFile(const char* name, CmObject* object);
// The file makes only the classes in allowed (a null-terminated list of names), else only those
// of attribute data (kAttributeDataClasses).
bool loadBinarySettingsFile(const char* name, CmObject* object,
                            const char* const* allowed = nullptr);
bool deleteBinarySettingsFile(const char* name);
bool binarySettingsFileExists(const char* name);
