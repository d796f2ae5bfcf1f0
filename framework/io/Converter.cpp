/*
 * Finds a filter for an object, class or stream and lets it do the conversion, reading or writing.
 * The registry walks its lists from the head, and filters are appended, so the one registered
 * first wins among several that fit. Object filters are chosen by source and target class and by
 * their own answer for the object, file filters by handled class and file type. A file filter
 * works on the stream it was last given, so the stream must be set before reading or writing.
 */
#include "framework/io/Converter.h"

#include "framework/base/MetaClass.h"
#include "framework/base/StaticRegistration.h"
#include "framework/base/String.h"
#include "framework/io/Stream.h"

CM_REGISTER_CLASS(UObjectFilter, CmObject, 0);
CM_REGISTER_CLASS(UFileFilter, CmObject, 0);
CM_REGISTER_CLASS(UTextFilter, UFileFilter, 0);
CM_REGISTER_CLASS(UConverter, CmObject, 0);

// The class must match exactly. An object of a class derived from CmString therefore finds no
// UTextFilter here, although read and write themselves would take it through isKindOf.
bool UFileFilter::handles(const CmObject* object) const {
  return object && className_.text() && object->isEqualClass(className_.text());
}

const FFileType& UTextFilter::textFileType() {
  static const FFileType type("Text File", "TEXT", "txt", "txt", "text/plain");
  return type;
}

UTextFilter::UTextFilter() : UFileFilter(textFileType(), "CmString") {}

bool UTextFilter::read(CmObject* object) {
  if (!object || !object->isKindOf("CmString") || !stream_) return false;
  CmText& text = static_cast<CmString*>(object)->getText();
  // Bytes are gathered in pieces so that the text does not grow one character at a time. A piece
  // holds 255 bytes and its closing NUL: 600 bytes arrive as 255, 255 and a rest of 90.
  char piece[256];
  int n = 0;
  uint8_t byte;
  while (stream_->read(&byte, 1) == 1) {
    piece[n++] = char(byte);
    if (n == 255) {
      piece[n] = 0;
      text.append(piece);
      n = 0;
    }
  }
  // The rest below a full piece. An empty stream skips this, leaves the text as it was and still
  // succeeds.
  if (n > 0) {
    piece[n] = 0;
    text.append(piece);
  }
  return true;
}

bool UTextFilter::write(CmObject* object) {
  if (!object || !object->isKindOf("CmString") || !stream_) return false;
  const char* text = static_cast<CmString*>(object)->text();
  // A null text pointer fails, while an empty text writes nothing and succeeds.
  if (!text) return false;
  for (const char* p = text; *p; ++p) stream_->write(p, 1);
  return true;
}

UConverter::UConverter() {
  objectFilters_.setOwnership(CmContainer::kOwning);
  fileFilters_.setOwnership(CmContainer::kOwning);
}

// Delegating to the default constructor makes both lists owning before anything is copied into
// them.
UConverter::UConverter(const UConverter& other) : UConverter() {
  objectFilters_.copyFrom(other.objectFilters_);
  fileFilters_.copyFrom(other.fileFilters_);
}

UConverter& UConverter::instance() {
  struct Registry : UConverter {
    Registry() {
      // The type and its filter are registered while the instance is built, so the text filter
      // stands ahead of file filters added later through instance().
      registerFileType(&UTextFilter::textFileType());
      addFileFilter(new UTextFilter);
    }
  };
  return FStaticInstance<Registry>::get();
}

void UConverter::addObjectFilter(UObjectFilter* filter) {
  if (filter) objectFilters_.append(filter);
}

void UConverter::addFileFilter(UFileFilter* filter) {
  if (filter) fileFilters_.append(filter);
}

UFileFilter* UConverter::findFileFilter(const char* className, const FFileType* type) const {
  if (!className && !type) return nullptr;
  for (const CmLinkedList::Node* link = fileFilters_.getHead(); link; link = link->next) {
    auto* filter = static_cast<UFileFilter*>(link->element);
    const char* handled = filter->getHandledClass();
    // A given class name must equal the handled one; a filter without a handled class fits only a
    // search by type alone.
    if (className && !(handled && cmNameEquals(className, handled))) continue;
    if (type && !filter->getFileType().isSimilar(*type)) continue;
    return filter;
  }
  return nullptr;
}

UFileFilter* UConverter::findFileFilterFor(const CmObject* object, const FFileType* type) const {
  if (!object) return nullptr;
  for (const CmLinkedList::Node* link = fileFilters_.getHead(); link; link = link->next) {
    auto* filter = static_cast<UFileFilter*>(link->element);
    if (!filter->handles(object)) continue;
    if (type && !filter->getFileType().isSimilar(*type)) continue;
    return filter;
  }
  return nullptr;
}

// The source class must be the object's own, but the target may be derived: a request for a base
// class accepts a filter that produces a subclass. A target class unknown to the class registry
// never matches. The filter itself is asked last, once the classes fit.
bool UConverter::filterMatches(UObjectFilter* filter, CmObject* object,
                               const char* targetClass) const {
  const char* source = filter->getSourceClass();
  if (!source || !object->isEqualClass(source)) return false;
  CmClassRegistry* registry = CmClassRegistry::instance();
  const CmMetaClass* target =
      registry && filter->getTargetClass() ? registry->findMetaClass(filter->getTargetClass())
                                           : nullptr;
  if (!target || !targetClass || !target->isKindOf(targetClass)) return false;
  return filter->accepts(object);
}

UObjectFilter* UConverter::findObjectFilter(CmObject* object, const char* targetClass) const {
  if (!object) return nullptr;
  for (const CmLinkedList::Node* link = objectFilters_.getHead(); link; link = link->next) {
    auto* filter = static_cast<UObjectFilter*>(link->element);
    if (filterMatches(filter, object, targetClass)) return filter;
  }
  return nullptr;
}

CmObject* UConverter::convert(CmObject* object, const char* targetClass) const {
  if (!object) return nullptr;
  for (const CmLinkedList::Node* link = objectFilters_.getHead(); link; link = link->next) {
    auto* filter = static_cast<UObjectFilter*>(link->element);
    if (!filterMatches(filter, object, targetClass)) continue;
    // A null result moves on to the next matching filter, so convert can succeed after the filter
    // that findObjectFilter names has failed.
    if (CmObject* result = filter->convert(object)) return result;
  }
  return nullptr;
}

bool UConverter::canWrite(const CmObject* object, const FFileType& type) const {
  UFileFilter* filter = findFileFilterFor(object, &type);
  return filter && filter->canWrite();
}

bool UConverter::writeObject(CmObject* object, FStream& stream) const {
  UFileFilter* filter = findFileFilterFor(object, &stream.getFileType());
  if (!filter || !filter->canWrite()) return false;
  filter->setStream(&stream);
  return filter->write(object);
}

CmObject* UConverter::readObject(FStream& stream, const char* className) const {
  UFileFilter* filter = findFileFilter(className, &stream.getFileType());
  // The object is created before the filter is tested, so each way out below either hands it to
  // the caller or releases it. Without a class name there is nothing to create and the answer is
  // null.
  CmObject* object = className ? CmClassRegistry::createObject(className) : nullptr;
  if (!object) return nullptr;
  if (filter && filter->canRead()) {
    filter->setStream(&stream);
    if (filter->read(object)) return object;
  }
  object->release();
  return nullptr;
}
