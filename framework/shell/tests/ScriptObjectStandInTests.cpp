// The script objects as scripts on the stand-in engine component (fw_shell_testscript.dll) see
// them: Rect edges and the scheme through script text, "console.print", a Timer started without
// handler, and a skin's `graphics` view whose script draws lines into a window's DIB.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "framework/base/Variant.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Console.h"
#include "framework/io/Path.h"
#include "framework/shell/Registration.h"
#include "framework/shell/ScriptObjects.h"
#include "framework/shell/tests/ShellTestSupport.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Handler.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"

namespace script_object_stand_in_tests {

class LineConsole : public FConsole {
 public:
  int32_t write(const char* text) override {
    written += text;
    return int32_t(std::strlen(text));
  }
  std::string written;
};

// The UI script context on the stand-in engine, made once for the program.
UIScriptContext* context() {
  static UIScriptContext* made = [] {
    registerFrameworkShell();
    char full[MAX_PATH] = {0};
    if (!GetFullPathNameA("fw_shell_testscript.dll", MAX_PATH, full, nullptr)) return static_cast<UIScriptContext*>(nullptr);
    FNPath path(full, FPath::kFile);
    FComponentRegistry::instance().addModule(&path);
    return UIScriptContext::create() ? UIScriptContext::getInstance() : nullptr;
  }();
  return made;
}

class StandInScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(context(), nullptr) << "the stand-in engine did not load";
    UScheme::setApplicationScheme(scheme_);
    context()->setConsole(console_);
  }
  void TearDown() override {
    context()->setConsole(nullptr);
    console_->release();
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
  }
  // The script's returned value as an integer; false when it did not compile or run.
  bool run(const char* text, int64_t& value) {
    const int32_t handle = context()->compile(text, -1);
    if (!handle) return false;
    FScript script(handle, context());
    CmVariant result;
    if (!script.run(&result)) return false;
    value = result.getInt64();
    return true;
  }

  UScheme* scheme_ = new UScheme;
  LineConsole* console_ = new LineConsole;
};

TEST_F(StandInScripts, RectsAndTheSchemeAnswerScriptText) {
  scheme_->setColor(0, UColor(0x0100, 0x0200, 0x0300));
  scheme_->setMetric(0, 11);
  struct Case {
    const char* text;
    int64_t value;
  };
  const Case cases[] = {
      {"r = new Rect(10, 20)\nreturn r.bottom", 20},
      {"r = new Rect(10, 20)\nreturn r.left", 0},
      {"r = new Rect(1, 2, 3)\nreturn r.right", 0},
      {"r = new Rect(10, 20)\nr.left = 10\nr.width = 5\nreturn r.right", 15},
      {"r = new Rect(10, 20)\nr.left = 10\nr.width = 5\nreturn r.left", 10},
      {"r = new Rect(1, 2, 3, 4)\nr.set(5, 6, 7, 9)\nreturn r.height", 3},
      {"return scheme.margin", 11},
      {"return scheme.buttonface", 0x030201},
      {"b = new Bitmap(20, 10, 32)\nreturn b.height", 10},
  };
  for (const Case& c : cases) {
    int64_t value = -1;
    ASSERT_TRUE(run(c.text, value)) << c.text << "\n" << console_->written;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // A bitmap over the side limit is no object: the script fails to construct it.
  int64_t value = 0;
  EXPECT_FALSE(run("b = new Bitmap(16385, 1)\nreturn 1", value));
}

TEST_F(StandInScripts, ConsolePrintsAndATimerWithoutHandlerReportsTheError) {
  int64_t value = 0;
  ASSERT_TRUE(run("console.print(\"hello\")\nreturn 1", value));
  EXPECT_EQ(console_->written, "hello\n");
  console_->written.clear();
  EXPECT_FALSE(run("t = new Timer()\nt.start()\nreturn 1", value));
  EXPECT_NE(console_->written.find("Timer::onTimer not assigned!"), std::string::npos) << console_->written;
}

TEST_F(StandInScripts, AGraphicsViewOfASkinDrawsItsScriptsLinesIntoTheDib) {
  UIWizard wizard;
  wizard.loadDescriptionText(
      "<skin><scripts><script name=\"draw\">port.setPen(255)\n"
      "port.moveTo(2, 5)\n"
      "port.lineTo(view.width, 5)\n"
      "port.setPen(65280)\n"
      "port.moveTo(4, 7)\n"
      "port.lineTo(4, view.height)</script></scripts>"
      "<templates><template name=\"panel\" size=\"0,0,64,32\">"
      "<graphics size=\"10,10,30,20\" script=\"draw\"/>"
      "<graphics size=\"0,0,5,5\" script=\"missing\"/>"
      "</template></templates></skin>");
  UForwardingHandler controller;  // answers no value
  UView* panel = wizard.createViewFromTemplate("panel", &controller, nullptr);
  ASSERT_NE(panel, nullptr);
  UView* drawn = shell_test_support::findOfClass(panel, "UGraphicsView");
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->getFrameRect().left, 10);
  std::vector<UView*> made;
  panel->collectViewsOfClass("UGraphicsView", made, true);
  EXPECT_EQ(made.size(), 1u) << "a script the skin lacks makes no graphics view";

  DibCanvas canvas(64, 32);
  auto* window = new UWindow(URect(0, 0, 64, 32), "graphics window");
  auto* device = new UPhysicalDrawDevice(canvas.dc());
  window->setDrawDevice(device);
  window->addSubView(panel);
  window->open();
  window->draw(URect(0, 0, 64, 32));
  // The view sits at (10, 10), 20 x 10: red along its row 5 up to its width, green down
  // column 4 from row 7.
  EXPECT_EQ(canvas.at(12, 15), 0xFF0000u);
  EXPECT_EQ(canvas.at(29, 15), 0xFF0000u);
  EXPECT_EQ(canvas.at(11, 15), 0xFFFFFFu);
  EXPECT_EQ(canvas.at(14, 17), 0x00FF00u);
  EXPECT_EQ(canvas.at(14, 19), 0x00FF00u);
  EXPECT_EQ(canvas.at(14, 16), 0xFFFFFFu);
  EXPECT_EQ(canvas.at(40, 15), 0xFFFFFFu);
  EXPECT_EQ(console_->written, "") << "the script ran without error";
  window->close();
  device->release();
  window->release();
}

}  // namespace script_object_stand_in_tests
