// The contents of a settings file read from a stream the caller opened (and closes): the XML
// attribute document N.xml and the binary form N.bin.
#pragma once

class CmObject;
class FAttributes;
class FStream;

// The document's root element must be rootName; false for anything else or a damaged document.
bool readSettingsAttributes(FStream* stream, const char* rootName, FAttributes& set);
bool readSettingsObject(FStream* stream, const char* rootName, CmObject* object);
// The stream makes only the classes in allowed (a null-terminated list of names), else only
// those of attribute data (kAttributeDataClasses).
bool readBinarySettings(FStream* stream, CmObject* object, const char* const* allowed);
