/*
 * Fills the class registry with the records for streams, attributes, archives, messages and XML,
 * after the base library has registered its own. It then installs the binary attribute forms and
 * XML hooks and queues the host class functions for later. On builds without _WIN32 it also
 * supplies the full registration, which adds just the path and URL records to these.
 */
#include "framework/io/Registration.h"

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Registration.h"
#include "framework/io/AttrLists.h"
#include "framework/io/AttributeTableAccess.h"
#include "framework/io/AttributeValue.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/FileType.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/io/Stream.h"
#include "framework/io/Url.h"
#include "framework/io/Wildcard.h"
#include "framework/io/Xml.h"
#include "framework/io/XmlComponents.h"

void registerFrameworkIoReaders() {
  registerFrameworkBase();
  CmClassRegistry::registerClasses({
      &FStream::kMetaClass,
      &FMemoryStream::kMetaClass,
      &FBufferStream::kMetaClass,
      &FAttributeValue::kMetaClass,
      &FStringIDAttribute::kMetaClass,
      &FIntIDAttribute::kMetaClass,
      &FFileType::kMetaClass,
      &FAttributes::kMetaClass,
      &FAttributes::kAliasMetaClass,  // "Attributes"
      &FAttrList::kMetaClass,
      &FObjectList::kMetaClass,
      &FSubList::kMetaClass,
      &FIntList::kMetaClass,
      &FFloatList::kMetaClass,
      &FStringList::kMetaClass,
      &FAttrBuffer::kMetaClass,
      &FXmlObject::kMetaClass,
      &FXmlInstance::kMetaClass,
      &FXmlReference::kMetaClass,
      &FMessage::kMetaClass,
      &FXmlAttribute::kMetaClass,
      &FXmlWriter::kMetaClass,
      &CmRegularExpression::kMetaClass,
  });
  installBinaryAttributeForms();
  installXmlHooks();
  // The initialiser of a function-local static runs once, so repeated calls do not queue the two
  // functions again. The comma operator runs them in the written order, and the final true only
  // supplies a value.
  static const bool hostClasses = (addDeferredRegistration(&registerAttributeHostClasses),
                                   addDeferredRegistration(&registerXmlHostClasses), true);
  (void)hostClasses;
}

#ifndef _WIN32
// Native builds hold the readers and the path and URL values.
void registerFrameworkIo() {
  registerFrameworkIoReaders();
  CmClassRegistry::registerClasses({&FPath::kMetaClass, &FUrl::kMetaClass});
}
#endif
