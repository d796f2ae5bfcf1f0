/*
 * Opens single items in windows of their own and switches an extended panel between layouts
 * described in the skin. A floating item's controller stands between its view and the settings'
 * handler; when the window closes, the item forgets the view and is marked hidden. The layouts
 * object builds settings for one record at a time, hands them to the panel and stores the choice
 * under its name in the defaults. Visibility values are given out as proxies that survive a
 * switch: they are unbound before the old settings go and bound again to the new items. Both
 * controllers watch the settings as dependents to let go in time.
 */
#include "framework/shell/CustomViewLayouts.h"

#include <cstring>
#include <vector>

#include "framework/app/ContextMenu.h"
#include "framework/app/Menu.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/shell/CustomView.h"
#include "framework/shell/CustomViewSettings.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/BaseView.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"
#include "framework/controls/ValueProxy.h"

CM_REGISTER_CLASS(UFloatingWindowController, UWindowController, 0);
CM_REGISTER_CLASS(UFloatingItemController, FController, 0);
CM_REGISTER_CLASS(UCustomViewLayouts, FController, 0);


namespace custom_view_layouts {

constexpr const char kLayoutKey[] = "Layout";
constexpr const char kFloatingKeySuffix[] = "\\Floating";
constexpr int32_t kDefaultFloatingStyle = 210;
constexpr int32_t kOddStyleFlag = 0x1000;
constexpr int32_t kFloatingStyleFlag = 0x2000;
constexpr int32_t kSettingsGoing = 2;

// The item name after "customview.visible.", or null when the name has no such item part.
const char* visibleItemName(const char* name) {
  const size_t prefix = std::strlen(UCustomViewSettings::kVisiblePrefix);
  // A name no longer than the prefix has no item part. "customview.visible.clock" yields "clock",
  // a pointer into the given name that is valid no longer than that name.
  if (!name || std::strlen(name) <= prefix) return nullptr;
  const CmText head(name, int(prefix));
  return head.compare(UCustomViewSettings::kVisiblePrefix, kCaseDefault) == 0 ? name + prefix
                                                                               : nullptr;
}

// The kind check is what makes the casts to UExtCustomSettingsItem in closeAllWindows() and
// windowClosing() valid.
bool isFloatingItem(const UCustomSettingsItem* item) {
  return item && (item->flags & UCustomSettingsItem::kFloating) != 0 &&
         item->isKindOf("UExtCustomSettingsItem");
}

// The skin the settings are made from.
UIDescription* layoutDescription() {
  if (UIWizard* wizard = UIWizard::existingInstance()) {
    if (UIDescription* description = wizard->peekDescription()) return description;
  }
  return UIDescription::getLoaded();
}

// The layouts object of the view that shows the settings, or null.
UCustomViewLayouts* layoutsOfSettings(UExtCustomViewSettings* settings) {
  // A floating window has no link to the layouts of its own, so they are reached through the panel
  // showing the settings. Null when there is no such panel or it is not an extended one.
  auto* view = settings ? dynamic_cast<UExtCustomView*>(settings->getView()) : nullptr;
  CmObject* layouts = view ? view->getLayouts() : nullptr;
  return layouts && layouts->isKindOf("UCustomViewLayouts") ? static_cast<UCustomViewLayouts*>(layouts)
                                                           : nullptr;
}

}  // namespace custom_view_layouts

using namespace custom_view_layouts;

// --- floating window controller ---

UFloatingWindowController::UFloatingWindowController(UFloatingItemController* owner)
    : owner_(owner) {
  // The item controller creates this object before its constructor body has set next_, so the
  // owner can be stored here but should not be asked for values yet.
  setControlledObject(owner);
}

UFloatingWindowController::UFloatingWindowController(const UFloatingWindowController& other)
    : UWindowController(other), owner_(other.owner_) {
  setControlledObject(owner_);
}

// --- floating item controller ---

UFloatingItemController::UFloatingItemController(UExtCustomViewSettings* settings)
    : settings_(settings), windowController_(new UFloatingWindowController(this)) {
  if (!settings_) return;
  settings_->addDependent(this);
  // No reference is taken on the handler here, which is why update() clears next_ together with
  // settings_.
  next_ = settings_->getHandler();
}

UFloatingItemController::~UFloatingItemController() {
  windowController_->release();
  // Null once update() has detached this controller, so the settings are not called after they
  // have gone.
  if (settings_) settings_->removeDependent(this);
}

UWindow* UFloatingItemController::getWindow() const {
  return UDesktop::get().findWindowForObject(this);
}

UValue* UFloatingItemController::findValue(const char* name) {
  return next_ ? next_->findValue(name) : nullptr;
}

bool UFloatingItemController::testCondition(const char* condition) {
  // Answered here so that a view built with this controller can tell that it floats; other
  // conditions go on to the settings' handler.
  if (condition && CmText(condition).compare("isFloatingItem", kCaseDefault) == 0) return true;
  return next_ && next_->testCondition(condition);
}

UHandlerBase* UFloatingItemController::getSubController(const char* name) {
  if (name && CmText(name).compare("floating", kCaseDefault) == 0) return windowController_;
  return next_ ? next_->getSubController(name) : nullptr;
}

int UFloatingItemController::handleMessage(FMessage& message) {
  if (!settings_) return kNotHandled;
  if (message.isName("ContextMenu")) {
    CmObject* target = message.getObject("ContextMenu");
    UCustomViewLayouts* layouts = layoutsOfSettings(settings_);
    if (auto* context = dynamic_cast<UContextMenu*>(target)) {
      // The layout menu goes before the settings menu, the same order as in the panel. The message
      // still travels on to the next handler, whose result is returned.
      if (layouts) context->appendItem(CmRef<UMenuItem>::adopt(layouts->buildLayoutMenu()));
      context->appendItem(CmRef<UMenuItem>::adopt(settings_->buildMenu()));
    } else if (auto* menu = dynamic_cast<UMenu*>(target)) {
      if (layouts) menu->appendSubItem(CmRef<UMenuItem>::adopt(layouts->buildLayoutMenu()));
      menu->appendSubItem(CmRef<UMenuItem>::adopt(settings_->buildMenu()));
    }
  } else if (message.isName("Before Close")) {
    windowClosing(settings_, dynamic_cast<UWindow*>(message.getObject("Window")));
  }
  return next_ ? next_->handleMessage(message) : kNotHandled;
}

void UFloatingItemController::update(CmObject* changed, int32_t hint) {
  // Other hints and other senders are ignored; what follows is the one-time parting from the
  // settings.
  if (hint != kSettingsGoing || !settings_ || changed != settings_) return;
  settings_->removeDependent(this);
  settings_ = nullptr;
  next_ = nullptr;
  // The close is posted rather than carried out on the spot, because this code runs inside the
  // settings' own notice that they are going.
  if (UWindow* window = getWindow())
    FMessenger::instance()->postMessage(static_cast<CmObject*>(window),
                                        CmRef<FMessage>::adopt(new FMessage("closeWindow")));
}

bool UFloatingItemController::floatItem(UExtCustomViewSettings* settings,
                                        UExtCustomSettingsItem* item) {
  if (!settings || !item) return false;
  if (item->view && item->view->getWindow()) return true;  // its window is open already
  auto* controller = new UFloatingItemController(settings);
  // The base operation builds for the given controller (the extended one builds for the
  // settings' own handler).
  UView* made = settings->UCustomViewSettings::createItemView(item, controller);
  // Only a UBaseView can be given a controller and a window below; another kind of view is
  // released and the call fails.
  auto* view = made && made->isKindOf("UBaseView") ? static_cast<UBaseView*>(made) : nullptr;
  if (!view) {
    if (made) made->release();
    controller->release();
    return false;
  }
  view->setController(controller);  // the view keeps the controller alive
  controller->release();

  // Gives each item its own stored window state: settings "Main" with item "Clock" use the key
  // "Main\Clock\Floating".
  CmText key(settings->getName());
  key.append("\\");
  key.append(item->name.text());
  key.append(kFloatingKeySuffix);
  view->setStateKey(key.text());
  int32_t style = view->getWindowStyle();
  // A template without a style gets 210, which is even and so ends as 210 | 0x2000 = 8402. An odd
  // style such as 5 takes both flags and becomes 0x3005.
  if (style == 0) style = kDefaultFloatingStyle;
  if (style & 1) style |= kOddStyleFlag;
  view->setWindowStyle(style | kFloatingStyleFlag);
  // A name that the view brings along is kept; otherwise the title is the application name,
  // followed by " - " and the item's title if there is one.
  if (view->getName().isEmpty()) {
    CmText title(UController::getApplicationName());
    if (!item->title.isEmpty()) {
      title.append(" - ");
      title.append(item->title.text());
    }
    view->setName(title.text());
  }
  const URect frame(view->getFrameRect());
  // A template origin of (0, 0) counts as no position given.
  if (frame.left != 0 || frame.top != 0) view->setWindowPosition(UPoint(frame.left, frame.top));

  UWindow* window = view->windowize(UBaseView::kSaved, false, true);
  if (!window) {
    view->release();
    return false;
  }
  // The item is changed after the window has opened, so a failed attempt leaves it as it was.
  // item->view holds no reference of its own here, and windowClosing() must clear it before the
  // view goes.
  item->setHidden(false);
  item->view = view;
  view->release();  // the window holds the view
  settings->updateValues();
  return true;
}

void UFloatingItemController::closeItemWindow(UExtCustomSettingsItem* item) {
  if (!item || !item->view || !item->view->isKindOf("UBaseView")) return;
  // Held: the window's "Before Close" makes the item forget the view.
  UBaseView* view = static_cast<UBaseView*>(item->view);
  view->addRef();
  view->closeWindow();
  if (item->view == view) {
    // The window was not opened (no "Before Close"): the item forgets the view all the same.
    item->view = nullptr;
    item->setHidden(true);
  }
  view->release();
}

void UFloatingItemController::closeAllWindows(UExtCustomViewSettings* settings) {
  if (!settings) return;
  for (int i = 0; i < settings->countItems(); ++i) {
    UCustomSettingsItem* item = settings->getItem(i);
    if (isFloatingItem(item)) closeItemWindow(static_cast<UExtCustomSettingsItem*>(item));
  }
}

bool UFloatingItemController::windowClosing(UExtCustomViewSettings* settings, UWindow* window) {
  if (!settings || !window) return false;
  for (int i = 0; i < settings->countItems(); ++i) {
    UCustomSettingsItem* found = settings->getItem(i);
    if (!isFloatingItem(found)) continue;
    auto* item = static_cast<UExtCustomSettingsItem*>(found);
    // An item belongs to the window when its view is the window's direct child. The search ends at
    // the first match.
    if (!item->view || item->view->getParent() != window) continue;
    item->setHidden(true);
    item->view = nullptr;
    // Follows the changes to the item, so that the visibility values are refreshed from its new
    // state.
    settings->updateValues();
    return true;
  }
  return false;
}

// --- layouts ---

UCustomViewLayouts::UCustomViewLayouts(const char* name) : name_(name ? name : "") {}

UCustomViewLayouts::~UCustomViewLayouts() {
  // Comes first, while the values and the bound settings can still be reached; otherwise the
  // settings would keep a dependent that no longer exists.
  unbindProxies();
  for (UCustomLayoutItem* record : layouts_) record->release();
  if (controller_) controller_->releaseHandler();
}

void UCustomViewLayouts::addLayout(UCustomLayoutItem* record) {
  if (!record) return;
  record->addRef();
  layouts_.push_back(record);
}

UCustomLayoutItem* UCustomViewLayouts::getLayout(int index) const {
  // Any index out of range gives null, so a negative shown_ or a stray menu tag needs no check by
  // the caller.
  return index >= 0 && index < countLayouts() ? layouts_[size_t(index)] : nullptr;
}

int UCustomViewLayouts::indexOfLayout(const UCustomLayoutItem* record) const {
  for (int i = 0; i < countLayouts(); ++i) {
    if (layouts_[size_t(i)] == record) return i;
  }
  return -1;
}

UCustomLayoutItem* UCustomViewLayouts::findLayout(const char* name) const {
  if (!name) return nullptr;
  // Returns the first record of that name. Later records sharing it cannot be reached this way,
  // which is why choiceKey() adds a number for them.
  for (UCustomLayoutItem* record : layouts_) {
    if (record->name.compare(name, kCaseDefault) == 0) return record;
  }
  return nullptr;
}

UCustomLayoutItem* UCustomViewLayouts::getShownLayout() const { return getLayout(shown_); }

// Takes the stored choice, else the first record flagged as default, else the first record. Each
// call builds new settings and rebinds the proxies to them; the caller owns the returned
// reference. Null when there are no layouts or building fails.
UExtCustomViewSettings* UCustomViewLayouts::currentLayout() {
  int index = -1;
  if (FDefaults* group = FDefaultPool::global().getGroup(name_.text(), 0, false))
    index = findChoice(group->getString(kLayoutKey));
  for (int i = 0; index < 0 && i < countLayouts(); ++i) {
    if (layouts_[size_t(i)]->flags & UCustomLayoutItem::kDefaultLayout) index = i;
  }
  if (index < 0 && countLayouts() > 0) index = 0;
  return index < 0 ? nullptr : makeSettings(index);
}

// Keeps the order of the skin, as elementOf() picks among elements of the same name by their
// place.
std::vector<const UICustomSettingsElement*> UCustomViewLayouts::skinElements(
    const CmText& name) const {
  std::vector<const UICustomSettingsElement*> found;
  UIDescription* description = layoutDescription();
  UIDescriptionElement* resources =
      description ? description->getRoot()->peekSection(kUITagResources) : nullptr;
  for (int i = 0; resources && i < resources->countChildren(); ++i) {
    UIDescriptionElement* child = resources->childAt(i);
    if (child->typeId() == kUITagCustomSettings && child->getName().compare(name, kCaseDefault) == 0)
      found.push_back(static_cast<UICustomSettingsElement*>(child));
  }
  return found;
}

const UICustomSettingsElement* UCustomViewLayouts::elementOf(int index) const {
  UCustomLayoutItem* record = getLayout(index);
  if (!record) return nullptr;
  // Layouts share their name: the record's element is the one of that name at its place.
  size_t occurrence = 0;
  // Counts the earlier records of the same name. With records "A", "B", "A", index 2 has
  // occurrence 1 and gets the second skin element named "A"; null if the skin has fewer.
  for (int i = 0; i < index; ++i) {
    if (layouts_[size_t(i)]->name.compare(record->name, kCaseDefault) == 0) ++occurrence;
  }
  const std::vector<const UICustomSettingsElement*> elements = skinElements(record->name);
  return occurrence < elements.size() ? elements[occurrence] : nullptr;
}

UExtCustomViewSettings* UCustomViewLayouts::makeSettings(int index) {
  const UICustomSettingsElement* element = elementOf(index);
  UIDescription* description = layoutDescription();
  CmObject* made = element && description ? description->buildCustomSettings(*element) : nullptr;
  if (made && !made->isKindOf("UExtCustomViewSettings")) {
    made->release();
    made = nullptr;
  }
  if (!made) return nullptr;
  auto* settings = static_cast<UExtCustomViewSettings*>(made);
  // Set after building has succeeded, so a failure leaves the shown index and the proxies
  // untouched.
  shown_ = index;
  bindProxies(settings);
  return settings;
}

void UCustomViewLayouts::bindProxies(UExtCustomViewSettings* settings) {
  unbindProxies();
  if (settings) {
    bound_ = settings;
    // bound_ is kept without a reference; being a dependent lets update() clear it before the
    // settings are gone.
    bound_->addDependent(this);
  }
  for (int i = 0; i < values_.getCount(); ++i) {
    const char* itemName = visibleItemName(values_.getName(i));
    UValue* value = values_.at(i);
    if (!itemName || !value->isKindOf("UValueProxy")) continue;
    bindProxy(static_cast<UValueProxy*>(value), itemName);
  }
}

void UCustomViewLayouts::bindProxy(UValueProxy* proxy, const char* itemName) {
  UCustomSettingsItem* item = bound_ ? bound_->findItem(itemName) : nullptr;
  if (item && item->isKindOf("UExtCustomSettingsItem")) {
    proxy->setSource(bound_->bindVisibleValue(static_cast<UExtCustomSettingsItem*>(item)));
  } else {
    // This layout lacks the item. The proxy stays in values_ without a source, so those who hold
    // it can go on using it and a later layout may bind it again.
    proxy->setSource(nullptr);
  }
}

void UCustomViewLayouts::unbindProxies() {
  // The sources are cleared while the settings are still there, and bound_ is forgotten last.
  // Calling this with nothing bound is harmless, as bindProxies() and the destructor may do.
  for (int i = 0; i < values_.getCount(); ++i) {
    UValue* value = values_.at(i);
    if (value->isKindOf("UValueProxy")) static_cast<UValueProxy*>(value)->setSource(nullptr);
  }
  if (bound_) bound_->removeDependent(this);
  bound_ = nullptr;
}

void UCustomViewLayouts::update(CmObject* changed, int32_t hint) {
  // The proxies let go of the item values before the settings' items go.
  if (hint == kSettingsGoing && changed && changed == bound_) unbindProxies();
}

void UCustomViewLayouts::selectLayout(UCustomLayoutItem* record) {
  const int index = indexOfLayout(record);
  // An unknown or null record has index -1 and changes nothing.
  if (!view_ || index < 0) return;
  UCustomViewSettings* current = view_->getSettings();
  // Choosing the shown layout again would rebuild it for no gain. The comparison with bound_ makes
  // sure the panel really holds the settings built for that index.
  if (current && index == shown_ && current == bound_) return;
  if (current) {
    // Saved before clearView(), so that the arrangement is stored as it stood.
    current->saveState();
    current->clearView();
  }
  // Has to come before takeSettings(), which overwrites the panel's pointer without releasing it.
  view_->dropSettings();
  unbindProxies();
  UExtCustomViewSettings* settings = makeSettings(index);
  if (!settings) return;
  view_->takeSettings(settings, controller_);
  settings->release();  // the view holds them
  UWindow* window = view_->getWindow();
  // In a window that is not visible, the bit set by takeSettings() stays, and attachedToWindow()
  // does the loading later.
  if (window && window->isVisible()) {
    view_->stateBits_ &= uint16_t(~UCustomView::kStateToLoad);  // loaded here, not again
    settings->loadState();
    settings->rebuild();
  }
}

UMenu* UCustomViewLayouts::buildLayoutMenu() {
  auto* menu = new UMenu(translateText("Layout"));
  for (int i = 0; i < countLayouts(); ++i) {
    // The index travels as the item's tag and this object is the target, so notify() can turn the
    // selection back into a record. The caller owns the returned menu.
    menu->appendItem(layouts_[size_t(i)]->title.text(), i, nullptr, this,
                     i == shown_ ? uint32_t(UMenuItem::kChecked) : 0u);
  }
  return menu;
}

CmText UCustomViewLayouts::choiceKey(int index) const {
  UCustomLayoutItem* record = getLayout(index);
  CmText key(record ? record->name.text() : "");
  int sharing = 0;
  for (const UCustomLayoutItem* other : layouts_) {
    if (record && other->name.compare(record->name, kCaseDefault) == 0) ++sharing;
  }
  // The record counts itself, so more than 1 means a shared name. "Wide", "Slim", "Wide" give the
  // keys "Wide#0", "Slim" and "Wide#2"; the number is the index in the whole list.
  if (sharing > 1) {
    CmText number;
    number.format("#%d", index);
    key.append(number);
  }
  return key;
}

int UCustomViewLayouts::findChoice(const char* stored) const {
  if (!stored || !*stored) return -1;
  for (int i = 0; i < countLayouts(); ++i) {
    if (choiceKey(i).compare(stored, kCaseDefault) == 0) return i;
  }
  // A stored name without a number still finds the first layout of that name. With no match,
  // findLayout() gives null, which is in no record slot, so the result is -1.
  return indexOfLayout(findLayout(stored));
}

void UCustomViewLayouts::storeChoice() {
  // With no layout built there is no choice, and without a name there is no group to keep it in.
  if (shown_ < 0 || name_.isEmpty()) return;
  if (FDefaults* group = FDefaultPool::global().getGroup(name_.text(), 0, true))
    group->setString(kLayoutKey, choiceKey(shown_).text());
}

void UCustomViewLayouts::setViewController(UHandlerBase* controller) {
  if (controller == controller_) return;
  // The new controller is retained before the old one is released, so it survives even if the old
  // one held the last other reference to it.
  if (controller) controller->retainHandler();
  if (controller_) controller_->releaseHandler();
  controller_ = controller;
}

int UCustomViewLayouts::notify(FMessage& message) {
  if (!message.isName("MenuSelect") || !message.hasAttribute("Tag")) return kNotHandled;
  // A tag out of range becomes a null record, which selectLayout() ignores; the message counts as
  // handled either way.
  selectLayout(getLayout(int(message.getInt64("Tag"))));
  return kHandled;
}

bool UCustomViewLayouts::declaresItem(const char* itemName) const {
  // Searches the skin elements that carry this object's own name, not just the layout on show, so
  // an item found in another of them also gets a value.
  for (const UICustomSettingsElement* element : skinElements(name_)) {
    for (int j = 0; j < element->countChildren(); ++j) {
      UIDescriptionElement* item = element->childAt(j);
      if (item->typeId() == kUITagCustomItem && item->getName().compare(itemName, kCaseDefault) == 0)
        return true;
    }
  }
  return false;
}

UValue* UCustomViewLayouts::findValue(const char* name) {
  if (!name) return nullptr;
  if (UValue* value = values_.findValue(name)) return value;
  const char* itemName = visibleItemName(name);
  // Names the skin does not declare get null instead of a proxy that could stay without a source
  // for good.
  if (!itemName || !declaresItem(itemName)) return nullptr;
  auto* proxy = new UValueProxy;
  // Stored under its full name, so that the next lookup returns the same proxy and bindProxies()
  // finds it after a layout switch.
  values_.add(CmRef<UValue>::adopt(proxy), nullptr, 0, name);
  bindProxy(proxy, itemName);
  return proxy;
}
