// The script engine binding on the stand-in engine component (fw_shell_testscript.dll): the
// engine lookup, compiling, results, the error line on a console, host commands, a skin's
// named scripts and "onLoad", a switch's "inline:" handler and object arguments.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/app/CommandHost.h"
#include "framework/app/CommandManager.h"
#include "framework/base/Allocators.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Variant.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Console.h"
#include "framework/io/Path.h"
#include "framework/shell/Registration.h"
#include "framework/shell/ScriptEngine.h"
#include "framework/skin/EventHandlers.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/DescriptionReader.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/View.h"

namespace script_binding_test {

// A bare file name, resolved against the current directory when the library is added, so the tests
// must run from the folder that holds it.
const char kLibrary[] = "fw_shell_testscript.dll";

// Reads one of the engine library's counters by name. It never loads the library: -2 means that
// the module is not in the process or lacks the export.
int32_t engineCount(const char* what) {
  HMODULE module = GetModuleHandleA(kLibrary);
  if (!module) return -2;
  using Count = int32_t (*)(const char*);
  // GetProcAddress returns an untyped entry point, so Count has to match the exported function's
  // signature by hand; nothing checks it.
  auto count = reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(module, "testScriptCount")));
  return count ? count(what) : -2;
}

// Puts the stand-in engine's library into the component registry (once).
bool addEngineLibrary() {
  char full[MAX_PATH] = {0};
  if (!GetFullPathNameA(kLibrary, MAX_PATH, full, nullptr)) return false;
  FNPath path(full, FPath::kFile);
  FComponentRegistry::instance().addModule(&path);
  // Exactly one class has to be registered. sharedProbe() calls this again after the lookup test
  // did, so adding the same module twice must leave the count at one.
  return FComponentRegistry::instance().countClasses("ScriptEngine") == 1;
}

// Every line written.
class ConsoleDouble : public FConsole {
 public:
  // Appends without a separator, so the line ends in the expected texts below come from the code
  // that reports.
  int32_t write(const char* text) override {
    written += text;
    return int32_t(std::strlen(text));
  }
  std::string written;
};

// A scriptable object: method "hit" (text) logs, "add" (a, b) sums, "take" (Probe) answers the
// other's value; property "value".
class Probe : public FScriptObject {
  CM_CLASS_NAME(Probe, FScriptObject)
 public:
  // Properties and methods are numbered separately, so kValue and kHit may both be 1. kTake is
  // negative so that a signed index also makes the way through the engine and back.
  enum : int32_t { kValue = 1, kHit = 1, kAdd = 2, kTake = -3 };
  explicit Probe(int64_t value = 0) : value(value) {}
  // The description is filled on the first call and then stays at one static address, which
  // getClassInfo() and registerClass() both hand out. The counts passed to fillScriptClassInfo
  // must match the two tables.
  static const FScriptClassInfo& info() {
    static const FScriptPropertyInfo properties[] = {{kValue, "value", 0}};
    static const FScriptMethodInfo methods[] = {
        {kHit, "hit", 1, 0}, {kAdd, "add", 2, 0}, {kTake, "take", 1, 0}};
    static FScriptClassInfo made;
    static bool filled = false;
    if (!filled) fillScriptClassInfo(made, "Probe", &Probe::create, properties, 1, methods, 3);
    filled = true;
    return made;
  }
  // Serves "new Probe(31)" in a script. getInterface() adds no reference, so the caller receives
  // the one from creation. Without arguments the value is 0.
  static FScriptInterface* FW_COMCALL create(FScriptArgs* args) {
    auto* probe = new Probe(args && args->count > 0 ? int64_t(scriptNumberOf(args->items[0])) : 0);
    return probe->getInterface();
  }
  const FScriptClassInfo* FW_COMCALL getClassInfo() override { return &info(); }
  FResult FW_COMCALL getProperty(int32_t index, FVariantValue* result) override {
    if (scriptIndexOf(index) != kValue) return 1;
    result->setInt(value);
    return 0;
  }
  // The number passes through a conversion to int64_t, so a fraction is cut off. Like the getter,
  // it answers 1 for an index that is not its own and 0 on success.
  FResult FW_COMCALL setProperty(int32_t index, const FVariantValue* in) override {
    if (scriptIndexOf(index) != kValue) return 1;
    value = int64_t(scriptNumberOf(*in));
    return 0;
  }
  FResult FW_COMCALL invoke(int32_t index, FScriptArgs* args, FVariantValue* result) override {
    switch (scriptIndexOf(index)) {
      case kHit:
        // An argument without the text flag, or none at all, is logged as "?", so a wrongly passed
        // value shows up in the log comparison.
        log.push_back(args->count > 0 && (args->items[0].getFlags() & FVariantValue::kText)
                          ? args->items[0].getText()
                          : "?");
        return 0;
      case kAdd:
        // The sum is made before the cut to an integer: 1.25 + 2.5 is 3.75 and gives 3, where
        // cutting each operand first would also give 3 but 1.5 + 1.5 would give 2.
        result->setInt(int64_t(scriptNumberOf(args->items[0]) + scriptNumberOf(args->items[1])));
        return 0;
      case kTake: {
        // scriptObjectOf answers only for the exact class name, which is what makes the
        // static_cast valid. A plain number such as 5 yields null, and the result is then -1.
        auto* other = args->count > 0 ? static_cast<Probe*>(scriptObjectOf(args->items[0], "Probe"))
                                      : nullptr;
        result->setInt(other ? other->value : -1);
        return 0;
      }
      default:
        return 1;
    }
  }
  int64_t value;
  std::vector<std::string> log;
};

// Records how commands are asked for.
class CommandProbe : public ICommandHandler {
 public:
  FResult FW_COMCALL queryInterface(const FUID&, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  // The counts are constant because the handler lives on a test's stack and is never deleted
  // through a reference. It must therefore be taken out of the manager before its scope ends.
  uint32_t FW_COMCALL addRefThunk() override { return 2; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  // Other categories are declined and not recorded, so the list holds only this test's commands.
  // The prefix tells a query ("ask") from an execution ("run").
  FResult FW_COMCALL interpretCommand(const char* category, const char* name, bool checkOnly) override {
    if (std::strcmp(category, "ScriptTest") != 0) return kResultFalse;
    calls.push_back(std::string(checkOnly ? "ask " : "run ") + name);
    return kResultOk;
  }
  std::vector<std::string> calls;
};

// The view binding as the script objects install it.
class GlobalsDouble : public UIScriptGlobals {
 public:
  void registerGlobals(UIScriptContext&) override { ++registered; }
  // Null is recorded too, so a test can see that the binding was cleared after a run as well as
  // set before it.
  void setView(UIScriptContext&, UView* view) override { views.push_back(view); }
  int registered = 0;
  std::vector<UView*> views;
};

// Static because the installed pointer is used from the first test until the last one uninstalls
// it.
GlobalsDouble& globals() {
  static GlobalsDouble made;
  return made;
}

// The context made once for the program, with a global "probe".
Probe* sharedProbe() {
  // Only a success is kept; after a failure the next call tries again. The registration of the
  // shell and the install of globals() are left to the lookup test, which runs before the first
  // caller.
  static Probe* probe = nullptr;
  if (probe) return probe;
  if (!addEngineLibrary() || !UIScriptContext::create()) return nullptr;
  probe = new Probe(3);
  // setGlobalObject takes over the creation reference, so this second one keeps the probe alive
  // after the engine is gone. The shutdown test counts on exactly these two.
  probe->addRef();  // one for the engine, one kept here
  FScriptEngine* engine = UIScriptContext::getInstance()->getEngine();
  engine->setGlobalObject("probe", probe->getInterface());
  engine->registerClass(&Probe::info());
  return probe;
}

// Owns a description parsed from text. The pointer stays null when parsing yields none, so tests
// assert on it first. The path needs no real file: it names the source in error lines, as in
// "C:\skins\one.xml@broken(3)".
struct Description {
  explicit Description(const std::string& text, const char* path) {
    UIDescriptionReader reader(text.data(), int(text.size()));
    reader.parse(nullptr);
    description = reader.detachDescription(false);
    if (description) description->setPath(FNPath(path, FPath::kFile));
  }
  ~Description() {
    if (description) description->release();
  }
  UIDescription* description = nullptr;
};

// A length of -1 compiles up to the terminating zero. The result is a script handle, or 0 when
// nothing was compiled.
int32_t compileText(const char* text, int32_t length = -1) {
  return UIScriptContext::getInstance()->compile(text, length);
}

// Runs text compiled in the UI context; the result kept as a variant.
bool runText(const char* text, CmVariant& result) {
  // A failed compile and a failed run both give false; tests tell them apart by the line on the
  // console.
  const int32_t handle = compileText(text);
  if (!handle) return false;
  FScript script(handle, UIScriptContext::getInstance());
  return script.run(&result);
}

// Has to run before the other tests: it expects create() to fail, which holds only until
// addEngineLibrary() has put the component into the registry.
TEST(ScriptEngineLookup, WithoutTheComponentCreateIsFalseEachTimeAndLooksAgain) {
  registerFrameworkShell();
  UIScriptGlobals::install(&globals());
  Description skin("<skin><scripts><script name=\"onLoad\">return 5</script></scripts></skin>",
                   "C:\\skins\\none.xml");
  ASSERT_NE(skin.description, nullptr);
  // The second pass shows that the first failure left nothing behind that would stop a later
  // lookup.
  for (int call = 0; call < 2; ++call) {
    EXPECT_FALSE(UIScriptContext::create());
    EXPECT_EQ(UIScriptContext::getInstance(), nullptr);
    ASSERT_NE(FScriptEngineList::getInstance(), nullptr);
    EXPECT_EQ(FScriptEngineList::getInstance()->getCount(), 0) << "nothing kept, so looked up again";
  }
  // No context: the skin compiles and runs nothing.
  EXPECT_EQ(UIScriptHost::get(), nullptr);
  EXPECT_EQ(skin.description->getScript("onLoad"), nullptr);
  EXPECT_EQ(skin.description->runOnLoad(), 0);

  ASSERT_TRUE(addEngineLibrary());
  EXPECT_TRUE(UIScriptContext::create());
  UIScriptContext* context = UIScriptContext::getInstance();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(FScriptEngineList::getInstance()->getCount(), 1);
  EXPECT_EQ(globals().registered, 1);
  // A repeated create() reports success without making a context or registering the globals again.
  EXPECT_TRUE(UIScriptContext::create());
  EXPECT_EQ(UIScriptContext::getInstance(), context) << "one context";
  EXPECT_EQ(globals().registered, 1);
  EXPECT_NE(UIScriptHost::get(), nullptr);
  // The same description answered null for this script before the context existed, so that earlier
  // miss must not have been remembered.
  EXPECT_EQ(skin.description->runOnLoad(), 5);
}

TEST(ScriptCompile, EmptyTextsCallNoEngineAndLengthMinusOneRunsToTheZero) {
  ASSERT_NE(sharedProbe(), nullptr);
  // The engine's counters run on across tests, so only the difference from this starting value
  // says anything.
  const int32_t before = engineCount("compile");
  EXPECT_EQ(compileText(""), 0);
  EXPECT_EQ(compileText(nullptr), 0);
  EXPECT_EQ(compileText("return 1", 0), 0);
  EXPECT_EQ(engineCount("compile"), before) << "no engine call";

  EXPECT_NE(compileText("return 7"), 0);
  // "return 7" is eight bytes, so the terminating zero is not counted.
  EXPECT_EQ(engineCount("length"), 8);
  // Nine bytes end right after "return 42". The brackets behind them would be a syntax error if
  // the length were ignored.
  const int32_t cut = compileText("return 42 )))", 9);
  EXPECT_NE(cut, 0) << "only the given bytes are compiled";
  EXPECT_EQ(engineCount("length"), 9);
  FScript script(cut, UIScriptContext::getInstance());
  CmVariant result;
  EXPECT_TRUE(script.run(&result));
  EXPECT_EQ(result.getInt64(), 42);
}

TEST(ScriptCompile, ResultsCallsAndPropertiesOnGlobalsAndNewObjects) {
  Probe* probe = sharedProbe();
  ASSERT_NE(probe, nullptr);
  struct Case {
    const char* text;
    int64_t number;
    const char* words;  // the text result, when not null
  };
  // The cases share the global probe, so an assignment such as probe.value = 9 outlasts its own
  // case. The 20-digit number exceeds 64 bits and is held at INT64_MAX, and take(p) reaches Probe
  // through the negative index.
  const Case cases[] = {
      {"return -12", -12, nullptr},
      {"return 99999999999999999999", INT64_MAX, nullptr},
      {"return probe.add(1.25, 2.5)", 3, nullptr},
      {"return \"words\"", 0, "words"},
      {"return probe.add(2, 40)", 42, nullptr},
      {"probe.value = 9\nreturn probe.value", 9, nullptr},
      {"var p = new Probe(31)\nreturn p.value", 31, nullptr},
      {"var p = new Probe(8)\nreturn probe.take(p)", 8, nullptr},
      {"return probe.take(5)", -1, nullptr},
      {"function twice(x)\nreturn probe.add(x, x)\nend\nreturn twice(21)", 42, nullptr},
      {"return DebugPrint(\"ignored\")", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CmVariant result;
    ASSERT_TRUE(runText(c.text, result));
    if (c.words) {
      EXPECT_STREQ(result.getText(), c.words);
    } else {
      EXPECT_EQ(result.getInt64(), c.number);
    }
  }
  // Handle 0 is what a failed compile returns; running it is a plain failure.
  FScript none(0, UIScriptContext::getInstance());
  EXPECT_FALSE(none.run(nullptr));
}

TEST(ScriptErrors, TheErrorLineGoesToTheConsoleOnlyWhenThereIsOne) {
  ASSERT_NE(sharedProbe(), nullptr);
  UIScriptContext* context = UIScriptContext::getInstance();
  // All fields but the line are zero. The format "%s(%d): Error %s: '%s' %s\n" then gives "(12):
  // Error : '' \n": null texts and code 0 each print as nothing, while the spaces and quotes stay.
  FScriptError bare{};
  bare.line = 12;
  context->report(nullptr, &bare);  // no console: dropped

  auto* console = new ConsoleDouble;
  context->setConsole(console);
  // The context holds a reference of its own beside the one from creation, and gives it back when
  // the console is replaced by null.
  EXPECT_EQ(console->getRefCount(), 2);
  context->report(nullptr, &bare);
  EXPECT_EQ(console->written, "(12): Error : '' \n");

  console->written.clear();
  FScriptError full{};
  full.code = 7;
  full.detail = "x";
  full.sourceName = "s";
  full.line = 3;
  full.message = "bad";
  context->report(nullptr, &full);
  EXPECT_EQ(console->written, "s(3): Error 7: 'x' bad\n");

  // Through the engine: a syntax error with its line and token, a failing run.
  console->written.clear();
  EXPECT_EQ(compileText("var a = 1\nvar b = = 2"), 0);
  EXPECT_EQ(console->written, "(2): Error 1: '=' unexpected token\n");
  console->written.clear();
  CmVariant result;
  EXPECT_FALSE(runText("probe.nothing(1)", result));
  EXPECT_EQ(console->written, "(1): Error 2: 'nothing' method not handled\n");

  // The format comes from the translation tables, taken only with the same conversions.
  struct Translation {
    const char* text;
    const char* expected;
  };
  // Static because the translator lambda below captures nothing and can reach the current text
  // only this way.
  static const char* gTranslated = nullptr;
  // The first text keeps the order %s %d %s %s %s and is used. The second has %s in place of %d,
  // which would make the formatter read the line number as a pointer, so the built-in format is
  // used instead.
  const Translation translations[] = {
      {"%s(%d): Fehler %s: '%s' %s\n", "s(3): Fehler 7: 'x' bad\n"},
      {"%s(%s): Fehler %s: '%s' %s\n", "s(3): Error 7: 'x' bad\n"},
  };
  for (const Translation& t : translations) {
    gTranslated = t.text;
    setTranslator([](const char* text) {
      return std::strcmp(text, "%s(%d): Error %s: '%s' %s\n") == 0 ? gTranslated : text;
    });
    console->written.clear();
    context->report(nullptr, &full);
    EXPECT_EQ(console->written, t.expected);
  }
  // The translator is global to the process, so it is taken out again before other tests compare
  // error lines.
  setTranslator(nullptr);

  context->setConsole(nullptr);
  EXPECT_EQ(console->getRefCount(), 1);
  console->written.clear();
  EXPECT_FALSE(runText("probe.nothing(1)", result));
  EXPECT_EQ(console->written, "");
  console->release();
}

// Covers the checks that make a cast from a script value possible, and the references involved:
// setInterface with true adds one for the value, getInterface() adds none, and scriptInterfaceOf()
// hands out one that the caller releases.
TEST(ScriptObjects, AnObjectValueIsAScriptObjectOnlyWhenItAnswersTheInterface) {
  auto* probe = new Probe(4);
  auto* plain = new CmObject;
  FVariantValue object;
  object.setInterface(probe->getInterface(), true);
  FVariantValue notScriptable;
  notScriptable.setInterface(plain, true);
  FVariantValue number;
  number.setInt(4);
  EXPECT_EQ(scriptObjectOf(object, "Probe"), probe);
  EXPECT_EQ(scriptObjectOf(object, "Prob"), nullptr) << "the exact class name";
  EXPECT_EQ(scriptObjectOf(notScriptable, "Probe"), nullptr);
  EXPECT_EQ(scriptInterfaceOf(notScriptable), nullptr);
  EXPECT_EQ(scriptObjectOf(number, "Probe"), nullptr);
  FScriptInterface* answered = scriptInterfaceOf(object);
  EXPECT_EQ(answered, probe->getInterface());
  answered->releaseThunk();
  EXPECT_EQ(probe->getRefCount(), 2) << "the value's reference and the creation's";

  FScriptClassInfo info;
  // Empty tables still produce one entry each, with index 128 and an empty name, so the counts are
  // 1 and not 0.
  fillScriptClassInfo(info, "Empty", nullptr, nullptr, 0, nullptr, 0);
  EXPECT_STREQ(info.name, "Empty");
  EXPECT_EQ(info.name[sizeof info.name - 1], 0);
  ASSERT_EQ(info.propertyCount, 1);
  EXPECT_EQ(info.properties[0].index, 128);
  EXPECT_STREQ(info.properties[0].name, "");
  ASSERT_EQ(info.methodCount, 1);
  EXPECT_EQ(info.methods[0].index, 128);
  // Only the low byte counts, read as signed: 0x1FF has the low byte 0xFF and gives -1, 0x305
  // gives 5.
  EXPECT_EQ(scriptIndexOf(0x1FF), -1);
  EXPECT_EQ(scriptIndexOf(0x305), 5);
  // The values give up their references first, so the releases below drop the last ones.
  object.clear();
  notScriptable.clear();
  probe->release();
  plain->release();
}

TEST(ScriptResults, AMemoryTextIsFreedThroughTheMemoryInterface) {
  FScriptResult result;
  EXPECT_EQ(result.memory, nullptr);
  EXPECT_EQ(result.value.getFlags(), 0);
  // Set before the text is stored, because clear() gives the buffer back to the interface it came
  // from. The four bytes copied below include the terminating zero.
  result.memory = FMemoryInterface::instance();
  auto* text = static_cast<char*>(result.memory->allocate(4));
  std::memcpy(text, "abc", 4);
  result.value.setMemoryText(text);
  // The copy gets a buffer of its own and loses the memory flag, so clearing the original cannot
  // free the copy's text.
  FVariantValue copy = result.value;
  EXPECT_EQ(copy.getFlags() & FVariantValue::kMemoryText, 0) << "a copy is the heap's own";
  EXPECT_NE(copy.getText(), text);
  result.clear();
  EXPECT_EQ(result.value.getFlags(), 0);
  FVariantValue function;
  function.setFunction(0x1234);
  EXPECT_EQ(function.getFlags(), FVariantValue::kFunction);
  EXPECT_EQ(function.getFunction(), 0x1234u);
}

// The third argument of host.command becomes the reverse of checkOnly: 0 arrives as "ask", 1 as
// "run". The list grows across both runs, so the second comparison also shows that executing did
// not ask first.
TEST(ScriptCommands, ZeroOnlyAsksOneExecutes) {
  ASSERT_NE(sharedProbe(), nullptr);
  CommandProbe handler;
  GCommandManager& manager = GCommandManager::get();
  ASSERT_EQ(manager.addCommandHandler(&handler), kResultOk);
  CmVariant result;
  ASSERT_TRUE(runText("return host.command(\"ScriptTest\", \"Go\", 0)", result));
  EXPECT_EQ(result.getInt64(), kResultOk);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"ask Go"}));
  ASSERT_TRUE(runText("return host.command(\"ScriptTest\", \"Go\", 1)", result));
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"ask Go", "run Go"}));
  manager.removeCommandHandler(&handler);
}

TEST(SkinScripts, NamedScriptsCompileOnceUnderPathAndNameAndOnLoadRuns) {
  Probe* probe = sharedProbe();
  ASSERT_NE(probe, nullptr);
  // The probe and its log are shared by the whole program, so entries from earlier tests are
  // dropped first.
  probe->log.clear();
  auto* console = new ConsoleDouble;
  UIScriptContext::getInstance()->setConsole(console);
  Description skin(
      "<skin><scripts>"
      "<script name=\"onLoad\">probe.hit(\"loaded\")\nreturn 6</script>"
      "<script name=\"broken\">var a = 1\nvar b = 2\nprobe.(</script>"
      "</scripts></skin>",
      "C:\\skins\\one.xml");
  ASSERT_NE(skin.description, nullptr);
  const int32_t before = engineCount("compile");
  CmObject* onLoad = skin.description->getScript("onLoad");
  ASSERT_NE(onLoad, nullptr);
  EXPECT_TRUE(onLoad->isKindOf("UIScript"));
  EXPECT_EQ(skin.description->getScript("onLoad"), onLoad) << "kept by the element";
  // Two lookups, one compile: the second one returned the object kept by the element.
  EXPECT_EQ(engineCount("compile"), before + 1);
  EXPECT_EQ(skin.description->runOnLoad(), 6);
  EXPECT_EQ(probe->log, (std::vector<std::string>{"loaded"}));

  EXPECT_EQ(skin.description->getScript("broken"), nullptr);
  EXPECT_EQ(console->written, "C:\\skins\\one.xml@broken(3): Error 1: '.' member name expected\n");
  EXPECT_EQ(skin.description->getScript("missing"), nullptr);
  UIScriptContext::getInstance()->setConsole(nullptr);
  console->release();
}

TEST(SkinScripts, ASwitchsInlineHandlerRunsWithItsViewBound) {
  Probe* probe = sharedProbe();
  ASSERT_NE(probe, nullptr);
  probe->log.clear();
  globals().views.clear();
  UISwitchElement element;
  element.events[kUIEventMouseDown].assign("inline:probe.hit(\"down\")");
  element.events[kUIEventMouseUp].assign("inline:probe.(");
  auto* view = new UView(URect(0, 0, 20, 20), "switch");
  // Two handlers are given but only the mouse-down text compiles, so the count of handlers made is
  // 1.
  EXPECT_EQ(createSwitchEventHandlers(nullptr, element, view, nullptr), 1) << "the broken text makes none";
  EXPECT_TRUE(UIEventCollection::instance().fire(view, kUIEventMouseDown));
  EXPECT_EQ(probe->log, (std::vector<std::string>{"down"}));
  // Exactly two entries: making the handlers binds no view, and the one run binds it and clears it
  // again.
  EXPECT_EQ(globals().views, (std::vector<UView*>{view, nullptr})) << "bound for the run, cleared after";
  view->release();
}

// Has to stay the last test. It destroys the shared context and releases the probe, while
// sharedProbe() goes on returning its static pointer, so no later test may call it.
TEST(ScriptShutDown, TheContextGoesFirstThenTheListAndTheEngineReleasesItsObjects) {
  Probe* probe = sharedProbe();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->getRefCount(), 2) << "the engine's and this test's";
  // The engine's reference to the probe goes here, and the count falls from 2 to 1. The release
  // below then drops the one that sharedProbe() kept.
  UIScriptContext::destroy();
  EXPECT_EQ(UIScriptContext::getInstance(), nullptr);
  EXPECT_EQ(FScriptEngineList::getInstance(), nullptr);
  EXPECT_EQ(UIScriptHost::get(), nullptr);
  EXPECT_EQ(probe->getRefCount(), 1) << "the engine went with the context";
  probe->release();
  UIScriptGlobals::install(nullptr);
}

}  // namespace script_binding_test
