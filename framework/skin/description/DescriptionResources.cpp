// The description's makers of resource objects: bitmaps of every bitmap kind, cursors, and the
// preloading of a skin's resources.
#include <vector>

#include "framework/io/FileSystem.h"
#include "framework/io/Stream.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Cursor.h"

namespace description_resources {

UIDescription::ThemeBitmapMaker gThemeBitmapMaker = nullptr;

// Sections and strips of named bitmaps may name each other; a chain deeper than this (a cycle)
// makes nothing.
constexpr int kMaxMakingDepth = 16;

FFileSystem* fileSystemOf(CmObject* object) {
  return object && object->isKindOf("FFileSystem") ? static_cast<FFileSystem*>(object) : nullptr;
}

}  // namespace description_resources

void UIDescription::setThemeBitmapMaker(ThemeBitmapMaker maker) {
  description_resources::gThemeBitmapMaker = maker;
}

bool UIDescription::skinFileExists(const char* name) const {
  FFileSystem* system = description_resources::fileSystemOf(fileSystem_);
  if (!system || !name || !*name) return false;
  FPath* path = skinFilePath(name);
  bool exists = system->fileExists(path);
  path->release();
  return exists;
}

UBitmap* UIDescription::readBitmapFile(UIBitmapElement* element, bool applyMask) const {
  if (!skinFileExists(element->path.text())) return nullptr;
  FStream* stream = openSkinFile(element->path.text());
  if (!stream) return nullptr;
  auto* bitmap = new UDIBitmap(*stream, 32);
  closeSkinFile(stream);
  if (!bitmap->getBits()) {
    // Nothing read it: no picture rather than an empty one.
    bitmap->release();
    return nullptr;
  }
  bitmap->setAlpha(element->alpha);
  if (applyMask && element->getMask()) bitmap->setKeyColor(*element->getMask());
  return bitmap;
}

UBitmap* UIDescription::loadBitmapFile(UIBitmapElement* element, bool applyMask) const {
  if (!element) return nullptr;
  if (element->getBitmap()) return element->getBitmap();
  if (UBitmap* bitmap = readBitmapFile(element, applyMask)) {
    element->setBitmap(bitmap);
    bitmap->release();
  }
  return element->getBitmap();
}

UBitmap* UIDescription::makerSource(UIBitmapElement* element, bool applyMask, bool& owned) const {
  owned = skinFileExists(element->path.text());
  if (owned) return readBitmapFile(element, applyMask);
  if (makingDepth_ >= description_resources::kMaxMakingDepth) return nullptr;
  ++makingDepth_;
  UBitmap* source = getBitmap(element->path.text(), applyMask);
  --makingDepth_;
  return source;
}

UBitmap* UIDescription::getElementBitmap(UIBitmapElement* element, bool applyMask) const {
  if (!element) return nullptr;
  switch (element->typeId()) {
    case kUITagFilmStrip: return makeFilmStrip(static_cast<UIFilmStripElement*>(element));
    case kUITagDBitmap: return makeDerivedBitmap(static_cast<UIDBitmapElement*>(element));
    case kUITagThemeBitmap: return makeThemeBitmap(static_cast<UIThemeBitmapElement*>(element));
    case kUITagSection:
      return makeSectionBitmap(static_cast<UISectionElement*>(element), applyMask);
    default: return loadBitmapFile(element, true);
  }
}

UBitmap* UIDescription::makeSectionBitmap(UISectionElement* element, bool applyMask) const {
  if (!element || element->getBitmap()) return element ? element->getBitmap() : nullptr;
  bool owned = false;
  UBitmap* source = makerSource(element, applyMask, owned);
  if (!source) return nullptr;
  const bool reference = !owned && element->isReference();
  UBitmap* made = reference ? new UBitmapSection(source, element->rect)
                            : source->copyPart(element->rect);
  if (owned) source->release();
  if (!made) return nullptr;
  if (!reference) {
    // Without applyMask the caller wants the pixels as they are (shapes from the mask colour).
    if (applyMask && element->getMask()) made->setKeyColor(*element->getMask());
    if (element->alpha != -1 && made->isKindOf("UDIBitmap"))
      static_cast<UDIBitmap*>(made)->setAlpha(element->alpha);
  }
  element->setBitmap(made);
  made->release();
  return made;
}

UBitmap* UIDescription::makeFilmStrip(UIFilmStripElement* element) const {
  if (!element || element->getBitmap()) return element ? element->getBitmap() : nullptr;
  bool owned = false;
  UBitmap* source = makerSource(element, true, owned);
  if (!source) return nullptr;
  auto* strip = new UFilmStrip(source, element->frameCount, element->frameAlign,
                               element->interval, element->defaultFrame);
  if (owned) source->release();
  element->setBitmap(strip);
  strip->release();
  return strip;
}

UBitmap* UIDescription::makeDerivedBitmap(UIDBitmapElement* element) const {
  // The derived (nine-slice) bitmap joins with the dynamic bitmaps.
  return element ? element->getBitmap() : nullptr;
}

UBitmap* UIDescription::makeThemeBitmap(UIThemeBitmapElement* element) const {
  if (!element || element->getBitmap()) return element ? element->getBitmap() : nullptr;
  bool owned = false;
  UBitmap* source = makerSource(element, true, owned);
  UBitmap* made = nullptr;
  if (source && source->isKindOf("UDIBitmap") && description_resources::gThemeBitmapMaker)
    made = description_resources::gThemeBitmapMaker(static_cast<UDIBitmap*>(source),
                                                    element->group.text());
  if (owned && source) source->release();
  if (!made) return nullptr;
  element->setBitmap(made);
  made->release();
  return made;
}

// --- cursors ---

UCursor* UIDescription::readCursorFile(const char* name) const {
  FStream* stream = openSkinFile(name);
  if (!stream) return nullptr;
  UCursor* cursor = createCursorFromStream(*stream);
  closeSkinFile(stream);
  return cursor;
}

UCursor* UIDescription::getElementCursor(UICursorElement* element) const {
  if (!element) return nullptr;
  if (!element->getCursor()) element->setCursor(readCursorFile(element->path.text()));
  return element->getCursor();
}

// --- preloading ---

void UIDescription::preloadBitmaps() {
  UIDescriptionElement* resources = root_->peekSection(kUITagResources);
  std::vector<UIBitmapElement*> temporary;
  for (int i = 0; resources && i < resources->countChildren(); ++i) {
    UIDescriptionElement* child = resources->childAt(i);
    if (child->isType(kUITagBitmap)) {
      auto* element = static_cast<UIBitmapElement*>(child);
      getElementBitmap(element, true);
      if (element->getData().find("temporary") >= 0) temporary.push_back(element);
    } else if (child->isType(kUITagCursor)) {
      getElementCursor(static_cast<UICursorElement*>(child));
    }
  }
  for (UIBitmapElement* element : temporary) element->setBitmap(nullptr);
  getPreviewBitmap();
}
