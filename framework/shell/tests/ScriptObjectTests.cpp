// The script objects through their script interface, driven by a recording engine made here:
// the globals the UI script context publishes, the scheme's indexes, Rect edges, the port's
// pen, the skin's bitmap cache, "command", Timer ticks on the injected clock, and a `graphics`
// view whose script draws lines into an offscreen DIB.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "framework/app/CommandHost.h"
#include "framework/app/CommandManager.h"
#include "framework/shell/Application.h"
#include "framework/shell/Registration.h"
#include "framework/shell/ScriptObjects.h"
#include "framework/shell/tests/ScriptObjectFuzz.h"
#include "framework/shell/tests/ShellTestSupport.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Timer.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace script_object_tests {

using window_test_support::FakeSystem;

// The kind of number matters as much as its size. The pen and "command" cases below pass integers
// and floats of equal worth and expect different answers, so each kind has its own maker.
FVariantValue intValue(int64_t v) {
  FVariantValue value;
  value.setInt(v);
  return value;
}
FVariantValue floatValue(double v) {
  FVariantValue value;
  value.setFloat(v);
  return value;
}
FVariantValue textValue(const char* text) {
  FVariantValue value;
  value.setText(text, false);
  return value;
}
// The caller keeps its own reference to the object. Tests wrap the same object in short-lived
// values again and again and still release it once with releaseThunk().
FVariantValue objectValue(FUnknown* object) {
  FVariantValue value;
  value.setInterface(object, false);
  return value;
}
FVariantValue functionValue(uint32_t handle) {
  FVariantValue value;
  value.setFunction(handle);
  return value;
}

// A script engine that records what the framework asks and runs C++ stand-ins for scripts and
// functions by handle.
class RecordingEngine final : public FScriptEngine {
 public:
  using Script = std::function<void(RecordingEngine&)>;
  using Function = std::function<FResult(FScriptResult&)>;

  // The engine holds one reference to each published global, taken over in setGlobalObject(), and
  // gives it back here. The null check is needed because a lookup with operator[] adds a null
  // entry for a name that was not published.
  ~RecordingEngine() {
    for (auto& global : globals) {
      if (global.second) global.second->releaseThunk();
    }
  }
  // The out pointer is cleared before the refusal, so a caller that looks at it instead of the
  // status finds null.
  FResult FW_COMCALL queryInterface(const FUID&, void** object) override {
    if (object) *object = nullptr;
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++references); }
  // The count is copied to a local first. After "delete this" the member no longer exists, so the
  // return value has to come from the copy.
  uint32_t FW_COMCALL releaseThunk() override {
    const int left = --references;
    if (left == 0) delete this;
    return uint32_t(left);
  }
  // Both the context and the error sink are kept as plain pointers without a reference. The engine
  // must not use them once their owners are gone.
  FResult FW_COMCALL setContext(FUnknown* c) override {
    context = c;
    return 0;
  }
  FUnknown* FW_COMCALL getContext() override { return context; }
  FResult FW_COMCALL setErrorSink(FScriptErrorSink* s) override {
    sink = s;
    return 0;
  }
  // A null text is recorded as an empty string, because building a std::string from a null pointer
  // is undefined.
  FResult FW_COMCALL reportError(const char* text, int32_t) override {
    errors.push_back(text ? text : "");
    return 0;
  }
  FResult FW_COMCALL registerClass(const FScriptClassInfo* info) override {
    classes.push_back(info ? info->name : "");
    return 0;
  }
  // The pointer is stored without addRefThunk(), so the caller's reference passes to the engine
  // and is released in the destructor. The map sorts by name, so the sequence of publication is
  // kept apart in order.
  FResult FW_COMCALL setGlobalObject(const char* name, FScriptInterface* object) override {
    globals[name] = object;
    order.push_back(name);
    return 0;
  }
  FResult FW_COMCALL registerFunction(const char*, FScriptFunction, int32_t, int32_t) override { return 0; }
  FResult FW_COMCALL reserved1() override { return 1; }
  FResult FW_COMCALL reserved2() override { return 1; }
  FResult FW_COMCALL compile(int32_t* handle, const char*, int32_t, int32_t,
                             const FScriptSourceInfo*) override {
    *handle = 0;
    return 1;
  }
  FResult FW_COMCALL run(int32_t handle, FScriptResult*) override {
    auto found = scripts.find(handle);
    if (found == scripts.end()) return 1;
    found->second(*this);
    return 0;
  }
  FResult FW_COMCALL free(int32_t) override { return 0; }
  FResult FW_COMCALL callFunction(int32_t, int32_t function, FScriptArgs* args,
                                  FScriptResult* result) override {
    ++calls[function];
    lastCallCount = args ? args->count : -1;
    auto found = functions.find(function);
    return found == functions.end() || !result ? FResult(1) : found->second(*result);
  }

  // Calls on a global as a script would.
  FResult invoke(const char* global, int32_t index, std::vector<FVariantValue> args,
                 FVariantValue* result = nullptr) {
    // The list points into the by-value vector, so it is valid only until this method returns. An
    // empty vector is passed as a null pointer with count 0.
    FScriptArgs list{int32_t(args.size()), args.empty() ? nullptr : args.data(), this};
    // The name must have been published before. For an unknown one operator[] would insert a null
    // pointer and the call would go through it.
    return globals[global]->invoke(index, &list, result);
  }
  FResult get(const char* global, int32_t index, FVariantValue& result) {
    return globals[global]->getProperty(index, &result);
  }

  // The count starts with the creator's reference. The fixture adds a second, so that the context
  // and the test each have one to give up.
  int references = 1;
  FUnknown* context = nullptr;
  FScriptErrorSink* sink = nullptr;
  // Each entry carries a reference that belongs to the engine.
  std::map<std::string, FScriptInterface*> globals;
  std::vector<std::string> order, classes, errors;
  std::map<int32_t, Script> scripts;
  std::map<int32_t, Function> functions;
  std::map<int32_t, int> calls;
  int lastCallCount = 0;
};

// A new object of a class description made by its factory with the engine calling.
FScriptInterface* construct(const FScriptClassInfo* info, RecordingEngine& engine,
                            std::vector<FVariantValue> args) {
  // The engine travels in the list as the caller, just as in a real script call. The new object's
  // first reference belongs to the test, which ends it with releaseThunk(). The factory may refuse
  // and give null, as it does for oversized bitmaps.
  FScriptArgs list{int32_t(args.size()), args.empty() ? nullptr : args.data(), &engine};
  return info->factory(&list);
}

// Calls a method on an object that is not a global. The status comes back through the reference
// parameter, and result may be null when the method's value is of no interest.
FScriptInterface* call(FScriptInterface* object, int32_t index, std::vector<FVariantValue> args,
                       FVariantValue* result, FResult& status, RecordingEngine& engine) {
  FScriptArgs list{int32_t(args.size()), args.empty() ? nullptr : args.data(), &engine};
  status = object->invoke(index, &list, result);
  return object;
}

URect rectOf(FScriptInterface* rect) {
  URect out;
  FVariantValue v;
  // Property indexes 0 to 3 are left, top, right and bottom, so the table's order must match them.
  // Index 2, for example, lands in out.right.
  int32_t* edges[] = {&out.left, &out.top, &out.right, &out.bottom};
  for (int i = 0; i < 4; ++i) {
    rect->getProperty(i, &v);
    *edges[i] = int32_t(v.getInt());
  }
  return out;
}

// The UI script context on the recording engine, with the shell's classes registered and an
// application scheme.
class ScriptObjects : public ::testing::Test {
 protected:
  // The shell's classes and the application scheme are in place before registerGlobals() publishes
  // anything. The context is the current UI context as soon as it is constructed, which the
  // assertion checks before the tests rely on it.
  void SetUp() override {
    registerFrameworkShell();
    UScheme::setApplicationScheme(scheme_);
    engine_->addRefThunk();  // the test's own; the context takes the first
    context_ = new UIScriptContext(engine_);
    ASSERT_EQ(UIScriptContext::getInstance(), context_);
    context_->registerGlobals();
  }
  // The context goes first, while the test's own reference still keeps the engine alive. Releasing
  // that one lets the engine delete itself and release the published globals. The scheme is taken
  // out of both global slots before its last reference here is dropped, so neither slot is left
  // pointing at it.
  void TearDown() override {
    context_->release();
    engine_->releaseThunk();
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
  }

  // The fixture creates the scheme and the engine with one reference each, and TearDown() gives
  // them back.
  UScheme* scheme_ = new UScheme;
  RecordingEngine* engine_ = new RecordingEngine;
  UIScriptContext* context_ = nullptr;
};

TEST_F(ScriptObjects, TheContextPublishesSevenGlobalsAndThreeClassesInOrder) {
  const std::vector<std::string> globals = {"port", "scheme", "skin", "alert", "console", "view", "theApp"};
  EXPECT_EQ(engine_->order, globals);
  EXPECT_EQ(engine_->classes, (std::vector<std::string>{"Bitmap", "Rect", "Timer"}));
  // Parallel to globals above: entry i is the class name expected for global i, so "port" goes
  // with "Port" and "theApp" with "Application". Both lists must be changed together.
  const char* classNames[] = {"Port", "Scheme", "Skin", "Alert", "Console", "View", "Application"};
  for (size_t i = 0; i < globals.size(); ++i) {
    ASSERT_NE(engine_->globals[globals[i]], nullptr) << globals[i];
    EXPECT_STREQ(engine_->globals[globals[i]]->getClassInfo()->name, classNames[i]);
  }
  // The port and view objects are the context's, bound to nothing until a run with a view.
  EXPECT_EQ(context_->getPortObject(), engine_->globals["port"]);
  EXPECT_EQ(context_->getViewObject(), engine_->globals["view"]);
  // A description without properties carries the placeholder entry; the scheme's names are the
  // scheme's own.
  const FScriptClassInfo* port = engine_->globals["port"]->getClassInfo();
  ASSERT_EQ(port->propertyCount, 1);
  EXPECT_EQ(port->properties[0].index, 128);
  EXPECT_STREQ(port->properties[0].name, "");
  const FScriptClassInfo* scheme = engine_->globals["scheme"]->getClassInfo();
  // Index 0 is the first metric. Index 16 is the first colour entry, because colour indexes are
  // the entry number plus 16, as the next test's 54 for entry 38 also shows.
  ASSERT_EQ(scheme->propertyCount, 2);
  EXPECT_STREQ(scheme->properties[0].name, "margin");
  EXPECT_EQ(scheme->properties[1].index, 16);
  EXPECT_STREQ(scheme->properties[1].name, "buttonface");
}

TEST_F(ScriptObjects, SchemeIndexesGiveMetricsAndColourEntriesAndNothingBeyond) {
  // Channels are 16 bits wide and a script sees the high byte of each: 0x1200, 0x3400 and 0x5600
  // become 0x12, 0x34 and 0x56. With red in the lowest byte that reads 0x563412.
  scheme_->setColor(38, UColor(0x1200, 0x3400, 0x5600));
  scheme_->setMetric(0, 7);
  struct Case {
    int32_t index;
    FResult status;
    int64_t value;
  };
  // The index is taken as a signed low byte. 0x100 + 54 has the low byte 54 and so reads entry 54
  // - 16 = 38, while 0x1FF has 0xFF, which is -1. Index 55 would be entry 39, one past the end.
  const Case cases[] = {
      {0, 0, 7},             // metric 0
      {54, 0, 0x563412},     // colour entry 38 as 0x00BBGGRR
      {55, 1, -99},          // beyond the colour entries: not handled, result untouched
      {-1, 1, -99},          // negative: not handled
      {0x1FF, 1, -99},       // only the low byte counts: -1
      {0x100 + 54, 0, 0x563412},
  };
  for (const Case& c : cases) {
    // The value -99 is a marker. Finding it again after an unhandled call proves that the result
    // was not written.
    FVariantValue result = intValue(-99);
    EXPECT_EQ(engine_->get("scheme", c.index, result), c.status) << c.index;
    EXPECT_EQ(result.getInt(), c.value) << c.index;
  }
  FVariantValue result;
  // Index 0 can be read as a metric but not written: the scheme refuses the property from a
  // script.
  EXPECT_EQ(engine_->globals["scheme"]->setProperty(0, &result), 1);
  // getColor by name; an unknown name is black, a missing name not handled.
  scheme_->setNamedColor("accent", UColor(0xAB00, 0xCD00, 0xEF00));
  ASSERT_EQ(engine_->invoke("scheme", 0, {textValue("accent")}, &result), 0);
  // Red 0xAB, green 0xCD and blue 0xEF are packed with red lowest, which gives 0xEFCDAB.
  EXPECT_EQ(result.getInt(), 0xEFCDAB);
  ASSERT_EQ(engine_->invoke("scheme", 0, {textValue("no such colour")}, &result), 0);
  EXPECT_EQ(result.getInt(), 0);
  EXPECT_EQ(engine_->invoke("scheme", 0, {textValue("")}, &result), 1);
  EXPECT_EQ(engine_->invoke("scheme", 0, {}, &result), 1);
}

TEST_F(ScriptObjects, RectsFromTheirFactoryAndEdgesThroughProperties) {
  struct Case {
    std::vector<FVariantValue> args;
    URect rect;
  };
  // Two arguments are a width and a height with the corner at 0, 0, and four are the edges. Three
  // fit neither form and leave the Rect empty.
  const std::vector<Case> cases = {
      {{intValue(10), intValue(20)}, URect(0, 0, 10, 20)},
      {{intValue(10), intValue(20), intValue(30)}, URect(0, 0, 0, 0)},
      {{intValue(1), intValue(2), intValue(3), intValue(4)}, URect(1, 2, 3, 4)},
      {{}, URect(0, 0, 0, 0)},
      // Numbers saturate at 32 bits; NaN is 0; a text is 0.
      {{floatValue(1e20), floatValue(std::nan("")), intValue(int64_t(1) << 40), textValue("7")},
       URect(std::numeric_limits<int32_t>::max(), 0, std::numeric_limits<int32_t>::max(), 0)},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The vector is passed by value, so the table's arguments stay as they are. Each round makes a
    // new Rect and releases it at its end.
    FScriptInterface* rect = construct(getRectScriptClass(), *engine_, cases[i].args);
    ASSERT_NE(rect, nullptr);
    const URect r = rectOf(rect);
    EXPECT_TRUE(r.left == cases[i].rect.left && r.top == cases[i].rect.top &&
                r.right == cases[i].rect.right && r.bottom == cases[i].rect.bottom)
        << "case " << i;
    rect->releaseThunk();
  }

  // Indexes 4 and 5 are width and height. They are not stored but move the far edge: with left 10,
  // writing width 5 puts right at 15, and reading the width gives 15 - 10 = 5.
  FScriptInterface* rect = construct(getRectScriptClass(), *engine_, {});
  FVariantValue v = intValue(10);
  ASSERT_EQ(rect->setProperty(0, &v), 0);  // left 10
  v = intValue(5);
  ASSERT_EQ(rect->setProperty(4, &v), 0);  // width 5
  FVariantValue out;
  rect->getProperty(0, &out);
  EXPECT_EQ(out.getInt(), 10);
  rect->getProperty(2, &out);
  EXPECT_EQ(out.getInt(), 15);
  rect->getProperty(4, &out);
  EXPECT_EQ(out.getInt(), 5);
  // Top takes 2.9 and keeps 2. Height 2.9 then gives 2 + 2.9 = 4.9 for the bottom, which is cut to
  // 4. Rounding at any of these steps would show a larger number.
  v = floatValue(2.9);  // the sum in floating point, then truncated
  rect->setProperty(1, &v);
  rect->setProperty(5, &v);
  rect->getProperty(3, &out);
  EXPECT_EQ(out.getInt(), 4);
  // Every index is handled; "set" with fewer than four arguments changes nothing.
  out = intValue(-5);
  // Status 0 does not mean that a value was written. For an index without an edge the marker -5 is
  // still there afterwards.
  EXPECT_EQ(rect->getProperty(9, &out), 0);
  EXPECT_EQ(out.getInt(), -5);
  FResult status = 1;
  // Three arguments are accepted with status 0 yet the edges stay, so right is still 15 from the
  // width written above. Four arguments then replace all edges.
  call(rect, 0, {intValue(1), intValue(1), intValue(1)}, nullptr, status, *engine_);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(rectOf(rect).right, 15);
  call(rect, 0, {intValue(1), intValue(2), intValue(3), intValue(4)}, nullptr, status, *engine_);
  EXPECT_EQ(rectOf(rect).bottom, 4);
  rect->releaseThunk();
}

TEST_F(ScriptObjects, BitmapsAreBoundedAndSectionsAreOwnedWrappers) {
  // Other tests may have left wrappers alive in the same process, so the test compares against
  // this starting count and not against zero.
  const int before = USBitmap::liveCount();
  // A width of 16385, a negative height and a number far beyond 32 bits are each refused with
  // null. The unchanged live count shows that a refusal leaves no half-made wrapper.
  EXPECT_EQ(construct(getBitmapScriptClass(), *engine_, {intValue(16385), intValue(4)}), nullptr);
  EXPECT_EQ(construct(getBitmapScriptClass(), *engine_, {intValue(4), intValue(-3)}), nullptr);
  EXPECT_EQ(construct(getBitmapScriptClass(), *engine_, {floatValue(1e30), intValue(4)}), nullptr);
  EXPECT_EQ(USBitmap::liveCount(), before);

  FScriptInterface* small = construct(getBitmapScriptClass(), *engine_, {});
  ASSERT_NE(small, nullptr);
  FVariantValue out;
  small->getProperty(0, &out);
  // Property 0 is the width and property 1 the height. Without arguments the bitmap is 1 pixel
  // wide.
  EXPECT_EQ(out.getInt(), 1);

  FScriptInterface* bitmap = construct(getBitmapScriptClass(), *engine_, {intValue(20), intValue(10), intValue(32)});
  ASSERT_NE(bitmap, nullptr);
  bitmap->getProperty(1, &out);
  EXPECT_EQ(out.getInt(), 10);
  FScriptInterface* part = construct(getRectScriptClass(), *engine_,
                                     {intValue(2), intValue(2), intValue(8), intValue(6)});
  FScriptInterface* empty = construct(getRectScriptClass(), *engine_, {});
  FResult status = 0;
  // A wrong object (a bitmap where a Rect is asked), an empty Rect and no argument: not handled.
  for (FScriptInterface* wrong : {small, empty}) {
    call(bitmap, 0, {objectValue(wrong)}, &out, status, *engine_);
    EXPECT_EQ(status, 1);
  }
  call(bitmap, 0, {}, &out, status, *engine_);
  EXPECT_EQ(status, 1);
  {
    // The inner block sets the lifetime. The section's wrapper belongs to this value, so it must
    // go when the block ends, and the count after the block checks that.
    FVariantValue section;
    call(bitmap, 0, {objectValue(part)}, &section, status, *engine_);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(section.getFlags() & FVariantValue::kOwned);
    FScriptObject* wrapper = scriptObjectOf(section, "Bitmap");
    ASSERT_NE(wrapper, nullptr);
    FVariantValue width;
    wrapper->getProperty(0, &width);
    // The part runs from x 2 to x 8, so the section is 6 wide. The live count is three above the
    // start here: small, bitmap and the section.
    EXPECT_EQ(width.getInt(), 6);
    EXPECT_EQ(USBitmap::liveCount(), before + 3);
  }  // the value held the section's only reference
  EXPECT_EQ(USBitmap::liveCount(), before + 2);
  // A copy of a wrapper holds its own reference to the bitmap.
  auto* original = static_cast<USBitmap*>(scriptObjectOf(objectValue(bitmap), "Bitmap"));
  ASSERT_NE(original, nullptr);
  const int references = original->getBitmap()->getRefCount();
  // Copying a wrapper shares the pixels: both wrappers name the same bitmap, whose count goes up
  // by one and falls again when the copy is released.
  CmObject* copy = original->clone();
  EXPECT_EQ(static_cast<USBitmap*>(copy)->getBitmap(), original->getBitmap());
  EXPECT_EQ(original->getBitmap()->getRefCount(), references + 1);
  copy->release();
  EXPECT_EQ(original->getBitmap()->getRefCount(), references);
  for (FScriptInterface* object : {small, bitmap, part, empty}) object->releaseThunk();
  EXPECT_EQ(USBitmap::liveCount(), before);
}

TEST_F(ScriptObjects, TheSkinCachesOneWrapperPerNameAndAddsBitmapsToTheDescription) {
  UIWizard* wizard = UIWizard::instance();
  // The wizard is one instance for the whole process. Its description is reset at both ends of the
  // test, so that "knob" is neither found here beforehand nor left for a later test.
  wizard->setDescription(nullptr);
  FScriptInterface* made = construct(getBitmapScriptClass(), *engine_, {intValue(3), intValue(3), intValue(32)});
  FVariantValue first, second;
  EXPECT_EQ(engine_->invoke("skin", 0, {textValue("knob")}, &first), 1);  // no such bitmap yet
  // Method 1 adds a bitmap under a name and method 0 looks it up. The attempt after this one, with
  // a scheme object under the same name, is refused and leaves the added bitmap in place.
  ASSERT_EQ(engine_->invoke("skin", 1, {textValue("knob"), objectValue(made)}), 0);
  EXPECT_EQ(engine_->invoke("skin", 1, {textValue("knob"), objectValue(engine_->globals["scheme"])}), 1);
  ASSERT_EQ(engine_->invoke("skin", 0, {textValue("knob")}, &first), 0);
  ASSERT_EQ(engine_->invoke("skin", 0, {textValue("knob")}, &second), 0);
  // The second lookup gives the very same wrapper. It is not the one the test added but one of the
  // skin's own around the same bitmap, which the checks on made show.
  EXPECT_EQ(first.getInterface(), second.getInterface());
  EXPECT_NE(first.getInterface(), static_cast<FUnknown*>(made));
  // The cache keeps the reference, so the value handed to the script must not be marked as owned.
  // Otherwise the value would release a reference that belongs to the skin.
  EXPECT_FALSE(first.getFlags() & FVariantValue::kOwned);
  FScriptObject* wrapper = scriptObjectOf(first, "Bitmap");
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(static_cast<USBitmap*>(wrapper)->getBitmap(), static_cast<USBitmap*>(
      scriptObjectOf(objectValue(made), "Bitmap"))->getBitmap());
  EXPECT_EQ(engine_->invoke("skin", 0, {}, &first), 1);
  // A copy of the skin holds its own references to the cached wrappers.
  const int live = USBitmap::liveCount();
  auto* skin = static_cast<USSkin*>(scriptObjectOf(objectValue(engine_->globals["skin"]), "Skin"));
  ASSERT_NE(skin, nullptr);
  CmObject* copy = skin->clone();
  // The copy starts with the one cached wrapper. Releasing it must leave the number of live
  // wrappers as it was, because the original skin still refers to its own.
  EXPECT_EQ(static_cast<USSkin*>(copy)->countCached(), 1);
  copy->release();
  EXPECT_EQ(USBitmap::liveCount(), live);
  made->releaseThunk();
  wizard->setDescription(nullptr);
}

// A window over a white DIB with a view in it, for the port and the graphics view.
struct DrawRig {
  // The canvas has to be declared before device, because members are initialised in that order and
  // the device is built on the canvas's DC. Canvas and window are both 64 by 32, so window and
  // pixel coordinates agree.
  DibCanvas canvas{64, 32};
  UWindow* window = new UWindow(URect(0, 0, 64, 32), "script window");
  UPhysicalDrawDevice* device = new UPhysicalDrawDevice(canvas.dc());
  DrawRig() { window->setDrawDevice(device); }
  // The window is closed while its draw device still exists. After that the rig gives up its
  // references to both.
  ~DrawRig() {
    window->close();
    device->release();
    window->release();
  }
};

TEST_F(ScriptObjects, SetPenTakesColourNumbersAndThePortAnswersOnlyWhileBound) {
  EXPECT_EQ(engine_->invoke("port", 2, {intValue(255)}), 1);  // no draw port
  DrawRig rig;
  UView* view = new UView(URect(0, 0, 20, 20), "bound");
  rig.window->addSubView(view);
  rig.window->open();
  // Binding a view serves two globals at once: the port gets a draw port and the view object gets
  // the view to read from. Setting null below undoes both.
  context_->setView(view);
  auto* port = static_cast<USDrawDevice*>(scriptObjectOf(objectValue(engine_->globals["port"]), "Port"));
  ASSERT_NE(port, nullptr);
  ASSERT_NE(port->getDrawPort(), nullptr);
  struct Case {
    FVariantValue colour;
    uint16_t red, green, blue;
  };
  // The lowest byte of the number is red, then green, then blue, and each byte becomes the high
  // byte of a 16-bit channel. So 65280, which is 0xFF00, gives green 0xFF00. The float is accepted
  // too but sets black.
  const Case cases[] = {
      {intValue(255), 0xFF00, 0, 0},
      {intValue(65280), 0, 0xFF00, 0},
      {intValue(0xFF0000), 0, 0, 0xFF00},
      {floatValue(255.0), 0, 0, 0},  // only an integer counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine_->invoke("port", 2, {c.colour}), 0);
    // The pen is read from the port's current draw port in each round, so the check sees what
    // drawing would use and not a copy held by the script object.
    const UColor& pen = port->getDrawPort()->getPen()->getColor();
    EXPECT_EQ(pen.getRed(), c.red);
    EXPECT_EQ(pen.getGreen(), c.green);
    EXPECT_EQ(pen.getBlue(), c.blue);
  }
  EXPECT_EQ(engine_->invoke("port", 0, {intValue(3)}), 0);  // too few: handled, nothing drawn
  // The view object reads the bound view.
  FVariantValue out;
  ASSERT_EQ(engine_->get("view", 1, out), 0);
  EXPECT_EQ(out.getInt(), 20);
  ASSERT_EQ(engine_->get("view", 0, out), 0);
  EXPECT_STREQ(out.getText(), "bound");
  FVariantValue title = textValue("renamed");
  // Writing property 0 through the script object renames the bound view itself, as the view's own
  // getName() confirms.
  engine_->globals["view"]->setProperty(0, &title);
  EXPECT_STREQ(view->getName().text(), "renamed");
  context_->setView(nullptr);
  EXPECT_EQ(port->getDrawPort(), nullptr);
  // An unbound view object answers status 1, just as the port did before a view was set.
  EXPECT_EQ(engine_->get("view", 1, out), 1);
}

TEST_F(ScriptObjects, AGraphicsViewsScriptDrawsLinesIntoTheWindowsDib) {
  engine_->scripts[7] = [](RecordingEngine& engine) {
    FVariantValue width;
    engine.get("view", 1, width);
    engine.invoke("port", 2, {intValue(255)});  // red
    engine.invoke("port", 1, {intValue(2), intValue(5)});
    engine.invoke("port", 0, {width, intValue(5)});
    engine.invoke("port", 2, {intValue(65280)});  // green
    engine.invoke("port", 1, {intValue(4), intValue(8)});
    engine.invoke("port", 0, {intValue(4), intValue(15)});
  };
  auto* script = new UIScript(7);
  DrawRig rig;
  UIViewMaking making;
  making.rect = URect(10, 10, 40, 30);
  making.title = "drawn";
  making.object = script;
  // The lambda is called on the spot. It fills in the class name last and hands the finished
  // description to the factory.
  UView* view = makeViewByName([&] {
    making.className = "UGraphicsView";
    return making;
  }());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->isKindOf("UGraphicsView"));
  // One reference is the test's and one the view's. The clone adds a third, and once the clone and
  // the test have let go, the view alone keeps the script alive.
  EXPECT_EQ(script->getRefCount(), 2);
  CmObject* copy = view->clone();
  EXPECT_EQ(script->getRefCount(), 3);
  copy->release();
  script->release();
  EXPECT_EQ(script->getRefCount(), 1);
  rig.window->addSubView(view);
  rig.window->open();
  // Drawing the window makes the view run its script through the engine. Nothing has been painted
  // by it before this call.
  rig.window->draw(URect(0, 0, 64, 32));
  // Red from x 12 to before x 40 on row 15 (the view's row 5), green down column 14.
  EXPECT_EQ(rig.canvas.at(12, 15), 0xFF0000u);
  // The canvas gives colours as 0xRRGGBB, the reverse of the script's order, so script colour 255
  // reads 0xFF0000 here.
  EXPECT_EQ(rig.canvas.at(30, 15), 0xFF0000u);
  EXPECT_EQ(rig.canvas.at(14, 18), 0x00FF00u);
  EXPECT_EQ(rig.canvas.at(14, 24), 0x00FF00u);
  // The green line goes from view row 8 to row 15, which is window rows 18 to 25 with the end
  // point left out. Row 26 therefore stays white.
  EXPECT_EQ(rig.canvas.at(14, 26), 0xFFFFFFu);
  EXPECT_EQ(rig.canvas.at(5, 15), 0xFFFFFFu);  // outside the view
  // After the run the port and view objects are bound to nothing.
  auto* port = static_cast<USDrawDevice*>(scriptObjectOf(objectValue(engine_->globals["port"]), "Port"));
  EXPECT_EQ(port->getDrawPort(), nullptr);
  FVariantValue out;
  EXPECT_EQ(engine_->get("view", 1, out), 1);
}

// A command handler that records what it is asked.
class RecordingHandler final : public ICommandHandler {
 public:
  FResult FW_COMCALL queryInterface(const FUID&, void** object) override {
    if (object) *object = nullptr;
    return kNoInterface;
  }
  // The handler lives on the test's stack. Its counts are constants, so no release can lead to its
  // deletion, and the test must unregister it before it goes out of scope.
  uint32_t FW_COMCALL addRefThunk() override { return 2; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  // It answers for "Script" and "Go" alone and gives 1 for anything else, which leaves both
  // counters as they are. The flag decides which counter a known command raises.
  FResult FW_COMCALL interpretCommand(const char* category, const char* name, bool checkOnly) override {
    if (std::string(category) != "Script" || std::string(name) != "Go") return 1;
    (checkOnly ? asked : performed) += 1;
    return 0;
  }
  int asked = 0, performed = 0;
};

// The same with a running application, its controller on the injected clock.
class ScriptObjectsInApplication : public ScriptObjects {
 protected:
  void SetUp() override {
    // The context has to exist before the application does, so the base fixture runs first here
    // and last in TearDown().
    ScriptObjects::SetUp();
    context_->addRef();  // the application's shut-down releases the UI context
    // Named after the program, so that copies running side by side are no second start.
    UController::setApplicationName(window_test_support::appName());
    application_ = new UApplication(UController::kSingleFrame, window_test_support::appName(), false);
    ASSERT_FALSE(application_->isStartAborted());
    // With the fake clock in place, time stands still until a test moves clock_.ticks, and timers
    // can be delivered by hand.
    application_->getController()->setSystem(&clock_);
  }
  // The controller lets go of the clock first, because clock_ belongs to the fixture. The
  // application then shuts down and uses up the extra context reference. A quit message left in
  // the queue is removed, and the base fixture releases the rest.
  void TearDown() override {
    application_->getController()->setSystem(nullptr);
    application_->release();
    shell_test_support::dropQuit();
    ScriptObjects::TearDown();
  }
  UController& controller() { return *application_->getController(); }

  UApplication* application_ = nullptr;
  FakeSystem clock_;
};

TEST_F(ScriptObjects, WithoutARunningApplicationTheAppObjectHandlesNothing) {
  // The checks below mean nothing if an application from another test is still alive, so that is
  // ruled out first.
  ASSERT_EQ(UApplication::get(), nullptr);
  FVariantValue out;
  EXPECT_EQ(engine_->get("theApp", 0, out), 1);
  EXPECT_EQ(engine_->invoke("theApp", 0, {textValue("Script"), textValue("Go")}, &out), 1);
}

TEST_F(ScriptObjectsInApplication, CommandWithZeroOnlyAsksOtherwisePerforms) {
  RecordingHandler handler;
  GCommandManager& manager = GCommandManager::get();
  // The manager is shared by the whole process and is given the address of a local object. The
  // removal at the end of the test is therefore required.
  manager.addCommandHandler(&handler);
  FVariantValue out;
  ASSERT_EQ(engine_->get("theApp", 0, out), 0);
  EXPECT_STREQ(out.getText(), window_test_support::appName());
  struct Case {
    std::vector<FVariantValue> args;
    FResult status;
    int asked, performed;
  };
  // Only an integer 0 as third argument turns the call into a question. Without a third argument,
  // or with the float 0.0, the command is performed. Category and name must both be texts, so the
  // number 3 is refused before the handler hears of it.
  const std::vector<Case> cases = {
      {{textValue("Script"), textValue("Go"), intValue(0)}, 0, 1, 0},
      {{textValue("Script"), textValue("Go"), intValue(1)}, 0, 0, 1},
      {{textValue("Script"), textValue("Go")}, 0, 0, 1},
      {{textValue("Script"), textValue("Go"), floatValue(0.0)}, 0, 0, 1},  // not an integer
      {{textValue("Script"), textValue("")}, 1, 0, 0},
      {{intValue(3), textValue("Go")}, 1, 0, 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    handler.asked = handler.performed = 0;
    // The marker -1 makes sure that the 1 checked below was written by this call and was not left
    // from the case before.
    out = intValue(-1);
    EXPECT_EQ(engine_->invoke("theApp", 0, cases[i].args, &out), cases[i].status) << i;
    EXPECT_EQ(handler.asked, cases[i].asked) << i;
    EXPECT_EQ(handler.performed, cases[i].performed) << i;
    if (cases[i].status == 0) {
      EXPECT_EQ(out.getInt(), 1) << i;
    }
  }
  manager.removeCommandHandler(&handler);
}

TEST_F(ScriptObjectsInApplication, TimersTickOnTheControllerAndStopUnlessTheHandlerGivesOne) {
  // The comma expression fills the result first and then gives the status. The five handlers
  // differ in what they leave: integer 0, nothing, the text "1", integer 1, and integer 1 together
  // with a failing status.
  engine_->functions[1] = [](FScriptResult& r) { return r.value.setInt(0), FResult(0); };
  engine_->functions[2] = [](FScriptResult&) { return FResult(0); };
  engine_->functions[3] = [](FScriptResult& r) { return r.value.setText("1", false), FResult(0); };
  engine_->functions[4] = [](FScriptResult& r) { return r.value.setInt(1), FResult(0); };
  engine_->functions[5] = [](FScriptResult& r) { return r.value.setInt(1), FResult(1); };  // fails
  struct Case {
    uint32_t handler;
    bool keepsTicking;
  };
  // Only handler 4 goes on. It succeeds and leaves a non-zero integer. A text "1" does not count,
  // and neither does a 1 from a call that failed.
  const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, true}, {5, false}};
  const int timersBefore = USTimer::liveCount();
  for (const Case& c : cases) {
    FScriptInterface* object = construct(getTimerScriptClass(), *engine_, {intValue(40), functionValue(c.handler)});
    ASSERT_NE(object, nullptr);
    auto* timer = static_cast<USTimer*>(scriptObjectOf(objectValue(object), "Timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getPeriod(), 40);
    FVariantValue out;
    FResult status = 1;
    call(object, 0, {}, &out, status, *engine_);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.getInt(), 1);
    UTimer* record = timer->getTimerRecord();
    ASSERT_NE(record, nullptr) << c.handler;
    EXPECT_EQ(record->interval, 40);
    // "start" on a running timer changes nothing and gives 1.
    call(object, 0, {}, &out, status, *engine_);
    EXPECT_EQ(out.getInt(), 1);
    // The same record as before shows that the second "start" did not replace the running timer
    // with another one.
    EXPECT_EQ(timer->getTimerRecord(), record);
    // The loop ends early once the timer has stopped and its record is null. Handler 4 is thus
    // called three times and each of the others once.
    for (int tick = 0; tick < 3 && timer->getTimerRecord(); ++tick) {
      // The clock moves by one full period before each delivery, so the timer is due when the
      // controller handles it.
      clock_.ticks += 40;
      controller().deliverTimer(timer->getTimerRecord());
    }
    EXPECT_EQ(engine_->calls[int32_t(c.handler)], c.keepsTicking ? 3 : 1) << c.handler;
    // The handler gets an argument list that is empty. No list at all would have been recorded as
    // -1.
    EXPECT_EQ(engine_->lastCallCount, 0);
    EXPECT_EQ(timer->getTimerRecord() != nullptr, c.keepsTicking) << c.handler;
    object->releaseThunk();  // a running timer stops with its object
  }
  EXPECT_EQ(USTimer::liveCount(), timersBefore);

  // Without a handler "start" reports the script error and gives 0; "period" keeps a non-zero.
  FScriptInterface* bare = construct(getTimerScriptClass(), *engine_, {});
  FVariantValue out;
  ASSERT_EQ(bare->getProperty(0, &out), 0);
  EXPECT_EQ(out.getInt(), USTimer::kDefaultPeriod);
  FVariantValue zero = intValue(0);
  // A period of 0 is ignored, so the default read just before must still be there.
  bare->setProperty(0, &zero);
  bare->getProperty(0, &out);
  EXPECT_EQ(out.getInt(), USTimer::kDefaultPeriod);
  FResult status = 1;
  call(bare, 0, {}, &out, status, *engine_);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.getInt(), 0);
  // The call itself has status 0. The failure shows in the result 0 and in this one message, which
  // is the single error the whole test has caused.
  EXPECT_EQ(engine_->errors, std::vector<std::string>{"Timer::onTimer not assigned!"});
  // "onTimer" takes a function reference; anything else clears it.
  FVariantValue handler = functionValue(4);
  bare->setProperty(1, &handler);
  bare->getProperty(1, &out);
  EXPECT_TRUE(out.getFlags() & kScriptFunction);
  EXPECT_EQ(out.getFunction(), 4u);
  FVariantValue text = textValue("handler");
  bare->setProperty(1, &text);
  bare->getProperty(1, &out);
  // After a text is assigned the property still reads, but with function handle 0, which stands
  // for no handler.
  EXPECT_EQ(out.getFunction(), 0u);
  bare->releaseThunk();
}

TEST_F(ScriptObjectsInApplication, ATimerThatOutlivesItsContextCallsNothing) {
  engine_->functions[4] = [](FScriptResult& r) { return r.value.setInt(1), FResult(0); };
  FScriptInterface* object = construct(getTimerScriptClass(), *engine_, {intValue(40), functionValue(4)});
  auto* timer = static_cast<USTimer*>(scriptObjectOf(objectValue(object), "Timer"));
  ASSERT_NE(timer, nullptr);
  FVariantValue out;
  FResult status = 1;
  call(object, 0, {}, &out, status, *engine_);
  ASSERT_NE(timer->getTimerRecord(), nullptr);
  // The handler gives 1, so the timer is still running after this tick. That is needed for the
  // second delivery, which must find a record and still call nothing.
  controller().deliverTimer(timer->getTimerRecord());
  EXPECT_EQ(engine_->calls[4], 1);
  // This uses up the reference the fixture added for the application's shut-down. TearDown() can
  // still release context_ afterwards.
  UIScriptContext::destroy();  // the test still holds the context, no longer the UI context
  controller().deliverTimer(timer->getTimerRecord());
  EXPECT_EQ(engine_->calls[4], 1);
  object->releaseThunk();
}

TEST_F(ScriptObjectsInApplication, RandomCallsOnEveryObjectLeaveNoWrapperOrTimerBehind) {
  // Four fixed seeds give four rounds of 400 calls. The seed is printed on failure, so the failing
  // round can be run again by itself, and an empty problem text means that the round found nothing
  // wrong.
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const script_object_fuzz::Outcome outcome = script_object_fuzz::runScriptObjectRound(seed, 400);
    EXPECT_EQ(outcome.calls, 400) << seed;
    EXPECT_EQ(outcome.problem, "") << seed;
  }
}

}  // namespace script_object_tests
