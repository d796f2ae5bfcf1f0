// The view factory's test rig: recording creators for the classes a skin element can make, a
// scheme that records the standard controls it is asked for, a controller of named values and
// conditions, and a fixture that loads a template of given children over fixed pictures.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/skin/DIBitmap.h"
#include "framework/skin/EventHandlers.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/Registration.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Cursor.h"
#include "framework/views/Scheme.h"
#include "framework/views/View.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/ValueKinds.h"

namespace view_factory_fixtures {

// One creator call (or one standard control the scheme was asked for, class "standard<k>").
struct Record {
  // The class the factory asked for, as the creator was told it; the view actually made is a plain
  // UView either way.
  std::string className;
  URect rect;
  int32_t style = 0;
  UValue* value = nullptr;
  std::string title;
  std::string text;
  int32_t number = 0;
  int32_t parts[3] = {0, 0, 0};
  int32_t flags = 0;
  // Keeps -1 in the record of a standard control, because the scheme is not told an alignment.
  int32_t justification = -1;
  UBitmap* bitmap = nullptr;
  UBitmap* bitmap2 = nullptr;
  CmObject* object = nullptr;
  UValue* value2 = nullptr;
  UPoint offset;
  URect spacing;
  bool hasFont = false;
  bool hasColor = false;
  uint32_t rgb = 0;
  std::string command;
};

// Shared by the creators and the scheme, so the order of entries is the order of making across
// both. makeFrom empties it before each build.
inline std::vector<Record> gRecords;
// Holds one reference per entry, which TearDown gives back; null values and pictures are not
// entered.
inline std::vector<CmObject*> gHeld;

// Rectangles are compared as text, so a failed expectation prints the coordinates: left 5, top 6,
// right 75, bottom 19 gives "5,6,75,19".
inline std::string text(const URectCoords& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}
inline std::string text(const UPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// One function stands in for all the classes in kRecorded and tells them apart by m.className. It
// returns a real view, so the factory can go on to place it and apply the shared settings.
inline UView* recordMaking(const UIViewMaking& m) {
  Record r;
  r.className = m.className;
  r.rect = m.rect;
  r.style = m.style;
  r.value = m.value;
  // Held as a view holds its value and pictures.
  for (CmObject* held :
       {static_cast<CmObject*>(m.value), static_cast<CmObject*>(m.bitmap), static_cast<CmObject*>(m.bitmap2)})
    if (held) {
      // Tests look into a recorded picture after the build has returned, so the record needs a
      // reference of its own behind its raw pointer.
      held->addRef();
      gHeld.push_back(held);
    }
  // A missing title is kept distinct from an empty one; for the text below, both become empty.
  r.title = m.title ? m.title : "(null)";
  r.text = m.text ? m.text : "";
  r.number = m.number;
  for (int i = 0; i < 3; ++i) r.parts[i] = m.parts[i];
  r.flags = m.flags;
  r.justification = m.justification;
  r.bitmap = m.bitmap;
  r.bitmap2 = m.bitmap2;
  r.object = m.object;
  r.value2 = m.value2;
  r.offset = m.offset;
  r.spacing = m.spacing;
  r.hasFont = m.font != nullptr;
  r.hasColor = m.color != nullptr;
  // rgb stays 0 without a colour, which is also black; hasColor tells the two apart.
  if (m.color) r.rgb = m.color->toRGB();
  // Category "Edit" and name "Copy" are recorded as "Edit/Copy"; without a category the command
  // stays empty.
  if (m.commandCategory) r.command = std::string(m.commandCategory) + "/" + m.commandName;
  gRecords.push_back(r);
  return new UView(m.rect, m.title);
}

// SetUp puts the recorder in place of each of these creators. A class not listed keeps its own
// creator, and its views leave no record.
inline const char* const kRecorded[] = {
    "UView",           "UCursorView",    "UTextDisplay", "UTextEdit",          "UValueBox",
    "UOptionMenu",     "ULabel",         "UFrame",       "UTabView",           "UMultiPane",
    "UBlinkSwitch",    "UIconSwitch",    "USwitch",      "UTransparentButton", "UTextSwitch",
    "UBitmapCheckBox", "UCrossCheckBox", "URadioGroup",  "UBitmapSlider",      "URibbonSlider",
    "UAnimatedKnob",   "UBitmapKnob",    "UKnob",        "UBitmapScale",       "URowColumn",
    "UImage"};

// Answers every standard control with a recorded plain view, except the kinds told to fail.
class RecordingScheme : public UScheme {
 public:
  UView* createStandardControl(int kind, const URect& rect, int style, CmObject* value,
                               const char* title) override {
    // Leaves before recording, so a refused kind does not count in only() when the factory falls
    // back to another class.
    if (failing.count(kind)) return nullptr;
    Record r;
    r.className = "standard" + std::to_string(kind);
    r.rect = rect;
    r.style = style;
    // The cast is unchecked: whatever is passed here must be a UValue or null.
    r.value = static_cast<UValue*>(value);
    r.title = title ? title : "(null)";
    gRecords.push_back(r);
    return new UView(rect, title);
  }
  // Kinds to refuse. Only the presence of the key counts, so an entry set to false refuses as
  // well.
  std::map<int, bool> failing;
};

class Controller : public UHandlerBase {
 public:
  // Gives back the reference that add took over for each value.
  ~Controller() override {
    for (auto& [name, value] : values) value->release();
  }
  UValue* findValue(const char* name) override {
    auto it = values.find(name);
    return it == values.end() ? nullptr : it->second;
  }
  // A word holds when it is a key of conditions, whatever bool is stored; an unlisted word is
  // false.
  bool testCondition(const char* word) override { return conditions.count(word) != 0; }
  CmObject* getObject() override { return &self; }
  // Makes a view for the exact name "own" only; null for other names leaves the making to the
  // factory.
  CmObject* createView(UIDescriptionElement* element, CmObject*) override {
    if (element->getName().compare("own", kCaseExact) != 0) return nullptr;
    return new UView(URect(1, 2, 3, 4), "controller's");
  }
  CmObject* viewCreated(CmObject* view, UIDescriptionElement* element) override {
    // Noted before the suppress check, so a view that is turned down still shows up here.
    seen.push_back(element->typeId());
    if (suppress) {
      // Answering null means the view goes nowhere else, so its reference is dropped here.
      view->release();
      return nullptr;
    }
    return view;
  }
  // Takes over the caller's reference, the one a fresh new gives; the destructor releases it.
  void add(const char* name, UValue* value) { values[name] = value; }

  std::map<std::string, UValue*> values;
  std::map<std::string, bool> conditions;
  std::vector<int> seen;
  bool suppress = false;
  CmObject self;
};

// Plain pointers without references, meant for comparing identity.
struct Attached {
  UView* view;
  UIDescriptionElement* element;
  UBitmap* picture;
};
inline std::vector<Attached> gAttached;
// Takes the place of the attacher that builds handlers, so tests can see what would be attached to
// which view and picture.
inline void recordAttach(UView* view, UIDescriptionElement* element, UBitmap* picture) {
  gAttached.push_back({view, element, picture});
}

inline const char kResources[] =
    "<resources><bitmap name=\"pic\" path=\"pic.bmp\"/><bitmap name=\"ico\" path=\"ico.bmp\"/>"
    "<bitmap name=\"back\" path=\"back.bmp\"/>"
    "<filmstrip name=\"strip\" path=\"strip.bmp\" framecount=\"4\"/>"
    "<cursor name=\"grab\" path=\"grab.cur\"/>"
    "<animation name=\"spin\" bitmap=\"strip\" mode=\"repeat|interrupt\"/></resources>";

// Creators, attacher and current scheme are global, so SetUp saves or sets them and TearDown
// undoes that for the next test.
class ViewFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    // Registering returns the creator that was there before. It runs after registerFrameworkSkin,
    // so what that call registered is what gets saved and put back.
    for (const char* name : kRecorded) saved_[name] = registerViewCreator(name, &recordMaking);
    previousAttacher_ = setUIEventHandlerAttacher(&recordAttach);
    scheme_ = new RecordingScheme;
    // Every metric has its own value, 10 plus its index, so an expected size shows which metric it
    // came from: 13 is metric 3.
    for (int i = 0; i < UScheme::kMetricCount; ++i) scheme_->setMetric(i, 10 + i);
    UScheme::setCurrent(scheme_);
    parent_ = new UView(URect(0, 0, 500, 500), "parent");
    gRecords.clear();
    gAttached.clear();
  }
  void TearDown() override {
    // The parent goes first, and the views added to it with it, while the scheme and pictures
    // still exist.
    parent_->release();
    // Cleared before the release, so the current scheme never points to one that is gone.
    UScheme::setCurrent(nullptr);
    scheme_->release();
    setUIEventHandlerAttacher(previousAttacher_);
    for (auto& [name, creator] : saved_) registerViewCreator(name.c_str(), creator);
    for (UBitmap* bitmap : bitmaps_) bitmap->release();
    for (CmObject* held : gHeld) held->release();
    gHeld.clear();
  }

  // Loads a skin of the resources and one template "t" of the given children; the bitmaps
  // are put in place: pic 40x20, ico 16x16, back 60x10, strip four frames of 30x8.
  void load(const std::string& children, const std::string& more = "") {
    // Further templates in more become siblings of "t", where a child can refer to them by name.
    wizard_.loadDescriptionText(("<skin>" + std::string(kResources) + "<templates><template name=\"t\">" +
                                 children + "</template>" + more + "</templates></skin>")
                                    .c_str());
    UIDescription* description = wizard_.peekDescription();
    ASSERT_NE(description, nullptr);
    place(description, "pic", makeBitmap(40, 20));
    place(description, "ico", makeBitmap(16, 16));
    place(description, "back", makeBitmap(60, 10));
    // A picture 32 high cut into 4 frames gives frames 8 high.
    place(description, "strip", new UFilmStrip(makeBitmap(30, 32), 4, 0, 100, 0));
    if (UIDescriptionElement* cursor = description->getRoot()->findChild("grab", kUITagCursor, true))
      static_cast<UICursorElement*>(cursor)->setCursor(CmRef<UCursor>::adopt(new UCursor));
    template_ = description->findTemplate("t");
    ASSERT_NE(template_, nullptr);
  }
  UBitmap* makeBitmap(int width, int height) {
    auto* bitmap = new UDIBitmap(UPoint(width, height), 24, nullptr);
    return bitmap;
  }
  void place(UIDescription* description, const char* name, UBitmap* bitmap) {
    UIBitmapElement* element = description->findBitmapElement(name);
    ASSERT_NE(element, nullptr) << name;
    element->setBitmap(bitmap);
    // The fixture keeps the reference from new until TearDown, so tests can compare the pointer at
    // any time.
    bitmaps_.push_back(bitmap);
  }
  UBitmap* bitmapNamed(const char* name) { return wizard_.peekDescription()->getBitmap(name, true); }
  // Counts from 0 in the order the children are written in the text given to load.
  UIDescriptionElement* child(int index) { return template_->childAt(index); }
  // The factory on the template's child; the records it left.
  UView* make(int index) { return makeFrom(child(index)); }
  UView* makeFrom(UIDescriptionElement* element) {
    gRecords.clear();
    return wizard_.createViewFromElement(parent_, element, &controller_);
  }
  // Expects that the last build made exactly one thing. A wrong count is reported and the last
  // record, or a blank one, is returned so the test can go on. The reference is good only until
  // the next make.
  const Record& only() {
    EXPECT_EQ(gRecords.size(), 1u);
    static Record none;
    return gRecords.empty() ? none : gRecords.back();
  }

  UIWizard wizard_;
  Controller controller_;
  RecordingScheme* scheme_ = nullptr;
  UView* parent_ = nullptr;
  UIDescriptionElement* template_ = nullptr;
  std::map<std::string, UIViewCreator> saved_;
  UIEventHandlerAttacher previousAttacher_ = nullptr;
  std::vector<UBitmap*> bitmaps_;
};

}  // namespace view_factory_fixtures
