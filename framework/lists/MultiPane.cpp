/*
 * Keeps a list of named panes with an active index, draws one equally wide tab per pane, and turns
 * tab clicks, Ctrl+Tab and changes of a bound value into a new active index. These routes meet in
 * setActivePane, which in both subclasses ends with storeActive, so index and value move together.
 * UMultiPane also makes the active pane a sub-view, which gives it a second reference beside the
 * list's. UTabView only stores the index and draws. Tab geometry comes from layOutTabs, which
 * works only in a shown window and so runs again on attaching.
 */
#include "framework/lists/MultiPane.h"

#include <algorithm>

#include "framework/base/MetaClass.h"
#include "framework/controls/Control.h"
#include "framework/controls/TextMeasure.h"
#include "framework/io/Message.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UMultiPane, UPaneStrip, 0);
CM_REGISTER_CLASS(UTabView, UPaneStrip, 0);

namespace multi_pane {

constexpr int kTabHeightMetric = 12;
constexpr int kTabOverlapMetric = 14;
constexpr int kTabFont = 10;
constexpr int kTabTextColor = 20;
constexpr uint8_t kTabKey = 2;

// Moves the switches from their style bits to the option bits tested later; the positions differ,
// so the two words are not interchangeable. Style 0x24 (kHideTabs and kRespectValue) gives 0x2 |
// 0x8 = 0xA.
uint16_t multiPaneOptions(int32_t style) {
  uint16_t options = 0;
  if (style & UPaneStrip::kSkipResize) options |= UPaneStrip::kOptSkipResize;
  if (style & UPaneStrip::kHideTabs) options |= UPaneStrip::kOptHideTabs;
  if (style & UPaneStrip::kHideFrame) options |= UPaneStrip::kOptHideFrame;
  if (style & UPaneStrip::kRespectValue) options |= UPaneStrip::kOptRespectValue;
  return options;
}

uint16_t tabViewOptions(int32_t style) {
  return uint16_t(multiPaneOptions(style) & (UPaneStrip::kOptSkipResize | UPaneStrip::kOptRespectValue));
}

// Names are measured in bold because the active tab is drawn bold; a width taken from the plain
// font could cut a name once its tab is chosen.
UFont boldTabFont(const UScheme& scheme) {
  UFont font(scheme.getFont(kTabFont));
  font.addStyle(UFont::kBold);
  return font;
}

}  // namespace multi_pane

// ---- UPaneStrip ----

UPaneStrip::UPaneStrip(const URect& frame, int32_t style, uint16_t options, int activeIndex,
                       bool attached)
    : UView(frame, nullptr),
      style_(style),
      options_(options),
      activeIndex_(activeIndex),
      attached_(attached ? 1 : 0) {}

// The pane objects are shared, not cloned, so each needs one more reference to balance the release
// in the destructor.
UPaneStrip::UPaneStrip(const UPaneStrip& other)
    : UView(other),
      panes_(other.panes_),
      style_(other.style_),
      options_(other.options_),
      tabWidth_(other.tabWidth_),
      fixedTabWidth_(other.fixedTabWidth_),
      tabStrip_(other.tabStrip_),
      activeIndex_(other.activeIndex_),
      value_(other.value_),
      attached_(other.attached_) {
  for (UView* pane : panes_) pane->addRef();
  if (value_) {
    value_->addRef();
    value_->addDependent(this);
  }
}

// The dependency is removed before the reference, because that release may be the last one.
UPaneStrip::~UPaneStrip() {
  for (UView* pane : panes_) pane->release();
  panes_.clear();
  if (value_) {
    value_->removeDependent(this);
    value_->release();
    value_ = nullptr;
  }
}

UView* UPaneStrip::getPane(int index) const {
  return index >= 0 && index < int(panes_.size()) ? panes_[size_t(index)] : nullptr;
}

void UPaneStrip::appendPane(UView* view) { panes_.push_back(view); }

UView* UPaneStrip::takePane(UView* view) {
  auto it = std::find(panes_.begin(), panes_.end(), view);
  if (it == panes_.end()) return nullptr;
  panes_.erase(it);
  return view;
}

// The index is stored before the value is told. If the value calls back into update, both are then
// equal and the round ends there instead of activating the pane again.
void UPaneStrip::storeActive(int index) {
  activeIndex_ = index;
  if (value_) value_->setValueUpdating(index, true);
}

// The maximum is only raised: with 4 panes, 1 becomes 3 and 10 stays.
void UPaneStrip::coverPanes() {
  if (value_ && value_->getMax() < getPaneCount() - 1) value_->setMax(getPaneCount() - 1);
}

void UPaneStrip::setValue(UValue* value) {
  if (value == value_) return;
  if (value_) {
    value_->removeDependent(this);
    value_->release();
  }
  value_ = value;
  if (!value_) return;
  value_->addRef();
  coverPanes();
  // A tab view that respects the value takes its index from it; otherwise an index already chosen
  // is written to the value. A multi-pane that has activated nothing has index -1, so it leaves
  // the value alone.
  if (isKindOf("UTabView") && (options_ & kOptRespectValue))
    setActivePane(value_->getValue());
  else if (activeIndex_ >= 0)
    value_->setValueUpdating(activeIndex_, true);
  // Registering comes last so that the writes above do not call back into this view's update.
  value_->addDependent(this);
}

void UPaneStrip::update(CmObject* sender, int32_t /*hint*/) {
  if (!value_ || sender != value_) return;
  const int index = value_->getValue();
  if (index == activeIndex_) return;
  setActivePane(index);
  invalidate();
}

// A view that respects its value picks up the index here, since addSubView skipped activation. The
// shown pane is notified with onAttach, which sets this notice apart from the one in
// setActivePane.
bool UPaneStrip::attachedToWindow(UView* parent) {
  if ((options_ & kOptRespectValue) && value_) setActivePane(value_->getValue());
  layOutTabs();
  attached_ = 1;
  if (UView* first = getFirstSubView()) {
    FMessage message("SetActivePane");
    message.setInt64("Index", activeIndex_);
    message.setInt64("onAttach", 1);
    first->notify(message);
  }
  return UView::attachedToWindow(parent);
}

void UPaneStrip::fitToSubViews(int32_t rightMargin, int32_t bottomMargin) {
  if ((options_ & kOptSkipResize) || panes_.empty()) {
    UView::fitToSubViews(rightMargin, bottomMargin);
    return;
  }
  // The extreme start values let the first pane replace all four edges. Hidden panes count too, so
  // the result has room for each of them.
  URect all(30000, 30000, -30000, -30000);
  for (UView* pane : panes_) {
    const URect& f = pane->getFrameRect();
    all.left = std::min(all.left, f.left);
    all.top = std::min(all.top, f.top);
    all.right = std::max(all.right, f.right);
    all.bottom = std::max(all.bottom, f.bottom);
  }
  all.right = std::max(all.right, all.left + getPaneCount() * tabWidth_);
  const URect& frame = getFrameRect();
  URect r(frame);
  // A negative margin leaves that dimension alone. The frame's excess over the bounds is added
  // back, as the bounds leave out the tab strip: panes ending at 200, a margin of 5 and a strip 20
  // high give a height of 225.
  if (rightMargin >= 0)
    r.right = r.left + all.right + rightMargin + (frame.getWidth() - getBounds().getWidth());
  if (bottomMargin >= 0)
    r.bottom = r.top + all.bottom + bottomMargin + (frame.getHeight() - getBounds().getHeight());
  if (!r.differs(frame)) return;
  if (getParent())
    getParent()->setSubViewFrame(this, r, isVisible());
  else
    setFrameRect(r, false);
}

// The shared width is the fixed one if positive, else the widest name plus 18, reduced when the
// row is too long: four tabs of 120 need 480, so in a room of 400 each gets 100. Outside a shown
// window the earlier geometry stays.
void UPaneStrip::layOutTabs() {
  if (!isInShownWindow()) return;
  if (isKindOf("UMultiPane") && (options_ & kOptHideTabs)) return;
  int32_t width = fixedTabWidth_;
  if (width <= 0) {
    const UFont font = multi_pane::boldTabFont(schemeOrPlain(this));
    width = 0;
    for (UView* pane : panes_)
      width = std::max(width, measureTextWidth(font, pane->getName().text()));
    if (width != 0) width += 18;
  }
  const int count = getPaneCount();
  const int32_t room = availableTabWidth();
  if (count > 0 && int64_t(count) * width > room) width = room / count;
  tabWidth_ = width;
  tabStrip_ = stripFor(width);
}

URect UPaneStrip::getTabRect(int index) const {
  const int32_t left = tabStrip_.left + index * tabWidth_;
  return URect(left, tabStrip_.top, left + tabWidth_, tabStrip_.bottom);
}

int UPaneStrip::tabAt(const UPoint& point) const {
  for (int i = 0; i < getPaneCount(); ++i)
    if (getTabRect(i).containsPoint(point)) return i;
  return -1;
}

// While the value is disabled a click changes nothing but still counts as handled, wherever it
// fell.
bool UPaneStrip::clickTabs(const UPoint& point) {
  if (value_ && !value_->isEnabled()) return true;
  const int index = tabAt(point);
  if (index < 0) return false;
  setActivePane(index);
  invalidate();
  return true;
}

void UPaneStrip::drawTabs(UDrawPort& port, const UPoint& origin, bool bottom, bool bottomParts) {
  const UScheme& scheme = schemeOrPlain(this);
  URect tab = getTabRect(0);
  tab.offset(origin.x, origin.y);
  // Each tab reaches past the strip towards the content, so that it covers the edge of the frame
  // drawn before it.
  const int32_t grow = scheme.getMetric(multi_pane::kTabOverlapMetric);
  if (bottom)
    tab.top -= grow;
  else
    tab.bottom += grow;
  UFont plain(scheme.getFont(multi_pane::kTabFont));
  plain.setColor(scheme.getBrushColor(multi_pane::kTabTextColor));
  UFont bold(plain);
  bold.addStyle(UFont::kBold);
  URect savedClip;
  port.getClipRect(savedClip);
  for (int i = 0; i < getPaneCount(); ++i) {
    const bool active = i == activeIndex_;
    port.setClipRect(tab);
    const int part = bottomParts ? (active ? 15 : 16) : (active ? 13 : 14);
    const_cast<UScheme&>(scheme).drawStandardElement(port, tab, part, nullptr);
    port.setFont(active ? bold : plain);
    CmText name(getPane(i)->getName().text());
    URect textRect(tab);
    if (port.getStringWidth(name.text()) > tab.getWidth()) {
      textRect.left += 2;
      textRect.right -= 2;
      fitTextWithEllipsis(port, name, textRect, 0);
    }
    port.drawStringInRect(name.text(), textRect, 0, 0);
    tab.offset(tabWidth_, 0);
  }
  port.setClipRect(savedClip);
}

// ---- UMultiPane ----

UMultiPane::UMultiPane(const URect& frame, int32_t style)
    : UPaneStrip(frame, style, multi_pane::multiPaneOptions(style), -1, false) {
  UMultiPane::resetBounds();
  setFocusable(true);
}

// The base class's takeSubView is called because the override would also empty the pane list and
// activate another pane.
UMultiPane::~UMultiPane() {
  // The shown pane's sub-view reference goes; the list's own goes with the base.
  while (UView* shown = getFirstSubView()) UView::takeSubView(shown);
}

void UMultiPane::resetBounds() {
  const URect& f = getFrameRect();
  URect bounds(0, 0, f.getWidth(), f.getHeight());
  const int32_t tabs = schemeOrPlain(this).getMetric(multi_pane::kTabHeightMetric);
  if (style_ & kTabsTop)
    bounds.top += tabs;
  else if (style_ & kTabsBottom)
    bounds.bottom -= tabs;
  setBounds(bounds);
}

int32_t UMultiPane::availableTabWidth() const { return getFrameRect().getWidth(); }

URect UMultiPane::stripFor(int32_t /*tabWidth*/) const {
  const int32_t w = getFrameRect().getWidth(), h = getFrameRect().getHeight();
  const int32_t tabs = schemeOrPlain(this).getMetric(multi_pane::kTabHeightMetric);
  URect strip;
  if (options_ & kOptHideFrame) {
    strip.left = 0;
    strip.right = w;
  } else {
    strip.left = 6;
    strip.right = w - 12;
  }
  if (style_ & kTabsTop) {
    strip.top = 0;
    strip.bottom = tabs;
  } else {
    strip.top = h - tabs;
    strip.bottom = h;
  }
  return strip;
}

// Pane 0 is activated when nothing is shown. With kOptRespectValue the pane waits until attaching
// or a change of the value selects it.
bool UMultiPane::addSubView(UView* view) {
  if (!view) return false;
  appendPane(view);
  if (getSubViewCount() == 0 && !(options_ & kOptRespectValue)) setActivePane(0);
  layOutTabs();
  coverPanes();
  return true;
}

// The pane leaves the list first, so that setActivePane(0) chooses among those that remain. Once
// the last pane is taken, nothing is shown.
CmRef<UView> UMultiPane::takeSubView(UView* view) {
  if (!takePane(view)) return nullptr;
  CmRef<UView> pane = CmRef<UView>::adopt(view);  // the pane list's reference
  if (UView::takeSubView(view)) setActivePane(0);  // the sub-view list's goes
  return pane;
}

// An unchanged index is not skipped, because takeSubView relies on this call to show the new pane
// 0 after the old one has gone. A pane that is taken off the screen survives by the list's
// reference. An index outside the list leaves the view empty but is still stored.
void UMultiPane::setActivePane(int index) {
  UWindow* window = getWindow();
  if (window) window->setPaintSuspended(true);
  while (UView* shown = getFirstSubView()) UView::takeSubView(shown);
  if (UView* pane = getPane(index)) {
    pane->addRef();  // the pane list keeps its own
    UView::addSubView(pane);  // not the override: the pane is in the list already
    FMessage message("SetActivePane");
    message.setObject("View", pane, false);
    message.setInt64("Index", index);
    pane->notify(message);
  }
  storeActive(index);
  if (window) {
    window->setPaintSuspended(false);
    if (window->isVisible()) invalidate();
  }
}

bool UMultiPane::onKeyDown(const UKeyCode& key) {
  if (key.keyCode == multi_pane::kTabKey && (key.modifiers & UKeyCode::kCtrl)) {
    const int count = getPaneCount();
    if (count < 1) return false;
    // Stepping back adds count - 1, which keeps the sum from going negative: with 4 panes, index 0
    // becomes (0 + 3) % 4 = 3.
    const int step = (key.modifiers & UKeyCode::kShift) ? count - 1 : 1;
    setActivePane((std::max(activeIndex_, 0) + step) % count);
    invalidate();
    return true;
  }
  return UView::onKeyDown(key);
}

void UMultiPane::resizeSubViews(const URect& oldBounds) {
  const int32_t oldWidth = tabWidth_;
  layOutTabs();
  resetBounds();
  if (tabWidth_ != oldWidth) invalidate();
  // Hidden panes follow the size by their attachments as the shown one does.
  const int32_t dx = getBounds().getWidth() - oldBounds.getWidth();
  const int32_t dy = getBounds().getHeight() - oldBounds.getHeight();
  if (!(getFlags() & kNoSubViewResize)) {
    for (UView* pane : panes_) {
      // The shown pane is left to the base class call below; adjusting it here as well would apply
      // the change twice.
      if (indexOfSubView(pane) >= 0) continue;
      const uint32_t f = pane->getFlags();
      URect r(pane->getFrameRect());
      // With both sides attached the pane grows, with the right alone it shifts: for dx 40, a pane
      // from 0 to 100 becomes 0 to 140 or 40 to 140.
      if (f & kAttachRight) {
        r.right += dx;
        if (!(f & kAttachLeft)) r.left += dx;
      }
      if (f & kAttachBottom) {
        r.bottom += dy;
        if (!(f & kAttachTop)) r.top += dy;
      }
      if (r.differs(pane->getFrameRect())) pane->setFrameRect(r, false);
    }
  }
  UView::resizeSubViews(oldBounds);
}

bool UMultiPane::onFrameClick(const UPoint& point) {
  if (options_ & kOptHideTabs) return false;
  const bool handled = clickTabs(point);
  if (handled) {
    if (UWindow* window = getWindow()) window->invalidate();
  }
  return handled;
}

// Strip and frame are laid out from the frame's corner but drawn from that of the bounds, hence
// the negative origin: with tabs 20 high on top, y 0 is drawn at -20. The content frame comes
// first so that the tabs lie over its edge.
bool UMultiPane::drawFrame(const URect& /*rect*/) {
  UDrawPort port(this);
  const UPoint origin(-getBounds().left, -getBounds().top);
  const int32_t w = getFrameRect().getWidth(), h = getFrameRect().getHeight();
  const int32_t tabs = schemeOrPlain(this).getMetric(multi_pane::kTabHeightMetric);
  const bool top = (style_ & kTabsTop) != 0;
  if (!(options_ & kOptHideFrame)) {
    URect content(0, 0, w, h);
    if (top)
      content.top += tabs;
    else
      content.bottom -= tabs;
    content.offset(origin.x, origin.y);
    const_cast<UScheme&>(schemeOrPlain(this)).drawStandardElement(port, content, top ? 11 : 12, nullptr);
  }
  if (!(options_ & kOptHideTabs)) drawTabs(port, origin, !top, !top);
  return true;
}

// ---- UTabView ----

UTabView::UTabView(const URect& frame, int32_t style)
    : UPaneStrip(frame, style, multi_pane::tabViewOptions(style), 0, true) {}

URect UTabView::stripFor(int32_t /*tabWidth*/) const {
  return URect(0, 0, getWidth(), schemeOrPlain(this).getMetric(multi_pane::kTabHeightMetric));
}

// The view goes into the pane list only and not among the sub-views; drawTabs reads its name from
// there.
bool UTabView::addSubView(UView* view) {
  if (!view) return false;
  appendPane(view);
  if (getSubViewCount() == 0 && !(options_ & kOptRespectValue)) setActivePane(0);
  layOutTabs();
  coverPanes();
  return true;
}

CmRef<UView> UTabView::takeSubView(UView* view) {
  return CmRef<UView>::adopt(takePane(view));
}

void UTabView::setActivePane(int index) { storeActive(index); }

bool UTabView::onMouseDown(const UPoint& point) { return clickTabs(point); }

bool UTabView::draw(const URect& /*rect*/) {
  UDrawPort port(this);
  drawTabs(port, UPoint(0, 0), false, false);
  return true;
}
