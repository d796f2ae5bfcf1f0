// The compound's tweak map and its per-parameter wrappers.
#include "engine/graph/CompoundModule.h"

#include "engine/graph/ParamTweaks.h"

ParamTweaks* CompoundModule::getParamTweaks(const ADspConnectable* c) const {
  // The map is keyed by non-const pointers, so the cast serves the lookup alone. Null comes back
  // both for an absent key and for a key stored with a null entry, and the wrappers below treat
  // the two alike.
  auto it = tweakMap_.find(const_cast<ADspConnectable*>(c));
  return it == tweakMap_.end() ? nullptr : it->second;
}

// Takes ownership of tweaks, which must come from new because this class frees it with delete.
// Null deletes the old entry but leaves the key in the map; removeParamTweaks drops the key as
// well.
void CompoundModule::setParamTweaks(ADspConnectable* c, ParamTweaks* tweaks) {
  ParamTweaks*& slot = tweakMap_[c];
  // Storing the entry already held would otherwise delete it and then keep and use a dangling
  // pointer.
  if (slot == tweaks) return;
  delete slot;
  slot = tweaks;
  // Registering lets the compound receive the entry's notifications, such as the one
  // setViewsEnabled sends.
  if (tweaks) tweaks->addObserver(this);
}

void CompoundModule::removeParamTweaks(ADspConnectable* c) {
  auto it = tweakMap_.find(c);
  if (it == tweakMap_.end()) return;
  // The entry goes first, since erase ends the iterator that leads to it. Pointers earlier
  // returned by getParamTweaks or getParamColour for this parameter dangle from here on.
  delete it->second;
  tweakMap_.erase(it);
}

bool CompoundModule::viewsEnabled(const ADspConnectable* c) const {
  ParamTweaks* t = getParamTweaks(c);
  return t && t->getViewsEnabled();
}

bool CompoundModule::hasParamTweaks(const ADspConnectable* c) const { return getParamTweaks(c) != nullptr; }

// Flag and text are stored apart: setParamTooltip leaves this flag as it was, so a caller that
// wants both must set both.
void CompoundModule::setParamHasTooltip(const ADspConnectable* c, bool on) {
  if (ParamTweaks* t = getParamTweaks(c)) t->setHasTooltip(on);
}
bool CompoundModule::getParamHasTooltip(const ADspConnectable* c) const {
  ParamTweaks* t = getParamTweaks(c);
  return t && t->getHasTooltip();
}
void CompoundModule::setParamTooltip(const ADspConnectable* c, const std::string& text) {
  if (ParamTweaks* t = getParamTweaks(c)) t->setTooltip(text);
}
std::string CompoundModule::getParamTooltip(const ADspConnectable* c) const {
  ParamTweaks* t = getParamTweaks(c);
  return t ? t->getTooltip() : std::string();
}
// Reports the entry's colour flag. getParamColour does not depend on it and returns a colour
// object for an existing entry even while this is false.
bool CompoundModule::getParamTweaksFlag(const ADspConnectable* c) const {
  ParamTweaks* t = getParamTweaks(c);
  return t && t->getHasColour();
}
VTLRGBColor* CompoundModule::getParamColour(const ADspConnectable* c) const {
  ParamTweaks* t = getParamTweaks(c);
  return t ? t->getColour() : nullptr;
}
// Reads 0 without an entry, whereas a fresh entry reads -1.
int CompoundModule::getParamHostValueA(const ADspConnectable* c) const {
  ParamTweaks* t = getParamTweaks(c);
  return t ? t->getHostValueA() : 0;
}
void CompoundModule::setParamHostValueA(const ADspConnectable* c, int v) {
  if (ParamTweaks* t = getParamTweaks(c)) t->setHostValueA(v);
}
int CompoundModule::getParamHostValueB(const ADspConnectable* c) const {
  ParamTweaks* t = getParamTweaks(c);
  return t ? t->getHostValueB() : 0;
}
void CompoundModule::setParamHostValueB(const ADspConnectable* c, int v) {
  if (ParamTweaks* t = getParamTweaks(c)) t->setHostValueB(v);
}
void CompoundModule::setParamKnobBitmap(const ADspConnectable* c, const std::string& name) {
  if (ParamTweaks* t = getParamTweaks(c)) t->setKnobBitmap(name);
}
// A missing entry reads false, although a new entry starts with both knob flags true.
bool CompoundModule::getParamKnobFlagA(const ADspConnectable* c) const {
  ParamTweaks* t = getParamTweaks(c);
  return t && t->getKnobFlagA();
}
void CompoundModule::setParamKnobFlagA(const ADspConnectable* c, bool on) {
  if (ParamTweaks* t = getParamTweaks(c)) t->setKnobFlagA(on);
}
bool CompoundModule::getParamKnobFlagB(const ADspConnectable* c) const {
  ParamTweaks* t = getParamTweaks(c);
  return t && t->getKnobFlagB();
}
void CompoundModule::setParamKnobFlagB(const ADspConnectable* c, bool on) {
  if (ParamTweaks* t = getParamTweaks(c)) t->setKnobFlagB(on);
}
int CompoundModule::getParamTweakMode(const ADspConnectable* c) const {
  ParamTweaks* t = getParamTweaks(c);
  return t ? t->getMode() : 0;
}
void CompoundModule::setParamTweakMode(const ADspConnectable* c, int mode) {
  if (ParamTweaks* t = getParamTweaks(c)) t->setMode(mode);
}
std::string CompoundModule::getParamViewBitmap(const ADspConnectable* c, int key) const {
  ParamTweaks* t = getParamTweaks(c);
  return t ? t->getViewBitmap(key) : std::string();
}
void CompoundModule::setParamViewBitmap(const ADspConnectable* c, int key, const std::string& name) {
  if (ParamTweaks* t = getParamTweaks(c)) t->setViewBitmap(key, name);
}

namespace {
enum class ViewPoint { Position, Second, Third };

// Finds one of a view's three points for the accessors generated below. The hasView test has to
// come first, because the getters use at(), which throws for an absent key. The pointer leads into
// the view object and dies when that key is added again or the views are cleared.
GraphicalCoordinates* viewPoint(ParamTweaks* t, int key, ViewPoint which) {
  if (!t || !t->hasView(key)) return nullptr;
  switch (which) {
    case ViewPoint::Position: return &t->getViewPosition(key);
    case ViewPoint::Second: return &t->getViewSecondPoint(key);
    case ViewPoint::Third: return &t->getViewThirdPoint(key);
  }
  return nullptr;
}
}  // namespace

// A view key that the entry lacks reads 0 and ignores writes, like a missing entry.
#define RX_VIEW_POINT(Get, Set, which, axisGet, axisSet)                               \
  int CompoundModule::Get(const ADspConnectable* c, int key) const {                   \
    GraphicalCoordinates* p = viewPoint(getParamTweaks(c), key, which);                \
    return p ? p->axisGet() : 0;                                                       \
  }                                                                                    \
  void CompoundModule::Set(const ADspConnectable* c, int value, int key) {             \
    if (GraphicalCoordinates* p = viewPoint(getParamTweaks(c), key, which)) p->axisSet(value); \
  }

// The setters take the value before the key, unlike setParamViewBitmap, and both are ints, so a
// swap compiles. setParamViewX(c, 12, 3) writes 12 into view 3.
RX_VIEW_POINT(getParamViewX, setParamViewX, ViewPoint::Position, getX, setX)
RX_VIEW_POINT(getParamViewY, setParamViewY, ViewPoint::Position, getY, setY)
RX_VIEW_POINT(getParamViewSecondX, setParamViewSecondX, ViewPoint::Second, getX, setX)
RX_VIEW_POINT(getParamViewSecondY, setParamViewSecondY, ViewPoint::Second, getY, setY)
RX_VIEW_POINT(getParamViewThirdX, setParamViewThirdX, ViewPoint::Third, getX, setX)
RX_VIEW_POINT(getParamViewThirdY, setParamViewThirdY, ViewPoint::Third, getY, setY)
#undef RX_VIEW_POINT

void CompoundModule::addParamPlace(const ADspConnectable* c, int x, int y, int page, int kind) {
  // Places are added as x, y, page but queried as page, x, y; all are ints, so a mix-up compiles.
  if (ParamTweaks* t = getParamTweaks(c)) t->addPlace(x, y, page, kind);
}
bool CompoundModule::hasParamPlace(const ADspConnectable* c, int page, int x, int y) const {
  ParamTweaks* t = getParamTweaks(c);
  return t && t->hasPlace(page, x, y);
}
bool CompoundModule::collectParamPlaces(const ADspConnectable* c, int page, int x, int y,
                                        std::vector<GraphicalImage*>& out) const {
  ParamTweaks* t = getParamTweaks(c);
  return t && t->collectPlaces(page, x, y, out);
}
// True means that an entry exists, not that it has places: with none, out stays unchanged. Results
// are appended, and the images still belong to the entry.
bool CompoundModule::getParamPlaces(const ADspConnectable* c, std::vector<GraphicalImage*>& out) const {
  ParamTweaks* t = getParamTweaks(c);
  if (!t) return false;
  for (const ParamTweaks::Place& place : t->getPlaces()) out.push_back(place.image.get());
  return true;
}
bool CompoundModule::hasParamPlaceOfKind(const ADspConnectable* c, int page, int x, int y,
                                         int kind) const {
  return hasPlaceOfKind(getParamTweaks(c), page, x, y, kind);
}

// Several places may share one position, since addPlace does not reject duplicates, so all matches
// are gathered and their kinds compared. With kinds 0 and 2 both at page 1, x 10, y 20, asking for
// 2 there gives true and asking for 1 gives false.
bool CompoundModule::hasPlaceOfKind(ParamTweaks* t, int page, int x, int y, int kind) {
  if (!t || !t->hasPlace(page, x, y)) return false;
  std::vector<GraphicalImage*> places;
  t->collectPlaces(page, x, y, places);
  for (GraphicalImage* place : places)
    if (place->getKind() == kind) return true;
  return false;
}
