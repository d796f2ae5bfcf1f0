/*
 * Checks the view and the two controllers that let a user type a path, or pick one in the system's
 * selector, and that keep a path object and its shown text in step. SelectorSeam takes the place
 * of the real selector, recording requests and returning a prepared answer, and Scratch provides
 * files and folders that do or do not exist on disk. Text reaches the view through its text value
 * and counts once flush has delivered the change. Options decide between file and folder and
 * whether a path must exist; a refused path leaves the old one in place and restores the text.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/base/Arrays.h"
#include "framework/base/String.h"
#include "framework/base/Dependencies.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/TextEdit.h"
#include "framework/controls/tests/ControlRig.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Path.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/lists/PathSelector.h"
#include "framework/lists/Registration.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/Value.h"
#include "framework/views/values/ValueKinds.h"

namespace path_selector_tests {

// The button is 4 pixels taller than the field, so centring shows up as an offset of 2.
constexpr int32_t kSpacing = 8, kButtonHeight = 24, kButtonWidth = 70, kRowHeight = 20;

// Answers the file selector with the next prepared path (none: cancelled) and keeps each request.
class SelectorSeam : public FModalSeam {
 public:
  struct Asked {
    int32_t kind;
    std::string initialPath;
    std::string filter;
    void* owner;
  };
  // The seam in use before is remembered and put back by the destructor, so seams must be
  // destroyed in the reverse order of their creation.
  SelectorSeam() : previous_(&FModalSeam::instance()) { FModalSeam::install(this); }
  ~SelectorSeam() { FModalSeam::install(previous_); }
  // A copy would put the previous seam back when it is destroyed, while this one is still needed,
  // so copying is forbidden.
  SelectorSeam(const SelectorSeam&) = delete;
  SelectorSeam& operator=(const SelectorSeam&) = delete;
  bool selectFiles(FFileSelectorRequest& request) override {
    // The request is recorded before the answer is looked at, so a cancelled one is counted as
    // well.
    asked.push_back({request.kind, request.initialPath, request.filter, request.ownerWindow});
    if (answer.empty()) return false;
    // The answer is not used up. It serves later requests too, until a test sets another.
    request.chosen.push_back(answer);
    return true;
  }
  std::vector<Asked> asked;
  std::string answer;

 private:
  FModalSeam* previous_;
};

// A scratch folder with a file "take.wav" and the sub-folders "kits" and "loops".
class Scratch {
 public:
  Scratch() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    root = std::string(temp) + "rx_path_selector_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA(kits().c_str(), nullptr);
    CreateDirectoryA(loops().c_str(), nullptr);
    test_files::writeAll(file(), "RIFF");
  }
  ~Scratch() {
    // RemoveDirectory takes only empty folders, so the file and the sub-folders have to go before
    // the root.
    DeleteFileA(file().c_str());
    RemoveDirectoryA(kits().c_str());
    RemoveDirectoryA(loops().c_str());
    RemoveDirectoryA(root.c_str());
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string kits() const { return root + "\\kits"; }
  std::string loops() const { return root + "\\loops"; }
  std::string file() const { return root + "\\take.wav"; }
  // Nothing creates this folder, so it serves as a path that does not exist.
  std::string missing() const { return root + "\\nowhere"; }
  std::string root;
};

std::string textOf(UStringValue* value) {
  CmText text;
  value->getText(text);
  // The text may be null, and a std::string must not be built from a null pointer, so null becomes
  // the empty string.
  return text.text() ? text.text() : "";
}

std::string textOf(const FPath* path) {
  CmText text;
  path->getFullPath(text);
  return text.text() ? text.text() : "";
}

// Changes are delivered later than they are made. Tests call this to see the effect of a change
// before they check it.
void flush() { FDependencies::instance()->flushDeferred(nullptr); }

// Scratch and seam are members, so every test starts with fresh folders and an empty list of
// requests. The seam is declared last and therefore goes first, which restores the previous one
// while the folders still exist.
class PathSelectors : public ::testing::Test, protected controls_test_support::ControlRig<UPanel> {
 protected:
  PathSelectors() : ControlRig(URect(100, 100, 560, 300), UWindow::kCaption, "paths") {}
  void SetUp() override {
    registerFrameworkLists();
    // The metrics are set before any selector is made, since the layout of its row is built from
    // them.
    scheme_->setMetric(0, kSpacing);
    scheme_->setMetric(1, kButtonHeight);
    scheme_->setMetric(2, kButtonWidth);
    scheme_->setMetric(3, kRowHeight);
    ASSERT_TRUE(panel_->open());
  }
  // Waiting changes are delivered while the panel and its views still exist.
  void TearDown() override { flush(); }
  // A selector in the shown panel (the panel holds it).
  UPathSelectorView* add(uint32_t options, const char* label, const char* button,
                         FPath* path = nullptr, UStringValue* text = nullptr) {
    // The frame is 400 wide, which is where the right edges of 400 in the layout test come from.
    auto* view = new UPathSelectorView(URect(10, 10, 410, 70), options, path, label, button, text);
    panel_->addSubView(view);
    return view;
  }
  // What the field shows after the text was typed (set as the edit sets it, changes delivered).
  static void type(UPathSelectorView* view, const std::string& text) {
    view->getTextValue()->setText(text.c_str());
    flush();
  }
  static void press(UPathSelectorView* view) {
    // A failed assertion in here ends this helper but not the test that called it.
    ASSERT_NE(view->getBrowseButton(), nullptr);
    ASSERT_TRUE(view->getBrowseButton()->isKindOf("UTextButton"));
    static_cast<UTextButton*>(view->getBrowseButton())->onMouseDown(UPoint(3, 3));
  }

  Scratch scratch_;
  SelectorSeam seam_;
};

TEST_F(PathSelectors, TheRowPutsTheLabelAboveLeftOrNowhereAndTheFieldFillsWhatTheButtonLeaves) {
  struct Case {
    uint32_t options;
    const char* label;
    const char* button;
  };
  // Option 0x1 puts the label above the row instead of to its left. Null and the empty string both
  // mean that there is no label, or no button.
  const Case cases[] = {
      {0x0, "Folder", "..."},   // label left, button
      {0x1, "Folder", "..."},   // label above, button
      {0x0, nullptr, "..."},    // no label
      {0x1, "", "..."},         // an empty label is none
      {0x0, "Folder", nullptr}, // no button
      {0x1, nullptr, ""},       // neither
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << " " << (c.label ? c.label : "null") << " "
                                    << (c.button ? c.button : "null"));
    UPathSelectorView* view = add(c.options, c.label, c.button);
    UView* label = view->getLabel();
    UView* button = view->getBrowseButton();
    const URect field = view->getTextField()->getFrameRect();
    const bool hasLabel = c.label && *c.label, hasButton = c.button && *c.button;
    ASSERT_EQ(label != nullptr, hasLabel);
    ASSERT_EQ(button != nullptr, hasButton);
    EXPECT_EQ(view->getSubViewCount(), 1 + int(hasLabel) + int(hasButton));
    EXPECT_EQ(field.getHeight(), kRowHeight);
    // The top of the row of field and button. It stays 0 unless a label lies above, which moves it
    // to the label's bottom plus half a spacing, 4 pixels.
    int32_t rowTop = 0;
    if (hasLabel) {
      const URect l = label->getFrameRect();
      EXPECT_EQ(l.left, 0);
      EXPECT_EQ(l.top, 0);
      EXPECT_GT(l.getWidth(), 2) << "sized to its text";
      if (c.options & 0x1) {
        rowTop = l.bottom + kSpacing / 2;
        EXPECT_EQ(field.left, 0);
      } else {
        EXPECT_EQ(field.left, l.right + kSpacing);
      }
    } else {
      EXPECT_EQ(field.left, 0);
    }
    if (hasButton) {
      const URect b = button->getFrameRect();
      EXPECT_EQ(b.right, 400) << "at the right edge";
      EXPECT_EQ(b.top, rowTop);
      EXPECT_EQ(b.getHeight(), kButtonHeight);
      EXPECT_GE(b.getWidth(), kButtonWidth);
      EXPECT_EQ(button->getAttachment(), uint32_t(UView::kAttachRight));
      EXPECT_EQ(field.right, b.left - kSpacing);
      // The shorter field is moved down by (24 - 20) / 2 = 2 pixels.
      EXPECT_EQ(field.top, rowTop + (kButtonHeight - kRowHeight) / 2) << "centred on the button";
    } else {
      EXPECT_EQ(field.right, 400) << "the whole width";
      EXPECT_EQ(field.top, rowTop);
    }
    EXPECT_EQ(view->getTextField()->getAttachment(),
              uint32_t(UView::kAttachLeft | UView::kAttachRight));
    // Fitting the frame around the row with margins moves and stretches none of its views.
    const URect buttonBefore = button ? button->getFrameRect() : URect();
    // The lower of the two bottoms decides the height. Without a label that is 24 with a button
    // and 20 without, so the fitted frame is 29 or 25 high.
    const int32_t bottom = std::max(field.bottom, button ? button->getFrameRect().bottom : 0);
    // The field is attached on both sides and the button on the right, so a plain change of the
    // frame's width would stretch one and move the other. The fit must widen the frame from 400 to
    // 420 and leave both where they are.
    view->fitToSubViews(20, 5);
    EXPECT_EQ(view->getFrameRect().getWidth(), 420);
    EXPECT_EQ(view->getFrameRect().getHeight(), bottom + 5);
    EXPECT_TRUE(view->getTextField()->getFrameRect().equals(field));
    EXPECT_TRUE(!button || button->getFrameRect().equals(buttonBefore));
    panel_->removeSubView(view);
  }
}

TEST_F(PathSelectors, TheSelectorTypeFollowsTheOptionsAndAChoiceBecomesThePath) {
  struct Case {
    uint32_t options;
    int32_t kind;
    bool file;
  };
  // Option 0x10 asks for a file and 0x04 for something that exists. Together they choose between
  // the four kinds: opening needs both, saving just the first, an existing folder just the second.
  const Case cases[] = {
      {0x14, FFileSelectorRequest::kOpen, true},
      {0x10, FFileSelectorRequest::kSave, true},
      {0x04, FFileSelectorRequest::kExistingFolder, false},
      {0x00, FFileSelectorRequest::kFolder, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    seam_.asked.clear();
    UPathSelectorView* view = add(c.options, "Path", "...");
    EXPECT_EQ(view->isFilePath(), c.file);
    EXPECT_EQ(view->getFPath()->isFile(), c.file);
    view->addFileType(FFileType("Wave", "WAVE", "wav", nullptr));
    // The start path exists for either kind, so the options that check for existence accept it
    // too.
    const std::string start = c.file ? scratch_.file() : scratch_.kits();
    type(view, start);
    ASSERT_EQ(textOf(view->getFPath()), start);

    // An empty answer makes the seam report a cancelled selector.
    seam_.answer.clear();  // cancelled: nothing changes
    press(view);
    ASSERT_EQ(seam_.asked.size(), 1u);
    EXPECT_EQ(seam_.asked[0].kind, c.kind);
    EXPECT_EQ(seam_.asked[0].initialPath, start) << "starts at the path";
    EXPECT_EQ(seam_.asked[0].filter, "*.wav");
    EXPECT_EQ(seam_.asked[0].owner, static_cast<void*>(panel_->getNativeWindow()));
    EXPECT_EQ(textOf(view->getFPath()), start);

    // Nothing creates other.wav, yet the view takes it even with 0x14. What the selector returns
    // is not checked against the disk here, unlike typed text.
    const std::string chosen = c.file ? scratch_.root + "\\other.wav" : scratch_.loops();
    seam_.answer = chosen;
    press(view);
    ASSERT_EQ(seam_.asked.size(), 2u);
    EXPECT_EQ(textOf(view->getFPath()), chosen);
    EXPECT_EQ(view->getFPath()->isFile(), c.file) << "the kind stays";
    EXPECT_EQ(textOf(view->getTextValue()), chosen) << "shown";
    panel_->removeSubView(view);
  }
}

TEST_F(PathSelectors, TypedPathsAreTakenAsTypedOrOnlyWhenTheyExist) {
  struct Case {
    uint32_t options;
    std::string typed;
    bool taken;
  };
  // Without 0x04 a path need not exist and may be empty. With it the path must exist and be of the
  // right kind, so a file is refused as a folder and a folder as a file. The last case is refused
  // in spite of having no check, because 1100 characters are too long for a path.
  const Case cases[] = {
      {0x00, scratch_.missing(), true},  // no check: anything
      {0x00, "", true},                  // also nothing
      {0x10, scratch_.root + "\\new.wav", true},
      {0x04, scratch_.kits(), true},
      {0x04, scratch_.missing(), false},
      {0x04, scratch_.file(), false},  // a file is no folder
      {0x04, "", false},
      {0x14, scratch_.file(), true},
      {0x14, scratch_.root + "\\gone.wav", false},
      {0x14, scratch_.loops(), false},  // a folder is no file
      {0x00, std::string(1100, 'x'), false},  // no path the native rules can hold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << " " << c.typed.substr(0, 60));
    UPathSelectorView* view = add(c.options, nullptr, nullptr);
    // The first path has the kind that the options ask for and exists, so it is accepted in every
    // case and a refusal has something to fall back to.
    const std::string before = (c.options & 0x10) ? scratch_.file() : scratch_.loops();
    type(view, before);
    ASSERT_EQ(textOf(view->getFPath()), before);
    int told = 0;
    // Counts what the view tells its dependents. It lives on the stack, so it has to be removed as
    // a dependent before the round ends.
    struct Listener : CmObject {
      int* count;
      explicit Listener(int* c) : count(c) {}
      void update(CmObject*, int32_t) override { ++*count; }
    } listener(&told);
    view->addDependent(&listener);
    type(view, c.typed);
    EXPECT_EQ(textOf(view->getFPath()), c.taken ? c.typed : before);
    // The shown text must match the path in both outcomes. A refused entry that stayed in the
    // field would show a path that the view does not hold.
    EXPECT_EQ(textOf(view->getTextValue()), c.taken ? c.typed : before) << "refused: reset";
    EXPECT_EQ(view->hasPath(), !(c.taken ? c.typed : before).empty());
    // One case types the path that is already there. The text does not change then, so no report
    // is demanded.
    if (c.typed != before) {
      EXPECT_GE(told, 1) << "the view reports the edit";
    }
    view->removeDependent(&listener);
    panel_->removeSubView(view);
  }
}

TEST_F(PathSelectors, TextTypedIntoTheFieldIsCheckedWhenItIsCommitted) {
  UPathSelectorView* view = add(0x04, "Kits", "...");
  type(view, scratch_.kits());
  auto* field = static_cast<UTextEdit*>(view->getTextField());
  // Types the text into the field's edit window and commits it with Return.
  auto commit = [&](const std::string& text) {
    // Giving the field the focus opens its edit window, which must exist before text can be put
    // into it.
    controller_->setFocusView(field);
    HWND cell = field->getCell().getEditWindow();
    ASSERT_NE(cell, nullptr);
    SetWindowTextA(cell, text.c_str());
    // Bits 16 to 23 of a key message's data hold the scan code, and the low word holds the repeat
    // count, here 1.
    LPARAM data = 1 | LPARAM(MapVirtualKeyA(VK_RETURN, 0) << 16);
    // The key is posted, not sent, so it passes through the message loop that pumpUntil runs next.
    // The edit has been committed when the cell is closed again, and the wait is limited to 500.
    PostMessageA(cell, WM_KEYDOWN, VK_RETURN, data);
    ASSERT_TRUE(window_test_support::pumpUntil(
        *controller_, [&] { return !field->getCell().isOpen(); }, 500));
    flush();
  };
  // The check runs when the text is committed, so the refused folder is replaced by the old one in
  // both the path and the field.
  commit(scratch_.missing());
  EXPECT_EQ(textOf(view->getFPath()), scratch_.kits()) << "a missing folder is refused";
  EXPECT_EQ(textOf(view->getTextValue()), scratch_.kits()) << "the field shows the path again";
  commit(scratch_.loops());
  EXPECT_EQ(textOf(view->getFPath()), scratch_.loops());
  EXPECT_TRUE(seam_.asked.empty()) << "typing opens no selector";
}

TEST_F(PathSelectors, OnlyAPressOpensTheSelectorAndDisablingReachesFieldAndButton) {
  UPathSelectorView* view = add(0x04, "Kits", "Browse");
  type(view, scratch_.kits());
  press(view);
  EXPECT_EQ(seam_.asked.size(), 1u);
  // The button's value going back to zero (its release) reaches the view and opens nothing.
  auto* button = static_cast<UTextButton*>(view->getBrowseButton());
  UValue* value = button->getValue();
  ASSERT_NE(value, nullptr);
  // The button reports to the view through its value: the tag says which control it was and the
  // target is the view itself.
  EXPECT_EQ(value->getTag(), UPathSelectorView::kBrowseTag);
  EXPECT_EQ(value->getTargetObject(), view);
  value->setValue(0);
  // The target hears of the zero as well, and the view has to tell it from a press by the value.
  value->updateTarget();
  flush();
  EXPECT_EQ(seam_.asked.size(), 1u) << "a release opens nothing";
  // The system's click on the native button is one press.
  SendMessageA(panel_->getNativeWindow(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
               reinterpret_cast<LPARAM>(button->getNativeControl()));
  // The count goes up by exactly one, so a complete click does not ask twice.
  EXPECT_EQ(seam_.asked.size(), 2u);

  view->setEnabled(false);
  flush();
  EXPECT_FALSE(view->isEnabled());
  EXPECT_FALSE(view->getTextValue()->isEnabled());
  // Disabling passes from the view to the text value and the button's value, and from there to the
  // button and its native window. A press is ignored after that.
  EXPECT_FALSE(value->isEnabled());
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(IsWindowEnabled(button->getNativeControl()));
  press(view);
  EXPECT_EQ(seam_.asked.size(), 2u) << "a disabled button opens nothing";
  view->setEnabled(true);
  EXPECT_TRUE(view->isEnabled());
  EXPECT_TRUE(value->isEnabled());
}

TEST_F(PathSelectors, AGivenTextValueMakesThePathAndAGivenPathIsShown) {
  auto* text = new UStringValue(scratch_.kits().c_str());
  // Without a path object the view makes one from the given text. Options 0 do not ask for a file,
  // so it is a folder path.
  UPathSelectorView* fromText = add(0x00, nullptr, nullptr, nullptr, text);
  EXPECT_EQ(fromText->getTextValue(), text);
  EXPECT_TRUE(fromText->getFPath()->isFolder());
  EXPECT_EQ(textOf(fromText->getFPath()), scratch_.kits());
  text->release();  // the view holds its own

  auto* path = new FNPath(scratch_.file().c_str(), FPath::kFile);
  UPathSelectorView* fromPath = add(0x10, nullptr, nullptr, path);
  // A given path is held as the same object, not copied, and the text is filled from it.
  EXPECT_EQ(fromPath->getFPath(), path);
  EXPECT_EQ(textOf(fromPath->getTextValue()), scratch_.file());
  auto* other = new FNPath((scratch_.root + "\\b.wav").c_str(), FPath::kFile);
  fromPath->setPath(other);
  EXPECT_EQ(fromPath->getFPath(), other);
  EXPECT_EQ(textOf(fromPath->getTextValue()), scratch_.root + "\\b.wav");
  // The view's reference is gone and just the one made in this test is left.
  EXPECT_EQ(path->getRefCount(), 1) << "the previous path was given back";
  path->release();
  other->release();
}

TEST_F(PathSelectors, ThePathControllerChecksTypedAndChosenPaths) {
  SCOPED_TRACE("controller");
  // Here the kind comes from the constructor, and the options start at 0, without a check for
  // existence.
  auto* controller = new UPathController(int16_t(FPath::kFile));
  UValue* shown = controller->findValue("pathString");
  UValue* browse = controller->findValue("browse");
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(shown->getTag(), 100);
  EXPECT_EQ(browse->getTag(), 101);
  EXPECT_FALSE(controller->isFolder());
  EXPECT_EQ(controller->getOptions(), 0u);

  // No flush is needed here, as the controller handles its text within setText.
  shown->setText(scratch_.missing().c_str());  // as an edit field sets it
  EXPECT_EQ(textOf(controller->getPath()), scratch_.missing()) << "no check: taken";
  // Turning the check on does not test the path already held. The missing one stays until a new
  // path is accepted, and it is also what a refusal goes back to.
  controller->setOptions(UPathController::kMustExist);
  shown->setText((scratch_.root + "\\gone.wav").c_str());
  EXPECT_EQ(textOf(controller->getPath()), scratch_.missing()) << "refused";
  CmText text;
  shown->getText(text);
  EXPECT_STREQ(text.text(), scratch_.missing().c_str()) << "shows the old path again";
  shown->setText(scratch_.file().c_str());
  EXPECT_EQ(textOf(controller->getPath()), scratch_.file());

  // The controller checks a chosen path like a typed one, so a missing file is refused and the old
  // path stays.
  seam_.answer = scratch_.root + "\\gone.wav";  // chosen but missing: refused
  browse->setValue(1);
  browse->updateTarget();
  ASSERT_EQ(seam_.asked.size(), 1u);
  // A file path that must exist asks for the kind that opens a file.
  EXPECT_EQ(seam_.asked[0].kind, FFileSelectorRequest::kOpen);
  EXPECT_EQ(seam_.asked[0].initialPath, scratch_.file());
  // The request still goes out when there is no window, just without an owner.
  EXPECT_EQ(seam_.asked[0].owner, nullptr) << "no window shows the controller";
  EXPECT_EQ(textOf(controller->getPath()), scratch_.file());
  browse->setValue(0);
  browse->updateTarget();
  EXPECT_EQ(seam_.asked.size(), 1u) << "a release opens nothing";

  auto* folder = new FNPath(scratch_.kits().c_str(), FPath::kFolder);
  // Setting a path also sets the kind. The controller was made for files, but after this it asks
  // for an existing folder.
  controller->setPath(folder);
  // The controller holds its own reference, so the test can give up the one from creation at once.
  folder->release();
  EXPECT_TRUE(controller->isFolder());
  seam_.answer = scratch_.loops();
  browse->setValue(1);
  browse->updateTarget();
  ASSERT_EQ(seam_.asked.size(), 2u);
  EXPECT_EQ(seam_.asked[1].kind, FFileSelectorRequest::kExistingFolder);
  EXPECT_EQ(textOf(controller->getPath()), scratch_.loops());
  shown->getText(text);
  EXPECT_STREQ(text.text(), scratch_.loops().c_str());
  controller->release();
}

TEST_F(PathSelectors, ThePathListAddsNewFoldersOnlyAndRemovesTheSelectedOne) {
  // An owning list with one item that is no path. The test keeps its reference to the list, so it
  // can watch the controller's changes in it directly.
  auto* list = new CmArray;
  list->setOwnership(CmContainer::kOwning);
  list->add(new FNPath(scratch_.kits().c_str(), FPath::kFolder));
  list->add(new CmString("not a path"));
  auto* controller = new UPathListController;
  controller->setPathList(list);
  auto* shown = static_cast<UStringListValue*>(controller->findValue("pathList"));
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->getCount(), 2);
  EXPECT_EQ(std::string(shown->getStringAt(0)), scratch_.kits());
  // The odd item keeps its line, so a line number in the shown list is also the index in the path
  // list. Removing by selection depends on that.
  EXPECT_STREQ(shown->getStringAt(1), "") << "other items show empty";
  UValue* add = controller->findValue("addPath");
  UValue* remove = controller->findValue("removePath");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(remove, nullptr);

  FNPath probe(scratch_.kits().c_str(), FPath::kFolder);
  // The probe is another object with the same path, so the search compares paths and not pointers.
  EXPECT_TRUE(controller->containsPath(&probe));
  seam_.answer = scratch_.kits();  // already listed
  add->setValue(1);
  add->updateTarget();
  ASSERT_EQ(seam_.asked.size(), 1u);
  EXPECT_EQ(seam_.asked[0].kind, FFileSelectorRequest::kFolder);
  // The selector is asked before the duplicate can be noticed, so the request counts although
  // nothing is added.
  EXPECT_EQ(list->getCount(), 2) << "a duplicate leaves the list alone";
  EXPECT_EQ(shown->getCount(), 2);

  seam_.answer = scratch_.loops();
  // The value is still 1 from the press before, so telling the target again counts as a second
  // press.
  add->updateTarget();
  ASSERT_EQ(list->getCount(), 3);
  ASSERT_EQ(shown->getCount(), 3);
  EXPECT_EQ(std::string(shown->getStringAt(2)), scratch_.loops());
  EXPECT_EQ(textOf(static_cast<FPath*>(list->at(2))), scratch_.loops());

  // The value of the shown list is the selected line, and that is the one to be removed.
  shown->setValue(0);
  remove->setValue(1);
  remove->updateTarget();
  ASSERT_EQ(list->getCount(), 2);
  // With the first item gone the others move up, so the folder added at index 2 is now at 1.
  EXPECT_EQ(std::string(shown->getStringAt(1)), scratch_.loops());
  EXPECT_FALSE(controller->containsPath(&probe));
  remove->setValue(0);
  remove->updateTarget();
  // The zero of a release must be ignored, or one click would remove two entries.
  EXPECT_EQ(list->getCount(), 2) << "a release removes nothing";
  controller->release();
  list->release();
}

TEST_F(PathSelectors, AnAddedFolderIsReleasedWhateverTheListHolds) {
  // The three ownership modes differ in whether the list takes part in the reference count. The
  // controller has to balance its own reference in each, both when the folder is removed and when
  // it is still listed at the end.
  for (int16_t ownership : {CmContainer::kNone, CmContainer::kShared, CmContainer::kOwning}) {
    SCOPED_TRACE(ownership);
    for (bool removed : {false, true}) {
      SCOPED_TRACE(removed);
      auto* list = new CmArray;
      list->setOwnership(ownership);
      auto* controller = new UPathListController;
      controller->setPathList(list);
      seam_.answer = scratch_.loops();
      UValue* add = controller->findValue("addPath");
      add->setValue(1);
      add->updateTarget();
      ASSERT_EQ(list->getCount(), 1);
      CmObject* folder = list->at(0);
      // With this reference the folder outlives the list and the controller, so its count can be
      // read once both are gone. It is also why the expected count is 1 and not 0.
      folder->addRef();  // the test's
      if (removed) {
        static_cast<UStringListValue*>(controller->findValue("pathList"))->setValue(0);
        UValue* remove = controller->findValue("removePath");
        remove->setValue(1);
        remove->updateTarget();
        EXPECT_EQ(list->getCount(), 0);
        // The count has to be right as soon as the folder is removed, before the list and the
        // controller are released.
        EXPECT_EQ(folder->getRefCount(), 1) << "the removal released it";
      }
      controller->release();
      list->release();
      // With neither removed nor kept folders may anything be left over: 2 would mean that a
      // reference was lost, and a count below 1 that one was given back too often.
      EXPECT_EQ(folder->getRefCount(), 1) << "only the test's";
      folder->release();
    }
  }
}

}  // namespace path_selector_tests
