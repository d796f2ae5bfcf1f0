/*
 * Drives the colour theme panel and its item list without a user. Cells are drawn into a port that
 * records text and fills, and clicks are made by direct calls or by messages posted to the real
 * window. A modal seam answers the dialogs they open through callbacks, which a test must set
 * before it clicks. The fixture supplies one controller, one scheme with known metrics and a
 * current theme named after the test. The panel is built on these, so metrics and theme have to be
 * in place before makePanel, and changes are then checked in the theme, the list's row count and
 * the scheme.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/app/ComboBox.h"
#include "framework/controls/Control.h"
#include "framework/controls/TextEdit.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixView.h"
#include "framework/shell/ColorTheme.h"
#include "framework/shell/ColorThemeEditor.h"
#include "framework/shell/InputDialogs.h"
#include "framework/shell/PresetViews.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/ShellTestSupport.h"
#include "framework/skin/ColorSelection.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/tests/SkinFixtures.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/Value.h"

namespace color_theme_editor_tests {

// The fixture gives these to the scheme as metrics 0 to 2, and the layout checks are computed from
// them: kM0 is the gap, kM1 the close button's height and kM2 the distance of its left edge from
// the editor's right edge.
constexpr int32_t kM0 = 6, kM1 = 22, kM2 = 80;

// Records the texts a cell draws, with the font colour, and its fills with the brush colour.
class CellPort : public UDrawPort {
 public:
  explicit CellPort(UView* view) : UDrawPort(view) {}
  // A fill gets no colour of its own, so the brush's colour is kept here for fillRect to log. The
  // call is passed on so that the base port's own state and the returned brush stay right.
  UBrush* setBrush(const UBrush& brush) override {
    brushRGB_ = brush.color.toRGB();
    return UDrawPort::setBrush(brush);
  }
  void setFont(const UFont& font) override {
    fontRGB_ = font.getColor().toRGB();
    UDrawPort::setFont(font);
  }
  // Fills and texts are logged and not passed on, so nothing is painted and the panel need not be
  // shown. The rectangles are left out of the log, so the tests compare what is drawn and in which
  // order, not where.
  void fillRect(const URect&) override { log.push_back("fill " + hex(brushRGB_)); }
  void drawStringInRect(const char* text, const URect&, int align, int margin) override {
    log.push_back(std::string("text ") + text + " align " + std::to_string(align) + " margin " +
                  std::to_string(margin) + " colour " + hex(fontRGB_));
  }
  // Hands over the log and leaves it empty, so a check sees what was drawn since the previous one.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  // Six digits with leading zeros, so black reads 000000 and a colour can be compared as text.
  static std::string hex(uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", unsigned(rgb));
    return text;
  }
  std::vector<std::string> log;

 private:
  // Logged for a cell that draws before it sets a brush or a font.
  uint32_t brushRGB_ = 0xFFFFFF;
  uint32_t fontRGB_ = 0;
};

// The common dialogs and the colour selector dialog answered by the test.
class Seam : public FModalSeam {
 public:
  Seam() { FModalSeam::install(this); }
  ~Seam() { FModalSeam::install(nullptr); }
  // Stands in for a dialog's modal loop: the callback works on the live dialog, then the result is
  // returned. A text dialog without a callback is cancelled. Other objects go to the base seam.
  int runModal(CmObject* object) override {
    if (object && object->isKindOf("UCommonDialog")) {
      auto* dialog = static_cast<UCommonDialog*>(object);
      ++textDialogs;
      title = dialog->getName().text();
      const bool ok = answerText ? answerText(*dialog) : false;
      // The answer is given by pressing the dialog's own button, tag 1 for OK or -1 for cancel, by
      // setting its value to the maximum. The dialog's own handling then sets the result that is
      // read below.
      UControl* button = UModalDialog::findControlByTag(dialog, ok ? 1 : -1);
      EXPECT_NE(button, nullptr);
      if (button) button->getValue()->setValueUpdating(button->getValue()->getMax(), true);
      return dialog->getResult() ? kOk : kCancel;
    }
    if (object && object->isKindOf("UColorSelectorDialog")) {
      ++colorDialogs;
      if (answerColor) answerColor();
      // The colour dialog is answered with cancel whatever the callback did. The colours still
      // stay, because the editor applies them while the dialog is up and not from its result.
      return kCancel;
    }
    return FModalSeam::runModal(object);
  }
  std::function<bool(UCommonDialog&)> answerText;
  std::function<void()> answerColor;
  std::string title;
  int textDialogs = 0, colorDialogs = 0;
};

// The text typed into a common dialog's edit field or combo box.
void typeInto(UCommonDialog& dialog, const char* text) {
  // Adding an item offers a combo box and renaming a plain text edit, so the combo box is tried
  // first. A failed assertion leaves this helper but not its caller.
  UView* field = shell_test_support::findOfClass(&dialog, "UComboBox");
  if (!field) field = shell_test_support::findOfClass(&dialog, "UTextEdit");
  ASSERT_NE(field, nullptr);
  static_cast<UControl*>(field)->getValue()->setText(text);
}

// A controller on the real loop, the shell registered, known metrics, a fresh current theme.
class ThemeEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controller and both registrations come before anything that builds views. The scheme
    // gets its metrics before it becomes the application's, so no view is laid out with other
    // values.
    controller_ = window_test_support::makeController();
    controller_->setSystem(&system_);  // the buttons are up: a press ends at once
    registerFrameworkSkin();
    registerFrameworkShell();
    scheme_->setMetric(0, kM0);
    scheme_->setMetric(1, kM1);
    scheme_->setMetric(2, kM2);
    scheme_->setMetric(3, 20);
    UScheme::setApplicationScheme(scheme_);
    // The manager is shared by the tests, so the name of the running test goes into the theme's
    // name. Otherwise items added by one test would show up in the next one's rows.
    const std::string name =
        std::string("EditorTest.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    manager().selectTheme(name.c_str());
    theme_ = manager().getCurrentTheme();
  }
  // The panel goes first, while the controller and the scheme it uses still exist. The scheme is
  // taken out of both global places before its reference is dropped. A test that has released the
  // panel itself must set panel_ to null.
  void TearDown() override {
    if (panel_) {
      panel_->close();
      panel_->release();
    }
    setTranslator(nullptr);
    UIWizard::releaseInstance();
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    shell_test_support::dropQuit();
  }
  static UColorThemeManager& manager() { return *UColorThemeManager::get(); }
  // The fixture keeps the creation reference and gives it up in TearDown. items() and list() go
  // through this panel, so they can't be used before it is made.
  UColorThemePanel& makePanel() {
    panel_ = new UColorThemePanel;
    return *panel_;
  }
  UColorThemeItemList& items() { return *panel_->getEditor()->getItemList(); }
  UMatrixView& list() { return *panel_->getEditor()->getList(); }
  bool onDesktop(UWindow* window) {
    const std::vector<UWindow*>& panels = UDesktop::get().plane(UWindow::kPanelPlane);
    return std::find(panels.begin(), panels.end(), window) != panels.end();
  }
  std::vector<std::string> itemNames() {
    std::vector<std::string> names;
    for (int i = 0; i < theme_->getItemCount(); ++i) names.emplace_back(theme_->getItem(i)->name.text());
    return names;
  }

  // A press posted to the shown panel over the middle of a list cell, handled before answering.
  void clickCell(int column, int row) {
    URect cell;
    ASSERT_TRUE(list().getCellRect(column, row, cell));
    UPoint at((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    list().getCellArea()->localToScreen(at);
    // The fake cursor has to agree with the message's position, since code that asks the system
    // where the mouse is would otherwise see another place.
    system_.cursor = at;
    HWND native = HWND(panel_->getNativeWindow());
    POINT client{at.x, at.y};
    ScreenToClient(native, &client);
    PostMessageA(native, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    MSG peek;
    // Peeking without removing shows whether the press is still queued, so the pumping stops once
    // the loop has taken it. The ten further steps let messages that follow from the click be
    // handled before the test checks anything.
    window_test_support::pumpUntil(*controller_, [&] {
      return !PeekMessageA(&peek, native, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE);
    });
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
  }

  // Declared before the controller that points to it, so it is also destroyed after it.
  window_test_support::FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = new UScheme;
  UColorTheme* theme_ = nullptr;
  UColorThemePanel* panel_ = nullptr;
  Seam seam_;
};

// Changes one text and returns others as they came. The row then reads <Eintrag...>, which shows
// that the brackets and dots are put around the translated words and are not part of the text
// looked up.
const char* germanAddItem(const char* text) {
  return std::strcmp(text, "Add Item") == 0 ? "Eintrag" : text;
}

TEST_F(ThemeEditor, AnEmptyThemeShowsOneAddItemRow) {
  ASSERT_NE(theme_, nullptr);
  ASSERT_EQ(theme_->getItemCount(), 0);
  UColorThemePanel& panel = makePanel();
  EXPECT_STREQ(panel.getClassName(), "UColorThemePanel");
  EXPECT_TRUE(panel.isKindOf("UPanel"));
  EXPECT_STREQ(panel.getName().text(), "Color Theme");
  EXPECT_EQ(panel.getEditor()->getTheme(), theme_);
  EXPECT_EQ(list().getRowCount(), 1);
  EXPECT_EQ(list().getMatrixFlags(), 0x6001Au);
  ASSERT_EQ(list().getColumnList()->getColumnCount(), 2);
  EXPECT_EQ(list().getColumnList()->getColumn(0)->getWidth(), 20);

  // The panel is 400 by 300. The editor's right edge is 400 - 6 = 394 and its bottom 300 - 22 - 12
  // = 266. The close button therefore starts at 314 and 272 and ends at 294, which leaves a gap of
  // 6 below it. The list is 260 - 60 = 200 high.
  const URect editor = panel.getEditor()->getFrameRect();
  EXPECT_EQ(editor.left, kM0);
  EXPECT_EQ(editor.top, kM0);
  EXPECT_EQ(editor.right, 400 - kM0);
  EXPECT_EQ(editor.bottom, 300 - kM1 - 2 * kM0);
  EXPECT_EQ(panel.getEditor()->getAttachment(), UView::kAttachMask);
  EXPECT_EQ(list().getFrameRect().getHeight(), editor.getHeight() - 60);
  ASSERT_NE(panel.getEditor()->getPresetView(), nullptr);
  EXPECT_EQ(panel.getEditor()->getPresetView()->getFrameRect().top,
            list().getFrameRect().bottom + kM0);
  ASSERT_NE(panel.getCloseButton(), nullptr);
  const URect close = panel.getCloseButton()->getFrameRect();
  EXPECT_EQ(close.left, editor.right - kM2);
  EXPECT_EQ(close.top, editor.bottom + kM0);
  EXPECT_EQ(close.getHeight(), kM1);
  EXPECT_EQ(panel.getSizeLimits().left, 400);
  EXPECT_EQ(panel.getSizeLimits().top, 300);
  EXPECT_EQ(panel.getSizeLimits().right, 0x7FFFFFFF) << "no maximum";
  EXPECT_EQ(panel.getSizeLimits().bottom, 0x7FFFFFFF);

  // The cells are drawn by calling the item list directly, so the panel is not opened in this
  // test.
  CellPort port(&list());
  const URect cell(20, 0, 380, 16);
  items().drawCell(port, cell, 1, 0);
  const std::string grey = CellPort::hex(UColor::UColorPredefined(7).toRGB());
  EXPECT_EQ(port.take(), std::vector<std::string>{"text <Add Item...> align 1 margin 2 colour " + grey});
  items().drawCell(port, URect(0, 0, 20, 16), 0, 0);
  EXPECT_TRUE(port.take().empty()) << "no swatch on the last row";

  // The panel is not rebuilt after the translator changes, so the label has to be translated when
  // it is drawn and not when the list is made.
  setTranslator(&germanAddItem);
  items().drawCell(port, cell, 1, 0);
  EXPECT_EQ(port.take(), std::vector<std::string>{"text <Eintrag...> align 1 margin 2 colour " + grey});
}

TEST_F(ThemeEditor, ItemRowsShowTheSwatchAndTheName) {
  // Channels have 16 bits, and their high bytes make the logged colour: 0xFF00, 0x8000 and 0 give
  // FF8000. The second item gets no colour and fills in black. Two items and the add row make
  // three rows.
  theme_->findItem("scheme.windowback", true)->setColor(UColor(0xFF00, 0x8000, 0));
  theme_->findItem("knobs", true);
  UColorThemePanel& panel = makePanel();
  (void)panel;
  EXPECT_EQ(list().getRowCount(), 3);
  CellPort port(&list());
  items().drawCell(port, URect(0, 0, 20, 16), 0, 0);
  items().drawCell(port, URect(20, 0, 380, 16), 1, 0);
  items().drawCell(port, URect(0, 16, 20, 32), 0, 1);
  EXPECT_EQ(port.take(), (std::vector<std::string>{"fill FF8000", "text scheme.windowback align 1 margin 2 colour 000000",
                                                   "fill 000000"}));
}

TEST_F(ThemeEditor, RenamingRenamesAndAnEmptyNameRemoves) {
  for (const char* name : {"a", "b", "c"}) theme_->findItem(name, true);
  makePanel();
  struct Case {
    const char* what;
    int row;
    bool ok;
    const char* typed;
    std::vector<std::string> names;
  };
  // The cases build on each other, so their order matters. Row 1 is "b" until it is renamed to
  // "beta". Removing row 0 moves "c" up to row 1, which is then the last item emptied. The names
  // of one case are the start of the next.
  const Case cases[] = {
      {"cancelled", 1, false, "x", {"a", "b", "c"}},
      {"renamed", 1, true, "beta", {"a", "beta", "c"}},
      {"emptied: removed", 0, true, "", {"beta", "c"}},
      {"the last item emptied", 1, true, "", {"beta"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string shown;
    // The offered text is read before the new one is typed, because typing replaces it in the same
    // field.
    seam_.answerText = [&](UCommonDialog& dialog) {
      UView* edit = shell_test_support::findOfClass(&dialog, "UTextEdit");
      EXPECT_NE(edit, nullptr);
      if (!edit) return false;
      CmText text;
      static_cast<UControl*>(edit)->getValue()->getText(text);
      shown = text.text();
      typeInto(dialog, c.typed);
      return c.ok;
    };
    // Copied before the click, since the item may be renamed or removed by it.
    const std::string before = theme_->getItem(c.row)->name.text();
    // The click counts as handled even when the dialog is cancelled. The list must have one row
    // more than the theme has items, so it has to be refreshed after a removal too.
    EXPECT_TRUE(items().cellClicked(URect(20, 0, 380, 16), 1, c.row, 0));
    EXPECT_EQ(seam_.title, "Rename Item");
    EXPECT_EQ(shown, before) << "the item's name offered";
    EXPECT_EQ(itemNames(), c.names);
    EXPECT_EQ(list().getRowCount(), int(c.names.size()) + 1);
  }
}

TEST_F(ThemeEditor, AddingSuggestsSchemeColoursAndAnExistingNameAddsNone) {
  theme_->findItem("scheme.windowback", true)->setColor(UColor(0x1200, 0x3400, 0x5600));
  makePanel();
  struct Case {
    const char* what;
    bool ok;
    const char* typed;
    std::vector<std::string> names;
  };
  // The first three cases must leave the theme as it was, so the item count stays 1 and the add
  // row stays at index 1 until the new name in the last case. A name already present adds no
  // second item and doesn't reset the colour of the first.
  const Case cases[] = {
      {"cancelled", false, "knobs", {"scheme.windowback"}},
      {"an existing name", true, "scheme.windowback", {"scheme.windowback"}},
      {"empty", true, "", {"scheme.windowback"}},
      {"a new name", true, "knobs", {"scheme.windowback", "knobs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> offered;
    seam_.answerText = [&](UCommonDialog& dialog) {
      auto* combo = static_cast<UComboBox*>(shell_test_support::findOfClass(&dialog, "UComboBox"));
      EXPECT_NE(combo, nullptr);
      if (!combo) return false;
      CmText text;
      combo->getValue()->getText(text);
      EXPECT_STREQ(text.text(), "") << "no initial text";
      offered.clear();
      UValue* listValue = combo->getListValue();
      EXPECT_TRUE(listValue && listValue->isKindOf("UStringListValue"));
      auto* strings = static_cast<UStringListValue*>(listValue);
      for (int i = 0; strings && i < strings->getCount(); ++i) offered.emplace_back(strings->getStringAt(i));
      typeInto(dialog, c.typed);
      return c.ok;
    };
    // Row indexes start at 0, so the item count is the index of the add row. It is read anew in
    // each case because an added item moves that row down.
    const int last = theme_->getItemCount();
    EXPECT_TRUE(items().cellClicked(URect(20, 0, 380, 16), 1, last, 0));
    EXPECT_EQ(seam_.title, "Add Item");
    // The sizes are compared first because the loop below indexes the offered names by the
    // scheme's colour count.
    ASSERT_EQ(offered.size(), size_t(UScheme::kColorCount));
    for (int i = 0; i < UScheme::kColorCount; ++i)
      EXPECT_EQ(offered[size_t(i)], std::string("scheme.") + UScheme::colorName(i));
    EXPECT_EQ(itemNames(), c.names);
    EXPECT_EQ(list().getRowCount(), int(c.names.size()) + 1);
    EXPECT_EQ(theme_->getItem(0)->getColor().toRGB(), 0x123456u) << "the existing colour stays";
  }
  EXPECT_EQ(theme_->getItem(1)->getColor().toRGB(), 0u) << "a new item is black";
  // Two items are left here, so row 2 is the add row and row 3 lies past the end. These three
  // clicks must be refused without a dialog, which the count of 4, one for each case above,
  // confirms.
  EXPECT_FALSE(items().cellClicked(URect(0, 0, 20, 16), 0, theme_->getItemCount(), 0))
      << "the last row's swatch does nothing";
  EXPECT_FALSE(items().cellClicked(URect(20, 0, 380, 16), 1, theme_->getItemCount() + 1, 0))
      << "no row past the last";
  EXPECT_FALSE(items().cellClicked(URect(20, 0, 380, 16), 1, 0, 1)) << "not by keyboard";
  EXPECT_EQ(seam_.textDialogs, 4);
  EXPECT_EQ(seam_.colorDialogs, 0);
}

TEST_F(ThemeEditor, ASwatchChangeOfASchemeItemRecoloursAtOnce) {
  UColorThemeItem* back = theme_->findItem("scheme.windowback", true);
  back->setColor(UColor(0x1000, 0x1000, 0x1000));
  theme_->findItem("knobs", true);
  const int index = UScheme::colorIndexByName("windowback");
  ASSERT_GE(index, 0);
  makePanel();
  // Starts at a value that no item count can have, so the check fails if the callback is not run.
  int during = -1;
  uint32_t schemeDuring = 0, schemeUnchanged = 0;
  // Runs while the colour dialog is up, when the edited item and its selector exist; both are null
  // again after the click. What the scheme shows at that time is copied out for the checks below.
  seam_.answerColor = [&] {
    UColorSelector* selector = items().getSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(items().getEditedItem(), back);
    EXPECT_EQ(selector->getColor().toRGB(), 0x101010u) << "starts from the item's colour";
    // Sets the colour the selector already has. The item's colour was given to it directly and has
    // not reached the scheme, so a needless update would show as 101010 there.
    selector->setColor(selector->getColor());
    schemeUnchanged = scheme_->getBrushColor(index).toRGB();
    // The high bytes of the channels give C86432. The scheme must show it before the callback
    // returns, and the item must keep it although the dialog ends with cancel.
    selector->setColor(UColor(0xC800, 0x6400, 0x3200));
    during = theme_->getItemCount();
    schemeDuring = scheme_->getBrushColor(index).toRGB();
  };
  const uint32_t before = scheme_->getBrushColor(index).toRGB();
  EXPECT_TRUE(items().cellClicked(URect(0, 0, 20, 16), 0, 0, 0));
  EXPECT_EQ(seam_.colorDialogs, 1);
  EXPECT_EQ(schemeUnchanged, before) << "the same colour applies nothing";
  EXPECT_EQ(schemeDuring, 0xC86432u) << "recoloured while the dialog runs";
  EXPECT_EQ(during, 2);
  EXPECT_EQ(back->getColor().toRGB(), 0xC86432u);
  EXPECT_EQ(items().getEditedItem(), nullptr);
  EXPECT_EQ(items().getSelector(), nullptr);

  // A tinting item leaves the scheme alone.
  seam_.answerColor = [&] { items().getSelector()->setColor(UColor(0xFF00, 0, 0)); };
  EXPECT_TRUE(items().cellClicked(URect(0, 16, 20, 32), 0, 1, 0));
  EXPECT_EQ(theme_->getItem(1)->getColor().toRGB(), 0xFF0000u);
  EXPECT_EQ(scheme_->getBrushColor(index).toRGB(), 0xC86432u);
}

TEST_F(ThemeEditor, ClicksOnTheShownPanelOpenTheDialogsOfTheirCells) {
  theme_->findItem("scheme.windowback", true);
  UColorThemePanel& panel = makePanel();
  panel.open();
  // Needed because opening hands the creation reference to the desktop, while TearDown still
  // releases one through panel_.
  panel.addRef();  // the desktop holds the creation reference
  ASSERT_TRUE(onDesktop(&panel));
  seam_.answerColor = [&] { items().getSelector()->setColor(UColor(0x2000, 0x4000, 0x6000)); };
  clickCell(0, 0);
  EXPECT_EQ(seam_.colorDialogs, 1) << "the swatch";
  EXPECT_EQ(theme_->getItem(0)->getColor().toRGB(), 0x204060u);
  seam_.answerText = [&](UCommonDialog& dialog) {
    typeInto(dialog, "knobs");
    return true;
  };
  clickCell(1, 1);
  EXPECT_EQ(seam_.title, "Add Item") << "the last row's name";
  EXPECT_EQ(itemNames(), (std::vector<std::string>{"scheme.windowback", "knobs"}));
  EXPECT_EQ(list().getRowCount(), 3);
  // The answer from the previous click is still set and types "knobs" again. Renaming doesn't look
  // for an item of the same name, so two items end up with it, whereas adding an existing name
  // makes no second one.
  clickCell(1, 0);
  EXPECT_EQ(seam_.title, "Rename Item") << "an item's name";
  EXPECT_EQ(itemNames(), (std::vector<std::string>{"knobs", "knobs"})) << "renamed as typed";
  EXPECT_EQ(seam_.colorDialogs, 1);
  EXPECT_EQ(seam_.textDialogs, 2);
}

TEST_F(ThemeEditor, TheCloseButtonAndASkinReloadCloseThePanel) {
  UColorThemePanel& panel = makePanel();
  panel.addRef();
  panel.open();
  ASSERT_TRUE(onDesktop(&panel));
  auto* button = static_cast<UControl*>(panel.getCloseButton());
  ASSERT_TRUE(button->isKindOf("UControl"));
  // Setting the value to its maximum is the button's press. The panel may leave the desktop in a
  // later message, so the test pumps until it is gone. The extra reference keeps the pointer valid
  // meanwhile.
  button->getValue()->setValueUpdating(button->getValue()->getMax(), true);
  EXPECT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return !onDesktop(&panel); }));

  // A folder of this process: copies of the program may run side by side.
  const std::string folder = skin_fixtures::currentFolder() + "theme-editor-reload-" +
                             std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(skin_fixtures::writeFileText(folder + "skin.xml", "<skin><resources/></skin>"));
  UIWizard* wizard = UIWizard::instance();
  FNPath file((folder + "skin.xml").c_str(), FPath::kFile);
  // The skin is loaded before the second panel opens. That gives the reload a file to read, and it
  // makes the reload, not this load, what closes the panel.
  ASSERT_TRUE(wizard->loadSkinFile(&file));
  auto* second = new UColorThemePanel;
  // This panel is not held in panel_, so TearDown knows nothing of it and the test has to release
  // its own reference below.
  second->addRef();
  second->open();
  ASSERT_TRUE(onDesktop(second));
  ASSERT_TRUE(wizard->reloadDescription());
  EXPECT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return !onDesktop(second); }))
      << "the reloaded skin closes the editor";
  second->release();
  skin_fixtures::removeTree(folder);
}

TEST_F(ThemeEditor, TheManagerOpensOnePanelAndSelectingAThemeClosesIt) {
  // Counts open panels by class name without keeping a pointer to them: the manager creates them,
  // and they may be destroyed as soon as they close.
  auto panels = [] {
    std::vector<UWindow*> found;
    UDesktop::get().collectWindows("UColorThemePanel", found);
    return found.size();
  };
  manager().openEditor();
  manager().openEditor();
  EXPECT_EQ(panels(), 1u) << "found again by its class";
  // A panel edits the theme that was current when it was made, so it must not stay open once
  // another is selected.
  manager().selectTheme("EditorTest.Other");
  EXPECT_TRUE(window_test_support::pumpUntil(*controller_, [&] { return panels() == 0; }));
}

TEST_F(ThemeEditor, TheEditorListensWhileItLivesAndOffersTheThemePresets) {
  const int listeners = manager().getListenerCount();
  makePanel();
  EXPECT_EQ(manager().getListenerCount(), listeners + 1);
  UPresetOptionMenu* menu = panel_->getEditor()->getPresetView()->getOptionMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->getPresetValue(), nullptr);
  EXPECT_EQ(menu->getPresetValue()->getList(), UColorTheme::getPresetList()) << "\"ColorTheme\"";
  // The item is added directly to the theme, past the editor. Applying the theme through the
  // manager is what tells the listeners, and the list then grows from its add row alone to two
  // rows.
  theme_->findItem("added elsewhere", true);
  manager().applyTheme(theme_, nullptr);
  EXPECT_EQ(list().getRowCount(), 2) << "a change told by the manager";
  panel_->close();
  panel_->release();
  // Keeps TearDown from closing and releasing the panel a second time. The release has to destroy
  // the editor at once, because the listener count is compared right after it.
  panel_ = nullptr;
  EXPECT_EQ(manager().getListenerCount(), listeners) << "the editor left";
}

}  // namespace color_theme_editor_tests
