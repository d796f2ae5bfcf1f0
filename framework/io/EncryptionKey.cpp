/*
 * Keeps key bytes, converts them to and from hex text, and collects named keys from a folder or
 * the registry. Both loaders pass what they read to FKeyStore::add, which copies it and replaces a
 * key of the same name, so the later load wins. The store holds one reference per key and gives it
 * up on replacement or destruction. The loaders return the total number of keys held, not the
 * number just read.
 */
#include "framework/io/EncryptionKey.h"

#include <cstdio>
#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/Uid.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Path.h"
#include "framework/io/Registry.h"
#include "framework/io/Stream.h"

CM_REGISTER_CLASS(FEncryptionKey, CmObject, 0);

bool FEncryptionKey::isEqual(const CmObject* other) const {
  if (other == this) return true;
  return other && other->isKindOf("FEncryptionKey") &&
         static_cast<const FEncryptionKey*>(other)->bytes_ == bytes_;
}

void FEncryptionKey::setBytes(const void* bytes, int32_t length) {
  auto* source = static_cast<const uint8_t*>(bytes);
  // This must come before the length test: a null source with a negative length would otherwise
  // reach strlen.
  if (!source) length = 0;
  if (length < 0) length = int32_t(std::strlen(reinterpret_cast<const char*>(source)));
  bytes_.assign(source, source + length);
}

void FEncryptionKey::toHex(CmTextBase& out) const {
  out.assign("");
  char pair[3];
  for (uint8_t byte : bytes_) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out.append(pair);
  }
}

// Null or empty text leaves the present bytes as they are instead of clearing them.
void FEncryptionKey::fromHex(const char* text, int32_t length) {
  if (!text) return;
  if (length < 0) length = int32_t(std::strlen(text));
  if (length <= 0) return;
  bytes_.assign(size_t((length - 1) / 2 + 1), 0);
  for (size_t i = 0; i < bytes_.size(); ++i) {
    // An odd last digit is read alone, as a low digit: "abc" has length 3, gives (3 - 1) / 2 + 1 =
    // 2 bytes, and they become 0xab and 0x0c. A pair that isn't hex leaves its byte at zero.
    char pair[3] = {text[2 * i], int32_t(2 * i + 1) < length ? text[2 * i + 1] : '\0', '\0'};
    unsigned value = 0;
    if (std::sscanf(pair, "%x", &value) == 1) bytes_[i] = uint8_t(value);
  }
}

void FEncryptionKey::generate(int32_t digits) {
  if (digits < 1) digits = 32;
  CmText hex;
  // Each round counts as 32 digits, so 33 digits take two identifiers and fromHex cuts off the
  // surplus.
  for (int32_t made = 0; made < digits; made += 32) {
    FUID id;
    id.generate();
    char text[FUID::kStringSize];
    id.toString(text);
    hex.append(text);
  }
  fromHex(hex.text(), digits);
  // Drops the half byte of an odd count: 5 digits give 3 bytes in fromHex and 5 / 2 = 2 here.
  bytes_.resize(size_t(digits / 2));
}

FKeyStore::FKeyStore(const char* name) : name_(name && *name ? name : "Keys") {}

FKeyStore::~FKeyStore() {
  for (Entry& entry : keys_) entry.key->release();
}

const FFileType& FKeyStore::getKeyFileType() {
  static const FFileType type("Key File", "KEY", "key", "key");
  static const bool registered = registerFileType(&type);
  (void)registered;
  return type;
}

// The returned key still belongs to the store and no reference is added. A later add under the
// same name releases it.
FEncryptionKey* FKeyStore::find(const char* name) const {
  for (const Entry& entry : keys_)
    if (entry.name.compare(name) == 0) return entry.key;
  return nullptr;
}

void FKeyStore::add(const char* name, const FEncryptionKey& key) {
  // Names are unique because each insertion passes through here, so the search can stop at the
  // first match. A replaced key moves to the end of the list.
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].name.compare(name) != 0) continue;
    keys_[i].key->release();
    keys_.erase(keys_.begin() + long(i));
    break;
  }
  keys_.push_back(Entry{CmText(name), new FEncryptionKey(key)});
}

int32_t FKeyStore::loadFromFolder(FNPath* folder) {
  FNFileSystem& files = FNFileSystem::instance();
  const FFileType& type = getKeyFileType();
  FNFileIterator iterator(folder, 0);
  while (FPath* entry = iterator.next()) {
    if (!entry->isFile() || !entry->getFileType().isSimilar(type)) continue;
    // Larger files are skipped whole; reading them into the fixed buffer would yield a truncated
    // key.
    if (files.getFileSize(entry) > kMaxKeyBytes) continue;
    FStream* stream = files.openFile(entry, 1, nullptr);
    if (!stream) continue;
    uint8_t bytes[kMaxKeyBytes];
    int64_t got = stream->read(bytes, kMaxKeyBytes);
    // Closed before the result is tested, so an empty or failed read doesn't leave the stream
    // open.
    files.closeStream(stream);
    if (got < 1) continue;
    CmText base;
    entry->getBaseName(base, false);
    add(base.text(), FEncryptionKey(bytes, int32_t(got)));
  }
  return getCount();
}

int32_t FKeyStore::loadFromRegistry(const char* companyName) {
  FRegistry& registry = FRegistry::instance();
  CmText keyText;
  keyText.format("Software\\%s\\%s", companyName ? companyName : "", name_.text());
  FNPath key(keyText.text(), FPath::kFolder);
  int32_t n = registry.registryCountEntries(1, key, true);
  for (int32_t i = 0; i < n; ++i) {
    FNPath found;
    if (!registry.registryEnumEntry(found, 1, key, i, true)) continue;
    // The enumerated entry supplies only the name. The path for the query is rebuilt from the
    // key's folder and that name, as a file path, which stands for a value where a folder path
    // stands for a key.
    FNPath value(FPath::kFile);
    value.setFolder(keyText.text());
    value.setName(found.getName());
    uint8_t bytes[kMaxKeyBytes];
    int32_t got = registry.registryQueryValue(1, value, bytes, kMaxKeyBytes, -1);
    if (got > 0) add(found.getName(), FEncryptionKey(bytes, got));
  }
  return getCount();
}
