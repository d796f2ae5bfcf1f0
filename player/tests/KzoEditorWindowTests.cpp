// The plug-in editor window (Wine with a display): opening once, the child window, its title,
// idle, keys, the wheel, the quit question, ReWire mode, and closing by the manager; the tree's
// library opens its editor at its own size.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/KeyCode.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "player/KzoPlugEditorWind.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/tests/PluginHostTestSupport.h"
#include "plugin/RegistrySettings.h"

namespace kzo_editor_window_tests {

using plugin_host_support::TestPluginDll;
using Lines = std::vector<std::string>;

// The quit question's answers.
class QuitAnswers : public FModalSeam {
 public:
  // Nothing is shown and nothing blocks: the call notes the text and the button labels, then
  // returns the preset answer at once. A null label is written as "-", so a question with only a
  // first button "OK" would be noted as "OK/-".
  int askAlert(const char* text, const char* button1, const char* button2, const char*,
               bool*) override {
    asked.push_back(text);
    buttons.push_back(std::string(button1 ? button1 : "-") + "/" + (button2 ? button2 : "-"));
    return answer;
  }
  std::vector<std::string> asked;
  std::vector<std::string> buttons;
  // A test that leaves this alone cancels, which the ReWire test relies on.
  int answer = 2;  // the button's number: 1 "Quit", 2 "Cancel"
};

// The buffer starts zeroed, so a failed call gives an empty string, and a name longer than 63
// characters is cut.
std::string classOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

// For a window of the calling process GetWindowTextA asks the window itself, so this also reads
// what has been typed into an edit control, as the key test does with its field.
std::string titleOf(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof(text));
  return text;
}

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    UController::setApplicationName("RxPlayerEditorTests");
    window_test_support::deletePlacement();
    controller_.reset(new UController(UController::kSingleFrame, nullptr));
    registerPluginWindowClass();
    FModalSeam::install(&answers_);
  }
  void TearDown() override {
    // The manager goes first because its plug-in runs code from the test library and its editor
    // window still needs the controller. The question seam is removed after that, so a question
    // raised during the unload would still reach answers_.
    manager_.reset();
    dll_.reset();
    FModalSeam::install(nullptr);
    // The mode is static and would otherwise carry over into the next test.
    KzoPluginManager::setRewireMode(false);
    controller_.reset();
    window_test_support::deletePlacement();
  }
  // The test plug-in with an editor of 320 x 240 holding a text field.
  KzoPlugin* loadTestPlugin() {
    // The options are set before the manager loads the plug-in. The manager owns the returned
    // plug-in, so tests never free it; it can be null, which each test checks before going on.
    dll_.reset(new TestPluginDll(RX_TEST_PLUGIN_DLL));
    EXPECT_TRUE(dll_->loaded());
    dll_->configure("editor", 1);
    dll_->configure("editorWidth", 320);
    dll_->configure("editorHeight", 240);
    dll_->configure("editField", 1);
    dll_->configure("logDispatch", 1);
    manager_.reset(new KzoPluginManager(nullptr, true));
    KzoPlugin* plugin = manager_->loadPlugin(0);
    // Empties the log of the calls made while loading, so a test sees just the calls it causes
    // itself.
    dll_->takeLog();
    return plugin;
  }
  // Looks at direct children of the editor child, so the editor must be open: with a null parent
  // FindWindowExA would search the desktop's children instead.
  HWND fieldOf(KzoPlugin* plugin) { return FindWindowExA(plugin->getEditorChild(), nullptr, "Edit", nullptr); }

  // Members are destroyed in reverse order, so the controller outlives the library and the
  // manager, the same order that TearDown follows.
  std::unique_ptr<UController> controller_;
  std::unique_ptr<TestPluginDll> dll_;
  std::unique_ptr<KzoPluginManager> manager_;
  QuitAnswers answers_;
};

TEST_F(EditorWindow, OpensOnceWithTheEditorsSizeInAChildWindow) {
  KzoPlugin* plugin = loadTestPlugin();
  ASSERT_NE(plugin, nullptr);
  ASSERT_TRUE(openPluginEditor(manager_.get(), plugin));
  KzoPlugEditorWind* window = plugin->getEditorWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->getPlugin(), plugin);
  HWND child = plugin->getEditorChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(classOf(child), "KZOPluginWindow");
  EXPECT_EQ(titleOf(child), "Plugin Editor");
  EXPECT_EQ(GetParent(child), window->getNativeWindow());
  // The child carries the manager's pointer, not the plug-in's, in its user data.
  EXPECT_EQ(GetWindowLongPtrA(child, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(manager_.get()));
  RECT client;
  GetClientRect(window->getNativeWindow(), &client);
  // A client rectangle starts at 0,0, so right and bottom are the width and height without frame
  // or title bar.
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 240);
  EXPECT_TRUE(IsWindowVisible(window->getNativeWindow()));
  EXPECT_EQ(titleOf(window->getNativeWindow()), "kzo_test_plugin.dll") << "opcode 48 answered 0";
  // The text is matched as a prefix, so "op 1" picks up 13 and 14 here, and 15 and 1 at the
  // unload. Taking lines also removes them, so the next check sees new calls alone.
  EXPECT_EQ(dll_->takeLines("op 1"), (Lines{"op 13 0 0 0", "op 14 0 0 0"}));

  EXPECT_TRUE(openPluginEditor(manager_.get(), plugin));
  EXPECT_EQ(plugin->getEditorWindow(), window) << "the second open only activates";
  EXPECT_TRUE(dll_->takeLines("op 1").empty());

  window->idle();
  EXPECT_EQ(dll_->takeLines("op 19"), (Lines{"op 19 0 0 0"}));
  controller_->idleTick();
  EXPECT_EQ(dll_->takeLines("op 19"), (Lines{"op 19 0 0 0"})) << "the controller's idle tick";

  // The manager's unload closes the editor first.
  EXPECT_TRUE(manager_->unloadPlugin(plugin));
  // Both calls come back in one list, so this checks their order as well: 15 for the editor, then
  // 1.
  EXPECT_EQ(dll_->takeLines("op 1"), (Lines{"op 15 0 0 0", "op 1 0 0 0"}));
}

// The application's menu bar as the controller reaches it.
class MenuBar : public UMenuBarLink {
 public:
  void buildNativeMenu() override { ++built; }
  void releaseNativeMenu() override { ++released; }
  void handleCommand(intptr_t, int) override {}
  void handleMenuSelect(void*, void*) override {}
  bool runShortcut(const UKeyCode&) override { return false; }
  int built = 0;
  int released = 0;
};

TEST_F(EditorWindow, WithTopLevelWindowsTheMenuBarMovesToTheEditor) {
  MenuBar bar;
  // The bar is handed to the controller before the editor opens, since the opening is what moves
  // it.
  controller_->setMenuBar(&bar);
  KzoPlugin* plugin = loadTestPlugin();
  ASSERT_NE(plugin, nullptr);
  ASSERT_TRUE(openPluginEditor(manager_.get(), plugin));
  EXPECT_EQ(bar.released, 1) << "the frame's native menu";
  EXPECT_EQ(controller_->getMenuBar(), nullptr);
  EXPECT_EQ(plugin->getEditorWindow()->getMenuBar(), &bar);
  RECT client;
  GetClientRect(plugin->getEditorWindow()->getNativeWindow(), &client);
  EXPECT_EQ(client.bottom, 240) << "the content keeps the editor's height";
  // Done here and not left to TearDown, because bar is local to this test and would already be
  // gone when the window released it.
  manager_.reset();  // the window lets the bar go before it
  EXPECT_EQ(bar.released, 2);
}

TEST_F(EditorWindow, TheProductNameTitlesTheWindowOnlyWhenOpcode48AnswersOne) {
  KzoPlugin* plugin = loadTestPlugin();
  ASSERT_NE(plugin, nullptr);
  // Set after loading but before opening: the answer is read when the window opens, which is why
  // the test closes and reopens the editor to try the answer 2.
  dll_->configure("answer48", 1);
  ASSERT_TRUE(openPluginEditor(manager_.get(), plugin));
  EXPECT_EQ(titleOf(plugin->getEditorWindow()->getNativeWindow()), "Test Product");
  closePluginEditor(plugin);
  EXPECT_EQ(plugin->getEditorWindow(), nullptr);
  EXPECT_EQ(dll_->takeLines("op 15"), (Lines{"op 15 0 0 0"}));
  dll_->configure("answer48", 2);
  ASSERT_TRUE(openPluginEditor(manager_.get(), plugin));
  EXPECT_EQ(titleOf(plugin->getEditorWindow()->getNativeWindow()), "kzo_test_plugin.dll");
}

TEST_F(EditorWindow, NoEditorRectangleNoWindow) {
  KzoPlugin* plugin = loadTestPlugin();
  ASSERT_NE(plugin, nullptr);
  // The plug-in is already loaded, so what fails is the opening, and it must leave no half-made
  // window behind.
  dll_->configure("editorNoRect", 1);
  EXPECT_FALSE(openPluginEditor(manager_.get(), plugin));
  EXPECT_EQ(plugin->getEditorWindow(), nullptr);
}

TEST_F(EditorWindow, KeysGoToThePluginWithCtrlAndMetaSwapped) {
  KzoPlugin* plugin = loadTestPlugin();
  ASSERT_NE(plugin, nullptr);
  ASSERT_TRUE(openPluginEditor(manager_.get(), plugin));
  KzoPlugEditorWind* window = plugin->getEditorWindow();
  // Focus on the child rather than on the text field makes the keys go to the plug-in.
  SetFocus(plugin->getEditorChild());
  // The logged line holds the character, the key code and the modifiers. Bits 4 and 8 change
  // places while 1 and 2 pass through: 4 becomes 8, 8 becomes 4, and 3 stays 3.
  struct Case {
    uint8_t modifiers;
    const char* line;
  };
  for (const Case& c : {Case{4, "op 59 97 12 8"}, Case{8, "op 59 97 12 4"}, Case{3, "op 59 97 12 3"}}) {
    EXPECT_TRUE(window->translateKey(UKeyCode('a', 12, c.modifiers))) << "the test editor takes every key";
    EXPECT_EQ(dll_->takeLines("op 59"), (Lines{c.line}));
  }
  // 0xE9 is 233, which as a signed char is 233 - 256 = -23.
  EXPECT_TRUE(window->translateKey(UKeyCode(char(0xE9), 12, 0)));
  EXPECT_EQ(dll_->takeLines("op 59"), (Lines{"op 59 -23 12 0"})) << "the character sign-extended";
  // The option takes the opcode plus one, which leaves 0 to switch throwing off again.
  dll_->configure("throwOp", kzo::op::EditorKeyDown + 1);
  EXPECT_FALSE(window->translateKey(UKeyCode('a', 12, 0))) << "a throwing plug-in did not take it";
  dll_->configure("throwOp", 0);
  dll_->takeLog();

  // A key for the editor's text field reaches the field, not opcode 59.
  HWND field = fieldOf(plugin);
  ASSERT_NE(field, nullptr);
  SetFocus(field);
  ASSERT_EQ(GetFocus(), field);
  // The key code for a letter is its capital, and without Shift the field receives "b". The low
  // word of the last argument is a repeat count of 1, and 0x30 above it is the scan code.
  PostMessageA(field, WM_KEYDOWN, 'B', 0x00300001);
  // The loop hands it to the field itself.
  ASSERT_TRUE(window_test_support::pumpUntil(*controller_, [&] {
    const MSG* current = static_cast<const MSG*>(controller_->getCurrentMessage());
    return current->message == WM_KEYDOWN && current->hwnd == field;
  }, 200));
  // Must follow the pumping directly, while the field's key message is still the controller's
  // current one. That single posted key is thus handed on twice, once by the loop and once here,
  // which gives "bb".
  EXPECT_TRUE(window->translateKey(UKeyCode('b', 12, 0)));  // and so does the window
  // The characters arrive as further messages, so the loop has to run on before the text is read.
  window_test_support::pumpUntil(*controller_, [&] { return GetWindowTextLengthA(field) >= 2; }, 50);
  EXPECT_EQ(titleOf(field), "bb");
  EXPECT_TRUE(dll_->takeLines("op 59").empty());
}

TEST_F(EditorWindow, TheWheelGoesToThePluginAsAVendorRequest) {
  KzoPlugin* plugin = loadTestPlugin();
  ASSERT_NE(plugin, nullptr);
  ASSERT_TRUE(openPluginEditor(manager_.get(), plugin));
  FMessage wheel("Wheel");
  wheel.setInt64("Distance", -2);
  EXPECT_EQ(plugin->getEditorWindow()->notify(wheel), 1);
  // The log prints the two four-character codes as decimal numbers, so the expected line is built
  // the same way.
  const std::string request = std::to_string(kzo::fourCC("stCA")) + " " + std::to_string(kzo::fourCC("Whee"));
  EXPECT_EQ(dll_->takeLines("op 50"), (Lines{"op 50 " + request + " -2"}));
  // A plug-in that throws leaves the message to the document window.
  dll_->configure("throwOp", kzo::op::VendorRequest + 1);
  FMessage other("Wheel");
  other.setInt64("Distance", 1);
  // The return value is left unchecked; what counts is that the plug-in was called once and its
  // exception did not escape from notify.
  plugin->getEditorWindow()->notify(other);
  EXPECT_EQ(dll_->takeLines("op 50"), (Lines{"op 50 " + request + " 1"}));
}

TEST_F(EditorWindow, QuitAsksAndCancelKeepsTheWindow) {
  KzoPlugin* plugin = loadTestPlugin();
  ASSERT_NE(plugin, nullptr);
  ASSERT_TRUE(openPluginEditor(manager_.get(), plugin));
  KzoPlugEditorWind* window = plugin->getEditorWindow();
  answers_.answer = 2;
  EXPECT_FALSE(window->requestClose());
  ASSERT_EQ(answers_.asked.size(), 1u);
  EXPECT_EQ(answers_.asked[0], "Do you want to quit kzo_test_plugin.dll?");
  EXPECT_EQ(answers_.buttons[0], "Quit/Cancel");
  EXPECT_EQ(plugin->getEditorWindow(), window);
  EXPECT_TRUE(IsWindowVisible(window->getNativeWindow()));
  EXPECT_FALSE(controller_->isQuitting());

  answers_.answer = 1;  // "Quit"
  // The window is gone after this call, so the pointer must not be used again; the checks below go
  // through the plug-in.
  EXPECT_TRUE(window->requestClose());
  EXPECT_EQ(plugin->getEditorWindow(), nullptr);
  EXPECT_EQ(dll_->takeLines("op 15"), (Lines{"op 15 0 0 0"}));
  EXPECT_TRUE(controller_->isQuitting()) << "closing the editor ends the program";
}

TEST_F(EditorWindow, InReWireModeTheWindowMinimisesBeforeItAsks) {
  KzoPlugin* plugin = loadTestPlugin();
  ASSERT_NE(plugin, nullptr);
  ASSERT_TRUE(openPluginEditor(manager_.get(), plugin));
  KzoPlugEditorWind* window = plugin->getEditorWindow();
  KzoPluginManager::setRewireMode(true);
  // Returns false as a cancelled question does, yet no question was asked: the first request just
  // minimises.
  EXPECT_FALSE(window->requestClose());
  window_test_support::pumpUntil(*controller_, [&] { return window->isMinimized(); }, 200);
  EXPECT_TRUE(window->isMinimized());
  EXPECT_TRUE(answers_.asked.empty());
  EXPECT_FALSE(window->requestClose()) << "minimised: asked, and cancelled";
  EXPECT_EQ(answers_.asked.size(), 1u);
  EXPECT_EQ(plugin->getEditorWindow(), window);
}

TEST_F(EditorWindow, TheClassIsRegisteredAndCopiesShowTheSamePlugin) {
  registerPlayerClasses();
  // Created by name, so the classes must be registered first. The caller releases the object.
  CmObject* made = CmClassRegistry::createObject("KzoPlugEditorWind");
  ASSERT_NE(made, nullptr);
  auto* blank = static_cast<KzoPlugEditorWind*>(made);
  EXPECT_EQ(blank->getPlugin(), nullptr);
  EXPECT_TRUE(blank->isKindOf("KzoPlugEditorWind"));
  EXPECT_TRUE(blank->isKindOf("UDocWindow"));
  EXPECT_STREQ(blank->getClassName(), "KzoPlugEditorWind");
  blank->idle();  // nothing to call
  blank->release();

  KzoPlugin* plugin = loadTestPlugin();
  ASSERT_NE(plugin, nullptr);
  ASSERT_TRUE(openPluginEditor(manager_.get(), plugin));
  // The copy is released while the manager and its plug-in still exist.
  CmObject* copy = plugin->getEditorWindow()->clone();
  EXPECT_EQ(static_cast<KzoPlugEditorWind*>(copy)->getPlugin(), plugin);
  copy->release();
}

TEST_F(EditorWindow, TheLibrarysEditorOpensAtItsOwnSize) {
  // This test leaves dll_ empty and has no call log, so the expected size and title are requested
  // from the library itself.
  ASSERT_TRUE(RegistrySettings(kRhyvexSettingsKey, false).writeString("InstallDir", windowsPath(RX_CONTENT_DIR)));
  plugin_host_support::locateBeside(RX_RHYVEX_DLL);
  manager_.reset(new KzoPluginManager(nullptr, true));
  KzoPlugin* plugin = manager_->loadPlugin(0);
  ASSERT_NE(plugin, nullptr);
  // The plug-in fills in a pointer to its own rectangle, so nothing is freed here, and the size is
  // copied out before the editor opens.
  KzoEditorRect* rect = nullptr;
  plugin->dispatch(kzo::op::EditorGetRect, 0, 0, &rect);
  ASSERT_NE(rect, nullptr);
  const int width = rect->right - rect->left;
  const int height = rect->bottom - rect->top;
  char product[kzo_player::kProductNameBuffer] = {};
  // The same rule as for the window title: the text counts when the answer is exactly 1, otherwise
  // the file name is expected.
  const bool named = plugin->dispatch(kzo::op::GetProductText, 0, 0, product) == 1;
  ASSERT_TRUE(openPluginEditor(manager_.get(), plugin));
  KzoPlugEditorWind* window = plugin->getEditorWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(classOf(plugin->getEditorChild()), "KZOPluginWindow");
  RECT client;
  GetClientRect(window->getNativeWindow(), &client);
  EXPECT_EQ(client.right, width);
  EXPECT_EQ(client.bottom, height);
  EXPECT_EQ(titleOf(window->getNativeWindow()), named ? std::string(product) : std::string("Rhyvex3.dll"));
  EXPECT_NE(GetWindow(plugin->getEditorChild(), GW_CHILD), nullptr) << "the library drew into the child";
  // The condition is never met, so the loop runs to its limit and the open editor handles messages
  // before it is unloaded.
  window_test_support::pumpUntil(*controller_, [] { return false; }, 20);
  EXPECT_TRUE(manager_->unloadPlugin(plugin));
  // The location is static and TearDown does not reset it, so the test puts it back itself.
  KzoPluginManager::setProgramLocation(nullptr, nullptr);
}

}  // namespace kzo_editor_window_tests
