/*
 * Keeps named colour themes, each a set of red, green and blue components by item name, and
 * recolours the scheme and bitmaps from them. selectTheme saves the old theme and loads the new
 * one but doesn't apply it; applyTheme hands the colours to the scheme and then tells the
 * listeners. A UColorThemeBitmap is such a listener and repaints a tinted picture from an
 * untouched source. Presets come in through notify and applySnapshot. installColorThemes ties the
 * manager to skin selection and to the saving of defaults.
 */
#include "framework/shell/ColorTheme.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "framework/io/Message.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/shell/Application.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/Presets.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Colors.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UColorThemeItem, CmObject, 0);
CM_REGISTER_CLASS(UColorTheme, CmObject, 0);
// One process-wide manager: registered, never made by name.
CM_REGISTER_ABSTRACT(UColorThemeManager, CmObject, 0);
CM_REGISTER_CLASS(UColorThemeBitmap, UDelegatedBitmap, 0);

namespace color_theme {

// Null before any constructor runs, which the manager's constructor relies on, and null again once
// the manager is destroyed. Callers of UColorThemeManager::get must therefore test the result.
UColorThemeManager* gManager = nullptr;
UColorThemeManager::EditorMaker gEditorMaker = nullptr;

// A stored component: NaN reads as 0.
float storedComponent(double value) { return value == value ? float(value) : 0.0f; }

// The editor is looked up by class name each time, so no pointer to it is kept that could outlive
// the window.
bool isEditorWindow(UWindow* window, const void*) {
  return window && window->isKindOf(UColorThemeManager::kEditorClassName);
}

UWindow* findEditorWindow() {
  return UDesktop::get().findWindowIf(&isEditorWindow, nullptr);
}

}  // namespace color_theme

// The one manager, built during static initialisation and destroyed at exit.
static UColorThemeManager gColorThemeManagerInstance;

// ---- UColorThemeItem

UColorThemeItem::UColorThemeItem(const char* name) : name(name) {}

// The base is built anew instead of copied, so the copy doesn't take over the base state of the
// original.
UColorThemeItem::UColorThemeItem(const UColorThemeItem& other)
    : CmObject(), name(other.name), red(other.red), green(other.green), blue(other.blue) {}

int UColorThemeItem::componentByte(float component) {
  if (!(component >= 0.0f)) return 0;  // below 0 and NaN
  if (component > 1.0f) return 255;
  return int(component * 255.0f);
}

// UColor components carry the byte in their upper 8 bits, so 255 becomes 65280.
UColor UColorThemeItem::getColor() const {
  return UColor(componentByte(red) << 8, componentByte(green) << 8, componentByte(blue) << 8);
}

// The lower 8 bits are dropped: 0x80FF gives byte 128 and a component of about 0.502.
void UColorThemeItem::setColor(const UColor& colour) {
  red = float(colour.getRed() >> 8) / 255.0f;
  green = float(colour.getGreen() >> 8) / 255.0f;
  blue = float(colour.getBlue() >> 8) / 255.0f;
}

bool UColorThemeItem::storeState(FAttributeStore& attributes) {
  return attributes.setFloat("red", red) && attributes.setFloat("green", green) &&
         attributes.setFloat("blue", blue);
}

// An attribute that is absent leaves its component as it was, so partial data is merged. Values
// aren't limited here; componentByte does that when the colour is used.
bool UColorThemeItem::restoreState(FAttributeStore& attributes) {
  double value = 0.0;
  if (attributes.getDouble("red", value)) red = color_theme::storedComponent(value);
  if (attributes.getDouble("green", value)) green = color_theme::storedComponent(value);
  if (attributes.getDouble("blue", value)) blue = color_theme::storedComponent(value);
  return true;
}

// ---- UColorTheme

UColorTheme::UColorTheme(const char* name) : name_(name) {}

UColorTheme::UColorTheme(const UColorTheme& other) : CmObject(), name_(other.name_) {
  // Items are copied one by one, because each theme releases its own items when it is destroyed.
  for (UColorThemeItem* item : other.items_) items_.push_back(new UColorThemeItem(*item));
}

UColorTheme::~UColorTheme() {
  for (UColorThemeItem* item : items_) item->release();
}

UColorThemeItem* UColorTheme::getItem(int index) const {
  return index >= 0 && index < int(items_.size()) ? items_[size_t(index)] : nullptr;
}

// The pointer returned still belongs to the theme and is good until the item is removed or the
// theme goes. Adding items doesn't move existing ones, since the vector holds only pointers.
UColorThemeItem* UColorTheme::findItem(const char* name, bool create) {
  if (!name) return nullptr;
  for (UColorThemeItem* item : items_)
    if (item->name.compare(name) == 0) return item;
  if (!create) return nullptr;
  items_.push_back(new UColorThemeItem(name));
  return items_.back();
}

bool UColorTheme::removeItem(UColorThemeItem* item) {
  auto found = std::find(items_.begin(), items_.end(), item);
  if (found == items_.end()) return false;
  items_.erase(found);
  // Gives up the theme's reference, so the caller mustn't use the item afterwards unless it holds
  // one of its own.
  item->release();
  return true;
}

FPresetList* UColorTheme::getPresetList() {
  return FPresetPool::instance().getList(kPresetListName, false);
}

// Each item becomes one object in the "Items" list, with its name under "id". restoreState matches
// by that name, so the order of the list doesn't matter for existing items.
bool UColorTheme::storeState(FAttributeStore& attributes) {
  for (UColorThemeItem* item : items_) {
    FAttributeStore* entry = FAttributeStore::create();
    if (!entry) return false;
    entry->setStringRef("id", item->name.text());
    item->storeState(*entry);
    if (!attributes.appendObject("Items", entry, true)) return false;
  }
  return true;
}

// Merges into the theme: items named in the data are updated or added, and items it doesn't
// mention keep their colours.
bool UColorTheme::restoreState(FAttributeStore& attributes) {
  auto* set = dynamic_cast<FAttributes*>(&attributes);
  // Rewinds the list so that reading starts at its first object. It is rewound again at the end
  // for the next reader.
  if (set) set->resetList("Items");
  int read = 0;
  while (CmObject* object = attributes.nextObject("Items", nullptr)) {
    auto* entry = dynamic_cast<FAttributeStore*>(object);
    CmText id;
    if (entry && entry->getString("id", id) && id.length() > 0)
      findItem(id.text(), true)->restoreState(*entry);
    // Each object read is released here, including those skipped for having no usable id.
    object->release();
    // Skipped objects count towards the limit as well.
    if (++read >= kMaxItems) break;
  }
  if (set) set->resetList("Items");
  return true;
}

void UColorTheme::getStateGroup(CmText& out) const {
  out.assign(kGroupPrefix);
  out.append(name_.text());
}

void UColorTheme::loadState() {
  CmText group;
  getStateGroup(group);
  auto* state = dynamic_cast<FAttributeStore*>(
      FDefaultPool::global().getObject(group.text(), kStateKey, "FAttributes"));
  // With nothing stored for this theme, its items stay as they are.
  if (state) restoreState(*state);
}

void UColorTheme::saveState() {
  FAttributeStore* state = FAttributeStore::create();
  if (!state) return;
  storeState(*state);
  CmText group;
  getStateGroup(group);
  // adopt takes over the reference from create, so there is no release here.
  FDefaultPool::global().setObject(group.text(), kStateKey, CmRef<CmObject>::adopt(state));
}

// ---- UColorThemeManager

UColorThemeManager::UColorThemeManager() {
  // The first manager made stays the global one.
  if (!color_theme::gManager) color_theme::gManager = this;
}

UColorThemeManager::~UColorThemeManager() {
  // Cleared before the themes are released, so get already gives null while the rest is torn down.
  if (color_theme::gManager == this) color_theme::gManager = nullptr;
  reset();
  listeners_.clear();
}

UColorThemeManager* UColorThemeManager::get() { return color_theme::gManager; }

void UColorThemeManager::reset() {
  // current_ only points into themes_, so it must be cleared before the themes are released. The
  // next getCurrentTheme makes the default theme again.
  current_ = nullptr;
  for (UColorTheme* theme : themes_) theme->release();
  themes_.clear();
}

UColorTheme* UColorThemeManager::findTheme(const char* name, bool create) {
  if (!name) return nullptr;
  for (UColorTheme* theme : themes_)
    if (theme->getName().compare(name) == 0) return theme;
  if (!create) return nullptr;
  themes_.push_back(new UColorTheme(name));
  return themes_.back();
}

// Makes the default theme on first need, so the result isn't null. Its stored state isn't loaded
// here; selectTheme does that.
UColorTheme* UColorThemeManager::getCurrentTheme() {
  if (!current_) current_ = findTheme(kDefaultThemeName, true);
  return current_;
}

void UColorThemeManager::selectTheme(const char* name) {
  // Saved before the switch, because loadState below reads from the same store. Selecting the
  // current theme again thus reads back its latest colours and not older ones.
  if (current_) current_->saveState();
  // Closed while the old theme is still current.
  if (UWindow* editor = color_theme::findEditorWindow()) editor->close();
  if (!name || !*name) name = kDefaultThemeName;
  current_ = findTheme(name, true);
  current_->loadState();
}

// A null theme means the current one, and a null item tells the listeners that the whole theme may
// have changed.
void UColorThemeManager::applyTheme(UColorTheme* theme, UColorThemeItem* item) {
  if (!theme) theme = getCurrentTheme();
  UController* controller = UController::get();
  if (controller) controller->setWaitCursor(true);
  // The scheme is loaded before the listeners are told, so they can already rely on its new
  // colours.
  if (UScheme* scheme = UScheme::getApplicationScheme()) {
    std::vector<UColorThemeAttribute> attributes;
    attributes.reserve(size_t(theme->getItemCount()));
    for (int n = 0; n < theme->getItemCount(); ++n) {
      UColorThemeItem* entry = theme->getItem(n);
      attributes.push_back({entry->name.text(), entry->getColor()});
    }
    scheme->loadFromColorTheme(attributes.data(), int(attributes.size()));
  }
  // A copy: a listener may register or remove listeners while it is told.
  std::vector<Listener> listeners = listeners_;
  for (const Listener& entry : listeners) {
    // Checked against the live list before each call, because an earlier listener may have removed
    // or destroyed this one. A listener added meanwhile isn't in the copy and is first told at the
    // next applyTheme.
    bool still = std::any_of(listeners_.begin(), listeners_.end(),
                             [&](const Listener& l) { return l.listener == entry.listener; });
    if (still) entry.listener->colorThemeChanged(theme, item);
  }
  if (controller) controller->setWaitCursor(false);
}

void UColorThemeManager::addListener(UColorThemeListener* listener, int32_t argument) {
  if (!listener) return;
  // A second registration is ignored and the first argument is kept, so one removeListener is
  // enough.
  for (const Listener& entry : listeners_)
    if (entry.listener == listener) return;
  listeners_.push_back({listener, argument});
}

void UColorThemeManager::removeListener(UColorThemeListener* listener) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [&](const Listener& l) { return l.listener == listener; }),
                   listeners_.end());
}

void UColorThemeManager::setEditorMaker(EditorMaker maker) { color_theme::gEditorMaker = maker; }

void UColorThemeManager::openEditor() {
  // Keeps to one editor: an open window is brought forward instead of a second being made.
  if (UWindow* editor = color_theme::findEditorWindow()) {
    UDesktop::get().bringToFront(editor);
    return;
  }
  if (color_theme::gEditorMaker) color_theme::gEditorMaker();
}

// Returns 1 for every MenuSelect message, even if its tag leads to no preset, and 0 for other
// messages.
int UColorThemeManager::notify(FMessage& message) {
  if (!message.isName("MenuSelect")) return 0;
  const int32_t tag = int32_t(message.getInt64("Tag"));
  // Tested first, so this tag can't be used to reach a preset. Other tags are taken as flat
  // indexes into the preset list.
  if (tag == kEditorTag) {
    openEditor();
    return 1;
  }
  FPresetList* list = UColorTheme::getPresetList();
  FPresetList* owner = nullptr;
  int local = 0;
  // Turns the flat index into the list that holds the preset and the position within that list.
  // The object must be fetched from that owner, not from the top list.
  if (list && mapPresetFlatIndex(list, tag, owner, local)) {
    CmObject* data = owner->getPresetObject(local);
    if (data) {
      // The theme passed is the current one, so applySnapshot also applies it at once.
      applySnapshot(getCurrentTheme(), data);
      if (owner->getStorageKind() == 2) data->release();  // folder lists hand out a reference
    }
  }
  return 1;
}

CmObject* UColorThemeManager::createSnapshot(void* argument) {
  // The void pointer must have been a CmObject: static_cast checks nothing, and only the
  // dynamic_cast after it tests the kind. The caller receives the new store with its reference.
  auto* theme = dynamic_cast<UColorTheme*>(static_cast<CmObject*>(argument));
  if (!theme) return nullptr;
  FAttributeStore* state = FAttributeStore::create();
  if (state) theme->storeState(*state);
  return state;
}

void UColorThemeManager::applySnapshot(void* argument, CmObject* object) {
  auto* theme = dynamic_cast<UColorTheme*>(static_cast<CmObject*>(argument));
  auto* state = dynamic_cast<FAttributes*>(object);
  if (!theme || !state) return;
  theme->restoreState(*state);
  // Changing a theme that isn't current needs no repainting.
  if (theme == current_) applyTheme(theme, nullptr);
}

// ---- UColorThemeBitmap

UColorThemeBitmap::UColorThemeBitmap() {
  // Made this way, the bitmap has no source, so tint returns without drawing.
  if (UColorThemeManager* manager = UColorThemeManager::get()) manager->addListener(this, 0);
}

// Gets a 32-bit source, makes the picture, registers as a listener and tints at once. Without that
// last step the picture would stay untinted until the next applyTheme.
UColorThemeBitmap::UColorThemeBitmap(UDIBitmap* source, const char* itemName)
    : itemName_(itemName) {
  if (source) {
    if (source->getBitsPerPixel() == 32 && source->getBits()) {
      // Shared instead of copied, since tint only reads the source. The reference is given back by
      // the destructor.
      source->addRef();
      source_ = source;
    } else {
      // Other depths are converted to 32 bits through the device's own conversion.
      auto* converted = new UDIBitmap(UPoint(source->getWidth(), source->getHeight()), 32, nullptr);
      HBITMAP handle = source->getHandle();
      if (converted->getBits() && handle) {
        const UOwnedDC dc(CreateCompatibleDC(nullptr));
        // A copy, because GetDIBits can write to the header it is given. It describes the
        // converted bitmap, so the pixels arrive in 32 bits.
        BITMAPINFO info = *converted->getInfo();
        GetDIBits(dc.get(), handle, 0, UINT(source->getHeight()), converted->getBits(), &info,
                  DIB_RGB_COLORS);
        // The converted pixels have no meaningful alpha, and tint copies alpha into the picture,
        // so it is set to opaque here.
        converted->setAllAlpha(255);
      }
      source_ = converted;
    }
  }
  makePicture();
  UColorThemeManager* manager = UColorThemeManager::get();
  if (!manager) return;
  manager->addListener(this, 0);
  // Adds an item to the current theme if it has none of this name.
  if (UColorThemeItem* item = manager->getCurrentTheme()->findItem(itemName_.text(), true))
    tint(*item);
}

UColorThemeBitmap::UColorThemeBitmap(const UColorThemeBitmap& other)
    : UDelegatedBitmap(), UColorThemeListener(), source_(other.source_),
      itemName_(other.itemName_) {
  if (source_) source_->addRef();
  makePicture();
  // The copy shows what the original shows.
  auto* mine = dynamic_cast<UDIBitmap*>(getDelegate());
  auto* theirs = dynamic_cast<UDIBitmap*>(other.getDelegate());
  // The pixels are copied instead of tinted again, as the theme may have changed since it was last
  // applied. Equal row length and height make the byte count fit both buffers.
  if (mine && theirs && mine->getBits() && theirs->getBits() &&
      mine->getRowBytes() == theirs->getRowBytes() && mine->getHeight() == theirs->getHeight())
    std::memcpy(mine->getBits(), theirs->getBits(),
                size_t(mine->getRowBytes()) * size_t(mine->getHeight()));
  if (UColorThemeManager* manager = UColorThemeManager::get()) manager->addListener(this, 0);
}

UColorThemeBitmap::~UColorThemeBitmap() {
  // Without this the manager would call a destroyed object. At exit the manager may already be
  // gone, hence the test.
  if (UColorThemeManager* manager = UColorThemeManager::get()) manager->removeListener(this);
  if (source_) source_->release();
}

void UColorThemeBitmap::makePicture() {
  if (!source_) return;
  auto* picture = new UDIBitmap(UPoint(source_->getWidth(), source_->getHeight()), 32, nullptr);
  setDelegate(picture);  // takes a reference of its own
  // Drops the reference from new, leaving the picture to the delegate.
  picture->release();
}

// With an item, only a bitmap of that name repaints. Without one, the bitmap looks up its own item
// in the theme, adding it if absent.
void UColorThemeBitmap::colorThemeChanged(UColorTheme* theme, UColorThemeItem* item) {
  if (item) {
    if (item->name.compare(itemName_.text()) == 0) tint(*item);
    return;
  }
  if (!theme) return;
  if (UColorThemeItem* own = theme->findItem(itemName_.text(), true)) tint(*own);
}

// Works from the source and not from the last picture, so repeated tints don't add up.
void UColorThemeBitmap::tint(const UColorThemeItem& item) {
  auto* picture = dynamic_cast<UDIBitmap*>(getDelegate());
  if (!picture || !source_ || !picture->getBits() || !source_->getBits()) return;
  const int32_t width = std::min(picture->getWidth(), source_->getWidth());
  const int32_t height = std::min(picture->getHeight(), source_->getHeight());
  const float red = item.red, green = item.green, blue = item.blue;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = source_->rowAt(y);
    uint8_t* to = picture->rowAt(y);
    for (int32_t x = 0; x < width; ++x, from += 4, to += 4) {
      // 765 is 3 times 255, so l is the pixel's brightness from 0 to 1. A white pixel gives 1, and
      // with a red component of 0.5 its red byte becomes 127. The source's own hue is lost.
      const float l = float(from[0] + from[1] + from[2]) / 765.0f;
      // Bytes lie in the order blue, green, red, alpha, as in a 32-bit DIB.
      to[0] = uint8_t(UColorThemeItem::componentByte(l * blue));
      to[1] = uint8_t(UColorThemeItem::componentByte(l * green));
      to[2] = uint8_t(UColorThemeItem::componentByte(l * red));
      to[3] = from[3];
    }
  }
}

// ---- installation

UBitmap* makeColorThemeBitmap(UDIBitmap* source, const char* group) {
  if (!source) return nullptr;
  return new UColorThemeBitmap(source, group ? group : "");
}

namespace color_theme {

void selectSkinTheme(const char* name) {
  if (UColorThemeManager* manager = UColorThemeManager::get()) manager->selectTheme(name);
}

void saveCurrentTheme() {
  // Only the current theme has to be saved here, because selectTheme saves a theme before leaving
  // it.
  if (UColorThemeManager* manager = UColorThemeManager::get())
    manager->getCurrentTheme()->saveState();
}

}  // namespace color_theme

void installColorThemes() {
  UIDescription::setThemeBitmapMaker(&makeColorThemeBitmap);
  // The hooks are read, changed and set back, so hooks set by others are kept.
  UApplication::SkinHooks hooks = UApplication::getSkinHooks();
  hooks.setThemeSkinName = &color_theme::selectSkinTheme;
  UApplication::setSkinHooks(hooks);
  static bool callbackAdded = false;
  // Repeating the installation sets the same maker and hook again, but another addSaveCallback
  // could register the callback twice.
  if (!callbackAdded) {
    FDefaultPool::addSaveCallback(&color_theme::saveCurrentTheme);
    callbackAdded = true;
  }
}
