// Colour sets: look-ups, the skin override, notifications of restoring defaults and deferral,
// saturation and lightness limits, and the binary and attribute forms against fixtures written
// here. The override under a translation is tested with the translation table, in the
// application library's tests.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/Mutator.h"
#include "framework/skin/ColorSet.h"
#include "framework/skin/Registration.h"
#include "framework/skin/tests/ColorSetForms.h"
#include "framework/views/Scheme.h"

namespace color_set_tests {

using color_set_forms::FormBytes;

// Colours are written as 0xRRGGBB, the order getColorValue and toRGB answer in, so they can be
// compared directly.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kGrey = 0x808080;
// Differs from the four colours above, so a match can only come from the installed scheme.
constexpr uint32_t kSkinColour = 0x123456;

// Counts the notifications a set sends.
class CountingSet : public UColorSet {
 public:
  using UColorSet::UColorSet;
  // Counts first and then passes the hint on, so the base behaviour stays intact. Only calls of
  // changed are counted: a change held back by a deferral shows as no call at all.
  void changed(int32_t hint) override {
    ++notifications;
    lastHint = hint;
    UColorSet::changed(hint);
  }
  int notifications = 0;
  // Starts at 0, so an expected hint of 1 also proves that a call arrived.
  int32_t lastHint = 0;
};

UColor rgb(uint32_t value) { return UColor::UColorFromRGB(value); }

// Appends through insertColor (index -1), so a skin colour already installed applies here too and
// each entry notifies. Tests that count therefore reset notifications after filling.
void fill(UColorSet& set, std::initializer_list<std::pair<const char*, uint32_t>> entries) {
  for (const auto& entry : entries) set.insertColor(entry.first, rgb(entry.second), -1);
}

// Names in index order. Building a std::string needs a non-null pointer, so this relies on an
// unnamed entry answering "" rather than null.
std::vector<std::string> namesOf(const UColorSet& set) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < set.getCount(); ++i) names.emplace_back(set.getColorName(i));
  return names;
}

class ColorSets : public ::testing::Test {
 protected:
  // Runs before each test: the class registration is in place before a test makes a set, by hand
  // or by class name.
  void SetUp() override { registerFrameworkSkin(); }
  // The application scheme is shared by the whole program. Without this reset a skin colour
  // installed by one test would recolour entries inserted by the next.
  void TearDown() override { UScheme::setApplicationScheme(nullptr); }
  // An application scheme holding one named colour.
  static void installSkinColour(const char* name, uint32_t value) {
    auto* scheme = new UScheme;
    scheme->setNamedColor(name, rgb(value));
    UScheme::setApplicationScheme(scheme);
    // Gives up only the creator's reference. The scheme is still looked up afterwards, so
    // setApplicationScheme has to hold one of its own.
    scheme->release();
  }
};

TEST_F(ColorSets, LookUpsFindTheLaterOfTwoNamesAndAnswerOutOfRange) {
  UColorSet set("Track");
  // "Red" stands at 0 and at 2. The look-up by name must answer 2, and with it grey rather than
  // red.
  fill(set, {{"Red", kRed}, {"Blue", kBlue}, {"Red", kGrey}});
  // Starts at neither expected answer, so both the 2 of a hit and the -1 of a miss are seen to be
  // written by indexOf.
  int32_t index = 7;
  EXPECT_TRUE(set.indexOf("Red", index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(set.getColorByName("Red").toRGB(), kGrey);
  EXPECT_FALSE(set.indexOf("Green", index));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(set.indexOfColor(rgb(kBlue)), 1);
  EXPECT_EQ(set.indexOfColor(rgb(kGreen)), -1);
  for (int32_t outside : {-1, 3, 1000}) {
    EXPECT_TRUE(set.getColor(outside).equals(UColor::UColorPredefined(1))) << outside;
    EXPECT_STREQ(set.getColorName(outside), "Index out of range!") << outside;
  }
  // A set made without a name answers an empty string here, though its binary form stores the name
  // as null.
  EXPECT_STREQ(UColorSet().getName(), "");
  EXPECT_STREQ(set.getName(), "Track");
}

TEST_F(ColorSets, InsertingPlacesEntriesAndOutOfRangeAppends) {
  UColorSet set("Track");
  fill(set, {{"A", kRed}, {"B", kGreen}});
  // From A, B this gives First, A, B. Then 99 and -5 both lie outside the list, so each entry goes
  // to the end in call order.
  set.insertColor("First", rgb(kBlue), 0);
  set.insertColor("Last", rgb(kGrey), 99);
  set.insertColor("Also last", rgb(kGrey), -5);
  EXPECT_EQ(namesOf(set), (std::vector<std::string>{"First", "A", "B", "Last", "Also last"}));
  // Index 1 is A by now, because First was put in front. The second call names no entry and must
  // change nothing.
  set.removeAt(1);
  set.removeAt(17);
  EXPECT_EQ(namesOf(set), (std::vector<std::string>{"First", "B", "Last", "Also last"}));
  // Index 9 is past the four entries, so the call finds nothing to recolour. B moved to index 1
  // when A was removed, which is where its new blue is looked for.
  set.setColor(9, rgb(kRed));
  set.setColorByName("B", rgb(kBlue));
  EXPECT_EQ(set.getColorValue(1), kBlue);
}

TEST_F(ColorSets, SkinColourOverridesTheEntryOfItsKey) {
  // The key joins the set's name, the entry's zero-based index and the entry's name. All three
  // must match, and the override is applied while the entry is inserted, so the scheme has to be
  // installed first.
  installSkinColour("ColorSet.Track.2.Red", kSkinColour);
  struct Case {
    const char* setName;
    const char* entry;
    int32_t at;
    uint32_t expected;
  };
  const Case cases[] = {
      {"Track", "Red", 2, kSkinColour},   // the key's index
      {"Track", "Red", -1, kSkinColour},  // appended as the third
      {"Track", "Red", 1, kRed},          // another index
      {"Track", "Blue", 2, kRed},         // another name
      {"Bus", "Red", 2, kRed},            // another set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setName) + " " + c.entry + " " + std::to_string(c.at));
    CountingSet set(c.setName);
    // Two entries first, so that inserting at 2 or at -1 both make the third entry, index 2, which
    // is the index in the key.
    fill(set, {{"A", kGreen}, {"B", kBlue}});
    set.notifications = 0;
    set.insertColor(c.entry, rgb(kRed), c.at);
    int32_t index = -1;
    // The index is looked up by name because c.at may be -1, which is not where the entry ends up.
    ASSERT_TRUE(set.indexOf(c.entry, index));
    EXPECT_EQ(set.getColorValue(index), c.expected);
    // The colour change and the entry change each tell the dependents.
    EXPECT_EQ(set.notifications, c.expected == kSkinColour ? 2 : 1);
    EXPECT_EQ(set.lastHint, 1);
  }
}

TEST_F(ColorSets, RestoringDefaultsRewritesInPlaceOrRebuildsWithOneNotification) {
  CountingSet set("Track");
  // Filled and saved before the skin colour exists, so the saved default of Green is the plain
  // green.
  fill(set, {{"A", kRed}, {"Green", kGreen}, {"C", kBlue}});
  set.saveAsDefault();
  // A skin colour that only a rebuild (through insertColor) applies.
  installSkinColour("ColorSet.Track.1.Green", kSkinColour);
  // Recolouring and renaming leave three entries, as many as there are defaults, so the restore
  // rewrites them where they are and never asks the scheme.
  set.setColor(1, rgb(kGrey));
  set.setColorName(0, "Renamed");
  set.notifications = 0;
  set.restoreDefaults();
  EXPECT_EQ(set.notifications, 1);
  EXPECT_EQ(namesOf(set), (std::vector<std::string>{"A", "Green", "C"}));
  EXPECT_EQ(set.getColorValue(1), kGreen) << "rewritten in place";
  // The restore gathers its changes into one notification; neither the deferral nor a pending
  // change bit may remain afterwards.
  EXPECT_EQ(set.getFlags() & (UColorSet::kChangeBits | UColorSet::kDeferred), 0);

  // Two entries against three defaults force the rebuild. Green is then inserted at index 1, the
  // key of the installed skin colour matches and 0x123456 replaces the saved green.
  set.removeAt(0);
  set.notifications = 0;
  set.restoreDefaults();
  EXPECT_EQ(set.notifications, 1);
  EXPECT_EQ(namesOf(set), (std::vector<std::string>{"A", "Green", "C"}));
  EXPECT_EQ(set.getColorValue(1), kSkinColour) << "rebuilt through insertColor";
  EXPECT_EQ(set.getColorValue(2), kBlue);
  EXPECT_EQ(set.getDefaultCount(), 3);

  // Inside a deferral nothing goes out until it ends, then once.
  set.setDeferred(true);
  set.notifications = 0;
  // Emptying the set makes this restore a rebuild as well, now inside the caller's own deferral.
  // The restore must leave that deferral running, or the caller's later changes would go out one
  // by one.
  set.removeAll();
  set.restoreDefaults();
  EXPECT_EQ(set.notifications, 0);
  EXPECT_NE(set.getFlags() & UColorSet::kDeferred, 0);
  set.setDeferred(false);
  EXPECT_EQ(set.notifications, 1);
  // Ending a deferral that is no longer running must send nothing.
  set.setDeferred(false);
  EXPECT_EQ(set.notifications, 1);
}

TEST_F(ColorSets, DeferralCollectsChangesIntoOneNotification) {
  CountingSet set("Track");
  set.setDeferred(true);
  // A rename, two insertions and an entry rename together touch the name as well as the entries.
  set.setName("Bus");
  fill(set, {{"A", kRed}, {"B", kGreen}});
  set.setColorName(5, "nothing");  // out of range: still a recorded change
  EXPECT_EQ(set.notifications, 0);
  // Compared with the whole mask and not just with zero: every change bit must have been recorded
  // by the calls above.
  EXPECT_EQ(set.getFlags() & UColorSet::kChangeBits, UColorSet::kChangeBits);
  set.setDeferred(false);
  EXPECT_EQ(set.notifications, 1);
  EXPECT_EQ(set.getFlags() & UColorSet::kChangeBits, 0);
  set.setDeferred(true);
  set.setDeferred(false);
  EXPECT_EQ(set.notifications, 1) << "nothing changed";
  // The same out-of-range rename outside a deferral notifies at once, taking the count from 1 to
  // 2. Saving the defaults afterwards is no change to dependents and leaves it at 2.
  set.setColorName(5, "nothing");
  EXPECT_EQ(set.notifications, 2);
  set.saveAsDefault();
  EXPECT_EQ(set.notifications, 2);
}

TEST_F(ColorSets, SaturationAndLightnessStopAtTheirLimits) {
  struct Case {
    const char* what;
    // A pointer to member lets one loop run both directions of the lightness change.
    void (UColorSet::*change)(int);
    int amount;
    uint32_t from;
    uint32_t expected;
  };
  // 0xE6 is 230, and 230 + 40 = 270 stops at 255; 0x14 is 20, and 20 - 40 stops at 0. The amount 0
  // checks that going to hue, lightness and saturation and back leaves 0x646464 as it was.
  const Case cases[] = {
      {"lightness 230 + 40", &UColorSet::increaseLightness, 40, 0xE6E6E6, 0xFFFFFF},
      {"lightness 20 - 40", &UColorSet::decreaseLightness, 40, 0x141414, 0x000000},
      {"lightness 100 + 0", &UColorSet::increaseLightness, 0, 0x646464, 0x646464},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingSet set("Track");
    // Two entries, because the change applies to the whole set and notifies once for each colour,
    // even when the amount is 0.
    fill(set, {{"A", c.from}, {"B", c.from}});
    set.notifications = 0;
    (set.*c.change)(c.amount);
    EXPECT_EQ(set.getColorValue(0), c.expected);
    EXPECT_EQ(set.getColorValue(1), c.expected);
    EXPECT_EQ(set.notifications, 2) << "one a colour";
  }
  // Saturation down past 0 gives a grey, up past 255 keeps a full colour full.
  UColorSet set("Track");
  fill(set, {{"Red", kRed}});
  // 400 is more than the whole range of 0 to 255. Pure red is already at 255 and must stay there,
  // neither wrapping nor growing.
  set.increaseSaturation(400);
  int hue = 0, lightness = 0, saturation = 0;
  set.getColor(0).getHLS(hue, lightness, saturation);
  EXPECT_EQ(saturation, 255);
  set.decreaseSaturation(400);
  const uint32_t grey = set.getColorValue(0);
  // Equal red, green and blue mean no saturation is left. The lightness of pure red is (255 + 0) /
  // 2 = 127.5, so rounding may give a level next to 127.
  EXPECT_EQ(grey >> 16, grey & 0xFF);
  EXPECT_EQ((grey >> 8) & 0xFF, grey & 0xFF);
  EXPECT_NEAR(double(grey & 0xFF), 127.0, 1.0);
}

// ---- stored forms

UColorSet* sampleSet() {
  // The defaults are saved before the edits so that the two lists differ: the entries become Red
  // (grey) and Blue, while the defaults stay Red (red), an empty name (green) and Blue. The caller
  // owns the one reference and releases it.
  auto* set = new UColorSet("Track");
  fill(*set, {{"Red", kRed}, {"", kGreen}, {"Blue", kBlue}});
  set->saveAsDefault();
  set->removeAt(1);
  set->setColor(0, rgb(kGrey));
  set->setFixedSize(true);
  return set;
}

FormBytes writtenBinary(UColorSet& set) { return color_set_forms::binaryForm(set); }

// Answers what the set's own reader answered: false once the bytes end too early.
bool readBinaryFrom(UColorSet& set, const FormBytes& bytes) {
  return color_set_forms::readForm(set, bytes, true);
}

TEST_F(ColorSets, BinaryFormIsByteExactAndReadsBack) {
  UColorSet* set = sampleSet();
  // Builds the expected bytes by hand in stored order: name, entry count and entries, default
  // count and defaults, fixed-size flag. A writer and a reader that share a mistake would still
  // agree with each other, but not with this.
  color_set_forms::BinaryWriter fixture;
  fixture.text("Track");
  fixture.u32(2);
  fixture.text("Red");
  fixture.u32(kGrey);
  fixture.text("Blue");
  fixture.u32(kBlue);
  fixture.u32(3);
  fixture.text("Red");
  fixture.u32(kRed);
  fixture.text(nullptr);  // the empty name: the text form stores no text
  fixture.u32(kGreen);
  fixture.text("Blue");
  fixture.u32(kBlue);
  fixture.boolean(true);
  EXPECT_EQ(writtenBinary(*set), fixture.bytes);

  // Starts with an entry of its own, so the read has to replace the old content and not add to it.
  CountingSet back;
  fill(back, {{"old", kRed}});
  EXPECT_TRUE(readBinaryFrom(back, fixture.bytes));
  EXPECT_STREQ(back.getName(), "Track");
  EXPECT_EQ(namesOf(back), (std::vector<std::string>{"Red", "Blue"}));
  EXPECT_EQ(back.getColorValue(0), kGrey);
  EXPECT_EQ(back.getDefaultCount(), 3);
  EXPECT_TRUE(back.isFixedSize());
  // Writing the read set again gives the same bytes, so the default without a name also survives
  // the round trip.
  EXPECT_EQ(writtenBinary(back), fixture.bytes);
  // Two entries against three defaults: the restore brings back the middle one, whose null text
  // must have become an empty name.
  back.restoreDefaults();
  EXPECT_EQ(namesOf(back), (std::vector<std::string>{"Red", "", "Blue"}));

  // A null name is stored as length 0 and reads back empty.
  UColorSet unnamed;
  // The smallest form is 14 bytes: a null name, two zero counts of 4 bytes each and the 2-byte
  // flag.
  color_set_forms::BinaryWriter empty;
  empty.text(nullptr);
  empty.u32(0);
  empty.u32(0);
  empty.boolean(false);
  EXPECT_EQ(writtenBinary(unnamed), empty.bytes);
  set->release();
}

TEST_F(ColorSets, BinaryReadStopsAtTheFirstFailedEntryAndKeepsWhatItRead) {
  UColorSet* set = sampleSet();
  const FormBytes whole = writtenBinary(*set);
  // Ends of the name, of the count and of each entry (name, then colour).
  const size_t afterName = 4 + 6, afterCount = afterName + 4;
  // The name ends at 10 and the count at 14. "Red" takes 4 bytes of length, 4 of text with its NUL
  // and 4 of colour, ending at 26; "Blue" takes 13 and ends at 39.
  const size_t afterFirst = afterCount + 4 + 4 + 4, afterSecond = afterFirst + 4 + 5 + 4;
  // Each cut is shorter than the whole, so it loses at least a part of the final flag and every
  // read must answer false.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    UColorSet back;
    fill(back, {{"old", kRed}});
    // Set beforehand, so a read that never reaches the flag is seen to leave it alone.
    back.setFixedSize(true);
    EXPECT_FALSE(readBinaryFrom(back, FormBytes(whole.begin(), whole.begin() + long(cut))));
    // Even at cut 0 the old entry must be gone. An entry counts only with its last colour byte:
    // cut 25 keeps none, 26 keeps Red and 39 keeps both.
    const int expected = cut < afterFirst ? 0 : cut < afterSecond ? 1 : 2;
    EXPECT_EQ(back.getCount(), expected);
    EXPECT_LE(back.getDefaultCount(), 3);
    EXPECT_TRUE(back.isFixedSize()) << "the flag is read last";
    if (cut >= afterName) {
      EXPECT_STREQ(back.getName(), "Track");
    }
  }
  // A count that lies: the two entries there are kept and nothing is made for the rest.
  FormBytes lying(whole.begin(), whole.begin() + long(afterSecond));
  // Overwrites the little-endian count at offset 10 with 0x7FFFFFFF, the largest int32. Sizing the
  // list by it in advance would ask for over two thousand million entries.
  lying[afterName] = 0xFF;
  lying[afterName + 1] = 0xFF;
  lying[afterName + 2] = 0xFF;
  lying[afterName + 3] = 0x7F;
  UColorSet back;
  EXPECT_FALSE(readBinaryFrom(back, lying));
  EXPECT_EQ(namesOf(back), (std::vector<std::string>{"Red", "Blue"}));
  // The read gives up at the third entry, which has no bytes, and so never gets to the list of
  // defaults.
  EXPECT_EQ(back.getDefaultCount(), 0);
  set->release();
}

TEST_F(ColorSets, ArchivesMakeTheSetByClassNameAndClonesCopyEverything) {
  UColorSet* set = sampleSet();
  FMemoryStream stream;
  {
    FBinaryArchive out(&stream, true);
    ASSERT_TRUE(out.writeObject(set));
  }
  // Writing left the stream's position at the end, so without this the reader would find nothing.
  stream.rewind();
  FBinaryArchive in(&stream, false);
  CmObject* object = in.readObject("UColorSet");
  ASSERT_NE(object, nullptr);
  auto* back = static_cast<UColorSet*>(object);
  EXPECT_EQ(writtenBinary(*back), writtenBinary(*set));
  back->release();

  // The rename inside the deferral leaves a change pending, and the clone must carry both the
  // deferral and the pending bit.
  set->setDeferred(true);
  set->setName("Bus");
  auto* copy = static_cast<UColorSet*>(set->clone());
  EXPECT_EQ(copy->getFlags(), set->getFlags());
  EXPECT_EQ(writtenBinary(*copy), writtenBinary(*set));
  // The copy has a count of its own, so releasing it leaves the original alone.
  EXPECT_EQ(copy->getRefCount(), 1);
  copy->release();
  set->release();
}

// Makes one list entry. A null name or a negative colour leaves that attribute out, which is how
// the incomplete entries are built; 0 is a real colour, black. Callers hand the result to
// appendAttributes and do not release it.
FAttributes* entrySet(const char* name, int64_t colour) {
  auto* entry = new FAttributes;
  if (name) entry->setString("Name", name);
  if (colour >= 0) entry->setInt("Color", colour);
  return entry;
}

FormBytes xmlOf(FAttributes& attributes) {
  return color_set_forms::xmlDocument(attributes, "ColorSet");
}

TEST_F(ColorSets, AttributeFormIsByteExactAndReadsBack) {
  UColorSet* set = sampleSet();
  FAttributes fixture;
  // Set in the order storeState writes, because the documents are compared byte for byte.
  fixture.setString("SetName", "Track");
  fixture.appendAttributes("Set", entrySet("Red", kGrey));
  fixture.appendAttributes("Set", entrySet("Blue", kBlue));
  fixture.appendAttributes("DefSet", entrySet("Red", kRed));
  fixture.appendAttributes("DefSet", entrySet("", kGreen));
  fixture.appendAttributes("DefSet", entrySet("Blue", kBlue));
  fixture.setInt("FixedSize", 1);
  FAttributes stored;
  ASSERT_TRUE(set->storeState(stored));
  // Both sides go through the same XML writer, so a difference comes from the attributes and not
  // from the layout.
  const FormBytes expected = xmlOf(fixture);
  EXPECT_EQ(xmlOf(stored), expected);

  CountingSet back;
  fill(back, {{"old", kRed}});
  // Drops the notification of filling, so that only those of the read are counted.
  back.notifications = 0;
  ASSERT_TRUE(color_set_forms::readForm(back, expected, false));
  EXPECT_STREQ(back.getName(), "Track");
  EXPECT_EQ(namesOf(back), (std::vector<std::string>{"Red", "Blue"}));
  EXPECT_EQ(back.getColorValue(0), kGrey);
  EXPECT_EQ(back.getDefaultCount(), 3);
  EXPECT_TRUE(back.isFixedSize());
  EXPECT_EQ(back.notifications, 3) << "the clearing and the two entries; not the name";

  // One entry alone still reads as a list of one.
  UColorSet single("One");
  // A list of one entry could be taken for a single nested value, so it is read back separately.
  // The root name "C" must be the same for writing and reading.
  fill(single, {{"Only", kBlue}});
  single.saveAsDefault();
  UColorSet singleBack;
  ASSERT_TRUE(color_set_forms::readForm(singleBack, color_set_forms::attributeForm(single, "C"),
                                        false, "C"));
  EXPECT_EQ(namesOf(singleBack), (std::vector<std::string>{"Only"}));
  EXPECT_EQ(singleBack.getDefaultCount(), 1);

  // Without a fixed size nothing is written for it.
  set->setFixedSize(false);
  FAttributes loose;
  set->storeState(loose);
  EXPECT_FALSE(loose.contains("FixedSize"));
  set->release();
}

TEST_F(ColorSets, AttributeEntriesWithoutNameOrColourAreSkipped) {
  // Of four entries, the one without a name and the one without a colour are passed over, leaving
  // Kept and Also kept in their order. The defaults follow the same rule, and the read as a whole
  // still succeeds.
  FAttributes attributes;
  attributes.setString("SetName", "Bus");
  attributes.appendAttributes("Set", entrySet("Kept", kRed));
  attributes.appendAttributes("Set", entrySet(nullptr, kGreen));
  attributes.appendAttributes("Set", entrySet("No colour", -1));
  attributes.appendAttributes("Set", entrySet("Also kept", kBlue));
  attributes.appendAttributes("DefSet", entrySet(nullptr, kBlue));
  attributes.appendAttributes("DefSet", entrySet("Default", kGreen));
  UColorSet set;
  ASSERT_TRUE(set.restoreState(attributes));
  EXPECT_EQ(namesOf(set), (std::vector<std::string>{"Kept", "Also kept"}));
  EXPECT_EQ(set.getDefaultCount(), 1);
  // One default against two entries, so the restore rebuilds the list and both entries give way to
  // Default.
  set.restoreDefaults();
  EXPECT_EQ(namesOf(set), (std::vector<std::string>{"Default"}));
  EXPECT_EQ(set.getColorValue(0), kGreen);
}

TEST_F(ColorSets, FixedSizeReadsSetOnlyFromAPositiveValue) {
  struct Case {
    const char* what;
    bool present;
    int64_t value;
    bool fixed;
  };
  const Case cases[] = {
      {"missing", false, 0, false}, {"0", true, 0, false}, {"-1", true, -1, false},
      {"1", true, 1, true},         {"7", true, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FAttributes attributes;
    if (c.present) attributes.setInt("FixedSize", c.value);
    UColorSet set("Track");
    // Starts at the opposite of the expected answer, so restoreState has to write the flag in
    // every case, also when the attribute is missing.
    set.setFixedSize(!c.fixed);
    ASSERT_TRUE(set.restoreState(attributes));
    EXPECT_EQ(set.isFixedSize(), c.fixed);
  }
}

TEST_F(ColorSets, TruncatedAttributeDocumentsKeepWhatParsed) {
  UColorSet* set = sampleSet();
  const FormBytes whole = color_set_forms::attributeForm(*set, "ColorSet");
  // Steps of 3 keep the loop short but may step over the full length, so the whole document is
  // read once more after it.
  for (size_t cut = 0; cut <= whole.size(); cut += 3) {
    SCOPED_TRACE(cut);
    UColorSet back;
    // The answer is not checked, since it depends on where the cut falls. What matters is the
    // state left behind: no more than the stored 2 entries and 3 defaults.
    color_set_forms::readForm(back, FormBytes(whole.begin(), whole.begin() + long(cut)), false);
    EXPECT_LE(back.getCount(), 2);
    EXPECT_LE(back.getDefaultCount(), 3);
    EXPECT_TRUE(color_set_forms::holdsTogether(back));
  }
  UColorSet back;
  EXPECT_TRUE(color_set_forms::readForm(back, whole, false));
  EXPECT_EQ(back.getCount(), 2);
  set->release();
}

// The read entry the robustness programs use, on mutated seeds of both forms.
TEST_F(ColorSets, MutatedFormsLeaveASetThatHoldsTogether) {
  // A fixed seed makes each run produce the same mutations, so the round number in a failure is
  // enough to repeat it.
  std::mt19937 random(6811u);
  for (const color_set_forms::Seed& seed : color_set_forms::seedForms()) {
    UColorSet whole;
    EXPECT_TRUE(color_set_forms::readForm(whole, seed.bytes, seed.binary));
    // The named seed saves five defaults and then loses one entry, so it reads back with 4 entries
    // and 5 defaults. The unnamed seed has neither.
    EXPECT_EQ(whole.getDefaultCount(), whole.getCount() ? 5 : 0);
    for (int round = 0; round < 300; ++round) {
      const FormBytes bytes = robustness::mutate(seed.bytes, random);
      // A fresh set for every round keeps one mutated form from influencing the next.
      UColorSet set;
      color_set_forms::readForm(set, bytes, seed.binary);
      ASSERT_TRUE(color_set_forms::holdsTogether(set)) << round;
    }
  }
}

}  // namespace color_set_tests
