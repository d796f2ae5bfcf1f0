// Mutated editing inputs, then drawn: "Edit Modifiers" settings files read into the program's
// pool and shown on the modifier page, polygon archives read and drawn, and cross-hair defaults
// and states loaded and drawn over a shown canvas. No crash, the polygon's count within its
// capacity, the registered sets kept with bits 0..15, the cross-hair's mask width 1..3.
//   fw_lists_editing_robustness <iterations> [seed]   or   --replay <file>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/controls/DialogControl.h"
#include "framework/controls/tests/ControlRig.h"
#include "framework/controls/tests/RobustnessRun.h"
#include "framework/editing/CrossHair.h"
#include "framework/editing/EditModifiers.h"
#include "framework/editing/tests/ModifierRig.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/lists/CrossHairPreference.h"
#include "framework/lists/EditModifierPage.h"
#include "framework/lists/MatrixView.h"
#include "framework/lists/Registration.h"
#include "framework/lists/StringList.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/tests/StreamArchive.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"

namespace editing_robustness {

using robustness_support::RobustnessCase;
using robustness_support::robustnessFailure;

// Both bounds are included, and lo must not exceed hi, so callers that index a list make sure it
// is not empty. The standard leaves the distribution's algorithm open, so a seed repeats a run
// only with the same standard library.
int pick(std::mt19937& random, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(random);
}

// A canvas that paints grey and draws a cross-hair when given one.
class Canvas : public UView {
 public:
  // Has no cross-hair until a case lends it one through the cursor field.
  explicit Canvas(const URect& frame) : UView(frame, "canvas") {}
  bool draw(const URect& updateRect) override {
    {
      // The port lives in its own block, so it is gone before the base class and the cross-hair
      // draw. The cross-hair comes last, or the grey fill would cover it.
      UDrawPort port(this);
      port.setBrush(UBrush(UColor::UColorFromRGB(0x808080)));
      port.fillRect(updateRect);
    }
    UView::draw(updateRect);
    if (cursor) cursor->draw(updateRect);
    return true;
  }
  // Whoever sets it must put it back to null before releasing the cursor, because the next paint
  // follows this pointer.
  UCrossHairCursor* cursor = nullptr;  // not owned
};

// One shown panel with a canvas, the settings folders and alerts of the rig, for the run.
struct World : controls_test_support::ControlRig<UPanel> {
  // The base and the folders are ready before this body runs. The canvas is added before the panel
  // opens, and the message rounds let the first paint happen before any case draws.
  World() : ControlRig(URect(100, 100, 640, 560), UWindow::kCaption, "robustness") {
    registerFrameworkLists();
    initKeyNames();
    canvas = new Canvas(URect(0, 0, 300, 200));
    panel_->addSubView(canvas);
    panel_->open();
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
  }
  // The defaults pool is global, so the group written by the cross-hair case would otherwise stay
  // in it after the run.
  ~World() { FDefaultPool::global().removeGroup(CrossHairCursorPreference::kDefaultsGroup, 0); }
  UPanel* panel() const { return panel_; }

  modifier_rig::ModifierFolders folders{"editrobust"};  // installed after the rig's controller
  Canvas* canvas = nullptr;
};

// Made on the first call and shared by all iterations, so the cases must undo what they attach to
// it. It is on the heap, which leaves the time of its destruction to main.
World& world() {
  static World* made = new World;
  return *made;
}

// Byte mutations of a document: flips, cuts, copies, tokens put in, truncation.
void mutate(std::mt19937& random, std::string& bytes, const std::vector<std::string>& tokens) {
  const int rounds = pick(random, 1, 8);
  for (int r = 0; r < rounds; ++r) {
    // Measured anew each round, since the round before may have changed the length. An empty
    // document is still valid input: only the token and the truncation steps act on it, at
    // position 0.
    const int size = int(bytes.size());
    const int at = size ? pick(random, 0, size - 1) : 0;
    switch (pick(random, 0, 5)) {
      case 0:
        if (size) bytes[size_t(at)] = char(bytes[size_t(at)] ^ (1 << pick(random, 0, 7)));
        break;
      case 1:
        // A count reaching past the end is cut to what is left, so no bound is needed here or in
        // the copy below.
        if (size) bytes.erase(size_t(at), size_t(pick(random, 1, 40)));
        break;
      case 2:
        // Doubles a stretch in place: "abcdef" at 2 with length 3 becomes "abcdecdef". In a
        // settings file this can repeat whole elements.
        if (size) bytes.insert(size_t(at), bytes.substr(size_t(at), size_t(pick(random, 1, 80))));
        break;
      case 3:
        // tokens must not be empty, or the upper bound would be -1.
        bytes.insert(size_t(at), tokens[size_t(pick(random, 0, int(tokens.size()) - 1))]);
        break;
      case 4:
        // at is below the size, so at least one byte goes, and with at 0 the whole document.
        bytes.resize(size_t(at));
        break;
      default:
        if (size) bytes[size_t(at)] = char(pick(random, 0, 255));
        break;
    }
  }
}

// --- "Edit Modifiers" files -------------------------------------------------------------------

const char* const kSetNames[] = {"Controls", "Drag & Drop", "Select Tool", "Size <Objects>",
                                 "Quote \"'", "Tools"};
// As with the set names, some contain characters that have a meaning in markup, so saving and
// reading must carry them through escaping.
const char* const kEntryNames[] = {"Reset to Default Value", "Copy", "Shared Copy",
                                   "Constraint Direction", "Common Position", "A&B", "<x>"};

// Holds what a settings file may not change. The modifier bits are left out, because a file is
// meant to change those.
struct SetShape {
  std::string name;
  int32_t entries;
};

// Copies the names, so the list stays usable for comparison whatever later happens to the pool.
std::vector<SetShape> shapesOf(GEditModifierPool& pool) {
  std::vector<SetShape> shapes;
  for (int32_t i = 0; i < pool.getCount(); ++i)
    shapes.push_back({pool.getSet(i)->getName(), pool.getSet(i)->getCount()});
  return shapes;
}

// Used for the program's pool and for the edited copy. Sets are compared by position, so a changed
// order is reported as well as a lost, added or renamed set.
void checkSets(GEditModifierPool& pool, const std::vector<SetShape>& before, const char* when,
               int iteration) {
  if (pool.getCount() != int32_t(before.size())) {
    robustnessFailure("iteration %d, %s: %d sets, %d registered", iteration, when,
                      int(pool.getCount()), int(before.size()));
    // With different counts, the index below could run past the end of before.
    return;
  }
  for (int32_t i = 0; i < pool.getCount(); ++i) {
    GEditModifiers* set = pool.getSet(i);
    if (before[size_t(i)].name != set->getName() || before[size_t(i)].entries != set->getCount())
      robustnessFailure("iteration %d, %s: set %d is \"%s\" with %d entries", iteration, when,
                        int(i), set->getName(), int(set->getCount()));
    for (int32_t e = 0; e < set->getCount(); ++e) {
      // Four keys give 0 to 15; a higher or negative value means that bits from the file came
      // through unmasked.
      const int32_t bits = set->getEntryModifiers(e);
      if (bits < 0 || bits > 15)
        robustnessFailure("iteration %d, %s: \"%s\"/\"%s\" reads %d", iteration, when,
                          set->getName(), set->getEntryName(e), int(bits));
    }
  }
}

// One round saves a random pool, damages the file, reads it back and then works the page, checking
// the sets after each stage. A damaged file may change modifiers but must not add, drop or rename
// a set.
void modifierFiles(std::mt19937& random, int iteration) {
  World& w = world();
  GEditModifierPool& pool = GEditModifierPool::get();
  // Drops the sets of the previous iteration, which would otherwise count among this one's.
  pool.removeAll();
  const int sets = pick(random, 1, 4);
  for (int s = 0; s < sets; ++s) {
    auto* set = new GEditModifiers(kSetNames[pick(random, 0, 5)]);
    const int entries = pick(random, 0, 5);
    // Names are drawn with repeats, and a set may stay empty.
    for (int e = 0; e < entries; ++e) set->setModifiers(kEntryNames[pick(random, 0, 6)], pick(random, 0, 15));
    pool.addSet(CmRef<GEditModifiers>::adopt(set));
  }
  // Taken from the pool and not from the numbers drawn above, so repeated names count in the way
  // the pool actually keeps them.
  const std::vector<SetShape> shapes = shapesOf(pool);
  GEditModifierPreference preference;
  // No copy is open yet, so this writes the program's pool. Starting from a well-formed file lets
  // many mutations get past the first lines of the reader.
  if (!preference.saveDefaults()) robustnessFailure("iteration %d: the pool was not saved", iteration);
  std::string bytes = test_files::readAll(w.folders.settingsFile());
  static const std::vector<std::string> tokens = {
      "<member name=\"", "</member>", "<string name=\"Copy\" value=\"", "\"/>", "&amp;", "&#",
      "&#x110000;", "Option+Command", "<int name=\"Copy\" value=\"99999999999\"/>",
      "<list name=\"l\" type=\"list\">", "<member name=\"Ghost\"><string name=\"Copy\" value=\"Shift\"/></member>",
      "<member name=\"Controls\"></member>", "\xff\xfe", "<!--", "<![CDATA[", "<?xml version=\"1.0\"?>"};
  mutate(random, bytes, tokens);
  test_files::writeAll(w.folders.settingsFile(), bytes);
  // The result is ignored on purpose: a damaged file may be refused or partly read, and the check
  // below has to hold either way.
  preference.loadDefaults();
  checkSets(pool, shapes, "read", iteration);

  // Drawn on the page: every set shown, keys assigned, the page painted.
  w.folders.answer = pick(random, 0, 2);
  auto* page = static_cast<GEditModifierView*>(preference.createEditorView(URect(0, 0, 400, 300)));
  w.panel()->addSubView(page);
  for (int32_t row = 0; row < page->getSetList()->getCount(); ++row) {
    page->getSetList()->setSelectedRow(row);
    const int rows = page->getEntries()->getRowCount();
    // A set without entries has no row to select; "Assign" is still pressed for it below.
    if (rows) page->getEntries()->selectRow(pick(random, 0, rows - 1));
    page->setCurrentModifiers(pick(random, 0, 15));
    // Stands for a press of "Assign". A conflict raises a question, which gets the answer chosen
    // above.
    page->getAssignButton()->getValue()->notifyTarget();
    page->invalidate();
    w.panel()->paint(true);
  }
  // Assigning works on the copy, so the copy is checked here and the program's pool after the
  // apply.
  checkSets(*preference.getEditedCopy(), shapes, "assigned", iteration);
  // Two separate draws, so all four combinations occur. The apply comes first and sees the
  // assigned values, not those of the reset.
  if (pick(random, 0, 1)) preference.applyEditorValues();
  if (pick(random, 0, 1)) preference.resetEditorValues();
  // The page shows the edited copy, so it leaves the panel before the copy is released.
  w.panel()->removeSubView(page);
  preference.releaseEditorCopy();
  checkSets(pool, shapes, "applied", iteration);
}
// Constructing this object is what registers the case; main passes no list of cases. The same goes
// for the two further down.
RobustnessCase modifierCase("edit modifier files", &modifierFiles);

// --- polygon archives ---------------------------------------------------------------------------

int32_t coordinate(std::mt19937& random) {
  // Of ten equal draws, one gives any 32-bit value, one a value up to 100000 either way, and eight
  // land on or near the 64 by 64 bitmap, so most shapes are partly visible.
  switch (pick(random, 0, 9)) {
    case 0:
      return int32_t(random());
    case 1:
      return pick(random, -100000, 100000);
    default:
      return pick(random, -20, 90);
  }
}

// Whether every coordinate lies within +-4096.
bool fillable(const UPolygon& polygon) {
  // getCount counts single coordinates, not points, so x and y are tested alike. One value such as
  // 5000 is enough to skip the fill, while an empty polygon passes.
  for (int32_t i = 0; i < polygon.getCount(); ++i)
    if (polygon.getCoords()[i] < -4096 || polygon.getCoords()[i] > 4096) return false;
  return true;
}

// Writes a random polygon, damages the archive and reads it into a second polygon that already has
// points. A refused read must leave that polygon untouched, and after any read it must still
// accept points and be drawable.
void polygonArchives(std::mt19937& random, int iteration) {
  UPolygon source(pick(random, 0, 80));
  const int points = pick(random, 0, 120);
  // Up to 120 points make 240 coordinates, well beyond the largest starting capacity of 80, so
  // adding past the capacity is covered too.
  for (int i = 0; i < points; ++i) source.addPoint(coordinate(random), coordinate(random));
  FMemoryStream out;
  StreamArchive writer(out, true);
  source.writeBinary(writer);
  std::string bytes(reinterpret_cast<const char*>(out.getBuffer()), size_t(out.getSize()));
  // In about a quarter of the rounds the leading count is replaced while the data behind it stays.
  if (bytes.size() >= 4 && pick(random, 0, 3) == 0) {
    // Negative, odd and oversized counts. 0x40000000 coordinates of four bytes make 2^32 bytes,
    // which is 0 in 32-bit arithmetic. The whole array is built each time, so both random entries
    // advance the generator even when another one is chosen.
    const int32_t counts[] = {-2, -1, 1, 3, 0x7FFFFFFE, 0x40000000, int32_t(random()), pick(random, 0, 300)};
    const int32_t lie = counts[pick(random, 0, 7)];
    std::memcpy(&bytes[0], &lie, 4);
  }
  // The lengths are given because some of these contain zero bytes, at which a plain string
  // constructor would stop.
  static const std::vector<std::string> tokens = {std::string("\xff\xff\xff\x7f", 4),
                                                  std::string("\x00\x00\x00\x80", 4),
                                                  std::string("\x02\x00\x00\x00", 4)};
  // Half of the archives skip this step, so intact ones are read as well.
  if (pick(random, 0, 1)) mutate(random, bytes, tokens);

  // Includes no room at all and sizes on both sides of the 16-bit limits.
  const int32_t capacities[] = {0, 2, 48, 0x8000, 0xFFFF, 0x12345, pick(random, 0, 600)};
  UPolygon target(capacities[pick(random, 0, 6)]);
  const int kept = pick(random, 0, 6);
  for (int i = 0; i < kept; ++i) target.addPoint(pick(random, 0, 60), pick(random, 0, 60));
  // A copy of the values, since the read may overwrite or replace the polygon's own array.
  const std::vector<int32_t> before(target.getCoords(), target.getCoords() + target.getCount());
  const int32_t capacityBefore = target.getCapacity();
  FMemoryStream in(bytes.data(), int32_t(bytes.size()));
  StreamArchive reader(in, false);
  const bool read = target.readBinary(reader);
  const std::vector<int32_t> after(target.getCoords(), target.getCoords() + target.getCount());
  // Reading is all or nothing: on failure both the coordinates and the capacity have to be the old
  // ones.
  if (!read && (after != before || target.getCapacity() != capacityBefore))
    robustnessFailure("iteration %d: a refused archive changed the polygon", iteration);
  // Coordinates come in pairs, so an odd count would leave an x without its y.
  if (target.getCount() < 0 || target.getCount() % 2 || target.getCount() > target.getCapacity())
    robustnessFailure("iteration %d: %d coordinates, capacity %d", iteration, int(target.getCount()),
                      int(target.getCapacity()));
  // Adding after the read shows whether count and capacity still agree; a wrong capacity would
  // only come to light when the polygon grows.
  for (int i = pick(random, 0, 30); i > 0; --i) target.addPoint(coordinate(random), coordinate(random));
  if (target.getCount() > target.getCapacity())
    robustnessFailure("iteration %d: after adds %d coordinates, capacity %d", iteration,
                      int(target.getCount()), int(target.getCapacity()));

  // Drawn into a bitmap and over the shown canvas.
  static DibCanvas* dib = new DibCanvas(64, 64);
  // The bitmap is shared by all iterations, so it is wiped first.
  dib->clear();
  auto* device = new UPhysicalDrawDevice(dib->dc());
  device->framePolygon(target);
  // Wine fills by scanning the whole outline: seconds for coordinates near 2^31.
  if (fillable(target)) device->fillPolygon(target);
  // Not limited like the fill: outline and polyline are drawn with the extreme coordinates too.
  device->drawPolyline(target);
  device->release();
  World& w = world();
  // Draws straight onto the shown canvas, outside its own draw method.
  UDrawPort port(w.canvas);
  port.framePolygon(target);
  port.drawPolyline(target);
}
RobustnessCase polygonCase("polygon archives", &polygonArchives);

// --- cross-hair defaults ------------------------------------------------------------------------

const char* const kCrossHairKeys[] = {"Enabled", "MaskWidth", "UserMaskColor", "UserLineColor",
                                      "LineStyle", "Mask Width", "enabled"};

// Mixes ordinary values with the limits of 32 and 64 bits. The shifted entry can need up to 52
// bits, so a reader that narrows to 32 bits sees only part of it. The list is built on each call,
// so its two random entries are drawn whichever one is returned.
int64_t wildNumber(std::mt19937& random) {
  const int64_t values[] = {0, 1, 2, 3, 4, -1, -2147483647 - 1, 2147483647, INT64_MIN, INT64_MAX,
                            0xFFFFFF, int64_t(random()) << 20, pick(random, -10, 10)};
  return values[pick(random, 0, 12)];
}

// Looks at the shared settings, not at a preference object, so it can follow any step that may
// have changed them.
void checkCrossHair(const char* when, int iteration) {
  const UCrossHairSettings& s = crossHairSettings();
  if (s.maskWidth < UCrossHairSettings::kMinMaskWidth || s.maskWidth > UCrossHairSettings::kMaxMaskWidth)
    robustnessFailure("iteration %d, %s: mask width %d", iteration, when, int(s.maskWidth));
  // Colours have 24 bits; anything above, such as 0x01000000, means a stored number was taken over
  // without a mask.
  if (s.maskColor > 0xFFFFFF || s.lineColor > 0xFFFFFF)
    robustnessFailure("iteration %d, %s: colours %06X %06X", iteration, when, unsigned(s.maskColor),
                      unsigned(s.lineColor));
}

// Feeds bad values in through the defaults and then through a state, checks the shared settings
// after each step, and finally draws a cursor that uses them.
void crossHairDefaults(std::mt19937& random, int iteration) {
  World& w = world();
  // Removed and created again, so no key of the previous iteration is left. With no keys drawn,
  // the group stays empty.
  FDefaultPool::global().removeGroup(CrossHairCursorPreference::kDefaultsGroup, 0);
  FDefaults* group = FDefaultPool::global().getGroup(CrossHairCursorPreference::kDefaultsGroup, 0, true);
  const int keys = pick(random, 0, 7);
  for (int k = 0; k < keys && group; ++k) {
    const char* key = kCrossHairKeys[pick(random, 0, 6)];
    // Three in four values are numbers; the rest is text, either too large for 64 bits or with a
    // letter after the digits.
    if (pick(random, 0, 3))
      group->setInt64(key, wildNumber(random));
    else
      group->setString(key, pick(random, 0, 1) ? "99999999999999999999" : "-3x");
  }
  auto* preference = new CrossHairCursorPreference;
  preference->loadDefaults();
  checkCrossHair("defaults", iteration);
  FAttributes state;
  for (int k = pick(random, 0, 6); k > 0; --k) {
    const char* key = kCrossHairKeys[pick(random, 0, 6)];
    // The state gets its own random keys, so it may contradict the defaults loaded before or leave
    // some out.
    if (pick(random, 0, 2))
      state.setInt(key, wildNumber(random));
    else
      state.setString(key, pick(random, 0, 1) ? "7" : "");
  }
  preference->restoreState(state);
  checkCrossHair("state", iteration);
  // No editor view was created here, so this also covers applying without one.
  if (pick(random, 0, 1)) preference->applyEditorValues();
  checkCrossHair("applied", iteration);
  preference->release();

  // Drawn over the canvas, moved inside and far outside.
  auto* cursor = new UCrossHairCursor(w.canvas, pick(random, 0, 1) != 0);
  cursor->loadPreferences();
  // The cursor has its own mask width, so it is checked apart from the shared settings.
  if (cursor->getMaskWidth() < 1 || cursor->getMaskWidth() > 3)
    robustnessFailure("iteration %d: the cursor's mask width %d", iteration, int(cursor->getMaskWidth()));
  w.canvas->cursor = cursor;
  // Starts inside the 300 by 200 canvas and is shown there, so the moves below also have to erase
  // what is already drawn.
  cursor->moveTo(UPoint(pick(random, 0, 299), pick(random, 0, 199)));
  cursor->show();
  for (int m = pick(random, 1, 4); m > 0; --m) {
    cursor->moveTo(UPoint(pick(random, -5000, 5000), pick(random, -5000, 5000)));
    URect bands[2];
    cursor->getBands(bands);
    for (const URect& band : bands) {
      // Bands may exceed the canvas by at most 8: a width of 308 passes, 309 fails. One that
      // followed the cursor to 5000 without being clipped would fail, as would one with its edges
      // swapped; an empty band is allowed.
      if (band.right - band.left > 300 + 8 || band.bottom - band.top > 200 + 8 ||
          band.right < band.left || band.bottom < band.top)
        robustnessFailure("iteration %d: band %d,%d,%d,%d", iteration, int(band.left), int(band.top),
                          int(band.right), int(band.bottom));
    }
  }
  // Painting now, while the canvas still has the cursor, sends it through the canvas's own draw as
  // well.
  w.canvas->invalidate();
  w.panel()->paint(true);
  // Hidden first, then detached, then released: the canvas must not keep a pointer to a cursor
  // that may be gone at the next paint.
  cursor->hide();
  w.canvas->cursor = nullptr;
  cursor->release();
}
RobustnessCase crossHairCase("cross-hair defaults", &crossHairDefaults);

}  // namespace editing_robustness

int main(int argc, char** argv) {
  const int result = robustness_support::runRobustnessCases(argc, argv, 200, 63104);
  // Comes after the last case, as world() would hand out a dead pointer from here on. If no case
  // has asked for the world, it is made just to be deleted.
  delete &editing_robustness::world();
  return result;
}
