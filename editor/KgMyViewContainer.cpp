/*
 * Holds the views of one editor page and the parameters to trigger when the page is shown or
 * hidden. Actions are collected by addPageAction and run by setActive, which a page switch calls
 * on the leaving page first and then on the arriving one.
 */
#include "editor/KgMyViewContainer.h"

#include "engine/content/GraphicalObjects.h"
#include "engine/kernel/Observable.h"
#include "engine/kernel/Param.h"

KgMyViewContainer::KgMyViewContainer(const ViewRect& size, KgFrame* frame, KgBitmap* background, int32_t pageIndex)
    : KgViewContainer(size, frame, background),
      pageIndex_(pageIndex),
      background_(std::make_unique<GraphicalBackground>()),
      pageObject_(std::make_unique<GraphicalObject>()) {
  background_->setPage(pageIndex);
  pageObject_->setPage(pageIndex);
}

KgMyViewContainer::~KgMyViewContainer() = default;

void KgMyViewContainer::addControlView(KgView* control, PluginObjView*) { addView(control); }

void KgMyViewContainer::addPageAction(ADspParam* param, int32_t trigger) {
  actions_.push_back(PageAction{param, trigger});
}

void KgMyViewContainer::setActive(bool active, bool runActions) {
  active_ = active;
  // The active state changes even when the actions are held back.
  if (!runActions) return;
  const int32_t trigger = active ? PageAction::kOnShow : PageAction::kOnHide;
  for (const PageAction& action : actions_)
    if (action.trigger == trigger && action.param) action.param->setValue(1.0f, NotifyCode::ValueChanged);
}

// Asked of the arriving page: if both pages have an action on the same parameter, the hide actions
// are refused, so that it is not triggered twice in one switch.
bool KgMyViewContainer::hideActionsAllowed(const KgMyViewContainer& leaving) const {
  for (const PageAction& theirs : leaving.getPageActions())
    for (const PageAction& ours : actions_)
      if (theirs.param == ours.param) return false;
  return hideActionsEnabled_;
}

bool rectsOverlap(const ViewRect& r, const ViewRect& rect) {
  // Edges that merely touch do not overlap: right 10 against left 10 gives false.
  return !(r.right <= rect.left || r.left >= rect.right || r.bottom <= rect.top || r.top >= rect.bottom);
}

std::vector<KgView*> KgMyViewContainer::collectViewsInRect(const ViewRect& rect) const {
  std::vector<KgView*> found;
  for (Node* n = first_; n; n = n->next)
    if (rectsOverlap(n->view->size(), rect)) found.push_back(n->view);
  return found;
}
