// GraphicalParam, ParamTweaks: what the editor needs to show one published parameter
// beyond its value (knob, tooltip, colour, host values, alternative views, places).
#pragma once

#include "engine/content/GraphicalObjects.h"
#include "engine/kernel/Observable.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class ADspConnectable;

// One alternative view of a parameter's control.
class GraphicalParam {
 public:
  explicit GraphicalParam(int key) : key_(key) {}
  virtual ~GraphicalParam() = default;

  GraphicalCoordinates& getPosition() { return position_; }
  GraphicalCoordinates& getSecondPoint() { return secondPoint_; }
  GraphicalCoordinates& getThirdPoint() { return thirdPoint_; }
  int getKey() const { return key_; }
  // Changes only the number the view itself carries. The key under which ParamTweaks stores the
  // view does not follow, so lookups still use the old one.
  void setKey(int key) { key_ = key; }
  const std::string& getBitmap() const { return bitmap_; }
  void setBitmap(const std::string& name) { bitmap_ = name; }

 private:
  GraphicalCoordinates position_{0, 0};
  // Starting points of a new view, in the same x, y order as the position; a fresh view reads 40
  // for the second point's x.
  GraphicalCoordinates secondPoint_{40, 50};
  GraphicalCoordinates thirdPoint_{50, 50};
  int key_;
  std::string bitmap_;
};

// CompoundModule owns these objects, one per parameter in its map, and registers itself as an
// observer. Only setViewsEnabled and setViews notify; the plain setters change their field without
// telling anyone.
class ParamTweaks : public Observable {
 public:
  // Serves both as the parameter's initial knob and as the bitmap of each view made by addView.
  static constexpr const char* kDefaultKnob = "Knobs\\knob-060.bmp";

  struct Place {
    int page;
    // Held by pointer so that the image keeps its address when the list of places grows, which
    // keeps the raw pointers from collectPlaces usable. It also makes a Place movable but not
    // copyable.
    std::unique_ptr<GraphicalImage> image;  // x, y, page and kind of the place
  };

  ParamTweaks(ADspConnectable* param, bool viewsEnabled);
  ~ParamTweaks() override;

  ADspConnectable* getParam() const { return param_; }

  // Notifies code 4 when the flag changes.
  void setViewsEnabled(bool on);
  bool getViewsEnabled() const { return viewsEnabled_; }
  // on: adds a view per key, enables and notifies code 4; off: drops all views silently.
  void setViews(bool on, const std::vector<int>& keys);
  void addView(int key);
  // The key must be present.
  GraphicalCoordinates& getViewPosition(int key) { return views_.at(key)->getPosition(); }
  // at() throws std::out_of_range for an absent key, so check hasView first, as CompoundModule
  // does.
  GraphicalCoordinates& getViewSecondPoint(int key) { return views_.at(key)->getSecondPoint(); }
  GraphicalCoordinates& getViewThirdPoint(int key) { return views_.at(key)->getThirdPoint(); }
  bool hasView(int key) const { return views_.count(key) != 0; }
  std::map<int, GraphicalParam*> getViews() const;
  std::string getViewBitmap(int key) const;
  void setViewBitmap(int key, const std::string& name);

  int getHostValueA() const { return hostValueA_; }
  void setHostValueA(int v) { hostValueA_ = v; }
  int getHostValueB() const { return hostValueB_; }
  void setHostValueB(int v) { hostValueB_ = v; }
  const std::string& getKnobBitmap() const { return knobBitmap_; }
  void setKnobBitmap(const std::string& name) { knobBitmap_ = name; }
  bool getKnobFlagA() const { return knobFlagA_; }
  void setKnobFlagA(bool on) { knobFlagA_ = on; }
  bool getKnobFlagB() const { return knobFlagB_; }
  void setKnobFlagB(bool on) { knobFlagB_ = on; }
  int getMode() const { return mode_; }
  void setMode(int mode) { mode_ = mode; }
  bool getHasTooltip() const { return hasTooltip_; }
  void setHasTooltip(bool on) { hasTooltip_ = on; }
  const std::string& getTooltip() const { return tooltip_; }
  void setTooltip(const std::string& text) { tooltip_ = text; }
  // Leaves hasColour_ alone; setHasColour must be called separately to mark the colour as present.
  void setColour(int red, int green, int blue) { colour_->set(red, green, blue); }
  VTLRGBColor* getColour() const { return colour_.get(); }
  bool getHasColour() const { return hasColour_; }
  void setHasColour(bool on) { hasColour_ = on; }

  void addPlace(int x, int y, int page, int kind);
  bool hasPlace(int page, int x, int y) const;
  bool collectPlaces(int page, int x, int y, std::vector<GraphicalImage*>& out) const;
  bool hasPlaces() const { return !places_.empty(); }
  const std::vector<Place>& getPlaces() const { return places_; }

 private:
  // Not owned: the destructor leaves the parameter alone.
  ADspConnectable* param_;
  bool viewsEnabled_;
  // Both host values start at -1, while CompoundModule's getters answer 0 when there is no entry
  // at all.
  int hostValueA_ = -1;
  int hostValueB_ = -1;
  std::string knobBitmap_ = kDefaultKnob;
  bool knobFlagA_ = true;
  bool knobFlagB_ = true;
  int mode_ = 0;
  bool hasTooltip_ = false;
  std::string tooltip_;
  std::map<int, std::unique_ptr<GraphicalParam>> views_;
  // Made in the constructor and never replaced, so getColour returns the same object for the whole
  // life of the entry.
  std::unique_ptr<VTLRGBColor> colour_;
  bool hasColour_ = false;
  // Duplicates are allowed, and a place goes away only with the whole entry.
  std::vector<Place> places_;
};
