// Host services as a component sees them: the test component library reaches the program only
// through the host context it is given (application services, file opening, start-up progress,
// class factory) and the host classes it creates (comparer, object list, menu-bar service).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/app/Translation.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/controls/Label.h"
#include "framework/io/ComponentRecords.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/Path.h"
#include "framework/shell/AboutDialog.h"
#include "framework/shell/Application.h"
#include "framework/shell/HostServices.h"
#include "framework/shell/PresetValue.h"
#include "framework/shell/Registration.h"
#include "framework/views/Controller.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace host_services_tests {

using window_test_support::appName;
using window_test_support::FakeSystem;

using ProbeFunction = int32_t (*)(FUnknown*, const char*, const char*, int32_t, FUnknown*, char*, int32_t);
using ServiceMaker = FUnknown* (*)(int32_t);
using ContextReader = FUnknown* (*)();

constexpr FResult kInvalidArg = int32_t(0x80070057u);
constexpr FResult kFail = int32_t(0x80004005u);

// The test component library, loaded once from the program's folder.
struct Library {
  // Members are initialised in the order of their declaration, so module must stay first: the
  // three lookups use it. If the library doesn't load, all three function pointers are null.
  HMODULE module = LoadLibraryA("fw_shell_testcomponent.dll");
  ProbeFunction probe = module ? reinterpret_cast<ProbeFunction>(
                                     reinterpret_cast<void*>(GetProcAddress(module, "testHostProbe")))
                               : nullptr;
  ServiceMaker service = module ? reinterpret_cast<ServiceMaker>(reinterpret_cast<void*>(
                                      GetProcAddress(module, "testServiceComponent")))
                                : nullptr;
  ContextReader context = module ? reinterpret_cast<ContextReader>(reinterpret_cast<void*>(
                                       GetProcAddress(module, "testServiceContext")))
                                 : nullptr;
};

// Loads the library on the first call and keeps it until the process ends, so the function
// pointers stay valid for all the tests.
Library& library() {
  static Library loaded;
  return loaded;
}

struct Answer {
  FResult result;
  std::string text;
};

// Calls through the pointer without testing it. The HostServices fixture has checked it in SetUp,
// so a test outside that fixture must not use this function unless it makes the same check. The
// buffer starts zeroed, and a probe that writes nothing yields an empty text.
Answer probe(const char* name, const char* argument = "", int32_t number = 0,
             FUnknown* object = nullptr) {
  char out[512] = {};
  const FResult result =
      library().probe(UHostContext::context(), name, argument, number, object, out, sizeof out);
  return Answer{result, out};
}

// An application that records what it is asked to open.
class TestApp : public GApplication {
 public:
  explicit TestApp(int mode) : GApplication(mode, appName(), false) {
    getController()->setSystem(&system);
  }
  ~TestApp() override {
    // The FakeSystem is a member and is destroyed before the GApplication base, so the controller
    // must drop its pointer to it here.
    if (getController()) {
      getController()->setMenuBar(nullptr);
      getController()->setSystem(nullptr);
    }
  }
  // Opens nothing: it notes the path, followed by " in " and the project folder when there is one,
  // and returns openAnswer. The paths in the tests therefore don't have to exist.
  bool openFileWithProject(const FNPath& path, const FNPath* projectFolder) override {
    CmText full;
    path.getFullPath(full);
    std::string entry = full.text();
    if (projectFolder) {
      CmText project;
      projectFolder->getFullPath(project);
      entry += std::string(" in ") + project.text();
    }
    opened.push_back(entry);
    return openAnswer;
  }

  FakeSystem system;
  std::vector<std::string> opened;
  // A test sets this to false to see how a failed open is passed on to the component.
  bool openAnswer = true;
};

// Commands of the category "Probe": "Done" answers 1, "Refused" -1, anything else 0.
class ProbeHandler : public CmObject {
 public:
  // The command manager holds this object's address, so the destructor has to take it out again.
  ProbeHandler() { GCommandManager::get().addHandler(this); }
  ~ProbeHandler() override { GCommandManager::get().removeHandler(this); }
  int notify(FMessage& message) override {
    CmObject* object = message.getObject("Action");
    if (!object || !object->isKindOf("GAction")) return 0;
    auto* action = static_cast<GAction*>(object);
    if (action->getCategory().compare("Probe") != 0) return 0;
    const std::string name = action->getName().text();
    // A check returns before anything is noted, so fired lists executed commands only. "Refused"
    // answers 0 here but -1 when run, which is why checking it gives kResultFalse and running it
    // kFail.
    if (message.isName("CanInterpret")) return name == "Done" ? 1 : 0;
    if (!message.isName("Interpret")) return 0;
    fired.push_back(name);
    return name == "Done" ? 1 : name == "Refused" ? -1 : 0;
  }
  std::vector<std::string> fired;
};

class HostServices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registerFrameworkShell();
    runDeferredRegistrations();
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test of this fixture calls
    // a null probe.
    ASSERT_NE(library().probe, nullptr) << "the test component library did not load";
    UController::setApplicationName(appName());
  }
  // Runs the posted messages.
  static void dispatch() { FMessenger::instance()->dispatch(); }
};

// Compares interface pointers by the text the probe prints for them. The pointer for "app" is the
// yardstick: "app2" and "basic" must give the same one, while "file", "progress" and "factory"
// give others. "list" is an interface known to the program but not offered by the context, so it
// is refused like an unknown id.
TEST_F(HostServices, TheContextAnswersItsInterfacesAndNothingElse) {
  const Answer first = probe("query", "app");
  ASSERT_EQ(first.result, kResultOk);
  EXPECT_NE(first.text, "0");
  struct Case {
    const char* id;
    FResult result;
    bool sameAsFirst;
  };
  const Case cases[] = {
      {"app2", kResultOk, true},          {"basic", kResultOk, true},
      {"file", kResultOk, false},         {"progress", kResultOk, false},
      {"factory", kResultOk, false},      {"unknown", kNoInterface, false},
      {"null", kNoInterface, false},      {"list", kNoInterface, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Answer answer = probe("query", c.id);
    EXPECT_EQ(answer.result, c.result);
    if (c.result != kResultOk) {
      EXPECT_EQ(answer.text, "0") << "a refused id leaves a null pointer";
    } else {
      EXPECT_NE(answer.text, "0");
      EXPECT_EQ(answer.text == first.text, c.sameAsFirst);
    }
  }
  EXPECT_EQ(first.text, probe("query", "app").text) << "one static object";

  // The basic id through every interface: the context's first interface for the context and
  // the comparer's own; the framework part for the menu-bar service and the list.
  const struct {
    const char* via;
    const char* answer;
  } basics[] = {
      {"app2", "0/1/1"},      {"file", "0/1/0"},     {"progress", "0/1/0"},
      {"factory", "0/1/0"},   {"comparer", "0/0/1"}, {"menubar", "0/0/0"},
      {"list", "0/0/0"},
  };
  // The three fields are the result, whether the answer is the context's first interface, and
  // whether it is the very pointer that was asked. "app2" is that first interface, hence 0/1/1;
  // "file" leads to it from another pointer, 0/1/0; the comparer answers with itself, 0/0/1.
  for (const auto& b : basics) EXPECT_EQ(probe("basic-via", b.via).text, b.answer) << b.via;
}

// Runs outside the fixture and so registers the classes itself; it needs neither the component
// library nor an application. The reference counts show which queries hand out a reference that
// the caller has to release.
TEST(HostObjects, TheMenuBarServiceAndTheListAreFrameworkObjects) {
  registerFrameworkShell();
  auto* bar = new UHostMenuBar;
  void* object = nullptr;
  EXPECT_EQ(bar->queryInterface(IHostMenuBar::kIid, &object), kResultOk);
  EXPECT_EQ(object, static_cast<void*>(static_cast<IHostMenuBar*>(bar)));
  // One reference from new and one from the query; the release below takes the second away.
  EXPECT_EQ(bar->getRefCount(), 2);
  bar->release();
  // The null id gives the plain CmObject part and adds no reference, so the caller must not
  // release what it receives.
  EXPECT_EQ(bar->queryInterface(FUID(), &object), kResultOk);
  EXPECT_EQ(object, static_cast<void*>(static_cast<CmObject*>(bar)));
  EXPECT_EQ(bar->getRefCount(), 1) << "the null id adds no reference";
  // Filled with a real address first, so that the null found afterwards proves the refusal cleared
  // it.
  object = bar;
  EXPECT_EQ(bar->queryInterface(IHostMenuBar::kApplicationBarIid, &object), kNoInterface)
      << "no application menu bar";
  EXPECT_EQ(object, nullptr);
  EXPECT_TRUE(bar->isKindOf("UHostMenuBar"));
  EXPECT_TRUE(bar->isKindOf("CmObject"));
  CmObject* copy = bar->clone();
  EXPECT_TRUE(copy->isEqualClass("UHostMenuBar"));
  copy->release();
  bar->release();

  auto* list = new UHostList;
  auto* element = new UHostList;
  list->add(static_cast<IHostList*>(element));
  // The clone shares its elements instead of copying them. The element has one reference from new,
  // a second from the list and a third from the clone, and is back at 1 once both lists are gone.
  CmObject* cloned = list->clone();
  ASSERT_TRUE(cloned->isEqualClass("UHostList"));
  EXPECT_EQ(static_cast<UHostList*>(cloned)->getCount(), 1);
  EXPECT_EQ(element->getRefCount(), 3) << "each list holds a reference";
  cloned->release();
  list->release();
  EXPECT_EQ(element->getRefCount(), 1);
  element->release();
}

TEST_F(HostServices, TranslateRefusesNullArgumentsAndEmptiesATooSmallBuffer) {
  UTranslationTable& table = UTranslationTable::get();
  // Taken from the table in use, so the test holds whatever language is loaded.
  const std::string translated = table.lookup("Cancel");
  struct Case {
    const char* text;
    int32_t size;  // -1: a null buffer
    FResult result;
    std::string expected;
  };
  const int32_t length = int32_t(translated.size());
  // The size counts the terminating NUL. If the translation is "Cancel" itself, six characters, a
  // buffer of 6 is one short and is left empty, though the result is still kResultOk; 7 is the
  // smallest that takes the text. A size of 0 is refused like a null buffer.
  const Case cases[] = {
      {"(null)", 32, kInvalidArg, ""},
      {"Cancel", -1, kInvalidArg, ""},
      {"Cancel", 0, kInvalidArg, ""},
      {"Cancel", length, kResultOk, ""},
      {"Cancel", length + 1, kResultOk, translated},
      {"Cancel", 200, kResultOk, translated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.size));
    const Answer answer = probe("translate", c.text, c.size);
    EXPECT_EQ(answer.result, c.result);
    // The text is compared only for accepted calls; a refused one is judged by its result alone.
    if (c.result == kResultOk) {
      EXPECT_EQ(answer.text, c.expected);
    }
  }
}

TEST_F(HostServices, NamesFolderLanguageAndMainWindowStayInTheirBuffers) {
  struct Case {
    int mode;
    bool frame;
  };
  // Runs the same checks in both frame modes. Each round has an application of its own, which is
  // gone before the next is made.
  for (const Case c : {Case{UController::kMdiFrame, true}, Case{UController::kSingleFrame, false}}) {
    SCOPED_TRACE(c.mode);
    TestApp app(c.mode);
    app.setVersions("3.1", "3.1.0 build 77");
    EXPECT_EQ(probe("texts").text, std::string(app.getAppName().text()) + "|3.1|3.1.0 build 77");

    const std::string folder = app.getController()->getProgramFolder();
    const Answer inFolder = probe("folder");
    EXPECT_EQ(inFolder.result, kResultOk);
    // The number behind the slash tells how many bytes the call wrote: a folder of 10 characters
    // ends in "/11".
    EXPECT_EQ(inFolder.text, folder + "/" + std::to_string(folder.size() + 1))
        << "the path and its terminator, nothing more";
    EXPECT_EQ(probe("folder", "", 1).result, kResultOk) << "a null address writes nothing";

    const Answer language = probe("language");
    EXPECT_EQ(language.result, kResultOk);
    const std::string code = language.text.substr(0, language.text.find('/'));
    EXPECT_EQ(code.size(), 2u);
    EXPECT_EQ(language.text.substr(language.text.find('/') + 1), "3") << "two letters and a NUL";

    const Answer window = probe("window");
    EXPECT_EQ(window.result, kResultOk);
    HWND frame = app.getController()->getFrameWindow();
    char expected[32];
    std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(frame));
    // A window is reported in the MDI mode alone, and just when the frame window exists; otherwise
    // the answer is "0". The handles are compared as text, in the form "%p" gives.
    EXPECT_EQ(window.text, c.frame && frame ? std::string(expected) : std::string("0"));
    EXPECT_EQ(probe("window", "", 1).result, kResultOk) << "a null out pointer";
  }
}

TEST_F(HostServices, TheAuxiliaryFolderIsWrittenOnlyWhenSetAndWhole) {
  TestApp app(UController::kMdiFrame);
  // The answer expected when nothing was written: the 300 'x' of the prefilled buffer are intact
  // and the count behind the slash is 0. It is used for the unset folder and for the path that is
  // too long.
  const std::string untouched = std::string(300, 'x') + "/0";
  const Answer none = probe("auxiliary");
  EXPECT_EQ(none.result, kResultFalse) << "none at start";
  EXPECT_EQ(none.text, untouched);

  auto* folder = new FNPath("C:\\Drums\\Addons", FPath::kFolder);
  app.setAuxiliaryFolder(folder);
  // One reference is the test's, from new, and one the application's. The test has to release its
  // own at the end.
  EXPECT_EQ(folder->getRefCount(), 2) << "the application keeps a reference of its own";
  const std::string expected = "C:\\Drums\\Addons";
  const Answer set = probe("auxiliary");
  EXPECT_EQ(set.result, kResultOk);
  EXPECT_EQ(set.text, expected + "/" + std::to_string(expected.size() + 1)) << "the path and its NUL";

  // "C:\" and 297 letters make 300 characters, and the NUL comes on top, which is more than the
  // caller's buffer takes. The call must then behave as if no folder were set, rather than hand
  // out a shortened path.
  auto* deep = new FNPath(("C:\\" + std::string(297, 'd')).c_str(), FPath::kFolder);
  app.setAuxiliaryFolder(deep);
  EXPECT_EQ(folder->getRefCount(), 1) << "the previous folder is released";
  CmText deepPath;
  deep->getFullPath(deepPath);
  EXPECT_EQ(deepPath.length(), 300);
  const Answer tooLong = probe("auxiliary");
  EXPECT_EQ(tooLong.result, kResultFalse);
  EXPECT_EQ(tooLong.text, untouched) << "a path that does not fit writes nothing";

  // Null clears the setting and drops the application's reference, which leaves the test's own as
  // the last one.
  app.setAuxiliaryFolder(nullptr);
  EXPECT_EQ(deep->getRefCount(), 1);
  deep->release();
  folder->release();
}

// The capacity includes the NUL: 259 characters fill 260 bytes exactly, while 260 characters no
// longer fit. A text that doesn't fit leaves an empty string and never a cut one, so a caller
// can't mistake part of a path for the whole.
TEST(HostTextCopy, CopiesWholeTextsOnlyWithinTheCapacity) {
  struct Case {
    std::string text;
    int32_t capacity;
    bool whole;
  };
  const Case cases[] = {
      {std::string(259, 'a'), 260, true},
      {std::string(260, 'a'), 260, false},
      {std::string(600, 'a'), 260, false},
      {"us", 3, true},
      {"usa", 3, false},
      {"", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    // Larger than the longest text of 600 characters and filled with 'x', so a copy that ignored
    // the capacity would stay inside the vector and show up as a changed byte.
    std::vector<char> buffer(700, 'x');
    EXPECT_EQ(copyHostText(buffer.data(), c.capacity, c.text.c_str()), c.whole);
    EXPECT_EQ(std::string(buffer.data()), c.whole ? c.text : std::string());
    for (size_t i = size_t(c.capacity); i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], 'x') << "written past the capacity at " << i;
  }
  char untouched = 'x';
  // With a capacity of 0 there is no room even for the NUL, so nothing may be written; a null
  // buffer is refused too.
  EXPECT_FALSE(copyHostText(&untouched, 0, "a"));
  EXPECT_EQ(untouched, 'x');
  EXPECT_FALSE(copyHostText(nullptr, 10, "a"));
}

// Checks the text of the status label for both kinds of dialog. A start window puts the translated
// prefix before the text, even before an empty one. Another dialog shows the text alone, and an
// empty text leaves its label as it was, at "before".
TEST_F(HostServices, StartUpProgressShowsOnTheStartWindow) {
  TestApp app(UController::kSingleFrame);
  EXPECT_EQ(probe("progress", "Drums").result, kResultOk) << "no start window: nothing";
  struct Case {
    bool startWindow;
    const char* text;
    std::string shown;
  };
  const std::string prefix = UTranslationTable::get().lookup("Initializing: ");
  const Case cases[] = {
      {true, "Drums", prefix + "Drums"},
      {true, "", prefix},
      {false, "Drums", "Drums"},
      {false, "", "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.startWindow ? "start " : "about ") + c.text);
    auto* dialog = new UAboutDialog(c.startWindow, "start", static_cast<UBitmap*>(nullptr), 0);
    dialog->layout(nullptr);
    auto* label = new ULabel(URect(0, 0, 200, 20), "before", 0, 0);
    dialog->addSubView(label);
    dialog->setStatusLabel(label);
    app.setStartWindow(dialog);
    EXPECT_EQ(probe("progress", c.text).result, kResultOk);
    EXPECT_STREQ(label->getName(), c.shown.c_str());
    // The application has to forget the dialog before the test releases it, as the next round sets
    // a new one.
    app.setStartWindow(nullptr);
    dialog->release();
  }
}

TEST_F(HostServices, CommandsRunAtOnceOnTheMainThreadAndArePostedFromAWorker) {
  TestApp app(UController::kSingleFrame);
  ProbeHandler handler;
  struct Case {
    const char* command;
    int32_t execute;
    FResult result;
  };
  // The number chooses between running the command, 1, and just checking it, 0. When run, the
  // handler's 1, -1 and 0 come back as kResultOk, kFail and kResultFalse. Four of the six cases
  // are executed, and these are the four names found in fired afterwards.
  const Case cases[] = {
      {"Probe|Done", 1, kResultOk},      {"Probe|Refused", 1, kFail},
      {"Probe|Other", 1, kResultFalse},  {"Probe|Done", 0, kResultOk},
      {"Probe|Refused", 0, kResultFalse}, {"Probe|Unknown Name", 1, kResultFalse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.execute));
    EXPECT_EQ(probe("command", c.command, c.execute).result, c.result);
  }
  EXPECT_EQ(handler.fired, (std::vector<std::string>{"Done", "Refused", "Other", "Unknown Name"}))
      << "a check fires nothing; an unknown command fires a temporary one";

  // Empties the record and the message queue, so that what fires below can only come from the
  // worker's command.
  handler.fired.clear();
  dispatch();
  // The result says just that the command was posted. The same command on the main thread answered
  // kFail, but a worker doesn't learn what the handler replies later.
  EXPECT_EQ(probe("command-worker", "Probe|Refused", 1).result, kResultOk) << "posted";
  EXPECT_TRUE(handler.fired.empty()) << "nothing runs on the worker";
  dispatch();
  EXPECT_EQ(handler.fired, std::vector<std::string>{"Refused"}) << "the posted \"MenuSelect\" fires";
}

TEST_F(HostServices, OpeningFilesPostsFromTextsAndActsAtOnceForPathsOnTheMainThread) {
  TestApp app(UController::kSingleFrame);
  // Delivers messages left from before, so they can't be taken for the files opened below.
  dispatch();
  // The text before '|' is the file and the text after it the project folder; without '|' no
  // folder is passed on.
  EXPECT_EQ(probe("open-text", "C:\\Songs\\one.sdf|C:\\Songs").result, kResultOk);
  EXPECT_EQ(probe("open-text", "C:\\Songs\\two.sdf").result, kResultOk);
  EXPECT_TRUE(app.opened.empty()) << "the text form always posts";
  dispatch();
  EXPECT_EQ(app.opened, (std::vector<std::string>{"C:\\Songs\\one.sdf in C:\\Songs",
                                                  "C:\\Songs\\two.sdf"}));

  app.opened.clear();
  FNPath path("C:\\Songs\\three.sdf", FPath::kFile);
  EXPECT_EQ(probe("open-path", "", 0, &path).result, kResultOk);
  // There was no dispatch in between, so the file was opened inside the call itself, and the
  // application's answer can be returned to the caller, as the next check shows.
  EXPECT_EQ(app.opened, std::vector<std::string>{"C:\\Songs\\three.sdf"}) << "at once";
  app.openAnswer = false;
  EXPECT_EQ(probe("open-path", "", 0, &path).result, kResultFalse) << "the open failed";
  app.openAnswer = true;
  FMessage notPath("NoPath");
  // A framework object that is no path is turned down with kResultFalse, and so is a null pointer.
  EXPECT_EQ(probe("open-path", "", 0, static_cast<CmObject*>(&notPath)).result, kResultFalse);
  EXPECT_EQ(probe("open-path", "", 0, nullptr).result, kResultFalse);

  app.opened.clear();
  EXPECT_EQ(probe("open-path-worker", "", 0, &path).result, kResultOk);
  EXPECT_TRUE(app.opened.empty()) << "posted from a worker";
  dispatch();
  EXPECT_EQ(app.opened, std::vector<std::string>{"C:\\Songs\\three.sdf"});
}

TEST_F(HostServices, TheFactoryMakesEachHostClassByItsId) {
  struct Case {
    const char* id;
    int32_t nullOut;
    FResult result;
    const char* made;
  };
  // "made" tells what the new object turned out to be. The comparer is a plain "object" without a
  // framework part; the other four known classes have both. An unknown id is no error: it gives
  // kResultFalse and a null pointer. A null out pointer is refused with kInvalidArg.
  const Case cases[] = {
      {"comparer", 0, kResultOk, "object"},
      {"menubar", 0, kResultOk, "object+framework"},
      {"list", 0, kResultOk, "object+framework"},
      {"fs1", 0, kResultOk, "object+framework"},
      {"fs2", 0, kResultOk, "object+framework"},
      {"unknown", 0, kResultFalse, "null"},
      {"list", 1, kInvalidArg, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.nullOut));
    const Answer answer = probe("factory", c.id, c.nullOut);
    EXPECT_EQ(answer.result, c.result);
    EXPECT_EQ(answer.text, c.made);
  }
}

TEST_F(HostServices, TheComparerAndTheObjectListFollowTheFrameworkObjects) {
  // One list's two interfaces, two lists, the context with itself, the framework comparison,
  // a null result and a side that is no framework object.
  EXPECT_EQ(probe("same").text, "1/0/1/0/0:0/-2147024809/-2147024809");
  // Count, at(-1), at(count), the element kept, the null id answered without a reference, the
  // element's count while listed, then the count and the element's count after two removals.
  const Answer list = probe("list");
  EXPECT_EQ(list.result, kResultOk);
  // Read in the order given above: one element, null for both indexes out of range, the element
  // kept. The null id answers 0 and leaves the reference count at 1 before and after. The element
  // counts 2 while listed, one for its maker and one for the list; after the removals the list has
  // 0 entries and the element 1 reference.
  EXPECT_EQ(list.text, "1/0/0/1/0/1-1/2/0:1");
}

TEST_F(HostServices, APresetValueGetsAnObjectListForItsMenuExtensions) {
  auto* value = new UPresetListValue();
  IHostList* extensions = value->getExtensions();
  ASSERT_NE(extensions, nullptr) << "the list class is registered by its id";
  void* object = nullptr;
  // The null id answers with the CmObject part, which is what makes the cast from void* below
  // valid. It adds no reference, so object isn't released here.
  ASSERT_EQ(extensions->queryInterface(FUID(), &object), kResultOk);
  EXPECT_TRUE(static_cast<CmObject*>(object)->isEqualClass("UHostList"));
  EXPECT_EQ(extensions->getCount(), 0);
  value->release();
}

// Follows a service from registration to stop. The registry calls Maker::make, which wraps the
// library's service in a framework object; the manager starts it by its class id, and the library
// then tells which context it was started with.
TEST_F(HostServices, TheServiceManagerStartsComponentsWithTheHostContext) {
  ASSERT_NE(library().service, nullptr);
  EXPECT_EQ(FServiceManager::getDefaultContext(), UHostContext::context());
  // The registry's component is a framework object handing out the library's service.
  struct Wrapper : CmObject {
    FUnknown* service;
    explicit Wrapper(FUnknown* made) : service(made) {}
    // Gives back the reference received from the library, so the service lives at least as long as
    // its wrapper.
    ~Wrapper() override { service->releaseThunk(); }
    FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
      // Passes just the service interface on to the library's object; other ids are answered by
      // the wrapper itself. A caller asking for the service therefore gets the library's own
      // pointer.
      if (id == FServiceInterface::kInterfaceId) return service->queryInterface(id, object);
      return CmObject::queryInterface(id, object);
    }
  };
  struct Maker {
    static CmObject* make(int32_t, FComponentDescription&) {
      return new Wrapper(library().service(0));
    }
  };
  const FUID classId(0x51A7E0C1, 0x2B3C4D5E, 0x8F901A2B, 0x3C4D5E6F);
  FComponentRegistry::instance().registerDescription(FServiceManager::kServiceCategory,
                                                     "Host Probe Service", 1, &Maker::make, classId);
  FServiceManager manager;
  ASSERT_TRUE(manager.startService(classId));
  // No context is named when the service is started, so the one the library received is the
  // manager's default, checked at the top of this test.
  EXPECT_EQ(library().context(), UHostContext::context());
  EXPECT_TRUE(manager.stopService(classId));
}

}  // namespace host_services_tests
