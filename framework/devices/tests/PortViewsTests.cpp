/*
 * Checks what the port views show and do, for the most part without opening a window: the rows,
 * texts and actions of the port setup matrix, and the value that offers ports in a menu and
 * follows the connection of its own port. Tests build owners and ports through the fixture, which
 * registers them on request and frees them afterwards. Changes reach the views partly at once and
 * partly deferred, so a test that expects a deferred one calls flushChanges() first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/Menu.h"
#include "framework/base/Dependencies.h"
#include "framework/base/ModalSeam.h"
#include "framework/devices/PortViews.h"
#include "framework/devices/tests/PortTestSupport.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixView.h"
#include "framework/views/values/ValueKinds.h"

namespace port_views_test {

using port_test_support::Owner;
using port_test_support::TestPort;

// Answers every alert with a fixed button and counts the questions.
class AnswerSeam : public FModalSeam {
 public:
  // Keeps the text of the last question, with a null message stored as empty, since a std::string
  // can't be made from null.
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    ++asked;
    lastMessage = message ? message : "";
    return answer;
  }
  // The number of the button pressed; in the question about hiding a used port, 1 is "Hide" and 2
  // is "Cancel".
  int answer = 1;
  int asked = 0;
  std::string lastMessage;
};

// Delivers queued changes now. Without it a view still shows the state before the change.
void flushChanges() { FDependencies::instance()->flushDeferred(nullptr); }

// text() may be null for an empty string, which std::string doesn't accept.
std::string textOf(const CmString& s) { return s.text() ? s.text() : ""; }

// Registered ports are unregistered and deleted by the fixture, after every change was
// delivered.
class PortViewsTest : public ::testing::Test {
 protected:
  // The order matters. Ports leave the registry first, then all of them are disconnected before
  // the first is released, because they are linked to each other. Owners go after the ports that
  // point to them. Settings are cleared after unregistering, which may store new ones.
  void TearDown() override {
    flushChanges();
    PPortRegistry& r = PPortRegistry::instance();
    while (r.getCount() > 0) r.unregisterPort(r.getPort(0));
    flushChanges();
    for (PPort* p : ports_) {
      p->disconnectAll();
    }
    flushChanges();
    for (PPort* p : ports_) p->release();
    for (Owner* o : owners_) o->release();
    r.clearSettings();
    FModalSeam::install(nullptr);
  }
  // owners_ holds the single reference, which TearDown releases.
  Owner* owner(const char* name) {
    owners_.push_back(new Owner(name));
    return owners_.back();
  }
  // input chooses the kind. Pass registered as false for a port that should exist as a peer
  // without being offered in menus or rows.
  TestPort* port(Owner* o, const char* name, bool input, const char* subtype = "system",
                 const char* type = "midi", bool registered = true) {
    auto* p = new TestPort(o, name, input, type, subtype);
    ports_.push_back(p);
    if (registered) PPortRegistry::instance().registerPort(p);
    return p;
  }
  // The player's unregistered MIDI input and a value over it (the caller releases the value).
  PPortValue* playerValue(TestPort** input) {
    *input = port(owner("Player"), "MIDI In", true, "virtual", "midi", false);
    return new PPortValue(*input, PPortFilter(PPortFilter::kBothKinds, "midi"));
  }
  // Writes a row as "Alpha in X". An output-kind port reads "in", like the matrix's own direction
  // column: a source brings data into the program.
  static std::vector<std::string> rowNames(const PPortSetupDef& def) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < def.getRowCount(); ++i) {
      CmString device;
      def.getRowPort(i)->getDeviceName(device);
      names.push_back(textOf(device) + (def.getRowPort(i)->isOutputKind() ? " in " : " out ") +
                      textOf(def.getRowPort(i)->getSystemName()));
    }
    return names;
  }
  // A separator becomes "-", so one comparison checks both the entries and their grouping.
  static std::vector<std::string> menuTexts(PPortValue& value) {
    std::vector<std::string> texts;
    UMenu* menu = value.getMenu();
    for (int i = 0; i < menu->countOwnItems(); ++i)
      texts.push_back(menu->getItem(i)->isSeparator() ? "-"
                                                      : std::string(menu->getItem(i)->title().text()));
    return texts;
  }

  std::vector<PPort*> ports_;
  std::vector<Owner*> owners_;
};

TEST_F(PortViewsTest, SetupRowsSortByDeviceThenInputsFirstThenSystemNameAndListHiddenPorts) {
  // Beta is made first, and its "Z" before its "A", so the expected order can come from sorting
  // alone. Inputs, as the user sees them, are the output-kind ports, which is why "Z" stands
  // before "A". "W" is left out by its type, while the hidden "X" is listed.
  Owner* b = owner("Beta");
  Owner* a = owner("Alpha");
  port(b, "Z", false);
  port(b, "A", true);
  port(a, "Y", true);
  TestPort* hidden = port(a, "X", false);
  port(a, "W", false, "system", "audio");
  hidden->setHidden(true);
  PPortFilter filter(PPortFilter::kBothKinds, "midi");
  PPortSetupDef def(filter);
  // The matrix replaces the filter's visibility, as a hidden port that wasn't listed could never
  // be shown again.
  EXPECT_EQ(def.getFilter().visibility, PPortFilter::kAnyVisibility);
  EXPECT_EQ(rowNames(def),
            (std::vector<std::string>{"Alpha in X", "Alpha out Y", "Beta in Z", "Beta out A"}));
  // Four rows, so index 4 is the first one past the end.
  EXPECT_EQ(def.getRowPort(4), nullptr);
}

TEST_F(PortViewsTest, SetupMatrixReloadsOnRegistryChange) {
  Owner* a = owner("Alpha");
  port(a, "One", false);
  PPortSetupDef def(PPortFilter(PPortFilter::kBothKinds, "midi"));
  ASSERT_EQ(def.getRowCount(), 1);
  port(a, "Two", false);
  EXPECT_EQ(def.getRowCount(), 1);  // the registry's change arrives deferred
  flushChanges();
  EXPECT_EQ(def.getRowCount(), 2);
}

TEST_F(PortViewsTest, CellTextsShowDirectionDisplayNameAndState) {
  Owner* a = owner("Keys");
  TestPort* source = port(a, "Port 1", false);
  TestPort* sink = port(a, "Port 2", true, "merged");
  source->setUserName("Piano");
  struct Row {
    PPort* port;
    int column;
    const char* text;
  } const rows[] = {
      {source, PPortSetupDef::kDeviceColumn, "Keys"},
      {source, PPortSetupDef::kDirectionColumn, "In"},
      {sink, PPortSetupDef::kDirectionColumn, "Out"},
      {source, PPortSetupDef::kSystemNameColumn, "Port 1"},
      {source, PPortSetupDef::kShowAsColumn, "Piano"},
      {sink, PPortSetupDef::kShowAsColumn, "Port 2"},
      {source, PPortSetupDef::kStateColumn, "Inactive"},
  };
  for (const Row& row : rows) {
    CmString text;
    PPortSetupDef::getCellText(*row.port, row.column, text);
    EXPECT_EQ(textOf(text), row.text) << row.column;
  }
  ASSERT_TRUE(source->connect(sink));
  CmString state;
  PPortSetupDef::getCellText(*source, PPortSetupDef::kStateColumn, state);
  EXPECT_EQ(textOf(state), "Active");
  // Still connected, yet inactive: the state needs both a connection and an enabled port.
  source->setEnabled(false);
  PPortSetupDef::getCellText(*source, PPortSetupDef::kStateColumn, state);
  EXPECT_EQ(textOf(state), "Inactive");
}

TEST_F(PortViewsTest, ShowAsClearsTheUserNameForTheSystemNameOrAnEmptyText) {
  Owner* a = owner("Keys");
  TestPort* p = port(a, "Port 1", false);
  struct Case {
    const char* typed;
    // The cases run in order on one port. "Port 1" has to clear the "Piano" set before it, and the
    // empty text the "Drums", so each clearing case starts with a name to clear.
    const char* userName;
  } const cases[] = {{"Piano", "Piano"}, {"Port 1", ""}, {"Drums", "Drums"}, {"", ""}};
  for (const Case& c : cases) {
    PPortSetupDef::applyShowAs(*p, c.typed);
    EXPECT_EQ(textOf(p->getUserName()), c.userName) << c.typed;
  }
}

TEST_F(PortViewsTest, ShowAsEditOfTheCurrentCellRenamesTheRowsPort) {
  Owner* a = owner("Keys");
  TestPort* first = port(a, "Port 1", false);
  TestPort* second = port(a, "Port 2", false);
  auto* def = new PPortSetupDef(PPortFilter(PPortFilter::kBothKinds, "midi"));
  UColumnList* columns = PPortSetupDef::columns();
  auto* view = new UMatrixView(URect(0, 0, 600, 200), UMatrixView::kCurrentCell, 0, def, columns);
  // The view was given the columns already; this gives up the test's own reference.
  columns->release();
  view->setRowCount(def->getRowCount());
  // Rows sort by system name within the device, so row 1 is "Port 2".
  view->setCurrentRow(1);
  struct Edit {
    int column;
    const char* text;
    const char* secondName;
  } const edits[] = {{PPortSetupDef::kShowAsColumn, "Pads", "Pads"},
                     {PPortSetupDef::kDeviceColumn, "Ignored", "Pads"},
                     {PPortSetupDef::kShowAsColumn, "Port 2", ""}};
  for (const Edit& e : edits) {
    view->setCurrentColumn(e.column);
    auto* typed = new UStringValue(e.text);
    // The update names no port. The matrix finds the target from the view's current cell, so row
    // and column must be set before this call.
    def->update(typed, 1);
    typed->release();
    EXPECT_STREQ(second->getUserName().text() ? second->getUserName().text() : "", e.secondName)
        << e.text;
  }
  // The other row's port must stay untouched by all three edits.
  EXPECT_STREQ(first->getUserName().text() ? first->getUserName().text() : "", "");
  view->release();
}

TEST_F(PortViewsTest, HidingAPortUsedOnlyByMergedAsksNothingAndKeepsTheConnection) {
  AnswerSeam seam;
  FModalSeam::install(&seam);
  Owner* a = owner("Keys");
  Owner* m = owner("All MIDI Inputs");
  TestPort* socket = port(a, "Port 1", false);
  // Not registered, but linked below. Its subtype "merged" is what keeps it from counting as a use
  // of the socket.
  TestPort* merged = port(m, "All MIDI Inputs", true, "merged", "midi", false);
  ASSERT_TRUE(socket->connect(merged));
  EXPECT_TRUE(PPortSetupDef::toggleVisible(*socket));
  EXPECT_EQ(seam.asked, 0);
  EXPECT_TRUE(socket->isHidden());
  EXPECT_EQ(socket->countConnections(), 1);
  // A hidden port is shown again without a question.
  EXPECT_TRUE(PPortSetupDef::toggleVisible(*socket));
  EXPECT_EQ(seam.asked, 0);
  EXPECT_FALSE(socket->isHidden());
}

TEST_F(PortViewsTest, HidingAUsedPortAsksAndCancelChangesNothing) {
  AnswerSeam seam;
  FModalSeam::install(&seam);
  Owner* a = owner("Keys");
  Owner* app = owner("Player");
  TestPort* socket = port(a, "Port 1", false);
  TestPort* merged = port(app, "All", true, "merged", "midi", false);
  TestPort* player = port(app, "MIDI In", true, "virtual", "midi", false);
  ASSERT_TRUE(socket->connect(merged));
  // This second link is the one that makes the socket count as used; the merged link alone raises
  // no question.
  ASSERT_TRUE(socket->connect(player));

  seam.answer = 2;  // "Cancel"
  // False means that nothing was changed, here because the user cancelled.
  EXPECT_FALSE(PPortSetupDef::toggleVisible(*socket));
  EXPECT_EQ(seam.asked, 1);
  EXPECT_EQ(seam.lastMessage, "The port is currently used!\nHiding it will disconnect it.");
  EXPECT_FALSE(socket->isHidden());
  EXPECT_EQ(socket->countConnections(), 2);

  seam.answer = 1;  // "Hide"
  EXPECT_TRUE(PPortSetupDef::toggleVisible(*socket));
  EXPECT_TRUE(socket->isHidden());
  // Hiding drops the player's link and keeps the merged one, so one of the two connections is
  // left.
  ASSERT_EQ(socket->countConnections(), 1);
  EXPECT_EQ(socket->getConnection(0), merged);
}

TEST_F(PortViewsTest, VisibleColumnActsOnlyForClickKindZero) {
  AnswerSeam seam;
  FModalSeam::install(&seam);
  Owner* a = owner("Keys");
  TestPort* p = port(a, "Port 1", false);
  PPortSetupDef def(PPortFilter(PPortFilter::kBothKinds, "midi"));
  // The last argument is the click kind: 1 leaves the port alone, 0 switches its visibility. The
  // port has no connections, so no question comes up.
  EXPECT_FALSE(def.cellAction(URect(0, 0, 50, 16), PPortSetupDef::kVisibleColumn, 0, 1));
  EXPECT_FALSE(p->isHidden());
  EXPECT_TRUE(def.cellAction(URect(0, 0, 50, 16), PPortSetupDef::kVisibleColumn, 0, 0));
  EXPECT_TRUE(p->isHidden());
  EXPECT_TRUE(def.cellAction(URect(0, 0, 50, 16), PPortSetupDef::kDeviceColumn, 0, 0));
}

TEST_F(PortViewsTest, MenuHoldsOnlyNotConnectedWithoutPorts) {
  Owner* app = owner("Player");
  TestPort* input = port(app, "MIDI In", true, "virtual", "midi", false);
  auto* value = new PPortValue(input, PPortFilter(PPortFilter::kBothKinds, "midi"));
  value->rebuildMenu();
  // No separator follows when there is no group of ports.
  EXPECT_EQ(menuTexts(*value), (std::vector<std::string>{"Not Connected"}));
  value->endMenuUpdate();
  // The entries exist just between rebuildMenu() and endMenuUpdate().
  EXPECT_EQ(value->getMenu()->countOwnItems(), 0);
  value->release();
}

TEST_F(PortViewsTest, MenuGroupsBySubtypeRankAndKeepsDevicePortOrder) {
  Owner* app = owner("Player");
  Owner* keys = owner("Keys");
  Owner* pads = owner("Pads");
  TestPort* input = port(app, "MIDI In", true, "virtual", "midi", false);
  // K2 is added before K1 and must stay there: within a group the owner's order holds, not the
  // alphabet.
  port(keys, "K2", false, "system");
  port(keys, "K1", false, "system");
  port(pads, "Other", false, "zeta");
  port(pads, "Merged", false, "merged");
  port(pads, "Alias", false, "alias");  // always excluded
  port(pads, "Side", false, "SIDE");
  port(pads, "Inward", true, "system");  // wrong kind for an input
  auto* value = new PPortValue(input, PPortFilter(PPortFilter::kBothKinds, "midi"));
  // The value sets the direction itself. Its own port is an input, so it offers outputs, whatever
  // direction the caller's filter had.
  EXPECT_EQ(value->getFilter().direction, PPortFilter::kOutputKind);
  value->rebuildMenu();
  // Groups follow subtype rank, with a separator before each: merged (0), system (3), side (5,
  // found in spite of its capitals), then the unknown "zeta". The alias and the input-kind port
  // don't appear.
  EXPECT_EQ(menuTexts(*value),
            (std::vector<std::string>{"Not Connected", "-", "Merged", "-", "K2", "K1", "-",
                                      "Side", "-", "Other"}));
  value->release();
}

TEST_F(PortViewsTest, ValueShowsAndListsAConnectedPortTheFilterRefuses) {
  Owner* app = owner("Player");
  Owner* keys = owner("Keys");
  TestPort* input = port(app, "MIDI In", true, "virtual", "midi", false);
  TestPort* hidden = port(keys, "Hidden", false);
  TestPort* shown = port(keys, "Shown", false);
  hidden->setHidden(true);
  // The filter refuses hidden ports, but this one is connected, so leaving it out would make the
  // value seem unconnected.
  ASSERT_TRUE(input->connect(hidden));
  auto* value = new PPortValue(input, PPortFilter(PPortFilter::kBothKinds, "midi"));
  EXPECT_EQ(value->getValue(), hidden->getNumber());
  CmText text;
  value->getText(text);
  EXPECT_STREQ(text.text(), "Hidden");
  value->rebuildMenu();
  EXPECT_EQ(menuTexts(*value),
            (std::vector<std::string>{"Not Connected", "-", "Hidden", "Shown"}));
  // Row 0 is "Not Connected", row 1 the separator, row 2 the connected port.
  EXPECT_EQ(value->initialPopupRow(), 2);
  value->endMenuUpdate();
  CmText item;
  // Asked after the menu was emptied: the text of a number doesn't depend on the menu's entries.
  value->getTextForValue(shown->getNumber(), item);
  EXPECT_STREQ(item.text(), "Shown");
  // A number that belongs to no port reads as not connected.
  value->getTextForValue(9999999, item);
  EXPECT_STREQ(item.text(), "Not Connected");
  value->release();
}

TEST_F(PortViewsTest, ValueFollowsConnectionsAndRegistryChanges) {
  TestPort* input = nullptr;
  PPortValue* value = playerValue(&input);
  TestPort* source = port(owner("Keys"), "Source", false);
  // The source is registered but not linked, and that alone must not select it.
  EXPECT_EQ(value->getValue(), PPortValue::kNotConnected);
  ASSERT_TRUE(input->connect(source));
  flushChanges();  // the port's hint 1
  EXPECT_EQ(value->getValue(), source->getNumber());
  // An unregistered peer no longer counts: the registry's step 1 reselects at once.
  PPortRegistry::instance().unregisterPort(source);
  EXPECT_EQ(value->getValue(), PPortValue::kNotConnected);
  value->release();
}

TEST_F(PortViewsTest, UserNameChangeRefreshesTextsWithoutReselecting) {
  TestPort* input = nullptr;
  PPortValue* value = playerValue(&input);
  TestPort* source = port(owner("Keys"), "Source", false);
  value->setValue(12345);  // a stale number that only a reselect would correct
  // A new name concerns the texts alone, so the stale number survives.
  source->setUserName("Renamed");
  EXPECT_EQ(value->getValue(), 12345);
  // Visibility does reselect, and at once, with no flush needed. The input has no connection, so
  // the stale number gives way to kNotConnected.
  source->setHidden(true);
  EXPECT_EQ(value->getValue(), PPortValue::kNotConnected);
  value->release();
}

TEST_F(PortViewsTest, ConnectionSummaryBracketsTheFirstTwoNames) {
  Owner* keys = owner("Keys");
  Owner* app = owner("Player");
  TestPort* source = port(keys, "Source", false);
  CmString text;
  PPortValue::connectionSummary(*source, text);
  EXPECT_EQ(textOf(text), "");
  const char* names[] = {"A", "B", "C"};
  // Each name is followed by a blank. From the third connection on, three dots stand for the rest
  // and no further name is added.
  std::vector<std::string> expected = {"[ A ] ", "[ A ] [ B ] ", "[ A ] [ B ] ..."};
  for (int i = 0; i < 3; ++i) {
    // The peers are unregistered; the summary reads the port's own connections, not the registry.
    ASSERT_TRUE(source->connect(port(app, names[i], true, "virtual", "midi", false)));
    PPortValue::connectionSummary(*source, text);
    EXPECT_EQ(textOf(text), expected[size_t(i)]);
  }
}

TEST_F(PortViewsTest, SubtypeRanksFollowTheFixedOrderIgnoringCase) {
  struct Case {
    const char* subtype;
    // "alias" and a null subtype share the last rank, 6.
    int rank;
  } const cases[] = {{"merged", 0}, {"Virtual", 1}, {"PROXY", 2}, {"system", 3},
                     {"extern", 4}, {"side", 5},    {"alias", 6}, {nullptr, 6}};
  for (const Case& c : cases)
    EXPECT_EQ(PPortValue::subtypeRank(c.subtype), c.rank) << (c.subtype ? c.subtype : "null");
}

TEST_F(PortViewsTest, PopupPlacementMovesUpAndScrollsPastTwelveRows) {
  struct Case {
    // Input first, then the expected result: wanted top, number of rows and the lower limit;
    // placed top and height.
    int32_t top, items, bottom;
    int32_t placedTop, height;
    bool scroll;
  } const cases[] = {
      {100, 5, 1000, 100, 5 * 16 + 4, false},   // fits where it is
      {900, 10, 1000, 836, 10 * 16 + 4, false},  // moved up until all rows fit
      {900, 20, 1000, 804, 13 * 16 + 4, true},   // moved up for 12 rows, cut to 12 + 1 rows
      {0, 100, 300, 0, 19 * 16 + 4, true},       // cut: the rows that fit plus one
  };
  for (const Case& c : cases) {
    // Rows are 16 high and the frame adds 4. Ten rows need 164, so the top moves to 1000 - 164 =
    // 836. Twenty rows are too many to show: the top leaves room for 12, 1000 - 196 = 804, and the
    // height counts 13. In the last case (300 - 4) / 16 gives 18 whole rows, and one more makes
    // 19. The extra row appears just in the two lists that scroll.
    const PPortValue::PopupPlacement place = PPortValue::placePopup(c.top, c.items, 16, 4, c.bottom);
    EXPECT_EQ(place.top, c.placedTop) << c.items;
    EXPECT_EQ(place.height, c.height) << c.items;
    EXPECT_EQ(place.scroll, c.scroll) << c.items;
  }
}

TEST_F(PortViewsTest, ValueDropsOutOfTheRefreshListWhenDestroyed) {
  Owner* keys = owner("Keys");
  // Counts are compared with this start, so values alive elsewhere don't disturb the test.
  const size_t before = PPortValue::countLive();
  // A value may be made without a port; it still joins the list.
  auto* kept = new PPortValue(nullptr, PPortFilter(PPortFilter::kBothKinds, "midi"));
  auto* freed = new PPortValue(nullptr, PPortFilter(PPortFilter::kBothKinds, "midi"));
  EXPECT_EQ(PPortValue::countLive(), before + 2);
  freed->release();
  EXPECT_EQ(PPortValue::countLive(), before + 1) << "the freed value left the list";
  // A registration reports to the remaining value only.
  port(keys, "After", false);
  // Reporting the new port must leave the list as it is: the freed value doesn't return and the
  // kept one stays.
  EXPECT_EQ(PPortValue::countLive(), before + 1);
  kept->release();
  EXPECT_EQ(PPortValue::countLive(), before);
}

}  // namespace port_views_test
