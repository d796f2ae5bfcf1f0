/*
 * Builds views, dialogs and window shapes from skin templates and checks the resulting trees, the
 * calls made to the controller and the state left behind. The ViewBuilding fixture gives each test
 * a fresh wizard loaded with the fixture skin, which a test may replace with its own text. Test
 * controllers answer the conditions and record what the walk reports, while a modal seam, a shape
 * maker and view creators record what would otherwise need a running window. Several of these
 * hooks, like the current scheme and the default wizard, are process-wide, so a test that installs
 * one has to put it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/Registration.h"
#include "framework/controls/DialogController.h"
#include "framework/controls/ModalDialog.h"
#include "framework/controls/Registration.h"
#include "framework/controls/SeparatorView.h"
#include "framework/io/Message.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/Elements.h"
#include "framework/skin/description/ShapeElements.h"
#include "framework/base/String.h"
#include "framework/skin/tests/SkinFixtures.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Handler.h"

namespace view_building_test {

// Answers the condition words it is given and the sub-controllers it holds; records the calls
// the walk makes.
struct TestController : UHandlerBase {
  // A word missing from this set is a condition that fails, so a controller left as constructed
  // answers no to everything.
  std::set<std::string> words;
  // The pointers are not owned; a test keeps its sub-controllers alive for as long as it builds
  // with this one.
  std::map<std::string, TestController*> subs;
  std::vector<std::string> calls;
  UValue* findValue(const char*) override { return nullptr; }
  bool testCondition(const char* word) override { return words.count(word) != 0; }
  UHandlerBase* getSubController(const char* name) override {
    auto it = subs.find(name);
    return it == subs.end() ? nullptr : it->second;
  }
  // The returned object is what the walk goes on with. Handing back the same view keeps it, and
  // returning null drops it, as the suppressing controller further down relies on.
  CmObject* viewCreated(CmObject* view, UIDescriptionElement* element) override {
    calls.push_back(std::string("viewCreated ") + tagOfType(element->typeId()));
    return view;
  }
  // Records the template element's name first and the built view's name second, so "separated
  // Separated" means template "separated" and view "Separated".
  void templateViewCreated(CmObject* view, UIDescriptionElement* element) override {
    calls.push_back(std::string("templateViewCreated ") + element->getName().text() + " " +
                    static_cast<UView*>(view)->getName().text());
  }
};

// Class, name and frame of each view, one line per view, indented by depth.
void dumpView(const UView& view, int depth, std::string& out) {
  const URect& f = view.getFrameRect();
  // The width argument with an empty string pads the line by two blanks per level. snprintf cuts a
  // line at 255 characters, its newline included, so names in the fixtures have to stay short.
  char line[256];
  std::snprintf(line, sizeof line, "%*s%s \"%s\" (%d,%d,%d,%d)\n", depth * 2, "",
                view.getClassName(), view.getName().text(), int(f.left), int(f.top),
                int(f.right), int(f.bottom));
  out += line;
  for (int i = 0; i < view.getSubViewCount(); ++i) dumpView(*view.getSubView(i), depth + 1, out);
}

std::string dumpView(const UView& view) {
  std::string out;
  dumpView(view, 0, out);
  return out;
}

std::string rectText(const URect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// Ends in a separator, so callers append a file name directly.
std::string fixtureFolder() { return skin_fixtures::currentFolder() + "skins\\building\\"; }

// The wizard is made anew for each test, so a description loaded by one test cannot reach the
// next.
class ViewBuilding : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    wizard_ = new UIWizard;
    wizard_->loadDescriptionText(skin_fixtures::readFileText(fixtureFolder() + "skin.xml").c_str());
    ASSERT_NE(wizard_->peekDescription(), nullptr);
    // Finding one known template shows that the skin file was read and parsed. A failed ASSERT in
    // SetUp keeps the test body from running, but TearDown still runs, so wizard_ has to be set
    // before the checks.
    ASSERT_NE(wizard_->peekDescription()->findTemplate("loop-down"), nullptr);
  }
  // A template's scheme stays current after its view is gone, so both schemes are cleared here to
  // keep one test's scheme out of the next.
  void TearDown() override {
    wizard_->release();
    UScheme::setCurrent(nullptr);
    UScheme::setApplicationScheme(nullptr);
  }
  // Builds the template and compares its dump with expected/<name>.txt (a differing dump is
  // written beside the build as <name>.actual.txt).
  void expectDump(const char* name, TestController& controller) {
    SCOPED_TRACE(name);
    UView* view = wizard_->createViewFromTemplate(name, &controller, nullptr);
    // A failed ASSERT leaves only this helper, so a caller looping over templates still tries the
    // remaining ones.
    ASSERT_NE(view, nullptr);
    const std::string actual = dumpView(*view);
    // The dump is plain text by now, so the view can go before the comparison, and a mismatch
    // leaks nothing.
    view->release();
    const std::string expected =
        skin_fixtures::readFileText(fixtureFolder() + "expected\\" + name + ".txt");
    if (actual != expected)
      skin_fixtures::writeFileText(std::string(name) + ".actual.txt", actual);
    EXPECT_EQ(actual, expected);
    // Loops and mutables define variables while the walk is inside them. A count above zero here
    // means that some scope was left without removing its own.
    EXPECT_EQ(wizard_->countVariables(), 0) << "variables popped";
    EXPECT_FALSE(wizard_->isDefined("compact")) << "defines removed";
  }
  UIWizard* wizard_ = nullptr;
};

TEST_F(ViewBuilding, FixtureTemplatesBuildTheirExpectedViews) {
  struct Case {
    const char* name;
    std::set<std::string> words;
  };
  // Words such as go0 and go2 carry the number of a pass, so the set chooses which passes succeed.
  // The failskip and failspace cases get the same words, so a difference between their results
  // comes from the templates alone. For loop-step the division is whole: 5 / 2 gives 2.
  const Case cases[] = {
      {"loop-down", {"odd3", "odd1"}},  // four passes, values 3, 2, 1, 0
      {"loop-step", {}},                // (4 + 1) / 2 = two passes
      {"loop-ends", {"go0", "go1", "go3"}},
      {"loop-failskip", {"go0", "go2"}},
      {"loop-failspace", {"go0", "go2"}},
      {"loop-no-step", {}},
      {"variants", {}},
      {"mutable", {"flagon", "flagoff", "flag"}},
      {"separated", {}},
      {"rows", {}},
      {"fitted-placed", {}},
      {"fitted-unmoved", {}},
      {"in-place", {}},  // a view named like a template builds it there
      {"self", {}},      // neither itself nor through another template again
  };
  for (const Case& c : cases) {
    // A new controller for each case keeps words and recorded calls from carrying over.
    TestController controller;
    controller.words = c.words;
    expectDump(c.name, controller);
  }
}

// The outer controller knows no words, so a condition on "subword" can hold only if the walk has
// really switched to the sub-controller.
TEST_F(ViewBuilding, ControllerElementsSwitchToTheirSubControllers) {
  TestController sub;
  sub.words = {"subword"};
  TestController controller;
  controller.subs["sub"] = &sub;
  expectDump("controllers", controller);
  // The outer controller hears of the finished template and of nothing else; no viewCreated call
  // reaches it.
  EXPECT_EQ(controller.calls,
            std::vector<std::string>{"templateViewCreated controllers Controllers"});
}

TEST_F(ViewBuilding, SeparatorsPassThroughTheControllerAfterTheGroup) {
  TestController controller;
  expectDump("separated", controller);
  // The factory hands each view first; the separators follow the group.
  const std::vector<std::string> calls = {
      "viewCreated view",      "viewCreated view",      "viewCreated view",
      "viewCreated view",      "viewCreated separated", "viewCreated separated",
      "templateViewCreated separated Separated"};
  // Compared before the next build, which reports to the same controller and would append to the
  // record.
  EXPECT_EQ(controller.calls, calls);

  // Each separator goes between two neighbours with the element's minimum sizes.
  UView* built = wizard_->createViewFromTemplate("separated", &controller, nullptr);
  ASSERT_NE(built, nullptr);
  // Six are the four views at 0 to 3 followed by the two separators at 4 and 5, the same order as
  // in the recorded calls.
  ASSERT_EQ(built->getSubViewCount(), 6);
  for (int i : {4, 5}) {
    // The static_cast below checks nothing at run time, so the class is asserted first.
    ASSERT_TRUE(built->getSubView(i)->isKindOf("USeparatorView"));
    auto* separator = static_cast<USeparatorView*>(built->getSubView(i));
    EXPECT_EQ(separator->getFirstLimit(), 20);
    EXPECT_EQ(separator->getSecondLimit(), 30);
    EXPECT_TRUE(separator->isHorizontal()) << "stacked vertically";
  }
  built->release();

  // A controller suppressing separators leaves only the group's views.
  struct Suppressing : TestController {
    // Telling separators apart by the element's type leaves the ordinary views alone. The override
    // does not call its base, so this controller records no viewCreated calls.
    CmObject* viewCreated(CmObject* made, UIDescriptionElement* element) override {
      return element->typeId() == UISeparatedElement::kType ? nullptr : made;
    }
  } suppressing;
  UView* view = wizard_->createViewFromTemplate("separated", &suppressing, nullptr);
  ASSERT_NE(view, nullptr);
  // Of the six sub-views counted above, the two separators are missing.
  EXPECT_EQ(view->getSubViewCount(), 4);
  view->release();
}

TEST_F(ViewBuilding, ABackgroundBitmapGivesTheTemplateItsSizeAndHoldsTheChildren) {
  // The picture is made in memory and put into the description's element, so the expected size of
  // 300 by 200 comes from here and not from an image file.
  auto* bitmap = new UDIBitmap(UPoint(300, 200), 24, nullptr);
  UIBitmapElement* element = wizard_->peekDescription()->findBitmapElement("back300x200");
  ASSERT_NE(element, nullptr);
  element->setBitmap(bitmap);
  // The test gives up its reference while the builds below still use the picture, so the element
  // must hold one of its own.
  bitmap->release();
  TestController controller;
  expectDump("background", controller);
  UView* view = wizard_->createViewFromTemplate("background", &controller, nullptr);
  ASSERT_NE(view, nullptr);
  // The only direct sub-view is the background picture; the template's other views sit inside it.
  ASSERT_EQ(view->getSubViewCount(), 1);
  EXPECT_EQ(view->getSubView(0)->getAttachment(), uint32_t(UView::kAttachMask))
      << "a background style attaches the picture to all sides";
  view->release();
}

TEST_F(ViewBuilding, TemplatesByNameIntoNewOrExistingViews) {
  TestController controller;
  // An unknown name gives null before the controller hears anything, which the empty call record
  // confirms.
  EXPECT_EQ(wizard_->createViewFromTemplate("no such template", &controller, nullptr), nullptr);
  EXPECT_TRUE(controller.calls.empty()) << "nothing built";

  // An existing view loses its old sub-views and takes the template's name and frame.
  auto* existing = new UView(URect(1, 2, 3, 4), "old");
  // The old child, name and frame all differ from the template's, so whatever survives the rebuild
  // would show in the dump.
  existing->addSubView(new UView(URect(0, 0, 1, 1), "stale"));
  // Building into an existing view returns that same pointer and makes no new top view.
  EXPECT_EQ(wizard_->createViewFromTemplate("fitted-unmoved", &controller, existing), existing);
  EXPECT_EQ(dumpView(*existing),
            "UView \"Fitted unmoved\" (0,0,50,40)\n"
            "  UView \"child\" (5,5,50,40)\n");
  existing->release();

  // This wizard never loads a text, so it has no description to search; the result is null, just
  // as for an unknown name.
  UIWizard empty;
  EXPECT_EQ(empty.createViewFromTemplate("loop-down", &controller, nullptr), nullptr)
      << "no description";
}

// Besides the lookup by name, this fixes the lifetime: the scheme a template selects is still
// current after the built view has been released.
TEST_F(ViewBuilding, ATemplateSchemeBecomesCurrentAndStays) {
  auto* scheme = new UScheme;
  registerSchemeClass("view-building-scheme", scheme);
  EXPECT_EQ(UIWizard::findSchemeClass("view-building-scheme"), scheme);
  EXPECT_EQ(UIWizard::findSchemeClass(""), nullptr);
  EXPECT_EQ(UIWizard::findSchemeClass("unknown scheme"), nullptr);
  // Loading replaces the fixture skin, so only the template given here can be found from now on.
  wizard_->loadDescriptionText(
      "<skin><templates><template name=\"schemed\" size=\"0,0,10,10\" "
      "scheme=\"view-building-scheme\"/></templates></skin>");
  TestController controller;
  UView* view = wizard_->createViewFromTemplate("schemed", &controller, nullptr);
  ASSERT_NE(view, nullptr);
  view->release();
  EXPECT_EQ(UScheme::getCurrent(), scheme);
  scheme->release();
}

// Records what the dialog holds when the seam runs it; "modal ok" accepts it when asked to.
struct DialogSeam : FModalSeam {
  // Counts the dialogs over the whole test and is not reset between them, so an unchanged number
  // proves that a call showed nothing.
  int runs = 0;
  bool accept = false;
  std::string dialogClass, title, stateKey;
  int controls = 0, defaultTag = 0;
  bool helpButton = false, cancelled = false;
  UPoint client;
  URect limits;
  UScheme* schemeWhileRunning = nullptr;
  CmObject* controller = nullptr;
  // Stands where the modal loop would run and returns at once. The dialog's state is copied into
  // plain fields here, because the test checks it only after the dialog call has returned.
  int runModal(CmObject* object) override {
    ++runs;
    dialogClass = object->getClassName();
    auto* dialog = static_cast<UModalDialog*>(object);
    title = dialog->getName().text();
    CmText key;
    dialog->getStateKey(key);
    stateKey = key.text();
    // The search below adds to these fields, so they start afresh for each dialog shown.
    controls = 0;
    helpButton = false;
    // The callback returns false for each view, so the search finds no match and visits the whole
    // tree. Having no captures, it reaches the seam through the user pointer.
    dialog->findDeepFirst(
        [](UView* view, void* user) {
          auto* self = static_cast<DialogSeam*>(user);
          if (view->isKindOf("UControl")) ++self->controls;
          // The help button is recognised by its name, because makeHelpButton names the view it
          // makes after the title it is given, which here is the help topic.
          if (std::string(view->getName().text()) == "topic.htm") self->helpButton = true;
          return false;
        },
        this);
    // 0 stands for a dialog without a default button; the controls that matter here have the tags
    // 1, 5 and 7.
    defaultTag = dialog->getDefaultButton() ? dialog->getDefaultButton()->getTag() : 0;
    client = dialog->getSize();
    limits = dialog->getSizeLimits();
    // Has to be read while the dialog runs, since the caller's scheme is current again afterwards.
    schemeWhileRunning = UScheme::getCurrent();
    controller = dialog->getController();
    if (accept) {
      // Sent from inside the run, so the dialog already counts as accepted when the calling code
      // looks at its outcome.
      FMessage message("modal ok");
      dialog->notify(message);
    }
    cancelled = dialog->isKindOf("UStandardDialog") && static_cast<UStandardDialog*>(dialog)->isCancelled();
    return kOk;
  }
};

// Adds to each template view a control of tag 7 that wants to be the default button, and one of
// tag 5 two levels down.
struct ControlsController : TestController, CmObject {
  // The seam compares controllers as CmObject pointers, so this class derives from CmObject as
  // well and hands out that base.
  CmObject* getObject() override { return this; }
  void templateViewCreated(CmObject* object, UIDescriptionElement* element) override {
    TestController::templateViewCreated(object, element);
    auto* view = static_cast<UView*>(object);
    // This control sits directly in the template view and claims to be the default, competing with
    // tag 5, which only a search through outer and inner can find.
    view->addSubView(new DefaultControl(URect(0, 0, 5, 5)));
    auto* outer = new UView(URect(0, 0, 20, 20), "outer");
    auto* inner = new UView(URect(0, 0, 10, 10), "inner");
    auto* deep = new UControl(URect(0, 0, 5, 5), "deep", nullptr);
    deep->setTag(5);
    inner->addSubView(deep);
    outer->addSubView(inner);
    view->addSubView(outer);
  }
  struct DefaultControl : UControl {
    explicit DefaultControl(const URect& frame) : UControl(frame, "wants default", nullptr) { setTag(7); }
    bool isDefaultButton() const override { return true; }
  };
};

// Asks for tag 5 as the default button. The template's controls are added by the helper, so the
// dialog holds the same two as those run with a ControlsController.
struct TagFiveController : UDialogController {
  using UDialogController::UDialogController;
  int getDefaultButtonTag() override { return 5; }
  void templateViewCreated(CmObject* object, UIDescriptionElement* element) override {
    helper.templateViewCreated(object, element);
  }
  ControlsController helper;
};

// Returns a plain UView, so the help button is found by its name but is not among the UControl
// objects the seam counts.
UView* makeHelpButton(int, const URect& rect, int, CmObject*, const char* title) {
  return new UView(rect, title);
}
bool showNoHelp(const char*) { return false; }

// The first template sets each dialog attribute under test and the second only a name and a size,
// which brings out the values used when nothing is given.
const char* const kDialogSkin =
    "<skin><templates>"
    "<template name=\"both\" title=\"Both buttons\" size=\"0,0,300,60\" buttons=\"ok,cancel\" "
    "help=\"topic.htm\" sizelimit=\"100,50,800,600\" scheme=\"dialog-building-scheme\"/>"
    "<template name=\"plain\" size=\"0,0,300,60\"/>"
    "</templates></skin>";

TEST_F(ViewBuilding, TemplateDialogsRunAsStandardDialogsAndRestoreTheScheme) {
  registerFrameworkControls();
  // Three distinct schemes are in play: the application's, the one current before the dialog, and
  // the one the template names. The pointer seen during and after a run therefore tells which of
  // them was used.
  auto* application = new UScheme;
  UScheme::setApplicationScheme(application);
  auto* before = new UScheme;
  UScheme::setCurrent(before);
  auto* skinScheme = new UScheme;
  registerSchemeClass("dialog-building-scheme", skinScheme);
  UScheme::setStandardControlCreator(1, &makeHelpButton);
  UWindowServices services = UWindow::getServices();
  UWindowServices withHelp = services;
  // Only showHelp is replaced; the other services are copied over, and the untouched copy is put
  // back at the end.
  withHelp.showHelp = &showNoHelp;
  UWindow::setServices(withHelp);
  wizard_->loadDescriptionText(kDialogSkin);
  DialogSeam seam;
  FModalSeam::install(&seam);
  ControlsController controller;

  // option byte 3: OK and Cancel, OK the default (no other control searched), help, limits
  EXPECT_FALSE(wizard_->runTemplateDialog("both", &controller, 0, nullptr)) << "not accepted";
  EXPECT_EQ(seam.runs, 1);
  EXPECT_EQ(seam.dialogClass, "UStandardDialog");
  EXPECT_EQ(seam.title, "Both buttons") << "the template's title";
  EXPECT_EQ(seam.stateKey, "both");
  EXPECT_EQ(seam.defaultTag, 1);
  // The help button and the two nesting views are plain views, so they do not add to the four.
  EXPECT_EQ(seam.controls, 4) << "OK, Cancel and the template's two";
  EXPECT_TRUE(seam.helpButton);
  EXPECT_EQ(seam.limits.left, 100);
  EXPECT_EQ(seam.limits.bottom, 600);
  // The cast selects the CmObject base of the controller, the same pointer that getObject returns.
  EXPECT_EQ(seam.controller, static_cast<CmObject*>(&controller));
  EXPECT_EQ(seam.schemeWhileRunning, application) << "dialogs use the application's scheme";
  EXPECT_EQ(UScheme::getCurrent(), before) << "restored afterwards";
  // Stays on until it is reset below, so the run in between is accepted.
  seam.accept = true;
  EXPECT_TRUE(wizard_->runTemplateDialog("both", &controller, 0, "Titled")) << "accepted";
  EXPECT_EQ(seam.title, "Titled");
  EXPECT_EQ(UScheme::getCurrent(), before);

  // no buttons asked: OK alone and true whatever happens; the control that wants to be the
  // default button becomes it; the template name titles it
  seam.accept = false;
  // Here the wizard and the state key are passed in, so the key seen is "state" and not the
  // template name. The result is true although the seam accepts nothing this time.
  EXPECT_TRUE(runTemplateDialog("plain", &controller, 0, nullptr, wizard_, "state", nullptr));
  EXPECT_EQ(seam.title, "plain");
  EXPECT_EQ(seam.stateKey, "state");
  EXPECT_FALSE(seam.helpButton);
  EXPECT_EQ(seam.defaultTag, 1) << "the standard dialog's own OK";

  EXPECT_FALSE(wizard_->runTemplateDialog("no such dialog", &controller, 0, nullptr));
  // Three is two runs of "both" and one of "plain"; the unknown name adds none.
  EXPECT_EQ(seam.runs, 3) << "nothing shown without a template";
  EXPECT_EQ(UScheme::getCurrent(), before);

  // the dialog controller: default tag 5 two levels deep, found past the OK row
  UIWizard::setDefault(wizard_);
  // This controller is given a template name but no wizard, so it depends on the default wizard
  // set just above.
  auto* tagFive = new TagFiveController("both", 0);
  tagFive->runDialog(0, nullptr);
  EXPECT_EQ(seam.runs, 4);
  EXPECT_EQ(seam.dialogClass, "UModalDialog");
  EXPECT_EQ(seam.defaultTag, 5);
  // OK, Cancel and the helper's two controls. Tag 7 is among them and claims to be the default,
  // yet the tag the controller asks for wins.
  EXPECT_EQ(seam.controls, 4);
  EXPECT_EQ(seam.title, "both") << "the template name, translated";
  EXPECT_EQ(tagFive->getDialog(), nullptr) << "only while it runs";
  // A plain UDialogController adds no controls of its own.
  auto* plainOne = new UDialogController("both", 0);
  plainOne->runDialog(0, "Given");
  EXPECT_EQ(seam.defaultTag, 1) << "tag 1 with the row: the OK button, nothing searched";
  EXPECT_EQ(seam.title, "Given");
  // Unlike runTemplateDialog, which shows nothing for an unknown template, the dialog controller
  // still runs its dialog, only without controls.
  auto* missing = new UDialogController("no such dialog", 0);
  missing->runDialog(0, nullptr);
  EXPECT_EQ(seam.runs, 6) << "an empty dialog still runs";
  EXPECT_EQ(seam.controls, 0);
  auto* nameless = new UDialogController(nullptr, 0);
  nameless->runDialog(0, nullptr);
  // Six is the three runs from before plus tagFive, plainOne and missing.
  EXPECT_EQ(seam.runs, 6) << "nothing without a template name";
  EXPECT_EQ(UScheme::getCurrent(), before);
  // The elements of a braced list in a loop must share one type, hence the cast on the first
  // pointer.
  for (UDialogController* c : {static_cast<UDialogController*>(tagFive), plainOne, missing, nameless})
    c->release();
  // Cleared before TearDown releases wizard_, so the default does not outlive the wizard it names.
  UIWizard::setDefault(nullptr);

  // The seam is a local object, so it must be uninstalled before the test returns. The checks
  // above use EXPECT and not ASSERT, so a failed one still reaches this cleanup.
  FModalSeam::install(nullptr);
  UWindow::setServices(services);
  UScheme::setStandardControlCreator(1, nullptr);
  UScheme::setCurrent(nullptr);
  before->release();
  application->release();
  skinScheme->release();
}

// Hands out regions and records the masks added to them.
struct RecordingShapes : UIShapeMaker {
  int regions = 0;
  std::vector<UBitmap*> masked;
  // The regions are only compared by address, so an ordinary CmString will do as the object; the
  // counter shows how many were asked for.
  CmObject* makeRegion() override {
    ++regions;
    return new CmString("region");
  }
  void addMask(CmObject*, UBitmap* bitmap, const UColor&, int16_t, const UPoint&) override {
    masked.push_back(bitmap);
  }
};

// Covers the order of choice: a named shape first, then the outline of a background with a mask
// colour, otherwise no shape.
TEST_F(ViewBuilding, TemplatesKeepTheirNamedShapeOrTheOutlineOfAKeyedBackground) {
  RecordingShapes shapes;
  UIShapeMaker::install(&shapes);
  wizard_->loadDescriptionText(
      "<skin><resources><bitmap name=\"keyed\" path=\"k.bmp\" mask=\"#FF00FF\"/>"
      "<bitmap name=\"plain\" path=\"p.bmp\"/>"
      "<shape name=\"round\"><area bitmap=\"keyed\"/></shape></resources><templates>"
      "<template name=\"outlined\" background=\"keyed\"/>"
      "<template name=\"named\" background=\"keyed\" shape=\"round\"/>"
      "<template name=\"unkeyed\" background=\"plain\"/></templates></skin>");
  UIDescription* description = wizard_->peekDescription();
  // Both bitmap elements get the same picture, so only the mask attribute can make "keyed" and
  // "plain" behave differently.
  auto* bitmap = new UDIBitmap(UPoint(8, 6), 24, nullptr);
  description->findBitmapElement("keyed")->setBitmap(bitmap);
  description->findBitmapElement("plain")->setBitmap(bitmap);
  TestController controller;
  // The shape is read from the template element after the view has been released, so it must
  // belong to the element and not to the view.
  auto build = [&](const char* name) {
    UView* view = wizard_->createViewFromTemplate(name, &controller, nullptr);
    EXPECT_NE(view, nullptr);
    if (view) view->release();
    return static_cast<UITemplateElement*>(description->findTemplate(name))->getWindowShape();
  };

  CmObject* outline = build("outlined");
  ASSERT_NE(outline, nullptr) << "the keyed picture's pixels";
  EXPECT_EQ(shapes.masked, std::vector<UBitmap*>{bitmap});
  // The same pointer and a region count still at 1 show that the second build took the stored
  // outline.
  EXPECT_EQ(build("outlined"), outline) << "kept; not made again";
  EXPECT_EQ(shapes.regions, 1);

  EXPECT_EQ(build("named"), description->getShape("round")) << "the named shape wins";
  // The count goes from 1 to 2: one region for "round" and none for the keyed background that this
  // template also has.
  EXPECT_EQ(shapes.regions, 2) << "only the shape's own region";
  EXPECT_EQ(build("unkeyed"), nullptr);
  UIShapeMaker::install(nullptr);
  bitmap->release();
}

TEST_F(ViewBuilding, TemplateNestingStopsAtItsLimit) {
  // d0 names d1, d1 names d2, ... d39: 32 templates nest, the 33rd view stays a plain view.
  std::string text = "<skin><templates>";
  // Titles tell the two cases apart: a view built from a template is called t0, t1 and so on, one
  // left plain is called v. With 40 templates the chain is longer than the limit, so it ends there
  // and not for want of a template.
  for (int i = 0; i < 40; ++i)
    text += "<template name=\"d" + std::to_string(i) + "\" title=\"t" + std::to_string(i) +
            "\"><view name=\"d" + std::to_string(i + 1) + "\" title=\"v\" size=\"0,0,5,5\"/>"
            "</template>";
  wizard_->loadDescriptionText((text + "</templates></skin>").c_str());
  TestController controller;
  UView* view = wizard_->createViewFromTemplate("d0", &controller, nullptr);
  ASSERT_NE(view, nullptr);
  int templates = 0;
  const UView* at = view;
  // Follows the only child down the chain and counts names starting with t. The view it stops at
  // is not counted; it is the plain one checked below.
  for (; at->getSubViewCount() == 1; at = at->getSubView(0))
    if (at->getName().text()[0] == 't') ++templates;
  EXPECT_EQ(templates, UIWizard::kMaxTemplateNesting);
  EXPECT_STREQ(at->getName().text(), "v") << "the element's next rule: a plain view";
  EXPECT_EQ(at->getSubViewCount(), 0);
  view->release();
}

// Records what the walk's own views are made with.
struct MakingRecord {
  std::string className;
  URect rect;
  int32_t style = 0;
  UBitmap* bitmap = nullptr;
  UPoint offset;
  std::string title, text;
  URect spacing;
  CmObject* object = nullptr;
  UHandlerBase* controller = nullptr;
};
// Shared by the three creators registered with recordMaking; the test empties it before building
// and then reads it in the order the views were made.
std::vector<MakingRecord> gMade;

UView* recordMaking(const UIViewMaking& making) {
  MakingRecord record;
  record.className = making.className;
  record.rect = making.rect;
  record.style = making.style;
  record.bitmap = making.bitmap;
  record.offset = making.offset;
  // A std::string must not be built from a null pointer, so a missing title or text is recorded as
  // empty.
  record.title = making.title ? making.title : "";
  record.text = making.text ? making.text : "";
  record.spacing = making.spacing;
  record.object = making.object;
  record.controller = making.controller;
  gMade.push_back(record);
  // Names the view after the class asked for, so the dump shows which views came through a
  // creator.
  return new UView(making.rect, making.className);
}

TEST_F(ViewBuilding, BaseViewsBackgroundsAndSeparatorsAreMadeByName) {
  const char* const kinds[] = {"UBaseView", "UImage", "USeparatorView"};
  UIViewCreator previous[3];
  // Registering returns the creator that was there before; the three are put back at the end so
  // that later tests build the usual views.
  for (int i = 0; i < 3; ++i) previous[i] = registerViewCreator(kinds[i], &recordMaking);
  auto* scheme = new UScheme;
  registerSchemeClass("made-by-name-scheme", scheme);
  wizard_->loadDescriptionText(
      "<skin><resources><bitmap name=\"picture\" path=\"p.bmp\"/>"
      "<bitmap name=\"divider\" path=\"d.bmp\"/></resources><templates>"
      "<template name=\"made\" title=\"Made\" size=\"0,0,0,0\" style=\"sizable\" "
      "sizelimit=\"10,20,300,400\" background=\"picture\" background-style=\"scale\" "
      "scheme=\"made-by-name-scheme\"><separated min-topleft=\"11\" min-bottomright=\"12\" "
      "bitmap=\"divider\"><view size=\"0,0,5,5\"/><view size=\"0,5,5,5\"/></separated>"
      "</template></templates></skin>");
  UIDescription* description = wizard_->peekDescription();
  auto* picture = new UDIBitmap(UPoint(40, 30), 24, nullptr);
  auto* divider = new UDIBitmap(UPoint(4, 4), 24, nullptr);
  description->findBitmapElement("picture")->setBitmap(picture);
  description->findBitmapElement("divider")->setBitmap(divider);
  gMade.clear();
  TestController controller;
  UView* view = wizard_->createViewFromTemplate("made", &controller, nullptr);
  ASSERT_NE(view, nullptr);
  // The order is base view, background, separator. The two plain view elements do not pass through
  // these creators, and the indexing below needs all three records.
  ASSERT_EQ(gMade.size(), 3u);
  const auto* element = static_cast<UITemplateElement*>(description->findTemplate("made"));
  EXPECT_EQ(gMade[0].className, "UBaseView");
  EXPECT_EQ(gMade[0].title, "Made");
  EXPECT_EQ(gMade[0].text, "made") << "the template name";
  EXPECT_EQ(gMade[0].style, element->windowFlags);
  // Rules out that the comparison above holds merely because both sides are zero.
  EXPECT_NE(gMade[0].style, 0);
  EXPECT_EQ(rectText(gMade[0].spacing), "10,20,300,400") << "the size limit";
  EXPECT_EQ(gMade[0].object, scheme);
  EXPECT_EQ(gMade[0].controller, &controller);
  EXPECT_EQ(gMade[1].className, "UImage");
  // The template's size is empty, so the picture's 40 by 30 is used, for the background here and
  // for the base view in the dump.
  EXPECT_EQ(rectText(gMade[1].rect), "0,0,40,30");
  EXPECT_EQ(gMade[1].bitmap, picture);
  EXPECT_EQ(gMade[1].style, element->backgroundStyle);
  EXPECT_EQ(gMade[2].className, "USeparatorView");
  // The two minimum sizes travel in the offset: min-topleft as x and min-bottomright as y.
  EXPECT_EQ(gMade[2].offset.x, 11);
  EXPECT_EQ(gMade[2].offset.y, 12);
  EXPECT_NE(gMade[2].bitmap, nullptr);
  // The children and the separator are inside the background view. Sizes are given as left, top,
  // width and height but dumped as edges, so "0,5,5,5" appears as (0,5,5,10).
  EXPECT_EQ(dumpView(*view),
            "UView \"UBaseView\" (0,0,40,30)\n"
            "  UView \"UImage\" (0,0,40,30)\n"
            "    UView \"\" (0,0,5,5)\n"
            "    UView \"\" (0,5,5,10)\n"
            "    UView \"USeparatorView\" (0,0,0,0)\n");
  view->release();
  for (int i = 0; i < 3; ++i) registerViewCreator(kinds[i], previous[i]);
  // The build made this scheme current, so it is detached before the test releases it.
  UScheme::setCurrent(nullptr);
  picture->release();
  divider->release();
  scheme->release();
}

TEST(ViewClassRegistries, FirstEntryOfTheNameAnswersAndRegistrationMarksTheRegistry) {
  struct Makers {
    // Neither maker is ever called; only their addresses are compared, to see which entry a lookup
    // found.
    static UView* first(UIDescriptionElement*, UHandlerBase*) { return nullptr; }
    static UView* second(UIDescriptionElement*, UHandlerBase*) { return nullptr; }
  };
  // Cleared first, so that a set mark afterwards can only come from the registration in between.
  clearClassRegistryChanged(kUIControlClasses);
  registerControlClass("view-building-control", &Makers::first);
  EXPECT_TRUE(isClassRegistryChanged(kUIControlClasses));
  // A second entry under the same name is accepted, but lookups keep answering with the first.
  registerControlClass("view-building-control", &Makers::second);
  ASSERT_NE(findControlClass("view-building-control"), nullptr);
  EXPECT_EQ(findControlClass("view-building-control")->maker, &Makers::first);
  EXPECT_EQ(findControlClass("nothing of that name"), nullptr);
  EXPECT_EQ(findControlClass(""), nullptr);

  clearClassRegistryChanged(kUIViewClasses);
  EXPECT_FALSE(isClassRegistryChanged(kUIViewClasses));
  registerViewClass("view-building-view", &Makers::second);
  EXPECT_TRUE(isClassRegistryChanged(kUIViewClasses));
  EXPECT_EQ(findViewClass("view-building-view")->maker, &Makers::second);
  EXPECT_EQ(findControlClass("view-building-view"), nullptr) << "registries are separate";

  // Copies the registry's entry and then clones the copy, so name and maker have to survive both
  // steps. The clone is a separate object with its own release.
  UViewClass copy(*findViewClass("view-building-view"));
  auto* clone = static_cast<UViewClass*>(copy.clone());
  EXPECT_STREQ(clone->name.text(), "view-building-view");
  EXPECT_EQ(clone->maker, &Makers::second);
  clone->release();
}

}  // namespace view_building_test
