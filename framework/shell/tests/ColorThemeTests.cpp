// Colour themes: item components, tinting theme bitmaps, which bitmaps a change reaches, theme
// selection and its stored states, the scheme's "scheme." items, skins without a name, preset
// data and the save callback of the defaults store.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/shell/Application.h"
#include "framework/shell/ColorTheme.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/Presets.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/ThemeStateRobustness.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Colors.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace color_theme_tests {

// The fields follow the byte order of a 32-bit DIB pixel, so grey() and shown() can copy a whole
// pixel with one 4-byte memcpy. Reordering or adding fields breaks both.
struct Pixel {
  uint8_t blue, green, red, alpha;
};

// Alpha counts as well, so each tint expectation also checks that the source's alpha came through.
bool operator==(const Pixel& a, const Pixel& b) {
  return a.blue == b.blue && a.green == b.green && a.red == b.red && a.alpha == b.alpha;
}

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(b " << int(p.blue) << ", g " << int(p.green) << ", r " << int(p.red) << ", a "
             << int(p.alpha) << ")";
}

// A 32-bit source of one colour.
UDIBitmap* grey(Pixel pixel, int size = 4) {
  // The caller gets the first reference and must release it. Many tests do so right after building
  // their theme bitmaps, which go on working afterwards.
  auto* source = new UDIBitmap(UPoint(size, size), 32, nullptr);
  for (int y = 0; y < size; ++y) {
    uint8_t* row = source->rowAt(y);
    for (int x = 0; x < size; ++x) std::memcpy(row + 4 * x, &pixel, 4);
  }
  return source;
}

// Reads one pixel of the tinted picture behind the bitmap, not of its source. Without a picture or
// bits it returns all zeros, so an expected value with non-zero alpha also proves that a picture
// exists. x and y are not range-checked.
Pixel shown(UColorThemeBitmap& bitmap, int x = 0, int y = 0) {
  auto* picture = dynamic_cast<UDIBitmap*>(bitmap.getDelegate());
  Pixel pixel{};
  if (picture && picture->getBits()) std::memcpy(&pixel, picture->rowAt(y) + 4 * x, 4);
  return pixel;
}

// Dereferences without a check; the fixture's SetUp asserts the manager exists before the test
// bodies use this.
UColorThemeManager& manager() { return *UColorThemeManager::get(); }

// Creates the item if the theme lacks it, then writes the components directly. This tells no
// listener, so bitmaps that already exist keep their old tint until applyTheme runs.
void setItem(UColorTheme* theme, const char* name, float red, float green, float blue) {
  UColorThemeItem* item = theme->findItem(name, true);
  item->red = red;
  item->green = green;
  item->blue = blue;
}

void forgetStoredTheme(const char* name) {
  std::string group = std::string(UColorTheme::kGroupPrefix) + name;
  FDefaultPool::global().removeGroup(group.c_str(), 0);
}

// Gives each test an empty manager and no stored state for the listed names. A test that selects
// or saves a theme under a new name must add it to both lists, or its state can leak into later
// tests.
class ColorThemes : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkShell();
    ASSERT_NE(UColorThemeManager::get(), nullptr);
    manager().reset();
    for (const char* name : {"UColorTheme", "One", "Two", "Dark"}) forgetStoredTheme(name);
  }
  void TearDown() override {
    // The reset comes first, so that removing the groups afterwards is the last step and leaves
    // nothing of these themes in the store.
    manager().reset();
    for (const char* name : {"UColorTheme", "One", "Two", "Dark"}) forgetStoredTheme(name);
  }
};

TEST_F(ColorThemes, ComponentsBecomeBytesClampedAndNaNReadsAsZero) {
  // The byte is the component times 255 with the fraction cut off, after limiting to 0..1: 0.5
  // gives 127.5 and so 127, 1.2 gives 255, and -0.1 gives 0.
  struct Case {
    float component;
    int byte;
  } const cases[] = {
      {1.2f, 255}, {-0.1f, 0}, {0.5f, 127}, {std::numeric_limits<float>::quiet_NaN(), 0},
      {0.0f, 0},   {1.0f, 255}, {std::numeric_limits<float>::infinity(), 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    EXPECT_EQ(UColorThemeItem::componentByte(c.component), c.byte);
    UColorThemeItem item("x");
    item.red = c.component;
    item.green = c.component;
    item.blue = c.component;
    const UColor colour = item.getColor();
    // UColor channels are 16 bits wide and the byte goes in the upper half: 127 becomes 127 << 8 =
    // 32512, with the low byte left at zero.
    EXPECT_EQ(colour.getRed(), c.byte << 8);
    EXPECT_EQ(colour.getGreen(), c.byte << 8);
    EXPECT_EQ(colour.getBlue(), c.byte << 8);
  }
  // 1.2 is stored as it is.
  UColorThemeItem item("x");
  item.red = 1.2f;
  FAttributes state;
  item.storeState(state);
  double red = 0.0;
  ASSERT_TRUE(state.getDouble("red", red));
  EXPECT_FLOAT_EQ(float(red), 1.2f);
  // A stored NaN reads as 0.
  state.setFloat("green", std::numeric_limits<double>::quiet_NaN());
  UColorThemeItem back("x");
  // Starts away from zero, so the 0 expected below must have been written by restoreState and is
  // not just the initial value.
  back.green = 0.7f;
  back.restoreState(state);
  EXPECT_FLOAT_EQ(back.red, 1.2f);
  EXPECT_EQ(back.green, 0.0f);
  EXPECT_EQ(back.getColor().getGreen(), 0);
}

TEST_F(ColorThemes, SetColorTakesTheHighBytes) {
  UColorThemeItem item("x");
  // Only the upper byte of each channel counts: 0xFF00 gives 255/255, 0x80FF gives 128/255 with
  // the 0xFF dropped, and 0x0010 gives 0.
  item.setColor(UColor(0xFF00, 0x80FF, 0x0010));
  EXPECT_FLOAT_EQ(item.red, 1.0f);
  EXPECT_FLOAT_EQ(item.green, 128.0f / 255.0f);
  EXPECT_EQ(item.blue, 0.0f);
  // The way back has to land on 128 again; a rounding loss in 128 / 255 * 255 would be cut down to
  // 127.
  EXPECT_EQ(item.getColor().getGreen(), 128 << 8);
}

TEST_F(ColorThemes, TintingScalesTheSourceLightnessByTheItem) {
  // Lightness is the mean of the three source channels, and each output channel is that mean times
  // the item's component. For the first case (60 + 120 + 180) / 3 = 120, so red is 120, green 60
  // and blue 0. Alpha is copied and never scales the colour, as the case with alpha 0 shows.
  // Components are limited first: 2.0 acts as 1, -1.0 and NaN as 0.
  struct Case {
    Pixel source;
    float red, green, blue;
    Pixel expected;
  } const cases[] = {
      {{60, 120, 180, 200}, 1.0f, 0.5f, 0.0f, {0, 60, 120, 200}},
      {{255, 255, 255, 255}, 1.0f, 1.0f, 1.0f, {255, 255, 255, 255}},
      {{0, 0, 0, 17}, 1.0f, 1.0f, 1.0f, {0, 0, 0, 17}},
      {{255, 255, 255, 0}, 2.0f, -1.0f, 0.5f, {127, 0, 255, 0}},
      {{255, 255, 255, 9}, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, {255, 255, 0, 9}},
  };
  for (const Case& c : cases) {
    UDIBitmap* source = grey(c.source);
    UColorThemeBitmap bitmap(source, "accent");
    UColorThemeItem item("accent");
    item.red = c.red;
    item.green = c.green;
    item.blue = c.blue;
    // Tints from a local item directly, so the result depends on neither the current theme nor
    // applyTheme.
    bitmap.tint(item);
    EXPECT_EQ(shown(bitmap), c.expected) << "from " << c.source;
    // The opposite corner of the 4 by 4 picture shows that the tint covers more than the first
    // pixel.
    EXPECT_EQ(shown(bitmap, 3, 3), c.expected);
    source->release();
  }
}

TEST_F(ColorThemes, ANewBitmapTintsFromTheCurrentThemeAndMakesItsItemBlack) {
  UColorTheme* theme = manager().getCurrentTheme();
  EXPECT_STREQ(theme->getName().text(), "UColorTheme");
  // Set before the bitmap is made: creation itself must pick up the colour, since no applyTheme
  // follows.
  setItem(theme, "accent", 1.0f, 0.5f, 0.0f);
  UDIBitmap* source = grey({60, 120, 180, 200});
  UBitmap* made = makeColorThemeBitmap(source, "accent");
  // No item "fresh" exists yet. Making the bitmap adds one to the current theme, and its zero
  // components turn the picture black while alpha stays 200.
  UBitmap* other = makeColorThemeBitmap(source, "fresh");
  source->release();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getRefCount(), 1);
  EXPECT_EQ(shown(*static_cast<UColorThemeBitmap*>(made)), (Pixel{0, 60, 120, 200}));
  EXPECT_EQ(shown(*static_cast<UColorThemeBitmap*>(other)), (Pixel{0, 0, 0, 200}));
  // Passing false only looks the item up, so this cannot create what it checks for.
  ASSERT_NE(theme->findItem("fresh", false), nullptr);
  EXPECT_EQ(made->getWidth(), 4);
  EXPECT_EQ(made->getBitsPerPixel(), 32);
  // Each theme bitmap is a listener of the manager for as long as it lives; releasing the last
  // reference takes it off again, hence the 0 at the end.
  EXPECT_EQ(manager().getListenerCount(), 2);
  made->release();
  other->release();
  EXPECT_EQ(manager().getListenerCount(), 0);
}

TEST_F(ColorThemes, ASourceOfOtherDepthIsConvertedFirst) {
  // A 24-bit source holds three bytes per pixel in the order blue, green, red and has no alpha, so
  // the conversion to 32 bits has to supply 255.
  auto* source = new UDIBitmap(UPoint(3, 2), 24, nullptr);
  ASSERT_NE(source->getBits(), nullptr);
  for (int y = 0; y < 2; ++y) {
    uint8_t* row = source->rowAt(y);
    for (int x = 0; x < 3; ++x) {
      row[3 * x] = 60;
      row[3 * x + 1] = 120;
      row[3 * x + 2] = 180;
    }
  }
  UColorThemeBitmap bitmap(source, "accent");
  source->release();
  ASSERT_NE(bitmap.getSource(), nullptr);
  EXPECT_EQ(bitmap.getSource()->getBitsPerPixel(), 32);
  UColorThemeItem item("accent");
  // Blue is left at its initial 0, which the expected blue of 0 relies on.
  item.red = 1.0f;
  item.green = 0.5f;
  bitmap.tint(item);
  EXPECT_EQ(shown(bitmap, 2, 1), (Pixel{0, 60, 120, 255}));
}

TEST_F(ColorThemes, AnItemChangeReachesOnlyItsBitmapsAndAThemeChangeReachesAll) {
  UColorTheme* theme = manager().getCurrentTheme();
  UDIBitmap* source = grey({255, 255, 255, 255});
  UColorThemeBitmap a(source, "a");
  UColorThemeBitmap b(source, "b");
  // The clone shares the source but registers as a listener of its own, giving three listeners for
  // two named items.
  auto* copy = static_cast<UColorThemeBitmap*>(a.clone());
  source->release();
  EXPECT_EQ(copy->getSource(), a.getSource());
  EXPECT_EQ(manager().getListenerCount(), 3);
  const Pixel black{0, 0, 0, 255};
  setItem(theme, "a", 1.0f, 0.0f, 0.0f);
  setItem(theme, "b", 0.0f, 0.0f, 1.0f);
  // With an item given, only bitmaps bearing that item's name are tinted again. b keeps the black
  // it got at creation, although its item is already blue.
  manager().applyTheme(theme, theme->findItem("a", false));
  EXPECT_EQ(shown(a), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(shown(*copy), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(shown(b), black) << "another item's bitmap stays";
  // A null theme stands for the current one and a null item for all items, so b now catches up
  // with the change made earlier.
  manager().applyTheme(nullptr, nullptr);
  EXPECT_EQ(shown(b), (Pixel{255, 0, 0, 255}));
  setItem(theme, "a", 0.0f, 1.0f, 0.0f);
  manager().applyTheme(theme, nullptr);
  EXPECT_EQ(shown(a), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(shown(*copy), (Pixel{0, 255, 0, 255}));
  copy->release();
  EXPECT_EQ(manager().getListenerCount(), 2);
}

// Records what the manager tells it.
struct Recorder : UColorThemeListener {
  void colorThemeChanged(UColorTheme* theme, UColorThemeItem* item) override {
    calls.push_back({theme, item});
  }
  // Holds plain pointers for comparison only. The tests remove their recorders from the manager
  // before these go out of scope.
  std::vector<std::pair<UColorTheme*, UColorThemeItem*>> calls;
};

TEST_F(ColorThemes, ListenersAreToldInOrderOnceEachUntilRemoved) {
  Recorder first, second;
  manager().addListener(&first, 0);
  manager().addListener(&second, 0);
  // Adding the same listener twice has no effect: the count stays at 2 and the next change reaches
  // it once.
  manager().addListener(&first, 0);
  EXPECT_EQ(manager().getListenerCount(), 2);
  UColorTheme* theme = manager().getCurrentTheme();
  manager().applyTheme(nullptr, nullptr);
  ASSERT_EQ(first.calls.size(), 1u);
  // The null passed to applyTheme arrives here as the current theme, while the null item is passed
  // on unchanged.
  EXPECT_EQ(first.calls[0].first, theme);
  EXPECT_EQ(first.calls[0].second, nullptr);
  manager().removeListener(&first);
  manager().applyTheme(nullptr, nullptr);
  EXPECT_EQ(first.calls.size(), 1u);
  EXPECT_EQ(second.calls.size(), 2u);
  manager().removeListener(&second);
}

TEST_F(ColorThemes, SelectingAnotherThemeStoresTheOldOneFirst) {
  manager().selectTheme("One");
  UColorTheme* one = manager().getCurrentTheme();
  EXPECT_STREQ(one->getName().text(), "One");
  setItem(one, "accent", 0.25f, 0.5f, 0.75f);
  // Leaving "One" writes its items under the group "UColorTheme\One" with the key "State", which
  // is read back below.
  manager().selectTheme("Two");
  EXPECT_STREQ(manager().getCurrentTheme()->getName().text(), "Two");
  auto* stored = dynamic_cast<FAttributes*>(
      FDefaultPool::global().getObject("UColorTheme\\One", "State", "FAttributes"));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->getListCount("Items"), 1);
  // The stored state comes back into a theme that had lost its items.
  manager().reset();
  // After the reset no theme is held in memory, so "accent" can only come from the stored state.
  manager().selectTheme("One");
  UColorThemeItem* back = manager().getCurrentTheme()->findItem("accent", false);
  ASSERT_NE(back, nullptr);
  EXPECT_FLOAT_EQ(back->green, 0.5f);
  // Re-selecting the current theme stores before it reads: a change survives.
  back->green = 0.125f;
  // Reading first would bring back the stored 0.5 and lose the 0.125. The count of 1 below shows
  // that selecting the same name adds no second theme.
  manager().selectTheme("One");
  EXPECT_FLOAT_EQ(manager().getCurrentTheme()->findItem("accent", false)->green, 0.125f);
  EXPECT_EQ(manager().getThemeCount(), 1);
}

TEST_F(ColorThemes, AnEmptyNameSelectsTheDefaultTheme) {
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    // Moves away from the default first, so that the next call has a real change to make.
    manager().selectTheme("One");
    manager().selectTheme(name);
    EXPECT_STREQ(manager().getCurrentTheme()->getName().text(), "UColorTheme");
  }
}

TEST_F(ColorThemes, StateKeepsUnnamedItemsAndSkipsEntriesWithoutId) {
  UColorTheme theme("t");
  setItem(&theme, "kept", 0.1f, 0.2f, 0.3f);
  FAttributes state;
  auto* entry = new FAttributes;
  entry->setString("id", "new");
  entry->setFloat("red", 0.5);
  state.appendObject("Items", entry, true);
  auto* nameless = new FAttributes;
  nameless->setFloat("red", 0.9);
  state.appendObject("Items", nameless, true);
  // Restoring merges: "kept" is not in the state and stays, "new" is added, and the entry without
  // an id is skipped, which makes two items.
  theme.restoreState(state);
  ASSERT_EQ(theme.getItemCount(), 2);
  EXPECT_FLOAT_EQ(theme.findItem("kept", false)->blue, 0.3f);
  EXPECT_FLOAT_EQ(theme.findItem("new", false)->red, 0.5f);
  // The same set reads again the same way.
  UColorTheme again("u");
  // An empty theme gets just the one entry with an id, which also shows that the first restore did
  // not use up the state.
  again.restoreState(state);
  EXPECT_EQ(again.getItemCount(), 1);
  UColorTheme copy(theme);
  EXPECT_EQ(copy.getItemCount(), 2);
  // Copying a theme copies its items, so the two can change independently. removeItem goes by the
  // object's identity and refuses an item belonging to another theme.
  EXPECT_NE(copy.getItem(0), theme.getItem(0));
  EXPECT_TRUE(copy.removeItem(copy.getItem(0)));
  EXPECT_FALSE(copy.removeItem(theme.getItem(0)));
  EXPECT_EQ(copy.getItemCount(), 1);
}

// Adds an application scheme of its own, so recolouring stays within the test.
class SchemeThemes : public ColorThemes {
 protected:
  void SetUp() override {
    ColorThemes::SetUp();
    auto* scheme = new UScheme();
    UScheme::setApplicationScheme(scheme);
    // The application scheme setting keeps its own reference, so the local one can be given up
    // here.
    scheme->release();
  }
  void TearDown() override {
    UScheme::setApplicationScheme(nullptr);
    ColorThemes::TearDown();
  }
  // Captures all brush colours in index order, so a test can show that one entry changed and the
  // rest did not.
  static std::vector<uint32_t> brushes() {
    std::vector<uint32_t> out;
    for (int i = 0; i < UScheme::kColorCount; ++i)
      out.push_back(UScheme::getApplicationScheme()->getBrushColor(i).toRGB());
    return out;
  }
};

TEST_F(SchemeThemes, SchemeItemsRecolourOnlyKnownSchemeColours) {
  const int windowback = UScheme::colorIndexByName("windowback");
  ASSERT_GE(windowback, 0);
  UScheme* scheme = UScheme::getApplicationScheme();
  // Starts from black, so that a white item wrongly applied would show up in the comparison.
  scheme->setColor(windowback, UColor(0, 0, 0));
  const std::vector<uint32_t> before = brushes();
  UColorTheme* theme = manager().getCurrentTheme();
  // Three items that must do nothing: a prefixed name that is no scheme colour, and two without
  // the "scheme." prefix, one of them a real colour name.
  setItem(theme, "scheme.nonsense", 1.0f, 1.0f, 1.0f);
  setItem(theme, "nonsense", 1.0f, 1.0f, 1.0f);
  setItem(theme, "windowback", 1.0f, 1.0f, 1.0f);
  manager().applyTheme(nullptr, nullptr);
  EXPECT_EQ(brushes(), before);
  setItem(theme, "scheme.windowback", 1.0f, 0.5f, 0.0f);
  manager().applyTheme(nullptr, nullptr);
  std::vector<uint32_t> expected = before;
  // Components 1.0, 0.5 and 0.0 become the bytes 255, 127 and 0, which is 0xFF7F00. The pen of the
  // same index has to follow the brush.
  expected[size_t(windowback)] = 0xFF7F00;
  EXPECT_EQ(brushes(), expected);
  EXPECT_EQ(scheme->getPen(windowback).color.toRGB(), 0xFF7F00u);
}

TEST_F(SchemeThemes, PresetDataRoundTripsAndAppliesToTheCurrentTheme) {
  UColorTheme* theme = manager().getCurrentTheme();
  setItem(theme, "scheme.windowback", 0.0f, 0.0f, 1.0f);
  setItem(theme, "accent", 0.2f, 0.4f, 0.6f);
  CmObject* data = manager().createSnapshot(theme);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->isKindOf("FAttributes"));
  EXPECT_EQ(manager().createSnapshot(data), nullptr) << "only themes give preset data";
  // Changes both items after the snapshot, so the old values seen later must come from the
  // snapshot and not from the live theme.
  setItem(theme, "accent", 0.9f, 0.9f, 0.9f);
  setItem(theme, "scheme.windowback", 1.0f, 0.0f, 0.0f);
  Recorder recorder;
  manager().addListener(&recorder, 0);
  manager().applySnapshot(theme, data);
  EXPECT_FLOAT_EQ(theme->findItem("accent", false)->green, 0.4f);
  EXPECT_EQ(recorder.calls.size(), 1u) << "the current theme is applied";
  const int windowback = UScheme::colorIndexByName("windowback");
  EXPECT_EQ(UScheme::getApplicationScheme()->getBrushColor(windowback).toRGB(), 0x0000FFu);
  // Another theme takes the data without applying; a non-set is ignored.
  UColorTheme other("other");
  // The theme takes both items, but as it is not the current one no listener is called and the
  // count stays at 1.
  manager().applySnapshot(&other, data);
  EXPECT_EQ(other.getItemCount(), 2);
  EXPECT_EQ(recorder.calls.size(), 1u);
  UColor notASet;
  manager().applySnapshot(theme, &notASet);
  EXPECT_EQ(recorder.calls.size(), 1u);

  // Through the "ColorTheme" preset list and the menu message.
  FPresetList* list = UColorTheme::getPresetList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list, UColorTheme::getPresetList());
  // The list is shared between calls, so it is emptied before use to make "Cool" index 0, and
  // again at the end.
  list->clear();
  list->addPreset(data, "Cool", true, -1);
  setItem(theme, "accent", 1.0f, 1.0f, 1.0f);
  FMessage select("MenuSelect");
  // The tag is an index into the preset list; 0 picks "Cool" and applies it, which gives the
  // recorder its second call.
  select.setInt64("Tag", 0);
  EXPECT_EQ(manager().notify(select), 1);
  EXPECT_FLOAT_EQ(theme->findItem("accent", false)->red, 0.2f);
  EXPECT_EQ(recorder.calls.size(), 2u);
  FMessage past("MenuSelect");
  // An index past the end still counts as handled and returns 1, but changes nothing. Messages
  // with another name return 0.
  past.setInt64("Tag", 5);
  EXPECT_EQ(manager().notify(past), 1);
  EXPECT_EQ(recorder.calls.size(), 2u);
  FMessage otherMessage("MenuCanSelect");
  EXPECT_EQ(manager().notify(otherMessage), 0);
  list->clear();
  manager().removeListener(&recorder);
}

// The editor is opened through the installed maker unless one is open.
int gEditorsMade = 0;
// The maker is installed as a plain function pointer and cannot carry state, so the count lives in
// a global.
void countEditor() { ++gEditorsMade; }

TEST_F(ColorThemes, TagTenThousandOpensTheEditor) {
  UColorThemeManager::setEditorMaker(&countEditor);
  FMessage select("MenuSelect");
  // This tag is kept apart from the preset indexes: it calls the maker instead of applying a
  // preset.
  select.setInt64("Tag", UColorThemeManager::kEditorTag);
  EXPECT_EQ(manager().notify(select), 1);
  EXPECT_EQ(gEditorsMade, 1);
  // Takes the counter out again, as the maker is static and would outlast the test.
  UColorThemeManager::setEditorMaker(nullptr);
}

// A stand-in for the theme editor's window: only its class name matters here.
class UColorThemePanel : public UWindow {
  // The manager recognises an open editor by this class name, so the name must stay as it is.
  CM_CLASS_NAME(UColorThemePanel, UWindow)
 public:
  UColorThemePanel() : UWindow(URect(10, 10, 200, 120), "themes", kPanelPlane) {}
  void close() override {
    ++closed;
    UWindow::close();
  }
  int closed = 0;
};

TEST_F(ColorThemes, AnOpenEditorIsBroughtForwardAndClosedWhenAnotherThemeIsSelected) {
  auto controller = window_test_support::makeController();
  window_test_support::FakeSystem system;
  controller->setSystem(&system);
  UColorThemeManager::setEditorMaker(&countEditor);
  gEditorsMade = 0;
  UColorThemePanel panel;
  ASSERT_TRUE(panel.open());
  manager().openEditor();
  EXPECT_EQ(gEditorsMade, 0) << "the open editor is used";
  // Selecting another theme closes the open editor, so the next openEditor finds none and has to
  // call the maker.
  manager().selectTheme("One");
  EXPECT_EQ(panel.closed, 1);
  manager().openEditor();
  EXPECT_EQ(gEditorsMade, 1) << "a new editor once it is closed";
  UColorThemeManager::setEditorMaker(nullptr);
  // The fake system is destroyed before the controller, which must therefore let go of it first.
  controller->setSystem(nullptr);
}

TEST_F(ColorThemes, TheSaveCallbackStoresTheCurrentTheme) {
  test_files::TempSettingsFolders folders{"rx_themes_"};
  FDefaultPool& defaults = FDefaultPool::global();
  ASSERT_TRUE(defaults.restoreAutoSavers());
  manager().selectTheme("Dark");
  // Set after the selection and with no further theme change, so only the callback run by save()
  // can have stored this item.
  setItem(manager().getCurrentTheme(), "accent", 0.5f, 0.5f, 0.5f);
  ASSERT_TRUE(defaults.save(true));
  auto* stored = dynamic_cast<FAttributes*>(
      defaults.getObject("UColorTheme\\Dark", "State", "FAttributes"));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->getListCount("Items"), 1);
}

// The application's skin step selects the theme of the loaded skin.
class SkinApp : public UApplication {
 public:
  SkinApp() : UApplication(UController::kSingleFrame, window_test_support::appName(), false) {
    getController()->setSystem(&system);
  }
  // The member system is gone before the base class destructor runs, so the controller is detached
  // from it here while it still exists.
  ~SkinApp() override {
    if (getController()) getController()->setSystem(nullptr);
  }
  bool acceptSkin() override { return true; }
  window_test_support::FakeSystem system;
};

// Writes the text to a file in the temp folder and returns its path; the caller deletes it. The
// process id in the name keeps parallel runs apart. The path is returned even if the file could
// not be opened, which then shows up when the skin is loaded.
std::string writeSkin(const char* name, const char* text) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  std::string path =
      std::string(folder) + "rx-themes-" + std::to_string(GetCurrentProcessId()) + "-" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file) {
    std::fputs(text, file);
    std::fclose(file);
  }
  return path;
}

TEST_F(ColorThemes, EachLoadedSkinSelectsTheThemeOfItsName) {
  UController::setApplicationName(window_test_support::appName());
  const std::string named =
      writeSkin("named.xml",
                "<skin><header><info name=\"Skin-Name\" value=\"Dark\"/></header>"
                "<resources/></skin>");
  const std::string plain = writeSkin("plain.xml", "<skin><resources/></skin>");
  {
    SkinApp app;
    FNPath namedPath(named.c_str(), FPath::kFile);
    FNPath plainPath(plain.c_str(), FPath::kFile);
    ASSERT_TRUE(app.loadSkinFile(namedPath, false));
    EXPECT_STREQ(manager().getCurrentTheme()->getName().text(), "Dark");
    // A skin without a name falls back to the default theme instead of keeping the previous
    // skin's. Leaving "Dark" also stores it, as the check on its state shows.
    ASSERT_TRUE(app.loadSkinFile(plainPath, false));
    EXPECT_STREQ(manager().getCurrentTheme()->getName().text(), "UColorTheme");
    EXPECT_NE(FDefaultPool::global().getObject("UColorTheme\\Dark", "State", "FAttributes"),
              nullptr);
  }
  // Runs after the inner block, so the application is already gone when the wizard is released and
  // the files are deleted.
  UIWizard::releaseInstance();
  FDefaultPool::global().setObject("UApplication", "LastSkinfile", nullptr);
  DeleteFileA(named.c_str());
  DeleteFileA(plain.c_str());
}

TEST_F(ColorThemes, TheRobustnessEntryTakesSeedsAndBrokenStates) {
  const std::string seed = theme_state_robustness::seedDocument(12);
  ASSERT_NE(seed.find("scheme.windowback"), std::string::npos);
  std::string why;
  int items = 0;
  ASSERT_TRUE(theme_state_robustness::applyThemeState(seed, why, &items)) << why;
  EXPECT_EQ(items, 12);
  // A whole seed, one cut in half, an empty text, and one with a NaN component and no closing root
  // tag. All must be accepted without an error.
  const std::string broken[] = {
      seed,
      seed.substr(0, seed.size() / 2),
      std::string(),
      "<ColorThemeState><Items><Attributes><id>x</id><red>nan</red></Attributes></Items>",
  };
  for (const std::string& bytes : broken) {
    EXPECT_TRUE(theme_state_robustness::applyThemeState(bytes, why)) << why;
    // Each run has to leave the manager with no listeners or themes, so that one input cannot
    // affect the next.
    EXPECT_EQ(manager().getListenerCount(), 0);
    EXPECT_EQ(manager().getThemeCount(), 0);
  }
}

TEST_F(ColorThemes, ASkinsThemeBitmapTintsFromTheStoredThemeOfTheSkin) {
  UController::setApplicationName(window_test_support::appName());
  // The theme "Dark" as an earlier run left it.
  {
    // This theme is never selected; saveState alone puts it in the store, where loading the skin
    // will find it by name.
    UColorTheme stored("Dark");
    setItem(&stored, "accent", 1.0f, 0.5f, 0.0f);
    stored.saveState();
  }
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder =
      std::string(temp) + "rx-theme-skin-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  // The relative path needs the working directory to contain theme_bmps. The copy lies beside the
  // skin file, which names the bitmap without a folder.
  ASSERT_TRUE(CopyFileA("theme_bmps\\depth24.bmp", (folder + "depth24.bmp").c_str(), FALSE));
  const std::string skin = folder + "skin.xml";
  {
    FILE* file = std::fopen(skin.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("<skin><header><info name=\"Skin-Name\" value=\"Dark\"/></header><resources>"
               "<themebitmap name=\"themed\" path=\"depth24.bmp\" group=\"accent\"/>"
               "</resources></skin>",
               file);
    std::fclose(file);
  }
  {
    SkinApp app;
    FNPath path(skin.c_str(), FPath::kFile);
    ASSERT_TRUE(app.loadSkinFile(path, false));
    UIDescription* description = UIWizard::instance()->peekDescription();
    ASSERT_NE(description, nullptr);
    UBitmap* themed = description->getBitmap("themed", false);
    ASSERT_NE(themed, nullptr);
    // Checked before the static_cast below, which would not notice a wrong type.
    ASSERT_TRUE(themed->isKindOf("UColorThemeBitmap"));
    auto* bitmap = static_cast<UColorThemeBitmap*>(themed);
    EXPECT_STREQ(bitmap->getItemName().text(), "accent");
    EXPECT_EQ(bitmap->getWidth(), 5);
    EXPECT_EQ(bitmap->getSource()->getBitsPerPixel(), 32);
    // The fixture's pixel at x 3 is red 120, green y * 100, blue 7.
    const Pixel top = shown(*bitmap, 3, 0), bottom = shown(*bitmap, 3, 1);
    // The mean is (120 + 0 + 7) / 3 = 42 for y 0 and (120 + 100 + 7) / 3 = 75 for y 1, fractions
    // cut off. With components 1, 0.5 and 0 this gives red 42, green 21 and red 75, green 37, with
    // blue 0. Alpha is taken from the picture, so only its equality between the rows is tested.
    const Pixel dark{0, 21, 42, top.alpha}, light{0, 37, 75, top.alpha};
    // Accepts either row order, so the test does not depend on whether the picture is stored
    // top-down or bottom-up.
    EXPECT_TRUE((top == dark && bottom == light) || (top == light && bottom == dark))
        << top << " " << bottom;
    EXPECT_EQ(top.alpha, bottom.alpha);
  }
  UIWizard::releaseInstance();
  FDefaultPool::global().setObject("UApplication", "LastSkinfile", nullptr);
  DeleteFileA(skin.c_str());
  DeleteFileA((folder + "depth24.bmp").c_str());
  // Only an empty folder can be removed, so both files are deleted first.
  RemoveDirectoryA(folder.c_str());
}

}  // namespace color_theme_tests
