/*
 * Keeps the display data of one parameter: alternative views held by key and places held as a list
 * in the order they were added. Changes to the views' enabled state are announced to observers
 * through notify, while edits to bitmaps and places are silent.
 */
#include "engine/graph/ParamTweaks.h"

ParamTweaks::ParamTweaks(ADspConnectable* param, bool viewsEnabled)
    : param_(param), viewsEnabled_(viewsEnabled), colour_(std::make_unique<VTLRGBColor>()) {}

ParamTweaks::~ParamTweaks() = default;

void ParamTweaks::setViewsEnabled(bool on) {
  if (on == viewsEnabled_) return;
  viewsEnabled_ = on;
  notify(NotifyCode::Publication);
}

void ParamTweaks::setViews(bool on, const std::vector<int>& keys) {
  if (!on) {
    views_.clear();
    viewsEnabled_ = false;
    return;
  }
  // Keys already present but not listed stay, and listed ones are reset. With views 1 and 2, the
  // keys 2 and 3 leave 1, 2 and 3, where 2 is back to the default knob and points.
  for (int key : keys) addView(key);
  viewsEnabled_ = true;
  notify(NotifyCode::Publication);
}

void ParamTweaks::addView(int key) {
  auto view = std::make_unique<GraphicalParam>(key);
  view->setBitmap(kDefaultKnob);
  // Adding an existing key destroys its old view, along with references to that view's points.
  views_[key] = std::move(view);
}

std::map<int, GraphicalParam*> ParamTweaks::getViews() const {
  std::map<int, GraphicalParam*> out;
  for (const auto& [key, view] : views_) out.emplace(key, view.get());
  return out;
}

std::string ParamTweaks::getViewBitmap(int key) const {
  auto it = views_.find(key);
  return it == views_.end() ? std::string() : it->second->getBitmap();
}

void ParamTweaks::setViewBitmap(int key, const std::string& name) {
  auto it = views_.find(key);
  if (it != views_.end()) it->second->setBitmap(name);
}

void ParamTweaks::addPlace(int x, int y, int page, int kind) {
  auto image = std::make_unique<GraphicalImage>();
  image->setX(x);
  image->setY(y);
  image->setPage(page);
  image->setKind(kind);
  places_.push_back({page, std::move(image)});
}

bool ParamTweaks::hasPlace(int page, int x, int y) const {
  for (const Place& p : places_)
    if (p.page == page && p.image->getX() == x && p.image->getY() == y) return true;
  return false;
}

bool ParamTweaks::collectPlaces(int page, int x, int y, std::vector<GraphicalImage*>& out) const {
  bool found = false;
  for (const Place& p : places_) {
    if (p.page == page && p.image->getX() == x && p.image->getY() == y) {
      out.push_back(p.image.get());
      found = true;
    }
  }
  return found;
}
