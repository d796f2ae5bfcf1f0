/*
 * Exposes a path object through a binary interface that uses caller buffers, plain integers and
 * fixed-size records. The accessor is embedded in the path and holds no state of its own beyond
 * the way back to it: calls, queries and reference counting are forwarded there. Incoming texts
 * are checked for null and length before the path is touched, and outgoing texts are copied whole
 * or not at all. File types cross the boundary as records, converted by the two record functions.
 */
#include <cstring>
#include <new>

#include "framework/base/HostClassRegistry.h"
#include "framework/io/Path.h"

const FUID FPathInterface::kInterfaceId(0x5A7C3E11, 0x6D2B4F08, 0x8E41A2C7, 0x93B05D6E);
const FUID FPathInterface::kSecondInterfaceId(0x5A7C3E12, 0x6D2B4F08, 0x8E41A2C7, 0x93B05D6E);

namespace {

// Copies a text with its terminator into a caller buffer of `size` bytes; false when it does
// not fit (nothing written).
bool copyOut(const char* text, char* out, size_t size) {
  if (!out) return false;
  const size_t length = std::strlen(text);
  // The terminator needs a byte as well: with a size of 260, a text of 259 characters fits and one
  // of 260 is refused.
  if (length >= size) return false;
  std::memcpy(out, text, length + 1);
  return true;
}

FResult status(bool ok) { return ok ? kResultOk : kResultFalse; }

// A number outside 1 to 3 is treated as a file, so 7 becomes 0.
int16_t kindOf(int32_t type) {
  return (type == 1 || type == 2 || type == 3) ? int16_t(type) : int16_t(FPath::kFile);
}

// Unlike copyOut, this cuts a long text to size - 1 characters. The size must be at least 1 to
// leave room for the terminator.
void copyBounded(const char* text, char* out, size_t size) {
  size_t length = std::strlen(text);
  if (length >= size) length = size - 1;
  std::memcpy(out, text, length);
  out[length] = 0;
}

}  // namespace

void readFileTypeRecord(const FileTypeRecord& record, FFileType& type) {
  char dos[sizeof record.dosExtension];
  char description[sizeof record.description];
  copyBounded(record.dosExtension, dos, sizeof dos);  // a record may come unterminated
  // Copied by field size rather than by text length, so the description needs no terminator of its
  // own; the last byte is set to zero afterwards.
  std::memcpy(description, record.description, sizeof description - 1);
  description[sizeof description - 1] = 0;
  // Clearing first keeps values of the previous type from surviving beside those the record
  // supplies.
  type.clear();
  type.setMacType(record.macType);
  type.setDosType(dos);
  type.setDescription(description);
}

void writeFileTypeRecord(const FFileType& type, FileTypeRecord& record) {
  // Zeroing the whole record leaves no stale bytes behind the texts or in any padding.
  std::memset(&record, 0, sizeof record);
  record.macType = type.getMacType();
  copyBounded(type.getDosType().text(), record.dosExtension, sizeof record.dosExtension);
  copyBounded(type.getDescription().text(), record.description, sizeof record.description);
}

FResult FW_COMCALL FPath::queryInterface(const FUID& id, void** object) {
  // Both ids lead to the same embedded interface. The reference is added to the path, and the
  // caller gives it back through the accessor's release. A null object pointer is left to the base
  // class.
  if (object && (id == FPathInterface::kInterfaceId || id == FPathInterface::kSecondInterfaceId)) {
    addRef();
    *object = static_cast<FPathInterface*>(&accessor_);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

// Forwarding to the path means that a caller gets the same answers from either pointer.
FResult FW_COMCALL FPathAccessor::queryInterface(const FUID& id, void** object) {
  return path_->queryInterface(id, object);
}

uint32_t FW_COMCALL FPathAccessor::addRefThunk() { return uint32_t(path_->addRef()); }
// The last release can destroy the path and this embedded accessor with it, so nothing may use the
// accessor afterwards.
uint32_t FW_COMCALL FPathAccessor::releaseThunk() { return uint32_t(path_->release()); }

// The caller's buffer must hold FPath::kMaxPath bytes; getName, getFolder and getBaseName expect
// the same.
FResult FW_COMCALL FPathAccessor::getFullPath(char* out) {
  CmText text;
  path_->getFullPath(text);
  return status(copyOut(text.text(), out, FPath::kMaxPath));
}

FResult FW_COMCALL FPathAccessor::setFullPath(const char* text, int32_t type) {
  // A refused text leaves the path unchanged. The limit applies to the argument alone, so a name
  // accepted by setName or descend can still make a full path too long for getFullPath.
  if (!text || std::strlen(text) >= size_t(FPath::kMaxPath)) return kResultFalse;
  path_->setFullPath(text, kindOf(type));
  return kResultOk;
}

FResult FW_COMCALL FPathAccessor::setName(const char* text) {
  if (!text || std::strlen(text) >= size_t(FPath::kMaxPath)) return kResultFalse;
  path_->setName(text);
  return kResultOk;
}

FResult FW_COMCALL FPathAccessor::getName(char* out) {
  return status(copyOut(path_->getName(), out, FPath::kMaxPath));
}

FResult FW_COMCALL FPathAccessor::getFolder(char* out) {
  CmText text;
  path_->getFolder(text);
  return status(copyOut(text.text(), out, FPath::kMaxPath));
}

FResult FW_COMCALL FPathAccessor::getKind(int32_t* out) {
  // A stored kind other than file, folder or link is reported as 3.
  if (!out) return kResultFalse;
  *out = path_->isFile() ? 0 : path_->isFolder() ? 1 : path_->isLink() ? 2 : 3;
  return kResultOk;
}

FResult FW_COMCALL FPathAccessor::descend(const char* name, int32_t type) {
  if (!name || std::strlen(name) >= size_t(FPath::kMaxPath)) return kResultFalse;
  path_->descend(name, kindOf(type));
  return kResultOk;
}

FResult FW_COMCALL FPathAccessor::ascend() {
  // The result of the step is not passed on: a caller at the top gets kResultOk too and can tell
  // only by comparing the path before and after.
  path_->ascend();
  return kResultOk;
}

FResult FW_COMCALL FPathAccessor::getFileType(FileTypeRecord* out) {
  if (!out) return kResultFalse;
  // This may change the path, since getFileType fills in a missing type or folder description.
  writeFileTypeRecord(path_->getFileType(), *out);
  return kResultOk;
}

FResult FW_COMCALL FPathAccessor::setFileType(const FileTypeRecord* record) {
  if (!record) return kResultFalse;
  FFileType type;
  readFileTypeRecord(*record, type);
  path_->setFileType(type);
  return kResultOk;
}

FResult FW_COMCALL FPathAccessor::makeUnique() { return status(path_->makeUnique()); }

FResult FW_COMCALL FPathAccessor::clone(FPathInterface** out) {
  if (!out) return kResultFalse;
  // The virtual clone keeps the derived class, and the returned interface belongs to the copy,
  // independent of this path.
  auto* copy = static_cast<FPath*>(path_->clone());
  *out = copy ? copy->getAccessor() : nullptr;  // the clone's first reference
  return status(copy != nullptr);
}

FResult FW_COMCALL FPathAccessor::applyFileTypeExtension(bool replace) {
  path_->applyFileTypeExtension(replace);
  return kResultOk;
}

FResult FW_COMCALL FPathAccessor::getExtension(char* out) {
  CmText text;
  if (!path_->getExtension(text)) return kResultFalse;
  // The extension buffer is smaller than the others: 32 bytes, so at most 31 characters fit.
  return status(copyOut(text.text(), out, 32));
}

FResult FW_COMCALL FPathAccessor::getBaseName(char* out) {
  CmText text;
  // With false the file type is not consulted: "Song.v2" gives "Song" even when the type has
  // another extension.
  path_->getBaseName(text, false);
  return status(copyOut(text.text(), out, FPath::kMaxPath));
}
