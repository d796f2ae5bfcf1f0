/*
 * Turns an open settings stream into an attribute set or an object's state through a reading
 * archive; a null stream or object gives false before anything is read.
 */
#include "framework/io/SettingsFormat.h"

#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"

bool readSettingsAttributes(FStream* stream, const char* rootName, FAttributes& set) {
  if (!stream) return false;
  FAttributeArchive archive(stream, false);
  return archive.readRoot(rootName, set);
}

bool readSettingsObject(FStream* stream, const char* rootName, CmObject* object) {
  if (!stream || !object) return false;
  return FAttributeArchive::loadAttributesFromStream(stream, rootName, object);
}

bool readBinarySettings(FStream* stream, CmObject* object, const char* const* allowed) {
  if (!stream || !object) return false;
  FBinaryArchive archive(stream, false);
  // The list must be set before readBinary, which makes objects while it reads.
  archive.setAllowedClasses(allowed ? allowed : kAttributeDataClasses);
  return object->readBinary(archive);
}
