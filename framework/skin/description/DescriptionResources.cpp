// The description's makers of resource objects: bitmaps of every bitmap kind, collections,
// bitmap fonts, cursors, and the preloading of a skin's resources.
#include <vector>

#include "framework/io/FileSystem.h"
#include "framework/io/Stream.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/description/Description.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/Cursor.h"
#include "framework/views/DynamicBitmap.h"

namespace description_resources {

// Shared by all descriptions. While it is null, theme bitmap elements make no bitmap.
UIDescription::ThemeBitmapMaker gThemeBitmapMaker = nullptr;

// Sections and strips of named bitmaps may name each other; a chain deeper than this (a cycle)
// makes nothing.
constexpr int kMaxMakingDepth = 16;

// The element keeps what a maker made (the maker's reference passes to it); null stays null.
UBitmap* keepMade(UIBitmapElement* element, UBitmap* made) {
  // A failure isn't recorded in the element, so the next request tries again. A bitmap that was
  // made is returned as a borrowed pointer, held by the element.
  if (!made) return nullptr;
  element->setBitmap(made);
  made->release();
  return made;
}

// The file system is stored as a plain CmObject, so its class is checked before the cast; another
// kind of object counts as no file system.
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
  if (!path) return false;
  bool exists = system->fileExists(path);
  path->release();
  return exists;
}

// Unlike loadBitmapFile, this neither looks at nor sets the element's stored bitmap: every call
// reads the file anew, and the caller owns the result.
UBitmap* UIDescription::readBitmapFile(UIBitmapElement* element, bool applyMask) const {
  if (!skinFileExists(element->path.text())) return nullptr;
  FStream* stream = openSkinFile(element->path.text());
  if (!stream) return nullptr;
  auto* bitmap = new UDIBitmap(*stream, 32);
  // The stream ends here, so the bitmap must have taken all it needs from it in the constructor.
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
  // The first bitmap made stays. A later call gets it whatever its applyMask says, so the flag
  // counts only when the file is read.
  if (element->getBitmap()) return element->getBitmap();
  return description_resources::keepMade(element, readBitmapFile(element, applyMask));
}

// Finds the picture that a strip, section or other derived bitmap is cut from. A skin file of that
// name wins over a named bitmap. If owned comes back true, the caller must release the result,
// which may still be null when the file can't be read; a named bitmap stays with its own element.
UBitmap* UIDescription::makerSource(UIBitmapElement* element, bool applyMask, bool& owned) const {
  owned = skinFileExists(element->path.text());
  if (owned) return readBitmapFile(element, applyMask);
  // If two elements name each other, getBitmap leads back here with makingDepth_ one higher. After
  // 16 nested lookups the next returns null, and each waiting maker in the chain then gives up
  // without storing anything.
  if (makingDepth_ >= description_resources::kMaxMakingDepth) return nullptr;
  ++makingDepth_;
  UBitmap* source = getBitmap(element->path.text(), applyMask);
  --makingDepth_;
  return source;
}

UBitmap* UIDescription::getElementBitmap(UIBitmapElement* element, bool applyMask) const {
  if (!element) return nullptr;
  // The typeId makes the casts below valid. Whatever the kind, the element keeps the result and
  // the caller gets a borrowed pointer.
  switch (element->typeId()) {
    case kUITagFilmStrip:
      return makeFilmStrip(static_cast<UIFilmStripElement*>(element));
    case kUITagDBitmap:
      return makeDerivedBitmap(static_cast<UIDBitmapElement*>(element));
    case kUITagThemeBitmap:
      return makeThemeBitmap(static_cast<UIThemeBitmapElement*>(element));
    case kUITagSection:
      return makeSectionBitmap(static_cast<UISectionElement*>(element), applyMask);
    default:
      return loadBitmapFile(element, true);
  }
}

UBitmap* UIDescription::makeSectionBitmap(UISectionElement* element, bool applyMask) const {
  if (!element || element->getBitmap()) return element ? element->getBitmap() : nullptr;
  bool owned = false;
  UBitmap* source = makerSource(element, applyMask, owned);
  if (!source) return nullptr;
  // A section by reference is built on the source itself, so it is used only for a named bitmap,
  // which has an element to keep it. A picture read just for this cut is copied from and then
  // given up.
  const bool reference = !owned && element->isReference();
  UBitmap* made = reference ? new UBitmapSection(source, element->rect) : source->copyPart(element->rect);
  // Must follow the cut, since copyPart still needs the source.
  if (owned) source->release();
  if (made && !reference) {
    // Without applyMask the caller wants the pixels as they are (shapes from the mask colour).
    if (applyMask && element->getMask()) made->setKeyColor(*element->getMask());
    // An alpha of -1 means that none was given, and the copy keeps what it has. A section by
    // reference gets neither key colour nor alpha here.
    if (element->alpha != -1 && made->isKindOf("UDIBitmap"))
      static_cast<UDIBitmap*>(made)->setAlpha(element->alpha);
  }
  return description_resources::keepMade(element, made);
}

UBitmap* UIDescription::makeFilmStrip(UIFilmStripElement* element) const {
  if (!element || element->getBitmap()) return element ? element->getBitmap() : nullptr;
  bool owned = false;
  UBitmap* source = makerSource(element, true, owned);
  if (!source) return nullptr;
  auto* strip = new UFilmStrip(source, element->frameCount, element->frameAlign, element->interval,
                               element->defaultFrame);
  // The strip is built by now and has to hold the source itself, because this may drop the only
  // other reference.
  if (owned) source->release();
  return description_resources::keepMade(element, strip);
}

UBitmap* UIDescription::makeDerivedBitmap(UIDBitmapElement* element) const {
  if (!element || element->getBitmap()) return element ? element->getBitmap() : nullptr;
  bool owned = false;
  UBitmap* source = makerSource(element, true, owned);
  if (!source) return nullptr;
  // "hrepeat" (0x1) tiles across, "vrepeat" (0x2) down.
  const int32_t flags = ((element->style & 0x1) ? UDynamicBitmap::kTileHorizontally : 0) |
                        ((element->style & 0x2) ? UDynamicBitmap::kTileVertically : 0);
  // The centre rectangle goes along with the tiling flags: a style of 0x3 sets both flags, 0 sets
  // neither.
  auto* made = new UDynamicBitmap(source, flags, URect(element->center));
  if (owned) source->release();
  return description_resources::keepMade(element, made);
}

UBitmap* UIDescription::makeThemeBitmap(UIThemeBitmapElement* element) const {
  if (!element || element->getBitmap()) return element ? element->getBitmap() : nullptr;
  bool owned = false;
  UBitmap* source = makerSource(element, true, owned);
  UBitmap* made = nullptr;
  // The maker takes only a UDIBitmap, so a source of another kind, such as a film strip, makes
  // nothing.
  if (source && source->isKindOf("UDIBitmap") && description_resources::gThemeBitmapMaker)
    made = description_resources::gThemeBitmapMaker(static_cast<UDIBitmap*>(source), element->group.text());
  // A missing source doesn't return early here, so it is tested again: owned can be true for a
  // file that couldn't be read.
  if (owned && source) source->release();
  return description_resources::keepMade(element, made);
}

// --- collections and bitmap fonts ---

UBitmapCollection* UIDescription::getBitmapCollection(const char* name) const {
  // The lookup is limited to collections, which is what makes the cast valid.
  return makeCollection(static_cast<UICollectionElement*>(
      lookup(root_->peekSection(kUITagResources), name, kUITagCollection, true)));
}

UBitmapCollection* UIDescription::makeCollection(UICollectionElement* element) const {
  if (!element || element->getCollection()) return element ? element->getCollection() : nullptr;
  UBitmapCollection* collection = nullptr;
  for (int i = 0; i < element->countChildren(); ++i) {
    UIDescriptionElement* child = element->childAt(i);
    if (!child->isType(kUITagBitmap)) continue;
    UBitmap* bitmap = getElementBitmap(static_cast<UIBitmapElement*>(child), true);
    // Bitmaps that can't be made leave no gap. If the second of three fails, the collection has
    // two and the third takes the second place.
    if (!bitmap) continue;
    if (collection)
      collection->add(bitmap);
    else
      collection = new UBitmapCollection(bitmap);
  }
  // The element takes over the reference from new. If no child gave a bitmap it stays null, and
  // the next call goes through the children again.
  element->setCollection(CmRef<UBitmapCollection>::adopt(collection));
  return collection;
}

UBitmapFont* UIDescription::getBitmapFont(const char* name) const {
  return makeBitmapFont(static_cast<UIBitmapFontElement*>(
      lookup(root_->peekSection(kUITagResources), name, kUITagBitmapFont, false)));
}

UBitmapFont* UIDescription::makeBitmapFont(UIBitmapFontElement* element) const {
  if (!element || element->getBitmapFont()) return element ? element->getBitmapFont() : nullptr;
  UBitmap* picture = element->bitmapName.isEmpty() ? nullptr : getBitmap(element->bitmapName.text(), true);
  // Without its picture no font is stored, so a later call can still make it once the bitmap is
  // found.
  if (!picture) return nullptr;
  // Must come before the widths and the fallback font are set: those calls are handed no font and
  // work through the element.
  element->setBitmapFont(CmRef<UBitmapFont>::adopt(
      createBitmapFont(picture, element->chars.text(), element->columns, element->givenWidth)));
  element->applyCharWidths();
  element->makeFallbackFont();
  if (element->getFallbackFont()) element->getBitmapFont()->setFallbackFont(element->getFallbackFont());
  return element->getBitmapFont();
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
  // A cursor that couldn't be read stays null, so the file is tried again at the next request.
  if (!element->getCursor()) element->setCursor(CmRef<UCursor>::adopt(readCursorFile(element->path.text())));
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
      // The word may stand anywhere in the element's data; position 0 counts as found too.
      if (element->getData().find("temporary") >= 0) temporary.push_back(element);
    } else if (child->isType(kUITagCollection)) {
      makeCollection(static_cast<UICollectionElement*>(child));
    } else if (child->isType(kUITagCursor)) {
      getElementCursor(static_cast<UICursorElement*>(child));
    } else if (child->isType(kUITagBitmapFont)) {
      makeBitmapFont(static_cast<UIBitmapFontElement*>(child));
    }
  }
  // Done only after the loop, because elements further on may still use a temporary bitmap as
  // their source. If one is asked for later, it is made again.
  for (UIBitmapElement* element : temporary) element->setBitmap(nullptr);
  getPreviewBitmap();
}
