/*
 * Answers queries about one skin by searching the sections of its element tree, and makes the
 * objects that the elements describe. The getters find an element by name and kind through lookup,
 * and several of them return an object that the element keeps after its first use. The file system
 * and path given to setFileSystem decide where skin files are read, so they must be set before the
 * translation, cursor and preset loaders run, which otherwise return at once. Changes go into the
 * tree itself: merge moves in another skin's elements, storeScheme exports into the scheme
 * section, and saveToFile writes the tree out as XML.
 */
#include "framework/skin/description/Description.h"

#include <cstring>
#include <string>

#include "framework/base/Container.h"
#include "framework/base/MetaClass.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/FileArchive.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Progress.h"
#include "framework/io/Stream.h"
#include "framework/io/Xml.h"
#include "framework/skin/Animations.h"
#include "framework/skin/EventHandlers.h"
#include "framework/skin/description/NameIndex.h"
#include "framework/skin/description/ResourceElements.h"
#include "framework/views/Cursor.h"
#include "framework/views/Scheme.h"

CM_REGISTER_CLASS(UCustomLayoutItem, CmObject, 0);
CM_REGISTER_CLASS(UIDescription, CmObject, 0);

namespace {

// Not owned: install just stores the pointer, so the builder must outlive its installation. Null
// means custom settings and layouts cannot be built, which both build methods test.
UICustomSettingsBuilder* gSettingsBuilder = nullptr;
// Held without a reference; the destructor of the description clears it so that getLoaded does not
// return a deleted object.
UIDescription* gLoaded = nullptr;

// Asked again at each lookup, so a change of the skin options takes effect on the next search.
bool sorted() { return (getUISkinOptions() & kUISortedSections) != 0; }

// Gives null both for a null object and for an object of another class, so one test of the result
// covers both cases.
FFileSystem* asFileSystem(CmObject* object) {
  return object && object->isKindOf("FFileSystem") ? static_cast<FFileSystem*>(object) : nullptr;
}

// Moves every child of from into to: sorted by name or appended.
void moveChildren(UIDescriptionElement* from, UIDescriptionElement* to, bool byName) {
  // A section that the source skin lacks arrives here as null and adds nothing.
  if (!from) return;
  // The source gives up its children before they are added, so each element has one owner and
  // deleting the source tree later leaves the moved ones alone.
  for (UIDescriptionElement* child : from->releaseChildren()) {
    // Insertion by name keeps the order that findChildSorted relies on; appending would break
    // sorted lookups in templates and resources.
    if (byName) to->insertChildByName(child);
    else to->addChild(child);
  }
}

}  // namespace

UICustomSettingsBuilder* UICustomSettingsBuilder::getInstalled() { return gSettingsBuilder; }
void UICustomSettingsBuilder::install(UICustomSettingsBuilder* builder) {
  gSettingsBuilder = builder;
}

UIDescription* UIDescription::getLoaded() { return gLoaded; }
// The former description is not released and the new one gets no reference; whoever set it keeps
// it alive.
void UIDescription::setLoaded(UIDescription* description) { gLoaded = description; }

UIDescription::UIDescription() : root_(new UISkinElement(this)) {}

// The root is deleted outright because this object is its sole owner, while the file system and
// path are counted objects and just lose one reference.
UIDescription::~UIDescription() {
  if (gLoaded == this) gLoaded = nullptr;
  delete root_;
  if (fileSystem_) fileSystem_->release();
  if (path_) path_->release();
}

const FPath& UIDescription::getPath() const {
  // Stands in when no path is set, so callers can use the result without a test. A reference to a
  // real path ends with the next setPath or setFileSystem, which release the old object.
  static const FPath none;
  return path_ ? *path_ : none;
}

void UIDescription::setPath(const FPath& path) {
  // The copy is made before the old path is released, so passing the result of getPath back in
  // works.
  auto* copy = static_cast<FPath*>(path.clone());
  if (path_) path_->release();
  path_ = copy;
}

void UIDescription::setFileSystem(CmObject* fileSystem, const FPath* path) {
  // The new reference is taken before the old one is dropped, so setting the same file system
  // again cannot destroy it in between.
  if (fileSystem) fileSystem->addRef();
  if (fileSystem_) fileSystem_->release();
  fileSystem_ = fileSystem;
  if (path) {
    // A null path is not "keep the present one": the other branch drops the stored path, and
    // getPath then returns the empty one.
    setPath(*path);
  } else if (path_) {
    path_->release();
    path_ = nullptr;
  }
}

UIDescriptionElement* UIDescription::lookup(UIDescriptionElement* section, const char* name,
                                            int type, bool sortedAllowed) const {
  // Callers pass the result of peekSection unchecked, so a missing section has to end here as "not
  // found". The sorted search is used when the caller allows it and the skin options ask for it;
  // both searches get the same name and type.
  if (!section || !name) return nullptr;
  return sortedAllowed && sorted() ? section->findChildSorted(name, type)
                                   : section->findChild(name, type, false);
}

// --- lookups ---

UIDescriptionElement* UIDescription::findTemplate(const char* name) const {
  // The type passed is 0 and the kind is tested afterwards, so when the search ends at an element
  // of another kind the result is null.
  UIDescriptionElement* found = lookup(root_->peekSection(kUITagTemplates), name, 0, true);
  return found && found->typeId() == kUITagTemplate ? found : nullptr;
}

UIBitmapElement* UIDescription::findBitmapElement(const char* name) const {
  // The cast relies on the kind passed to lookup; change the two together. The other typed lookups
  // here follow the same rule.
  return static_cast<UIBitmapElement*>(
      lookup(root_->peekSection(kUITagResources), name, kUITagBitmap, true));
}

UBitmap* UIDescription::getBitmap(const char* name, bool applyMask) const {
  if (!name || !*name) return nullptr;
  UIBitmapElement* element = findBitmapElement(name);
  return element ? getElementBitmap(element, applyMask) : nullptr;
}

bool UIDescription::forgetBitmap(const UBitmap* bitmap) const {
  UIDescriptionElement* resources = root_->peekSection(kUITagResources);
  for (int i = 0; resources && i < resources->countChildren(); ++i) {
    UIDescriptionElement* child = resources->childAt(i);
    // isType is used rather than an exact typeId comparison because the cast needs just the common
    // bitmap element. The search is by pointer and stops at the first holder.
    if (child->isType(kUITagBitmap) && static_cast<UIBitmapElement*>(child)->getBitmap() == bitmap) {
      static_cast<UIBitmapElement*>(child)->forgetBitmap();
      return true;
    }
  }
  return false;
}

UIDescriptionElement* UIDescription::findShape(const char* name) const {
  return lookup(root_->peekSection(kUITagResources), name, kUITagShape, true);
}

CmObject* UIDescription::getShape(const char* name) const {
  auto* shape = static_cast<UIShapeElement*>(findShape(name));
  if (!shape) return nullptr;
  // A region built earlier is returned as it is, so later changes to the areas or their bitmaps do
  // not show until the element's region is replaced.
  if (shape->getRegion()) return shape->getRegion();
  UIShapeMaker* maker = UIShapeMaker::getInstalled();
  if (!maker || shape->countChildren() == 0) return nullptr;
  CmObject* region = maker->makeRegion();
  if (!region) return nullptr;
  for (int i = 0; i < shape->countChildren(); ++i) {
    UIDescriptionElement* child = shape->childAt(i);
    if (child->typeId() != kUITagArea) continue;
    auto* area = static_cast<UIAreaElement*>(child);
    UIBitmapElement* element = findBitmapElement(area->bitmapName.text());
    // An area without a bitmap element, or whose bitmap has no mask colour, adds nothing; the
    // other areas still form the region.
    if (!element || !element->getMask()) continue;
    // The bitmap is asked for without its mask applied, since the mask colour goes to the maker
    // separately and is what the region is derived from.
    if (UBitmap* bitmap = getElementBitmap(element, false))
      maker->addMask(region, bitmap, *element->getMask(), int16_t(area->attach), area->offset);
  }
  // The element takes over the single reference from makeRegion. The pointer returned next is
  // borrowed, and callers must not release it.
  shape->setRegion(CmRef<CmObject>::adopt(region));
  return region;
}

UCursor* UIDescription::getCursor(const char* name) const {
  UIDescriptionElement* element =
      lookup(root_->peekSection(kUITagResources), name, kUITagCursor, true);
  // An element of the skin wins over a named cursor, even when it holds no cursor and the result
  // is null. Either way the caller gets a borrowed pointer.
  if (element) return getElementCursor(static_cast<UICursorElement*>(element));
  UCursor* cursor = getNamedCursor(name);
  if (cursor) cursor->release();  // the cache keeps it alive
  return cursor;
}

CmObject* UIDescription::getCustomSettings(const char* name) const {
  UIDescriptionElement* element =
      lookup(root_->peekSection(kUITagResources), name, kUITagCustomSettings, false);
  // Unlike bitmaps and shapes, settings are not kept in the element: each call builds a new
  // object, whose reference passes to the caller.
  return element ? buildCustomSettings(*static_cast<UICustomSettingsElement*>(element)) : nullptr;
}

UIScriptElement* UIDescription::findScript(const char* name) const {
  return static_cast<UIScriptElement*>(
      lookup(root_->peekSection(kUITagScripts), name, kUITagScript, false));
}

CmObject* UIDescription::getScript(const char* name) const {
  UIScriptElement* element = findScript(name);
  if (!element) return nullptr;
  // The kept script is tried before the host is asked for, so a script already compiled is
  // returned even when there is no host now.
  if (CmObject* compiled = element->getCompiled()) return compiled;
  UIScriptHost* host = UIScriptHost::get();  // none in the player
  if (!host) return nullptr;
  CmText source;
  // The source name is the skin's path, "@" and the script name, so the script "onLoad" is
  // compiled under the path followed by "@onLoad".
  getPath().getFullPath(source);
  source.append("@");
  source.append(name);
  const char* text = element->getText();
  // An element without text is compiled as an empty script. The result is stored first and then
  // read back, so the element owns it and the caller borrows it.
  element->setCompiled(host->compileNamed(text ? text : "", source.text()));
  return element->getCompiled();
}

bool UIDescription::getColor(const char* name, UColor& out) const {
  auto* element = static_cast<UIColorElement*>(
      lookup(root_->peekSection(kUITagScheme), name, kUITagColor, false));
  // When the name is unknown, out keeps its value, so a caller can fill it with a default first.
  // getDefine does the same.
  if (!element) return false;
  out = element->color;
  return true;
}

void UIDescription::setColor(const char* name, const UColor& colour) {
  // getScheme rather than peekSection, because a new colour needs a section to go into and the
  // pointer is used below without a null test.
  UISchemeElement* scheme = root_->getScheme();
  auto* element = static_cast<UIColorElement*>(lookup(scheme, name, kUITagColor, false));
  if (!element) {
    element = new UIColorElement(name);
    scheme->addChild(element);
  }
  element->color = colour;
}

bool UIDescription::getDefine(const char* name, int32_t& out) const {
  auto* element = static_cast<UIDefineElement*>(
      lookup(root_->peekSection(kUITagDefinitions), name, kUITagDefine, false));
  if (!element) return false;
  out = element->value;
  return true;
}

UIInfoElement* UIDescription::findInfo(const char* name) const {
  return static_cast<UIInfoElement*>(
      lookup(root_->peekSection(kUITagHeader), name, kUITagInfo, false));
}

bool UIDescription::getInfo(const char* name, CmTextBase& out) const {
  UIDescriptionElement* header = root_->peekSection(kUITagHeader);
  if (!header) return false;
  if (UIInfoElement* info = findInfo(name)) {
    out.assign(info->value);
    return true;
  }
  // An info entry comes first; without one, a header bitmap of that name answers with its path
  // text, not with an image. setInfo does not look at bitmaps, so with create set it adds an info
  // entry that then hides the bitmap.
  auto* bitmap = static_cast<UIBitmapElement*>(lookup(header, name, kUITagBitmap, false));
  if (!bitmap) return false;
  out.assign(bitmap->path);
  return true;
}

bool UIDescription::setInfo(const char* name, const char* value, bool create) {
  if (UIInfoElement* info = findInfo(name)) {
    info->value.assign(value);
    return true;
  }
  if (!create) return false;
  root_->getHeader()->addChild(new UIInfoElement(name, value));
  return true;
}

UBitmap* UIDescription::getPreviewBitmap() const {
  UIDescriptionElement* header = root_->peekSection(kUITagHeader);
  // The preview bitmap is a child of the header, so findBitmapElement, which searches the
  // resources, would not find it.
  auto* element = static_cast<UIBitmapElement*>(lookup(header, "Preview-Bitmap", kUITagBitmap, false));
  return element ? getElementBitmap(element, true) : nullptr;
}

bool UIDescription::hasSchemeColors() const {
  UIDescriptionElement* scheme = root_->peekSection(kUITagScheme);
  return scheme && scheme->countChildren() > 0;
}

UAnimation* UIDescription::getAnimation(const char* name, UView* target, UBitmap* bitmap) const {
  auto* element = static_cast<UIAnimationElement*>(
      lookup(root_->peekSection(kUITagResources), name, kUITagAnimation, true));
  CmText bitmapName;
  // The strip stays null when there is no element or it names no bitmap. createElementAnimation is
  // called all the same, with mode 0 if there is no element, and gets the name to work with.
  UBitmap* strip = element && element->getBitmapName(bitmapName) ? getBitmap(bitmapName.text(), true)
                                                                 : nullptr;
  return createElementAnimation(strip, element ? element->mode : 0, name, target, bitmap);
}

// --- loading and maintenance ---

void UIDescription::merge(UIDescription* other) {
  if (!other) return;
  UISkinElement* from = other->root_;
  // Header, scheme and definitions are appended, which matches their linear lookups; templates and
  // resources go in by name. This description keeps its own path and file system, so files named
  // by the moved elements are opened through those.
  moveChildren(from->peekSection(kUITagHeader), root_->getHeader(), false);
  moveChildren(from->peekSection(kUITagTemplates), root_->getTemplates(), true);
  moveChildren(from->peekSection(kUITagResources), root_->getResources(), true);
  moveChildren(from->peekSection(kUITagScheme), root_->getScheme(), false);
  moveChildren(from->peekSection(kUITagDefinitions), root_->getDefinitions(), false);
  // Uses up the caller's reference, so other must not be touched after the call. It comes last
  // because from belongs to other.
  other->release();
}

void UIDescription::resolveTemplates() {
  // Declared ahead of the loop so that this one object spans every resolve call and ends with the
  // function.
  UINameIndex::Pass lookups;
  UIDescriptionElement* templates = root_->peekSection(kUITagTemplates);
  for (int i = 0; templates && i < templates->countChildren(); ++i)
    if (templates->childAt(i)->typeId() == kUITagTemplate) templates->childAt(i)->resolve();
}

int UIDescription::listIncludes(CmContainer& list) const {
  UIDescriptionElement* header = root_->peekSection(kUITagHeader);
  for (int i = 0; header && i < header->countChildren(); ++i) {
    UIDescriptionElement* child = header->childAt(i);
    if (child->typeId() != kUITagInclude || child->getName().isEmpty()) continue;
    const CmText& condition = static_cast<UIIncludeElement*>(child)->condition;
    UIConditionEvaluator* evaluator = UIConditionEvaluator::getInstalled();
    // An include is left out just when it has a condition, an evaluator is installed and that
    // evaluator says no. Without an evaluator, conditional includes are listed too.
    if (!condition.isEmpty() && evaluator && !evaluator->evaluateCondition(condition.text()))
      continue;
    // The paths are new objects that nothing here releases, so the list passed in should own its
    // items, as the one in loadTranslations does.
    list.add(new FPath(child->getName().text(), FPath::kFile));
  }
  // This counts the whole list: with 2 entries already present and 3 includes added, the result is
  // 5.
  return list.getCount();
}

int UIDescription::listTranslations(CmContainer& list) const {
  UIDescriptionElement* header = root_->peekSection(kUITagHeader);
  for (int i = 0; header && i < header->countChildren(); ++i) {
    UIDescriptionElement* child = header->childAt(i);
    if (child->typeId() == kUITagTranslations && !child->getName().isEmpty())
      list.add(new FPath(child->getName().text(), FPath::kFile));
  }
  return list.getCount();
}

FPath* UIDescription::skinFilePath(const char* name) const {
  // Bitmaps, includes, translations and cursors stay inside the skin.
  if (!name || !isSafeInnerPath(name)) return nullptr;
  // Callers must make sure that a file system is set, since it is used below without a null test;
  // openSkinFile checks it first.
  CmText full;
  // Archives and mounted file systems (the wizard's) take paths from their own root.
  if (fileSystem_->isKindOf("FFileArchive") || fileSystem_->isKindOf("FVFileSystem")) {
    // The path from the root needs one leading backslash: "img\a.png" becomes "\img\a.png", and a
    // name that already starts with one is kept as it is.
    if (name[0] != '\\') full.assign("\\");
    full.append(name);
    return new FPath(full.text(), FPath::kFile);
  }
  // On a native file system, names are relative to the folder of the description. Nothing is put
  // between folder and name, so the folder text has to end with its separator.
  getPath().getFolder(full);
  full.append(name);
  return new FNPath(full.text(), FPath::kFile);
}

FStream* UIDescription::openSkinFile(const char* name, int64_t* size) const {
  FFileSystem* system = asFileSystem(fileSystem_);
  if (!system || !name || !*name) return nullptr;
  FPath* path = skinFilePath(name);
  if (!path) return nullptr;
  // Set before the open, so size may be filled even though the stream turns out null. It stays
  // untouched on the earlier returns, hence callers should initialise it.
  if (size) *size = system->getFileSize(path);
  FStream* stream = system->openFile(path, FFileStream::kRead | FFileStream::kShareRead, nullptr);
  path->release();
  return stream;
}

void UIDescription::closeSkinFile(FStream* stream) const {
  if (!stream) return;
  FFileSystem* system = asFileSystem(fileSystem_);
  // The file system gets the first chance to close the stream. If there is none, or it does not
  // accept the stream, the reference is released directly.
  if (!system || !system->closeStream(stream)) stream->release();
}

void UIDescription::loadTranslations() {
  if (!asFileSystem(fileSystem_)) return;
  const UITranslationHooks& hooks = getUITranslationHooks();
  CmArray list(0, 10);
  // listTranslations adds new path objects; owning mode makes the local list free them on return.
  list.setOwnership(CmContainer::kOwning);
  listTranslations(list);
  for (int i = 0; i < list.getCount(); ++i) {
    int64_t size = 0;
    CmText name;
    static_cast<FPath*>(list.at(i))->getFullPath(name);
    FStream* stream = openSkinFile(name.text(), &size);
    if (!stream) continue;
    // The upper limit keeps the later conversion of the byte count to int in range. Empty files
    // are skipped but their stream is still closed below.
    if (size > 0 && size < INT32_MAX) {
      // One extra zero byte ends the text for the parser: a file of 10 bytes gets a buffer of 11.
      // A short read also leaves zeros after the last byte read.
      std::vector<char> bytes(size_t(size) + 1, 0);
      int64_t got = stream->read(bytes.data(), size);
      if (got > 0 && hooks.parseTranslationText)
        hooks.parseTranslationText(bytes.data(), int(got));
    }
    closeSkinFile(stream);
  }
}

void UIDescription::loadCursors() {
  UIDescriptionElement* scheme = root_->peekSection(kUITagScheme);
  if (!asFileSystem(fileSystem_) || !scheme) return;
  for (int i = 0; i < scheme->countChildren(); ++i) {
    // These are the cursor elements in the scheme section; getCursor searches the resources
    // instead.
    if (scheme->childAt(i)->typeId() != kUITagCursor) continue;
    auto* element = static_cast<UICursorElement*>(scheme->childAt(i));
    // The element takes over the new cursor's reference. If the file cannot be read, the element
    // is left as it was.
    if (UCursor* cursor = readCursorFile(element->path.text()))
      element->setCursor(CmRef<UCursor>::adopt(cursor));
  }
}

void UIDescription::loadPresets() {
  UIPresetLoader loader = getUIPresetLoader();
  UIDescriptionElement* resources = root_->peekSection(kUITagResources);
  if (!loader || !asFileSystem(fileSystem_) || !resources) return;
  for (int i = 0; i < resources->countChildren(); ++i) {
    if (resources->childAt(i)->typeId() != kUITagPreset) continue;
    auto* element = static_cast<UIPresetElement*>(resources->childAt(i));
    FStream* stream = openSkinFile(element->path.text(), nullptr);
    if (!stream) continue;
    // The root name in the file is the element's data text with "Preset" added, so the data
    // "Reverb" would look for "ReverbPreset".
    CmText root(element->getData().text());
    root.append("Preset");
    auto* set = new FAttributes;
    bool read = false;
    {
      // The inner block ends the archive before closeSkinFile gives up the stream that it reads
      // from.
      FAttributeArchive archive(stream, false);
      read = archive.readRoot(root.text(), *set);
    }
    if (read) {
      if (CmObject* object = set->getObject("Preset", "CmObject")) {
        // The last argument is true for a preset that is not marked temporary. The object is
        // released right after the call, so a loader that keeps it needs its own reference.
        loader(element->getData().text(), element->getName().text(), object,
               (element->flags & UIPresetElement::kTemporary) == 0);
        object->release();
      }
    }
    set->release();
    closeSkinFile(stream);
  }
}

// Without a script context (the player) nothing runs.
int32_t UIDescription::runOnLoad() {
  UIScriptHost* host = UIScriptHost::get();
  CmObject* script = host ? getScript("onLoad") : nullptr;
  // The result is 0 without a host, without an "onLoad" script or when it gave no compiled object,
  // so 0 does not prove that a script ran.
  return script ? host->runForResult(script) : 0;
}

void UIDescription::storeScheme(const UScheme& scheme) {
  // Colours, metrics and fonts all go into this one section, where getColor finds the colours
  // again.
  UISchemeElement* element = root_->getScheme();
  scheme.exportColors(*element, true);
  scheme.exportMetrics(*element, true);
  scheme.exportFonts(*element, true);
}

bool UIDescription::saveToFile(FPath* path, UProgressIndicator* progress) {
  // Writes through the native file system whatever file system the skin was read from, and leaves
  // the stored path unchanged, so later reads still use the old place.
  FStream* stream = FNFileSystem::instance().createFile(path, FFileStream::kWrite, nullptr);
  if (!stream) return false;
  bool ok = writeDescription(*stream, progress);
  if (!FNFileSystem::instance().closeStream(stream)) stream->release();
  return ok;
}

void writeElement(FXmlWriter& writer, const UIDescriptionElement& element) {
  const char* tag = tagOfType(element.typeId());
  // A comment element keeps its words in its name and has no attributes or children to write.
  if (element.typeId() == kUITagComment) {
    writer.writeComment(element.getName().text());
    return;
  }
  const char* text = element.getText();
  // Null text and empty text differ here: an element with empty text and no children still gets
  // separate start and end tags.
  bool empty = element.countChildren() == 0 && !text;
  UIAttributeList attributes;
  element.writeAttributes(attributes);
  const UITranslationHooks& hooks = getUITranslationHooks();
  // View titles and tips go out in their original language. The replacement is made in the local
  // attribute list, so the element in memory keeps the translated text.
  if ((getUISkinOptions() & kUITranslateTexts) && element.isType(kUITagView) && hooks.findOriginal) {
    for (const char* name : {"title", "tip"}) {
      const char* value = attributes.getAttribute(name);
      const char* original = value && *value ? hooks.findOriginal(value) : nullptr;
      if (original) attributes.setAttribute(name, original);
    }
  }
  writer.startElement(tag, &attributes.items(), empty);
  // The empty flag has already made the writer finish the element, so endElement must not be
  // called for it.
  if (empty) return;
  if (text && *text) {
    // Character data goes out with "&", "<" and ">" as references, so that it reads back.
    std::string escaped;
    // One pass over the characters, so the ampersand of a reference just written is not escaped a
    // second time, as it would be by replacing one character kind after another.
    for (const char* p = text; *p; ++p) {
      if (*p == '&') escaped += "&amp;";
      else if (*p == '<') escaped += "&lt;";
      else if (*p == '>') escaped += "&gt;";
      else escaped += *p;
    }
    writer.writeTextLines(escaped.c_str(), int(escaped.size()));
  }
  for (int i = 0; i < element.countChildren(); ++i) writeElement(writer, *element.childAt(i));
  writer.endElement(tag);
}

bool UIDescription::writeDescription(FStream& stream, UProgressIndicator* progress) const {
  auto* writer = new FXmlWriter(&stream);
  if (progress) progress->enter();
  static const char kLineEnd[] = "\r\n";
  for (int i = 0; i < root_->countChildren(); ++i) {
    UIDescriptionElement* child = root_->childAt(i);
    // The templates section is not written as an element of its own; its children appear at the
    // top level. Two templates give element, line end, element, line end and then one more line
    // end as a blank line.
    if (child->typeId() != kUITagTemplates) {
      writeElement(*writer, *child);
      // The length 2 leaves out the terminating zero of the array.
      stream.write(kLineEnd, 2);
      continue;
    }
    for (int j = 0; j < child->countChildren(); ++j) {
      writeElement(*writer, *child->childAt(j));
      stream.write(kLineEnd, 2);
    }
    if (child->countChildren() > 0) stream.write(kLineEnd, 2);
  }
  if (progress) progress->leave();
  writer->release();
  return true;
}

// --- custom settings ---

CmObject* UIDescription::buildCustomSettings(const UICustomSettingsElement& element) const {
  UICustomSettingsBuilder* builder = UICustomSettingsBuilder::getInstalled();
  if (!builder) return nullptr;
  // This flag decides how the group texts are read, whether category, commands and shortcuts are
  // passed on, and whether group elements count at all.
  bool extended = (element.style & UICustomSettingsElement::kExtended) != 0;
  CmObject* settings = builder->makeSettings(element.getName().text(),
                                             uiDisplayText(element.title.text()), extended,
                                             extended ? element.category.text() : "",
                                             element.style & 0xFFFF);
  if (!settings) return nullptr;
  for (int i = 0; i < element.countChildren(); ++i) {
    UIDescriptionElement* child = element.childAt(i);
    if (child->typeId() == kUITagCustomItem) {
      auto* item = static_cast<UICustomItemElement*>(child);
      int32_t group = 0;
      // Plain settings get the group as a number: "12" gives 12, "3x" gives 3 because what follows
      // the digits is not checked, and "main" gives 0. Extended settings get 0 and the text
      // itself.
      UICustomItemValues values{item->getName().text(),
                                uiDisplayText(item->title.text()),
                                item->condition.text(),
                                item->style,
                                int16_t(extended ? 0 : (uiParseDecimal(item->group.text(), group) ? group : 0)),
                                extended ? item->group.text() : "",
                                extended ? item->command.text() : "",
                                extended ? item->shortcut : UKeyCode(),
                                item->alternative.text()};
      builder->addItem(settings, values, (item->style & UICustomItemElement::kVariant) != 0);
    } else if (child->typeId() == kUITagCustomGroup && extended) {
      // Group elements reach the builder just for extended settings; in plain ones they are passed
      // over without notice.
      auto* group = static_cast<UICustomGroupElement*>(child);
      builder->addGroup(settings, group->getName().text(), group->parentName.text(),
                        int16_t(group->style), group->attach);
    }
  }
  // Called once, after the last item and group, so the builder can rely on having seen all
  // children.
  builder->complete(settings);
  return settings;
}

CmObject* UIDescription::buildCustomLayout(const char* name) const {
  UIDescriptionElement* resources = root_->peekSection(kUITagResources);
  UICustomSettingsBuilder* builder = UICustomSettingsBuilder::getInstalled();
  if (!resources || !builder || !name) return nullptr;
  // Several settings elements may share one name, and each becomes an entry of the layout. They
  // are collected first so that no layout is made when none matches.
  std::vector<UIDescriptionElement*> found;
  for (int i = 0; i < resources->countChildren(); ++i) {
    UIDescriptionElement* child = resources->childAt(i);
    if (child->typeId() == kUITagCustomSettings && child->getName().compare(name, kCaseDefault) == 0)
      found.push_back(child);
  }
  if (found.empty()) return nullptr;
  CmObject* layout = builder->makeLayout(name);
  if (!layout) return nullptr;
  for (UIDescriptionElement* e : found) {
    auto* settings = static_cast<UICustomSettingsElement*>(e);
    auto* item = new UCustomLayoutItem(settings->getName().text(),
                                       uiDisplayText(settings->title.text()));
    // Translates the element's style bit into the item's own flag; the two constants belong to
    // different classes and need not have the same value.
    if (settings->style & UICustomSettingsElement::kDefault) item->flags |= UCustomLayoutItem::kDefaultLayout;
    builder->addLayoutItem(layout, item);
    // Drops the reference from creation, so the layout must have taken its own in addLayoutItem if
    // it keeps the item.
    item->release();
  }
  return layout;
}
