/*
 * Runs a pair of sliders made of segments and keeps them in step with the parameters bound to each
 * side. A press or drag only selects segments; the release reports to the view's valueChanged,
 * which writes the choice into the parameters. The special kind opens a menu of names at the
 * release, and the menu reports instead. Changes of a parameter arrive through the view's update
 * and end in updateSlider, which picks the segment to draw. createControls has to run before
 * parameters are bound, or their places are not recorded and no slider shows them yet.
 */
#include "editor/BendySliders.h"

#include "editor/BitmapCache.h"
#include "editor/KgMyViewContainer.h"
#include "editor/OptionMenus.h"
#include "editor/PluginMultiPageView.h"
#include "editor/VtlImageControl.h"
#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"

#include <algorithm>

namespace {
ViewRect rectOf(const GraphicalObject& o) {
  return ViewRect(o.getX(), o.getY(), o.getX() + o.getWidth(), o.getY() + o.getHeight());
}
}  // namespace

BendySlider::BendySlider(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t page,
                         KgBitmap* background, bool upper, void* ownerData, GraphicalBendySlider* segments,
                         BendySliderView* view)
    : KgControl(size, listener, tag, background),
      AGraphicObj(page, size.left, size.top, size.width(), size.height()),
      ownerData_(ownerData),
      view_(view),
      upper_(upper),
      segments_(segments) {
  setTransparent(true);
  const int32_t n = segmentCount();
  // Without segments the control keeps the rectangle it was given.
  if (n == 0) return;
  // The first segment is the lowest, the last the highest.
  const GraphicalObject* first = segments_->getObject(0);
  const GraphicalObject* last = segments_->getObject(n - 1);
  // From the first segment's left and bottom to the last one's right and top: with the first at
  // (10, 40) and the last at (50, 20), both 12 by 8, it is left 10, top 20, right 62, bottom 48.
  const ViewRect rect(first->getX(), last->getY(), last->getX() + last->getWidth(),
                      first->getY() + first->getHeight());
  // The control's size, its mouse area and the place kept by AGraphicObj are separate values, so
  // each has to be given the new rectangle.
  setSize(rect, false);
  setMouseArea(rect);
  setBounds(rect.left, rect.top, rect.width(), rect.height());
}

// A missing descriptor counts as no segments, which keeps the loops over this count from touching
// the null pointer.
int32_t BendySlider::segmentCount() const { return segments_ ? segments_->getObjectCount() : 0; }

GraphicalObject* BendySlider::segmentObject(int32_t index) const {
  return segments_ ? segments_->getObject(index) : nullptr;
}

void BendySlider::setOutline(bool outline) {
  outline_ = outline;
  // Switching the outline off needs no mark here, because draw leaves the control dirty for as
  // long as it is outlined.
  if (outline) setDirty(true);
}

// Only x counts, so a drag that strays above or below still selects. An area from 10 to 20 takes
// 10 and 19 but not 20; where areas overlap the last one wins, and -1 means none.
int32_t BendySlider::segmentAt(ViewPoint where) const {
  int32_t found = -1;
  for (int32_t i = 0, n = segmentCount(); i < n; ++i) {
    const MouseArea* area = segments_->getObject(i)->getMouseArea();
    if (area && area->getFirst() <= where.x && area->getSecond() > where.x) found = i;
  }
  return found;
}

// The two sliders of a pair can cover the same segments, so each answers only for its half. With y
// 100 and height 20 the middle is 110: the upper slider takes 101 to 109, the lower 111 to 119,
// and row 110 and the outer edges belong to neither.
bool BendySlider::hitTest(ViewPoint where, MouseButtons buttons) {
  if (!(buttons & kgmouse::left) || segmentCount() == 0) return false;
  for (int32_t i = 0, n = segmentCount(); i < n; ++i) {
    const GraphicalObject* s = segments_->getObject(i);
    if (!(s->getX() < where.x && where.x < s->getX() + s->getWidth())) continue;
    const int32_t middle = s->getY() + s->getHeight() / 2;
    if (upper_ ? (s->getY() < where.y && where.y < middle)
               : (middle < where.y && where.y < s->getY() + s->getHeight()))
      return true;
  }
  return false;
}

// Changes what is shown, not the parameters. In a linked pair the partner looks the point up in
// its own mouse areas, so it may land on another index or stay where it was; its current_ is set
// directly, as its select would call back into this one.
void BendySlider::select(ViewPoint where) {
  const int32_t segment = segmentAt(where);
  if (segment >= 0) {
    current_ = segment;
    setDirty(true);
  }
  if (!partner_ || !view_ || !view_->isLinked()) return;
  const int32_t other = partner_->segmentAt(where);
  if (other < 0) return;
  partner_->current_ = other;
  partner_->setDirty(true);
}

int32_t BendySlider::mouseDown(ViewPoint where, MouseButtons buttons) {
  if (!(buttons & kgmouse::left)) return kMouseNotHandled;
  dragging_ = true;
  select(where);
  return kMouseTracking;
}

int32_t BendySlider::mouseMoved(ViewPoint where, MouseButtons buttons) {
  if ((buttons & kgmouse::left) && dragging_) select(where);
  return kMouseTracking;
}

int32_t BendySlider::mouseUp(ViewPoint, MouseButtons) {
  dragging_ = false;
  // Reported once, at the release, so a drag across several segments writes only the last choice
  // to the parameters.
  if (listener_) listener_->valueChanged(this);
  return kMouseTracking;
}

void BendySlider::draw(KgDrawContext* context) {
  if (outline_) {
    drawOutlineFrame(context, nullptr, size_, kgcolor::white);
    setDirty(true);  // redrawn at every idle while outlined
    return;
  }
  const GraphicalObject* first = segmentObject(0);
  if (background_ && first && frameCount_ > 0) {
    // Frames 0 .. n/2 - 1 show the segments selected, the rest unselected.
    const int32_t width = first->getWidth(), half = frameCount_ / 2;
    // Only the segment left and the one now selected are painted. With 10 frames 12 wide, going
    // from segment 3 to 4 takes the old one from x 12 * (5 + 3) = 96 and the new one from 12 * 4 =
    // 48.
    if (current_ != lastDrawn_) {
      if (const GraphicalObject* old = segmentObject(lastDrawn_))
        background_->draw(context, rectOf(*old), ViewPoint(width * (half + lastDrawn_), 0), transparent_);
      lastDrawn_ = current_;
    }
    if (const GraphicalObject* now = segmentObject(current_))
      background_->draw(context, rectOf(*now), ViewPoint(width * current_, 0), transparent_);
  }
  setDirty(false);
}

// ---------------------------------------------------------------------------

SpecialBendySlider::SpecialBendySlider(ADspModule* module, const ViewRect& size, KgControlListener* listener,
                                       int32_t tag, int32_t page, KgBitmap* background, bool upper,
                                       void* ownerData, GraphicalBendySlider* segments, BendySliderView* view)
    : BendySlider(size, listener, tag, page, background, upper, ownerData, segments, view), module_(module) {}

// Does not call valueChanged itself: the segment only chooses which group of names the menu
// offers, and the menu is given the listener for the answer. Without groups the release just ends
// the drag.
int32_t SpecialBendySlider::mouseUp(ViewPoint where, MouseButtons) {
  dragging_ = false;
  if (groups_.empty()) return kMouseTracking;
  const int32_t segment = segmentAt(where);
  if (segment < 0 || size_t(segment) >= groups_.size() || !frame_) return kMouseTracking;
  // The menu is placed in the frame, so the point is converted to the frame's coordinates first;
  // the menu's rectangle there has no size.
  ViewPoint at = where;
  toFrame(at);
  // Kept in a local, so the frame that took the menu is also the one that gives it up, whatever
  // frame_ holds after the answer.
  KgFrame* frame = frame_;
  auto* menu = new BendyOptionMenu(ViewRect(at.x, at.y, at.x, at.y), module_, listener_, 0, this, upper_);
  menu->setEntries(groups_[size_t(segment)].members);
  frame->addView(menu);
  menu->focusTaken();
  // The pop-up has answered; the menu is not kept in the frame.
  frame->removeView(menu, true);
  return kMouseTracking;
}

// ---------------------------------------------------------------------------

BendySliderView::BendySliderView(PluginMultiPageView* root, CompoundModule* compound, KgMyViewContainer* page,
                                 bool special)
    : PluginObjView(root, compound, page ? page->pageIndex() : 0), special_(special), pageView_(page) {}

// Each bound parameter holds this view as an observer and would otherwise notify a deleted one.
// link_ is in neither list, as bindParameter returns before it adds an observer to it.
BendySliderView::~BendySliderView() {
  for (ADspParam* p : upperParams_) p->removeObserver(this);
  for (ADspParam* p : lowerParams_) p->removeObserver(this);
}

void BendySliderView::setFlag(bool flag) { forwardFlag(flag, upper_, upper_); }

void BendySliderView::setPosition(int32_t x, int32_t y) { AGraphicObj::setPosition(x, y); }

void BendySliderView::createControls(GraphicalBendySliderContainer* container) {
  // Kept because recordPlace reads it later, so the container must live as long as parameters can
  // be bound.
  container_ = container;
  GraphicalBendySlider* descriptors[2] = {container ? container->getSlider(0) : nullptr,
                                          container ? container->getSlider(1) : nullptr};
  // Both descriptors are needed, and segments in the upper one; otherwise no slider is made.
  if (!descriptors[0] || !descriptors[1] || descriptors[0]->getObjectCount() == 0) return;
  const GraphicalObject* first = descriptors[0]->getObject(0);
  setBounds(first->getX(), first->getY(), first->getWidth(), first->getHeight());
  const ViewRect rect = rectOf(*first);
  const bool outline = root_ && !root_->isNormalMode();
  BendySlider* made[2] = {};
  for (int side = 0; side < 2; ++side) {
    GraphicalBendySlider* d = descriptors[side];
    // The default image name is written into the descriptor itself, so it stays there after this
    // call.
    if (d->getText().empty()) d->setText(side == 0 ? kUpperDefault : kLowerDefault);
    std::string name = d->getText();
    int32_t frames = 0, width = 0, height = 0;
    KgBitmapEx* strip = getBitmapCache()->getFilmStrip(name, frames, width, height);
    if (strip) strip->setPlain(true);
    if (special_)
      made[side] = new SpecialBendySlider(compound_, rect, this, 0, page_, strip, side == 0, nullptr, d, this);
    else
      made[side] = new BendySlider(rect, this, 0, page_, strip, side == 0, nullptr, d, this);
    // Without a strip the count is 0 and draw paints no segments.
    made[side]->setFrameCount(strip ? frames : 0);
    made[side]->setOutline(outline);
    if (d->hasLabel()) {
      const std::string tip = d->getLabel();
      // The size counts the terminator: a tip of 4 characters is passed as 5 bytes.
      made[side]->setAttribute(kAttrTooltip, int32_t(tip.size() + 1), tip.c_str());
    }
  }
  upper_ = made[0];
  lower_ = made[1];
  upper_->setPartner(lower_);
  lower_->setPartner(upper_);
  for (int side = 0; side < 2; ++side) {
    const int32_t page = descriptors[side]->getPage();
    // The descriptor's page comes first; the view's own page serves when there is no root or the
    // root lacks that page.
    KgMyViewContainer* target = root_ && root_->hasPage(page) ? root_->pageAt(page) : pageView_;
    if (target) target->addControlView(made[side], this);
    else made[side]->release();
  }
}

void BendySliderView::setSliderTooltip(const std::string& text, bool upper) {
  if (BendySlider* s = slider(upper)) s->setAttribute(kAttrTooltip, int32_t(text.size() + 1), text.c_str());
}

ADspParam* BendySliderView::firstParameter(bool upper) const {
  const std::vector<ADspParam*>& list = parameters(upper);
  return list.empty() ? nullptr : list.front();
}

// Linked means entry 1 of the link parameter. With none bound, or one that is no EnumParam, the
// cast gives null and the sides are independent.
bool BendySliderView::isLinked() const {
  auto* link = dynamic_cast<EnumParam*>(link_);
  return link && link->getSelectedIndex() == 1;
}

// Any mode but kUpperMode means the lower side. A parameter already bound to that side is ignored,
// though the same one may be bound to both.
void BendySliderView::bindParameter(int32_t mode, ADspParam* param) {
  if (!param) return;
  const bool upper = mode == kUpperMode;
  std::vector<ADspParam*>& list = upper ? upperParams_ : lowerParams_;
  if (std::find(list.begin(), list.end(), param) != list.end()) return;
  // The link switch is recognised by its name and kept out of both lists, so a slider's choice is
  // never written into it.
  if (param->getName().find("Linked") != std::string::npos) {
    link_ = param;
    return;
  }
  PluginObjView::addConnectable(param);
  param->addObserver(this);
  list.push_back(param);
  recordPlace(param, upper ? kUpperMode : kLowerMode);
  updateSlider(param, upper);
}

// Both modes use the upper slider's first segment, so parameters of the two sides share one place
// and differ only in the mode.
void BendySliderView::recordPlace(ADspParam* param, int32_t mode) {
  GraphicalBendySlider* d = container_ ? container_->getSlider(0) : nullptr;
  const GraphicalObject* first = d ? d->getObject(0) : nullptr;
  if (!first) return;
  registerParamPlace(root_ ? root_->compound() : compound_, param, page_, first->getX(), first->getY(), mode);
}

void BendySliderView::updateSlider(ADspParam* param, bool upper) {
  BendySlider* s = slider(upper);
  if (!s || !param) return;
  auto* e = dynamic_cast<EnumParam*>(param);
  int32_t index = 0;
  if (special_ && e) {
    // The last group that lists the selected name.
    const std::string text = e->getSelectedText();
    // The upper slider's groups serve both sides, since setNameGroups gives the two the same. With
    // groups {A, B} and {C} the name C gives segment 1; a name in no group gives 0.
    const auto& groups = static_cast<SpecialBendySlider*>(upper_)->groups();
    for (size_t g = 0; g < groups.size(); ++g)
      if (std::find(groups[g].members.begin(), groups[g].members.end(), text) != groups[g].members.end())
        index = int32_t(g);
  } else {
    // A parameter that is no EnumParam has its value cut to a whole number: 2.7 shows segment 2.
    index = e ? e->getSelectedIndex() : int32_t(param->getValue());
  }
  // After a choice by mouse the slider already shows the index, so the update that comes back ends
  // here without a repaint.
  if (index == s->current()) return;
  s->setCurrent(index);
  s->setDirty(true);
}

// The casts hold because createControls makes the special kind exactly when special_ is set. New
// groups can move a name to another segment without any parameter changing, hence the updates
// here.
void BendySliderView::setNameGroups(const std::vector<GenreGroup>& groups) {
  if (!special_ || !upper_ || !lower_) return;
  static_cast<SpecialBendySlider*>(upper_)->setNameGroups(groups);
  static_cast<SpecialBendySlider*>(lower_)->setNameGroups(groups);
  for (ADspParam* p : upperParams_) updateSlider(p, true);
  for (ADspParam* p : lowerParams_) updateSlider(p, false);
}

void BendySliderView::setIndex(bool upper, int32_t index) {
  for (ADspParam* p : parameters(upper)) {
    if (auto* e = dynamic_cast<EnumParam*>(p)) e->setSelectedIndex(index);
    else p->setValue(float(index), NotifyCode::ValueChanged);
  }
}

// The menu's choice goes by name because a special slider's segment number is that of a group, not
// of an entry in the parameter.
void BendySliderView::setText(bool upper, const std::string& text) {
  for (ADspParam* p : parameters(upper)) {
    if (auto* e = dynamic_cast<EnumParam*>(p)) e->selectText(text);
    else p->setFromText(text);
  }
}

void BendySliderView::valueChanged(KgControl* control) {
  if (!control || !upper_ || !lower_) return;
  const bool linked = isLinked();
  auto* menu = dynamic_cast<BendyOptionMenu*>(control);
  if (control == upper_ || control == lower_) {
    const bool upper = control == upper_;
    // With a linked pair on 3 above and 2 below, a release on the upper slider writes 3 and 2, one
    // on the lower writes 2 to both.
    const int32_t index = static_cast<BendySlider*>(control)->current();
    setIndex(upper, index);
    // Linked: the upper slider hands the lower one its own choice; the lower slider
    // gives its index to both sides.
    if (linked) setIndex(!upper, upper ? lower_->current() : index);
  } else if (menu && (menu->slider() == upper_ || menu->slider() == lower_)) {
    char text[KgOptionMenu::kTextSize] = {};
    menu->current(text, true);
    setText(menu->isUpper(), text);
    if (linked) setText(!menu->isUpper(), text);
  } else {
    return;
  }
  // Sent after the parameters are written, so whoever observes the view finds the new values;
  // controls that are not this view's returned before it.
  notify(NotifyCode::ValueChanged);
}

void BendySliderView::update(Observable* source, int code) {
  if (code == NotifyCode::ValueChanged) receiveUpdate(source, code);
}

// A null source refreshes every bound parameter; a parameter bound to both sides updates both
// sliders.
void BendySliderView::handleUpdate(Observable* source, int) {
  for (ADspParam* p : upperParams_)
    if (!source || source == p) updateSlider(p, true);
  for (ADspParam* p : lowerParams_)
    if (!source || source == p) updateSlider(p, false);
}

// Builds descriptors only, which the caller owns; controls come from createControls. Both sliders
// get segments at the same places, told apart by the halves in hitTest.
std::unique_ptr<GraphicalBendySliderContainer> BendySliderView::makeDescriptor(
    int32_t page, int32_t count, int32_t xStart, int32_t y, int32_t xEnd, int32_t linkX, int32_t linkY,
    int32_t segmentWidth, int32_t segmentHeight, const std::string& upperImage,
    const std::string& lowerImage) const {
  auto container = std::make_unique<GraphicalBendySliderContainer>();
  // A count of 0 would divide by zero; it gives sliders without segments, which createControls
  // turns down.
  const float step = count > 0 ? float(xEnd - xStart) / float(count) : 0.0f;
  for (int side = 0; side < 2; ++side) {
    auto slider = std::make_unique<GraphicalBendySlider>(side == 0, special_);
    slider->setPage(page);
    for (int32_t i = 0; i < count; ++i) {
      auto object = std::make_unique<GraphicalObject>();
      object->setPage(page);
      // Multiplied first and cut afterwards, so the rounding does not add up. From 10 to 60 with 4
      // segments the step is 12.5 and x is 10, 22, 35 and 47; xEnd is where a fifth would start.
      object->setX(xStart + int32_t(float(i) * step));
      object->setY(y);
      object->setWidth(segmentWidth);
      object->setHeight(segmentHeight);
      slider->addObject(std::move(object));
    }
    slider->setText(side == 0 ? upperImage : lowerImage);
    container->addSlider(std::move(slider));
  }
  // One link image serves the pair, on the same page, and is set even when there are no segments.
  auto link = std::make_unique<GraphicalImage>();
  link->setPage(page);
  link->setX(linkX);
  link->setY(linkY);
  link->setBitmapName("Private/BigLinkButton.bmp");
  container->setImage(std::move(link));
  return container;
}
