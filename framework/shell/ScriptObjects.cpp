/*
 * Implements the objects and classes that scripts use, each answering the engine by member index.
 * A description table ties a script name to an index, and the engine's call with that index ends
 * in the matching switch case of setProperty, getProperty or invoke. registerGlobals creates the
 * shared objects and hands them to the engine, keeping only the port and view within reach so that
 * setView can bind them to a real view. UGraphicsView::draw runs its script with itself as that
 * view, then lets the base class draw. Ownership is by reference count throughout, while contexts
 * are held uncounted and checked before use.
 */
#include "framework/shell/ScriptObjects.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/app/CommandManager.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Console.h"
#include "framework/io/Message.h"
#include "framework/shell/Application.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Timer.h"

CM_REGISTER_CLASS(USDrawDevice, FScriptObject, 0);
CM_REGISTER_CLASS(USView, FScriptObject, 0);
CM_REGISTER_CLASS(USScheme, FScriptObject, 0);
CM_REGISTER_CLASS(USSkin, FScriptObject, 0);
CM_REGISTER_CLASS(USAlert, FScriptObject, 0);
CM_REGISTER_CLASS(USConsole, FScriptObject, 0);
CM_REGISTER_CLASS(USApplication, FScriptObject, 0);
CM_REGISTER_CLASS(USBitmap, FScriptObject, 0);
CM_REGISTER_CLASS(USRect, FScriptObject, 0);
CM_REGISTER_CLASS(USTimer, FScriptObject, 0);
CM_REGISTER_CLASS(UGraphicsView, UView, 0);

namespace script_objects {

// kNotHandled mostly means that something the call depends on is missing, such as the view, the
// bitmap or a name. Many methods still return kHandled for an unknown index or too few arguments
// and simply do nothing.
constexpr FResult kHandled = 0;
constexpr FResult kNotHandled = 1;

// Counts USBitmap wrappers, not the bitmaps behind them: two wrappers around one bitmap count as
// 2.
int gLiveBitmaps = 0;

// The argument at index, or null when the list is shorter.
const FVariantValue* argumentAt(const FScriptArgs* args, int index) {
  // Every way of having no argument ends in null here, so callers can pass the engine's list on
  // unchecked.
  if (!args || !args->items || index < 0 || index >= args->count) return nullptr;
  return &args->items[index];
}

// A null list, null items or a negative count all give 0. A count of n therefore guarantees that
// argumentAt is not null for the indexes below n, which setPen relies on.
int countArguments(const FScriptArgs* args) { return args && args->items && args->count > 0 ? args->count : 0; }

// A missing argument and one that is not a number both read as 0; numbers too large for 32 bits
// are clamped by scriptInt32Of.
int32_t intArgument(const FScriptArgs* args, int index) {
  const FVariantValue* value = argumentAt(args, index);
  return value ? scriptInt32Of(*value) : 0;
}

// Null stands for a missing argument, a value that is not text and an empty text alike, so callers
// need one test only.
const char* textArgument(const FScriptArgs* args, int index) {
  const FVariantValue* value = argumentAt(args, index);
  return value ? scriptTextOf(*value) : nullptr;
}

// An object argument of the script class, when the framework object is of class T.
template <class T>
T* objectArgument(const FScriptArgs* args, int index, const char* scriptClass) {
  // The script class name is compared first, then the framework class. The second test is what
  // makes the static_cast valid.
  const FVariantValue* value = argumentAt(args, index);
  FScriptObject* object = value ? scriptObjectOf(*value, scriptClass) : nullptr;
  return object && object->isKindOf(T::kMetaClass.getName()) ? static_cast<T*>(object) : nullptr;
}

void setIntResult(FVariantValue* result, int64_t value) {
  if (result) result->setInt(value);
}

void setTextResult(FVariantValue* result, const char* text) {
  if (result) result->setText(text ? text : "", false);
}

// The script context of the calling engine: the UI context when it owns that engine.
FScriptContext* contextOfEngine(FScriptEngine* engine) {
  // Engines are compared by address. An engine that the UI context does not own gives null, and
  // the object made for it then works without a context.
  UIScriptContext* context = UIScriptContext::getInstance();
  return context && engine && context->getEngine() == engine ? context : nullptr;
}

// A context an object keeps (not counted) while it is still the UI context, else null: an
// object that outlives its context uses none.
FScriptContext* liveContext(FScriptContext* context) {
  // The kept pointer is only compared here, not dereferenced, because the context it names may
  // already be destroyed. Call this before each use instead of keeping its result.
  return context && context == UIScriptContext::getInstance() ? context : nullptr;
}

// A new object's interface for the engine: the object's own reference handed over.
FScriptInterface* handOver(FScriptObject* object) { return object ? object->getInterface() : nullptr; }

// A class description filled once.
struct ClassInfo {
  FScriptClassInfo info{};
  // Each use is a function-local static, so the description is filled on the first request and its
  // address stays valid for the engine afterwards.
  ClassInfo(const char* name, FScriptFactory factory, const FScriptPropertyInfo* properties,
            int32_t propertyCount, const FScriptMethodInfo* methods, int32_t methodCount) {
    fillScriptClassInfo(info, name, factory, properties, propertyCount, methods, methodCount);
  }
};

// --- factories ---

FScriptInterface* FW_COMCALL makePort(FScriptArgs*) { return handOver(new USDrawDevice); }
FScriptInterface* FW_COMCALL makeView(FScriptArgs*) { return handOver(new USView); }
FScriptInterface* FW_COMCALL makeScheme(FScriptArgs*) { return handOver(new USScheme); }
FScriptInterface* FW_COMCALL makeSkin(FScriptArgs*) { return handOver(new USSkin); }
FScriptInterface* FW_COMCALL makeAlert(FScriptArgs*) { return handOver(new USAlert); }
FScriptInterface* FW_COMCALL makeApplication(FScriptArgs*) { return handOver(new USApplication); }

FScriptInterface* FW_COMCALL makeConsole(FScriptArgs* args) {
  // A console made for an engine outside the UI context has no context, and its print then writes
  // nothing.
  return handOver(new USConsole(contextOfEngine(args ? args->engine : nullptr)));
}

FScriptInterface* FW_COMCALL makeBitmap(FScriptArgs* args) {
  // Omitted sides default to 1, so one argument of 16 makes a 16 by 1 bitmap. An argument that is
  // given but not a number reads as 0 and fails the range check, which returns null before
  // anything is allocated.
  const int count = countArguments(args);
  const int32_t width = count > 0 ? intArgument(args, 0) : 1;
  const int32_t height = count > 1 ? intArgument(args, 1) : 1;
  const int32_t depth = count > 2 ? intArgument(args, 2) : 0;
  if (width < 1 || height < 1 || width > USBitmap::kMaxSide || height > USBitmap::kMaxSide)
    return nullptr;
  auto* bitmap = new UDIBitmap(UPoint(width, height), depth, nullptr);
  auto* wrapper = new USBitmap(bitmap);
  // The wrapper took its own reference in its constructor. Dropping the creation reference leaves
  // the wrapper as the only owner, so the bitmap goes when the wrapper does.
  bitmap->release();
  return handOver(wrapper);
}

FScriptInterface* FW_COMCALL makeRect(FScriptArgs* args) {
  URect rect;
  // Two arguments are the far corner of a rectangle starting at 0, 0: (30, 20) gives left 0, top
  // 0, right 30, bottom 20. Four arguments set the edges directly, and any other count keeps the
  // default rectangle.
  switch (countArguments(args)) {
    case 2:
      rect.set(0, 0, intArgument(args, 0), intArgument(args, 1));
      break;
    case 4:
      rect.set(intArgument(args, 0), intArgument(args, 1), intArgument(args, 2), intArgument(args, 3));
      break;
    default:
      break;
  }
  return handOver(new USRect(rect));
}

FScriptInterface* FW_COMCALL makeTimer(FScriptArgs* args) {
  auto* timer = new USTimer(contextOfEngine(args ? args->engine : nullptr));
  // Going through setProperty applies its rule that a period of 0, or one that is not a number,
  // leaves the default in place.
  if (const FVariantValue* period = argumentAt(args, 0)) timer->setProperty(0, period);
  const FVariantValue* handler = argumentAt(args, 1);
  // Only a value flagged as a script function is taken as the handler. Nothing is started here;
  // the script has to call start.
  if (handler && (handler->getFlags() & kScriptFunction)) timer->setHandler(int32_t(handler->getInt()));
  return handOver(timer);
}

// --- class descriptions ---

const FScriptMethodInfo kPortMethods[] = {
    {0, "lineTo", 2, 0}, {1, "moveTo", 2, 0}, {2, "setPen", 1, 0}, {3, "drawString", 3, 0},
    {4, "drawBitmap", 3, 0}};
// In these tables the first number is the index that comes back in the call, so it must match the
// case in the class's switch. Properties and methods are numbered separately, both from 0. The
// filler entry 128 of an empty list reads as -128 in scriptIndexOf and matches no case.
const FScriptPropertyInfo kViewProperties[] = {{0, "title", 0}, {1, "width", 0}, {2, "height", 0}};
const FScriptMethodInfo kSchemeMethods[] = {{0, "getColor", 1, 0}};
const FScriptMethodInfo kSkinMethods[] = {{0, "getBitmap", 1, 0}, {1, "addBitmap", 2, 0}};
const FScriptMethodInfo kAlertMethods[] = {{0, "warn", 1, 0}};
const FScriptMethodInfo kConsoleMethods[] = {{0, "print", 1, 0}};
const FScriptPropertyInfo kApplicationProperties[] = {{0, "name", 0}, {1, "version", 0}};
const FScriptMethodInfo kApplicationMethods[] = {{0, "command", 3, 0}};
const FScriptPropertyInfo kBitmapProperties[] = {{0, "width", 0}, {1, "height", 0}};
const FScriptMethodInfo kBitmapMethods[] = {{0, "getSection", 1, 0}};
const FScriptPropertyInfo kRectProperties[] = {{0, "left", 0},  {1, "top", 0},   {2, "right", 0},
                                               {3, "bottom", 0}, {4, "width", 0}, {5, "height", 0}};
const FScriptMethodInfo kRectMethods[] = {{0, "set", 4, 0}};
const FScriptPropertyInfo kTimerProperties[] = {{0, "period", 0}, {1, "onTimer", 0}};
const FScriptMethodInfo kTimerMethods[] = {{0, "start", 0, 0}, {1, "kill", 0, 0}};

const FScriptClassInfo* schemeClass() {
  // The property names are the scheme's own: metric 0 and colour entry 0.
  static const FScriptPropertyInfo properties[] = {{0, UScheme::metricName(0), 0},
                                                   {16, UScheme::colorName(0), 0}};
  // The index 16 in the table must stay equal to UScheme::kMetricCount, because getProperty
  // subtracts that count to find the colour entry.
  static const ClassInfo made("Scheme", &makeScheme, properties, 2, kSchemeMethods, 1);
  return &made.info;
}

// The framework object behind a global the context keeps (lent), when it is of class T.
template <class T>
T* globalObject(FScriptInterface* object) {
  // The lookup goes through kObjectIid, which returns the object without adding a reference, so
  // there is nothing to release. An interface that does not know this id, or an object of another
  // class, gives null.
  if (!object) return nullptr;
  void* found = nullptr;
  if (object->queryInterface(FScriptObject::kObjectIid, &found) != kResultOk || !found) return nullptr;
  auto* framework = static_cast<FScriptObject*>(found);
  return framework->isKindOf(T::kMetaClass.getName()) ? static_cast<T*>(framework) : nullptr;
}

// The UI script context's globals and view binding.
class Globals final : public UIScriptGlobals {
 public:
  void registerGlobals(UIScriptContext& context) override {
    FScriptEngine* engine = context.getEngine();
    // Without an engine nothing is created, since there would be nobody to take over the objects'
    // references.
    if (!engine) return;
    auto* port = new USDrawDevice;
    // The context keeps a lent pointer, while the creation reference goes to the engine in the
    // next call. The pointer is good only as long as the engine holds the global; the view object
    // below follows the same pattern.
    context.setPortObject(port->getInterface());
    engine->setGlobalObject("port", port->getInterface());
    engine->setGlobalObject("scheme", handOver(new USScheme));
    engine->setGlobalObject("skin", handOver(new USSkin));
    engine->setGlobalObject("alert", handOver(new USAlert));
    // The context is passed directly here, so this console does not depend on the engine lookup
    // that makeConsole does.
    engine->setGlobalObject("console", handOver(new USConsole(&context)));
    auto* view = new USView;
    context.setViewObject(view->getInterface());
    engine->setGlobalObject("view", view->getInterface());
    engine->setGlobalObject("theApp", handOver(new USApplication));
    // These three are registered as classes so that scripts can create their own instances; the
    // objects above are single globals.
    engine->registerClass(getBitmapScriptClass());
    engine->registerClass(getRectScriptClass());
    engine->registerClass(getTimerScriptClass());
  }

  void setView(UIScriptContext& context, UView* view) override {
    // An object that is not a UView leaves the previous binding untouched; only null clears it.
    if (view && !view->isKindOf("UView")) return;
    USDrawDevice* port = globalObject<USDrawDevice>(context.getPortObject());
    USView* viewObject = globalObject<USView>(context.getViewObject());
    // Clearing drops both links, so a port or view call made by a script outside a bound run
    // returns kNotHandled and does not reach an old view.
    if (!view) {
      if (port) port->setDrawPort(nullptr);
      if (viewObject) viewObject->setView(nullptr);
      return;
    }
    if (port) {
      // Each binding gets a new draw port, so a pen or position set in one run does not carry over
      // to the next. adopt passes the creation reference on without adding one.
      auto* drawPort = new UDrawPort(view);
      if (UScheme* scheme = view->getScheme()) drawPort->setFont(scheme->getFont(1));
      port->setDrawPort(CmRef<UDrawPort>::adopt(drawPort));
    }
    if (viewObject) viewObject->setView(view);
  }
};
// Has no state of its own: the lent pointers live in the context, so this one object can serve any
// context.
Globals gGlobals;

// The object in the description becomes the view's script; the view adds its own reference to it.
UView* makeGraphicsView(const UIViewMaking& making) {
  return new UGraphicsView(making.rect, making.title, making.object);
}

}  // namespace script_objects

using namespace script_objects;

// --- conversions ---

int32_t scriptInt32Of(const FVariantValue& value) {
  // Out-of-range numbers are clamped instead of wrapping: the integer 3000000000 becomes
  // 2147483647. Values that are neither integer nor floating point give 0.
  constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
  constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
  if (value.getFlags() & FVariantValue::kInt) {
    const int64_t v = value.getInt();
    return int32_t(v < kLow ? kLow : v > kHigh ? kHigh : v);
  }
  if (value.getFlags() & FVariantValue::kFloat) {
    const double v = value.getFloat();
    // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
    if (std::isnan(v)) return 0;
    // The limits are tested before the cast because converting a double outside the int32 range is
    // undefined. Inside the range the cast cuts towards zero, so -2.7 becomes -2.
    if (v <= double(kLow)) return int32_t(kLow);
    if (v >= double(kHigh)) return int32_t(kHigh);
    return int32_t(v);
  }
  return 0;
}

const char* scriptTextOf(const FVariantValue& value) {
  if (!(value.getFlags() & FVariantValue::kText)) return nullptr;
  const char* text = value.getText();
  // Empty text counts as no text, which is why an empty name or message is treated like a missing
  // argument.
  return text && *text ? text : nullptr;
}

uint32_t packScriptColor(const UColor& colour) {
  // Each channel keeps its value in the high byte of 16 bits, and the packed form is 0xBBGGRR. Red
  // 0xFF00, green 0x8000 and blue 0x4000 give 0x4080FF; the low byte of each channel is lost.
  return uint32_t(colour.getRed() >> 8) | uint32_t(colour.getGreen() & 0xFF00) |
         (uint32_t(colour.getBlue() & 0xFF00) << 8);
}

UColor unpackScriptColor(int64_t number) {
  // The inverse of packScriptColor: 0x4080FF gives red 0xFF00, green 0x8000, blue 0x4000. Bits
  // above the lowest 24 are ignored, and the unsigned conversion gives negative numbers a defined
  // result: -1 becomes 0xFF00 in all three channels.
  const auto n = uint32_t(uint64_t(number));
  return UColor(int((n & 0xFF) << 8), int(n & 0xFF00), int((n >> 8) & 0xFF00));
}

// --- port ---

USDrawDevice::~USDrawDevice() { setDrawPort(nullptr); }

void USDrawDevice::setDrawPort(CmRef<UDrawPort> held) {
  // detach moves the reference into port_, which owns it until the next call or the destructor.
  // Passing null just releases the current port.
  UDrawPort* port = held.detach();
  if (port_ && port_ != port) port_->release();
  port_ = port;
}

const FScriptClassInfo* FW_COMCALL USDrawDevice::getClassInfo() {
  static const ClassInfo made("Port", &makePort, nullptr, 0, kPortMethods, 5);
  return &made.info;
}

FResult FW_COMCALL USDrawDevice::invoke(int32_t index, FScriptArgs* args, FVariantValue*) {
  // No port is held outside a bound run, so drawing is refused before any argument is looked at.
  if (!port_) return kNotHandled;
  const int count = countArguments(args);
  switch (scriptIndexOf(index)) {
    case 0:
      if (count >= 2) port_->lineTo(UPoint(intArgument(args, 0), intArgument(args, 1)));
      break;
    case 1:
      if (count >= 2) port_->moveTo(UPoint(intArgument(args, 0), intArgument(args, 1)));
      break;
    case 2:
      if (count >= 1) {
        const FVariantValue* colour = argumentAt(args, 0);
        // Only an integer is taken as a colour. A floating-point value or a text gives 0, which
        // unpacks to black.
        const int64_t number = (colour->getFlags() & FVariantValue::kInt) ? colour->getInt() : 0;
        port_->setPen(UPen(unpackScriptColor(number)));
      }
      break;
    case 3:
      if (count >= 3) {
        if (const char* text = textArgument(args, 0))
          port_->drawString(text, UPoint(intArgument(args, 1), intArgument(args, 2)));
      }
      break;
    case 4:
      if (count >= 3) {
        auto* bitmap = objectArgument<USBitmap>(args, 0, "Bitmap");
        // A wrong object class or a wrapper without a bitmap draws nothing, yet the call still
        // counts as handled.
        if (bitmap && bitmap->getBitmap())
          port_->drawBitmapAt(bitmap->getBitmap(), UPoint(intArgument(args, 1), intArgument(args, 2)), 3);
      }
      break;
    default:
      break;
  }
  return kHandled;
}

// --- view ---

const FScriptClassInfo* FW_COMCALL USView::getClassInfo() {
  static const ClassInfo made("View", &makeView, kViewProperties, 3, nullptr, 0);
  return &made.info;
}

FResult FW_COMCALL USView::setProperty(int32_t index, const FVariantValue* value) {
  if (!view_) return kNotHandled;
  // Only the title can be written. Writing width or height is accepted without effect, and a title
  // that is not text sets an empty name.
  if (scriptIndexOf(index) == 0) {
    const char* text = value && (value->getFlags() & FVariantValue::kText) ? value->getText() : nullptr;
    view_->setName(text ? text : "");
  }
  return kHandled;
}

FResult FW_COMCALL USView::getProperty(int32_t index, FVariantValue* result) {
  if (!view_) return kNotHandled;
  switch (scriptIndexOf(index)) {
    case 0:
      setTextResult(result, view_->getName().text());
      break;
    case 1:
      setIntResult(result, view_->getWidth());
      break;
    case 2:
      setIntResult(result, view_->getHeight());
      break;
    default:
      break;
  }
  return kHandled;
}

// --- scheme ---

const FScriptClassInfo* FW_COMCALL USScheme::getClassInfo() { return schemeClass(); }

FResult FW_COMCALL USScheme::getProperty(int32_t index, FVariantValue* result) {
  // The scheme is looked up on each call and not kept, so a change of the application scheme shows
  // at once.
  UScheme* scheme = UScheme::getApplicationScheme();
  const int32_t i = scriptIndexOf(index);
  // The lower bound is needed because scriptIndexOf is signed: an index byte of 0x80 or more
  // arrives negative. Metrics come first and colours follow, so with 16 metrics index 16 is colour
  // entry 0.
  if (!scheme || i < 0 || i >= UScheme::kMetricCount + UScheme::kColorCount) return kNotHandled;
  if (i < UScheme::kMetricCount)
    setIntResult(result, scheme->getMetric(i));
  else
    setIntResult(result, packScriptColor(scheme->getBrushColor(i - UScheme::kMetricCount)));
  return kHandled;
}

FResult FW_COMCALL USScheme::invoke(int32_t index, FScriptArgs* args, FVariantValue* result) {
  const char* name = textArgument(args, 0);
  if (scriptIndexOf(index) != 0 || !name) return kNotHandled;
  UColor colour(0, 0, 0);
  UScheme* scheme = UScheme::getApplicationScheme();
  // An unknown name or a missing scheme gives black, so the script cannot tell it from a real
  // black. The colour is set again because the failed lookup had access to it.
  if (!scheme || !scheme->getColorByName(name, colour)) colour = UColor(0, 0, 0);
  setIntResult(result, packScriptColor(colour));
  return kHandled;
}

// --- skin ---

USSkin::USSkin(const USSkin& other) : FScriptObject(other), cache_(other.cache_) {
  // The copied map holds the same wrapper pointers. Each needs a reference for this copy, since
  // both destructors release every entry.
  for (auto& entry : cache_) entry.second->addRef();
}

USSkin::~USSkin() {
  for (auto& entry : cache_) entry.second->release();
}

const FScriptClassInfo* FW_COMCALL USSkin::getClassInfo() {
  static const ClassInfo made("Skin", &makeSkin, nullptr, 0, kSkinMethods, 2);
  return &made.info;
}

FResult FW_COMCALL USSkin::invoke(int32_t index, FScriptArgs* args, FVariantValue* result) {
  const char* name = textArgument(args, 0);
  // Both methods take a name first, so a call without one is refused before the index is examined.
  if (!name) return kNotHandled;
  UIWizard* wizard = UIWizard::existingInstance();
  UIDescription* description = wizard ? wizard->getDescription() : nullptr;
  switch (scriptIndexOf(index)) {
    case 0: {
      // The cache is asked before the description, so repeated calls for a name return the same
      // wrapper, even when the description is gone. A name already cached keeps its bitmap after
      // addBitmap is called with that name.
      auto cached = cache_.find(name);
      if (cached == cache_.end()) {
        UBitmap* bitmap = description ? description->getBitmap(name, true) : nullptr;
        // A failed lookup is not cached, so a bitmap added later under this name can still be
        // found.
        if (!bitmap) return kNotHandled;
        // The wrapper's creation reference belongs to the cache and is released in the destructor.
        cached = cache_.emplace(name, new USBitmap(bitmap)).first;
      }
      if (result) result->setInterface(cached->second->getInterface(), false);
      return kHandled;
    }
    case 1: {
      // The bitmap is the second argument; it must be a script "Bitmap" that really holds one.
      auto* bitmap = objectArgument<USBitmap>(args, 1, "Bitmap");
      if (!description || !bitmap || !bitmap->getBitmap()) return kNotHandled;
      auto* element = new UIBitmapElement(name, "");
      element->setBitmap(bitmap->getBitmap());
      description->getRoot()->getResources()->addChild(element);
      return kHandled;
    }
    default:
      return kNotHandled;
  }
}

// --- alert ---

const FScriptClassInfo* FW_COMCALL USAlert::getClassInfo() {
  static const ClassInfo made("Alert", &makeAlert, nullptr, 0, kAlertMethods, 1);
  return &made.info;
}

FResult FW_COMCALL USAlert::invoke(int32_t index, FScriptArgs* args, FVariantValue*) {
  if (scriptIndexOf(index) == 0) {
    if (const char* text = textArgument(args, 0)) showAlert(text);
  }
  return kHandled;
}

// --- console ---

const FScriptClassInfo* FW_COMCALL USConsole::getClassInfo() {
  static const ClassInfo made("Console", &makeConsole, nullptr, 0, kConsoleMethods, 1);
  return &made.info;
}

FResult FW_COMCALL USConsole::invoke(int32_t index, FScriptArgs* args, FVariantValue*) {
  const char* text = textArgument(args, 0);
  // Context and console are fetched on every call, so a console set later is used and a destroyed
  // context is not touched. With no console the text is dropped, but the call still counts as
  // handled.
  FScriptContext* context = liveContext(context_);
  FConsole* console = context ? context->getConsole() : nullptr;
  if (scriptIndexOf(index) == 0 && text && console) {
    console->write(text);
    console->writeNewline();
  }
  return kHandled;
}

// --- application ---

const FScriptClassInfo* FW_COMCALL USApplication::getClassInfo() {
  static const ClassInfo made("Application", &makeApplication, kApplicationProperties, 2,
                              kApplicationMethods, 1);
  return &made.info;
}

FResult FW_COMCALL USApplication::getProperty(int32_t index, FVariantValue* result) {
  UApplication* application = UApplication::get();
  if (!application) return kNotHandled;
  switch (scriptIndexOf(index)) {
    case 0:
      setTextResult(result, application->getAppName().text());
      break;
    case 1:
      setTextResult(result, application->getVersion().text());
      break;
    default:
      break;
  }
  return kHandled;
}

FResult FW_COMCALL USApplication::invoke(int32_t index, FScriptArgs* args, FVariantValue* result) {
  if (!UApplication::get() || scriptIndexOf(index) != 0) return kNotHandled;
  const char* category = textArgument(args, 0);
  const char* name = textArgument(args, 1);
  if (!category || !name) return kNotHandled;
  GCommandManager& manager = GCommandManager::get();
  const FVariantValue* execute = argumentAt(args, 2);
  // Only an integer 0 as third argument turns the call into a question. With it omitted, non-zero
  // or not an integer, the command is executed.
  const bool askOnly = execute && (execute->getFlags() & FVariantValue::kInt) && execute->getInt() == 0;
  const FResult status =
      askOnly ? manager.canExecuteCommand(category, name) : manager.executeCommand(category, name);
  // The script sees the command's outcome as 1 or 0. The call itself is handled either way, so a
  // refused command does not look like an unknown method.
  setIntResult(result, status == kResultOk ? 1 : 0);
  return kHandled;
}

// --- bitmap ---

USBitmap::USBitmap(UBitmap* bitmap) : bitmap_(bitmap) {
  // The wrapper adds its own reference, so a caller that created the bitmap must still release its
  // own, as makeBitmap and getSection do.
  if (bitmap_) bitmap_->addRef();
  ++gLiveBitmaps;
}

USBitmap::USBitmap(const USBitmap& other) : FScriptObject(other), bitmap_(other.bitmap_) {
  // A copied wrapper shares the bitmap; no pixels are duplicated.
  if (bitmap_) bitmap_->addRef();
  ++gLiveBitmaps;
}

USBitmap::~USBitmap() {
  if (bitmap_) bitmap_->release();
  --gLiveBitmaps;
}

int USBitmap::liveCount() { return gLiveBitmaps; }

const FScriptClassInfo* FW_COMCALL USBitmap::getClassInfo() { return getBitmapScriptClass(); }

FResult FW_COMCALL USBitmap::getProperty(int32_t index, FVariantValue* result) {
  if (!bitmap_) return kNotHandled;
  switch (scriptIndexOf(index)) {
    case 0:
      setIntResult(result, bitmap_->getWidth());
      break;
    case 1:
      setIntResult(result, bitmap_->getHeight());
      break;
    default:
      break;
  }
  return kHandled;
}

FResult FW_COMCALL USBitmap::invoke(int32_t index, FScriptArgs* args, FVariantValue* result) {
  auto* rect = objectArgument<USRect>(args, 0, "Rect");
  // objectArgument returned null for anything but a script "Rect", so a missing or wrong argument
  // ends here together with an empty area.
  if (scriptIndexOf(index) != 0 || !bitmap_ || !rect || rect->getRect().isEmpty()) return kNotHandled;
  UBitmap* part = bitmap_->copyPart(rect->getRect());
  if (!part) return kNotHandled;
  auto* wrapper = new USBitmap(part);
  // The wrapper now holds the part, so the reference from copyPart is dropped.
  part->release();
  if (result) result->setInterface(wrapper->getInterface(), true);
  // The result value holds the wrapper from here on. When there is no result, this release
  // destroys the wrapper and the part with it.
  wrapper->release();
  return kHandled;
}

// --- rect ---

const FScriptClassInfo* FW_COMCALL USRect::getClassInfo() { return getRectScriptClass(); }

FResult FW_COMCALL USRect::setProperty(int32_t index, const FVariantValue* value) {
  if (!value) return kHandled;
  const int32_t v = scriptInt32Of(*value);
  FVariantValue sum;
  switch (scriptIndexOf(index)) {
    case 0:
      rect_.left = v;
      break;
    case 1:
      rect_.top = v;
      break;
    case 2:
      rect_.right = v;
      break;
    case 3:
      rect_.bottom = v;
      break;
    case 4:
      // Setting the width moves the right edge and keeps the left: left 10 and width 30 give right
      // 40. The sum is made in double and then clamped, so left 2000000000 plus width 1000000000
      // gives 2147483647 instead of overflowing. The height does the same with top and bottom.
      sum.setFloat(double(rect_.left) + scriptNumberOf(*value));
      rect_.right = scriptInt32Of(sum);
      break;
    case 5:
      sum.setFloat(double(rect_.top) + scriptNumberOf(*value));
      rect_.bottom = scriptInt32Of(sum);
      break;
    default:
      break;
  }
  return kHandled;
}

FResult FW_COMCALL USRect::getProperty(int32_t index, FVariantValue* result) {
  switch (scriptIndexOf(index)) {
    case 0:
      setIntResult(result, rect_.left);
      break;
    case 1:
      setIntResult(result, rect_.top);
      break;
    case 2:
      setIntResult(result, rect_.right);
      break;
    case 3:
      setIntResult(result, rect_.bottom);
      break;
    case 4:
      // Subtracting in 64 bits keeps wide rectangles exact: right 2147483647 and left -1 give
      // 2147483648, which does not fit in 32 bits.
      setIntResult(result, int64_t(rect_.right) - rect_.left);
      break;
    case 5:
      setIntResult(result, int64_t(rect_.bottom) - rect_.top);
      break;
    default:
      break;
  }
  return kHandled;
}

FResult FW_COMCALL USRect::invoke(int32_t index, FScriptArgs* args, FVariantValue*) {
  // With fewer than four arguments the rectangle stays as it was; there is no partial update.
  if (scriptIndexOf(index) == 0 && countArguments(args) >= 4)
    rect_.set(intArgument(args, 0), intArgument(args, 1), intArgument(args, 2), intArgument(args, 3));
  return kHandled;
}

// --- timer ---

int& USTimer::liveTimers() {
  // The destructor counts down, so every constructor has to count up, the copy constructor
  // included.
  static int count = 0;
  return count;
}

// Period and handler are copied, but the running timer record is not, so the two objects never
// stop the same timer.
USTimer::USTimer(const USTimer& other)
    : FScriptObject(other), context_(other.context_), period_(other.period_), handler_(other.handler_) {
  ++liveTimers();
}

USTimer::~USTimer() {
  // The controller was given this object as the timer's target, so the timer has to stop before
  // the object goes.
  kill();
  --liveTimers();
}

// Can run several times for one timer: from the script, from notify and from the destructor.
void USTimer::kill() { UTimer::stopRecord(timer_); }

const FScriptClassInfo* FW_COMCALL USTimer::getClassInfo() { return getTimerScriptClass(); }

FResult FW_COMCALL USTimer::setProperty(int32_t index, const FVariantValue* value) {
  switch (scriptIndexOf(index)) {
    case 0:
      if (value) {
        // A period of 0, which is also what a value that is not a number gives, keeps the old one.
        // A negative period is stored, and start then uses kDefaultPeriod. A timer already running
        // is not changed.
        if (const int32_t period = scriptInt32Of(*value)) period_ = period;
      }
      break;
    case 1:
      // Anything but a function clears the handler. A running timer keeps ticking, but notify
      // ignores its ticks until a handler is set again.
      handler_ = value && (value->getFlags() & kScriptFunction) ? int32_t(value->getInt()) : 0;
      break;
    default:
      break;
  }
  return kHandled;
}

FResult FW_COMCALL USTimer::getProperty(int32_t index, FVariantValue* result) {
  switch (scriptIndexOf(index)) {
    case 0:
      setIntResult(result, period_);
      break;
    case 1:
      if (result) result->setFunction(uint32_t(handler_));
      break;
    default:
      break;
  }
  return kHandled;
}

FResult FW_COMCALL USTimer::invoke(int32_t index, FScriptArgs* args, FVariantValue* result) {
  // Success is assumed first; only start without a handler replaces it with 0.
  setIntResult(result, 1);
  switch (scriptIndexOf(index)) {
    case 0: {
      // A second start while the timer runs does nothing, so one object never owns two timers.
      if (timer_) break;
      if (handler_) {
        UController* controller = UController::get();
        // A period below 1 ms would ask the system for its fastest timer.
        if (controller) timer_ = controller->startTimer(this, 0, period_ > 0 ? period_ : kDefaultPeriod);
        break;
      }
      FScriptContext* context = liveContext(context_);
      // The calling engine is preferred for the error report; the kept context is only a fallback,
      // and only while it is still live.
      FScriptEngine* engine = args && args->engine ? args->engine : context ? context->getEngine() : nullptr;
      if (engine) engine->reportError("Timer::onTimer not assigned!", 0);
      setIntResult(result, 0);
      break;
    }
    case 1:
      kill();
      break;
    default:
      break;
  }
  return kHandled;
}

int USTimer::notify(FMessage& message) {
  if (!message.isName("Timer")) return FScriptObject::notify(message);
  FScriptContext* context = liveContext(context_);
  FScriptEngine* engine = context ? context->getEngine() : nullptr;
  // A tick without a handler or a live engine is consumed but does not stop the timer.
  if (!timer_ || !handler_ || !engine) return 1;
  addRef();  // the handler may drop the script's last reference
  FScriptArgs args{0, nullptr, engine};
  FScriptResult result;
  const bool called = engine->callFunction(0, handler_, &args, &result) == kResultOk;
  // The handler must return a non-zero integer to keep the timer going. A failed call, no return
  // value, 0 or a floating-point number stops it.
  const bool goOn = called && (result.value.getFlags() & FVariantValue::kInt) && result.value.getInt() != 0;
  if (!goOn) kill();
  // This may destroy the object, so no member may be used after it.
  release();
  return 1;
}

// --- graphics view ---

UGraphicsView::UGraphicsView(const URect& frame, const char* name, CmObject* script)
    : UView(frame, name), script_(script) {
  // The view shares ownership of the script, and the destructor gives this reference back.
  if (script_) script_->addRef();
}

UGraphicsView::UGraphicsView(const UGraphicsView& other) : UView(other), script_(other.script_) {
  if (script_) script_->addRef();
}

UGraphicsView::~UGraphicsView() {
  if (script_) script_->release();
}

bool UGraphicsView::draw(const URect& updateRect) {
  // The script runs on each draw and before the base class, so whatever UView::draw paints lands
  // on top of it. Any object can be stored as the script, hence the class test before the cast;
  // one of another class is ignored.
  if (script_ && script_->isKindOf("UIScript")) static_cast<UIScript*>(script_)->run(this);
  return UView::draw(updateRect);
}

// --- registration ---

const FScriptClassInfo* getBitmapScriptClass() {
  // The name must match the "Bitmap" that objectArgument is given in drawBitmap and addBitmap,
  // since scriptObjectOf compares class names exactly. The same holds for "Rect" and getSection.
  static const ClassInfo made("Bitmap", &makeBitmap, kBitmapProperties, 2, kBitmapMethods, 1);
  return &made.info;
}

const FScriptClassInfo* getRectScriptClass() {
  static const ClassInfo made("Rect", &makeRect, kRectProperties, 6, kRectMethods, 1);
  return &made.info;
}

const FScriptClassInfo* getTimerScriptClass() {
  static const ClassInfo made("Timer", &makeTimer, kTimerProperties, 2, kTimerMethods, 2);
  return &made.info;
}

void registerScriptObjectClasses() {
  // The class registration runs on every call, unlike the installation below it.
  CmClassRegistry::registerClasses({
      &USDrawDevice::kMetaClass,
      &USView::kMetaClass,
      &USScheme::kMetaClass,
      &USSkin::kMetaClass,
      &USAlert::kMetaClass,
      &USConsole::kMetaClass,
      &USApplication::kMetaClass,
      &USBitmap::kMetaClass,
      &USRect::kMetaClass,
      &USTimer::kMetaClass,
      &UGraphicsView::kMetaClass,
  });
  // Once: a later call keeps globals a program installed in their place.
  static const bool installed = (UIScriptGlobals::install(&gGlobals),
                                 registerViewCreator("UGraphicsView", &makeGraphicsView), true);
  (void)installed;
}
