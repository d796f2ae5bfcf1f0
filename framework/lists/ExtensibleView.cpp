/*
 * Switches a view between two layouts: a base view alone, or the base beside an extension built
 * from a skin template. update() follows the value and calls extend() or retract(), which hold
 * back painting while they lay out the sub-views. sizeMemory_ carries sizes and the extension's
 * state from one use to the next, and storeState() and restoreState() exchange them with an
 * attribute store. Being extended is read from the number of sub-views, so the base has to be one
 * of them.
 */
#include "framework/lists/ExtensibleView.h"

#include <algorithm>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/lists/SubViewFreeze.h"
#include "framework/controls/Control.h"
#include "framework/controls/SeparatorView.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Window.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UExtensibleView, UView, 0);

namespace extensible_view {

constexpr uint32_t kAttachAll = UView::kAttachMask;

// Holds the window's painting for the life of the scope, then paints once.
class DeferredRedraw {
 public:
  // held_ is set only when this object suspended the painting itself, so a scope inside another
  // leaves resuming and painting to the outer one.
  explicit DeferredRedraw(UView& view) : window_(view.getWindow()) {
    held_ = window_ && !window_->isPaintSuspended();
    if (held_) window_->setPaintSuspended(true);
  }
  ~DeferredRedraw() {
    if (!held_) return;
    window_->setPaintSuspended(false);
    window_->invalidate();
    window_->paint(true);
  }
  DeferredRedraw(const DeferredRedraw&) = delete;
  DeferredRedraw& operator=(const DeferredRedraw&) = delete;

 private:
  UWindow* window_;
  bool held_ = false;
};

void tellController(UHandlerBase* controller, const char* name, UView* parent) {
  if (!controller) return;
  FMessage message(name);
  if (parent) message.setObject("Parent", parent, false);
  controller->handleMessage(message);
}

}  // namespace extensible_view

// The reference given up by detach() goes to the sub-view list, and base_ stays a plain pointer.
// The base goes in before the value is looked at, because extend() refuses to run without it.
UExtensibleView::UExtensibleView(const URect& frame, UValue* value, uint32_t flags, CmRef<UView> base,
                                 UHandlerBase* controller, const char* templateName)
    : UView(frame, ""),
      flags_(flags),
      sizeMemory_(new FAttributes),
      base_(base.detach()),
      controller_(controller),
      templateName_(templateName ? templateName : "") {
  if (controller_) controller_->retainHandler();
  // With a separator and without kRemember, storeState() has nothing to write, so saving is left
  // off.
  if (!(flags_ & kSeparator) || (flags_ & kRemember)) setSaveState(true);
  if (base_) {
    base_->setFrameRect(URect(0, 0, getWidth(), getHeight()), false);
    base_->setAttachment(extensible_view::kAttachAll);
    addSubView(CmRef<UView>::adopt(base_));
  }
  value_ = value;
  if (!value_) return;
  value_->addRef();
  value_->addDependent(this);
  if (value_->getValue() > 0) {
    extend();
    // extend() has grown the frame by the extension's size; setting the caller's frame again makes
    // it hold base and extension together.
    if (flags_ & kGrow) setFrameRect(frame, false);
  }
}

// The copy starts with the base alone at full size, even if the value is above zero; it extends at
// the next change notice.
UExtensibleView::UExtensibleView(const UExtensibleView& other)
    : UView(other),
      value_(other.value_),
      flags_(other.flags_),
      sizeMemory_(static_cast<FAttributes*>(other.sizeMemory_->clone())),
      controller_(other.controller_),
      templateName_(other.templateName_) {
  if (controller_) controller_->retainHandler();
  if (value_) {
    value_->addRef();
    value_->addDependent(this);
  }
  if (other.base_) {
    base_ = static_cast<UView*>(other.base_->clone());
    base_->setFrameRect(URect(0, 0, getWidth(), getHeight()), false);
    base_->setAttachment(extensible_view::kAttachAll);
    addSubView(CmRef<UView>::adopt(base_));
  }
}

// The dependency goes before the reference, so no later notice reaches a dead view. base_ belongs
// to the sub-view list and is not released here.
UExtensibleView::~UExtensibleView() {
  if (value_) {
    value_->removeDependent(this);
    value_->release();
  }
  if (controller_) controller_->releaseHandler();
  sizeMemory_->release();
}

uint32_t UExtensibleView::side() const {
  for (uint32_t bit : {kTop, kBottom, kLeft, kRight})
    if (flags_ & bit) return bit;
  return kTop;
}

int32_t UExtensibleView::sizeAlong(const UView* view) const {
  const URect& f = view->getFrameRect();
  return isHorizontalSide() ? f.getWidth() : f.getHeight();
}

UView* UExtensibleView::getExtensionView() const {
  for (int i = 0; i < getSubViewCount(); ++i) {
    UView* view = getSubView(i);
    if (view != base_ && !view->isKindOf("USeparatorView")) return view;
  }
  return nullptr;
}

USeparatorView* UExtensibleView::getSeparator() const {
  for (int i = 0; i < getSubViewCount(); ++i) {
    UView* view = getSubView(i);
    if (view->isKindOf("USeparatorView")) return static_cast<USeparatorView*>(view);
  }
  return nullptr;
}

void UExtensibleView::update(CmObject* sender, int32_t hint) {
  if (!value_ || sender != value_) return;
  if (hint == UValue::kHintChanged) {
    // Zero and negative values both retract.
    if (value_->getValue() > 0)
      extend();
    else
      retract();
  } else if (hint == UValue::kHintDestroyed) {
    value_->removeDependent(this);
    value_ = nullptr;
  }
}

void UExtensibleView::growBy(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  // Walks up to the topmost ancestor and moves right and bottom by the same amount at each level.
  // With dy 40 a view 100 high becomes 140 and its parent 40 higher as well; negative amounts
  // shrink.
  for (UView* view = this; view; view = view->getParent()) {
    URect r(view->getFrameRect());
    r.right += dx;
    r.bottom += dy;
    withSubViewsKept(*view, [&] { setFrameThroughParent(*view, r); });
  }
}

void UExtensibleView::resizeExtension(USeparatorView* separator, int32_t size) {
  UView* extension = getExtensionView();
  if (!separator || !extension) return;
  const int32_t current = sizeAlong(extension);
  // The bar lies behind an extension that comes first and before one that comes second, so the
  // sign turns. A bottom extension of 80 that should be 100 needs a delta of -20.
  int32_t delta = extensionFirst() ? size - current : current - size;
  // Stored sizes are outside data: the bar stays where a drag could bring it.
  int32_t lo = 0, hi = 0;
  // With the bar at 120, a delta of -20 and a lower limit of 110, the bar goes to 110 and delta
  // becomes -10. If hi is below lo, lo wins.
  if (separator->getDragRange(lo, hi)) {
    const int32_t at = separator->getPosition();
    delta = std::min(std::max(at + delta, lo), std::max(lo, hi)) - at;
  }
  if (delta != 0) separator->moveBy(delta, true);
}

// The checks and the template come before the first change, so a missing base, controller, wizard
// or template leaves the view as it was.
void UExtensibleView::extend() {
  if (isExtended() || !controller_ || !base_ || templateName_.isEmpty()) return;
  UIWizard* wizard = UIWizard::getDefault();
  UView* extension =
      wizard ? wizard->createViewFromTemplate(templateName_.text(), controller_, nullptr) : nullptr;
  if (!extension) return;
  extensible_view::DeferredRedraw deferred(*this);
  const bool horizontal = isHorizontalSide();
  const bool grow = (flags_ & kGrow) != 0;
  const int32_t ew = extension->getFrameRect().getWidth();
  const int32_t eh = extension->getFrameRect().getHeight();
  // Taken before growing, as retract() uses it to give the view its earlier size back.
  sizeMemory_->setInt("baseDefSize", sizeAlong(base_));
  // Along the axis the view grows by the whole extension, across it just by what is lacking: a
  // right-hand extension 120 high adds 20 to a view 100 high, one 80 high adds nothing.
  if (grow) {
    if (horizontal)
      growBy(ew, std::max(getHeight(), eh) - getHeight());
    else
      growBy(std::max(getWidth(), ew) - getWidth(), eh);
  }
  // After growing, as the window may have clamped the size.
  const int32_t w = getWidth(), h = getHeight();
  URect ext, base;
  uint32_t extAttach = 0, baseAttach = 0;
  switch (side()) {
    case kBottom:
      // Without kGrow the base keeps at least kMinBase. In a view 100 high an extension of 30 gets
      // 70 to 100, while one of 95 gets 10 to 100 and is cut to 90.
      ext = URect(0, grow ? h - eh : std::max(h - eh, kMinBase), w, h);
      base = URect(0, 0, w, ext.top);
      extAttach = 0xD00, baseAttach = 0x700;
      break;
    case kLeft:
      ext = URect(0, 0, grow ? ew : std::min(ew, w - kMinBase), h);
      base = URect(ext.right, 0, w, h);
      extAttach = 0xB00, baseAttach = 0xE00;
      break;
    case kRight:
      ext = URect(grow ? w - ew : std::max(w - ew, kMinBase), 0, w, h);
      base = URect(0, 0, ext.left, h);
      extAttach = 0xE00, baseAttach = 0xB00;
      break;
    default:  // top
      ext = URect(0, 0, w, grow ? eh : std::min(eh, h - kMinBase));
      base = URect(0, ext.bottom, w, h);
      extAttach = 0x700, baseAttach = 0xD00;
      break;
  }
  extension->setAttachment(extAttach);
  base_->setAttachment(baseAttach);
  // One of the two views takes all attachments in place of its side's value. With a separator that
  // is the base; kExtensionTakesAll then goes into the separator's bits instead.
  const bool extensionTakesAll = (flags_ & kExtensionTakesAll) && !(flags_ & kSeparator);
  (extensionTakesAll ? extension : base_)->setAttachment(extensible_view::kAttachAll);
  withSubViewsKept(*this, [&] {
    extension->setFrameRect(ext, false);
    base_->setFrameRect(base, true);
    addSubView(CmRef<UView>::adopt(extension));  // the sub-view list takes the template's reference
  });
  USeparatorView* separator = nullptr;
  if (flags_ & kSeparator) {
    uint32_t bits = (flags_ & kThickSeparator) ? USeparatorView::kLiveDrag
                                               : USeparatorView::kLiveDrag | USeparatorView::kThin;
    if (flags_ & kExtensionTakesAll) bits |= USeparatorView::kSecondSticks;
    if (flags_ & kSeparatorResets) bits |= USeparatorView::kResetOnDoubleClick;
    if (!horizontal) bits |= USeparatorView::kHorizontal;
    const bool first = extensionFirst();
    bits |= first ? USeparatorView::kKeepSecond : USeparatorView::kKeepFirst;
    separator = new USeparatorView(first ? extension : base_, first ? base_ : extension, bits, nullptr);
    addSubView(CmRef<UView>::adopt(separator));
  }
  // Measured before a remembered size is applied, so notify() returns to the template's layout and
  // not to the last drag.
  const int32_t defSize = sizeAlong(extension);
  sizeMemory_->setInt("defSize", defSize);
  if (flags_ & kRemember) {
    // The size is limited to 0 to 1048576 before it is narrowed to 32 bits. Both entries are
    // removed after use, since the live extension now holds size and state.
    int64_t last = 0;
    if (sizeMemory_->getInt64("lastExtendedSize", last) && last != defSize)
      resizeExtension(separator, int32_t(std::min<int64_t>(std::max<int64_t>(last, 0), 1 << 20)));
    if (FAttributes* stored = sizeMemory_->getMember("extendedAttributes"))
      extension->restoreViewState(*stored);
    sizeMemory_->remove("lastExtendedSize");
    sizeMemory_->remove("extendedAttributes");
  }
  extensible_view::tellController(controller_, "View Added", nullptr);
}

void UExtensibleView::retract() {
  if (!isExtended()) return;
  extensible_view::DeferredRedraw deferred(*this);
  // Collected first, because taking views out changes the list the index runs over. The references
  // in taken keep them alive until their state is stored.
  std::vector<UView*> others;
  for (int i = 0; i < getSubViewCount(); ++i)
    if (getSubView(i) != base_) others.push_back(getSubView(i));
  std::vector<CmRef<UView>> taken;
  for (UView* view : others) taken.push_back(takeSubView(view));
  for (CmRef<UView>& held : taken) {
    UView* view = held.get();
    if (!view->isKindOf("USeparatorView")) {
      // Sent before the state is stored, so what the controller does to the view here is part of
      // what is remembered.
      extensible_view::tellController(controller_, "Reset State", view);
      if (flags_ & kRemember) {
        sizeMemory_->setInt("lastExtendedSize", sizeAlong(view));
        auto* state = new FAttributes;
        view->storeViewState(*state);
        sizeMemory_->setObject("extendedAttributes", state, true);
      }
    }
    held.reset();
  }
  sizeMemory_->remove("defSize");
  if (flags_ & kGrow) {
    // Along the axis the size noted by extend() counts, so a dragged separator does not change the
    // size returned to; across it the base's present size is kept. Base 100 in a view of 140 gives
    // -40.
    int32_t w = base_->getFrameRect().getWidth(), h = base_->getFrameRect().getHeight();
    int64_t stored = 0;
    if (sizeMemory_->getInt64("baseDefSize", stored) && stored > 0 && stored <= (1 << 20))
      (isHorizontalSide() ? w : h) = int32_t(stored);
    growBy(w - getWidth(), h - getHeight());
  }
  base_->setAttachment(extensible_view::kAttachAll);
  withSubViewsKept(*this, [&] { base_->setFrameRect(URect(0, 0, getWidth(), getHeight()), true); });
}

int UExtensibleView::notify(FMessage& message) {
  if (!message.isName("Reset Position")) return 0;
  USeparatorView* separator = getSeparator();
  if (!isExtended() || !separator || message.getObject("Separator") != separator) return 0;
  int64_t defSize = 0;
  if (!sizeMemory_->getInt64("defSize", defSize) || defSize <= 0) return 0;
  resizeExtension(separator, int32_t(std::min<int64_t>(defSize, 1 << 20)));
  return 1;
}

bool UExtensibleView::storeState(FAttributeStore& attributes) {
  UView* extension = getExtensionView();
  if (!(flags_ & kSeparator) && extension) {
    attributes.setObject("BaseViewRect", new URect(base_->getFrameRect()), true);
    attributes.setObject("ExtendedViewRect", new URect(extension->getFrameRect()), true);
  }
  // Done while retracted, since extend() empties these entries. The state is cloned because the
  // store takes over what it gets and sizeMemory_ keeps its own.
  if ((flags_ & kRemember) && !extension) {
    int64_t last = 0;
    if (sizeMemory_->getInt64("lastExtendedSize", last)) attributes.setInt("lastExtendedSize", last);
    if (FAttributes* stored = sizeMemory_->getMember("extendedAttributes"))
      attributes.setObject("extendedAttributes", stored->clone(), true);
  }
  return true;
}

bool UExtensibleView::restoreState(FAttributeStore& attributes) {
  UView* extension = getExtensionView();
  if (!(flags_ & kSeparator) && extension) {
    CmObject* base = attributes.getObject("BaseViewRect", "URect");
    CmObject* ext = attributes.getObject("ExtendedViewRect", "URect");
    URect inside;
    getSizeRect(inside);
    // Stored frames are outside data: only frames within the view are taken.
    auto fits = [&](CmObject* r) {
      if (!r) return false;
      // Clipping to the view must leave the frame unchanged. In a view 200 by 100, a frame
      // reaching down to 130 would be cut to 100 and is refused.
      URect both(*static_cast<URect*>(r));
      return !both.isEmpty() && both.intersect(inside) && both.equals(*static_cast<URect*>(r));
    };
    if (fits(base) && fits(ext)) {
      withSubViewsKept(*this, [&] {
        base_->setFrameRect(*static_cast<URect*>(base), true);
        extension->setFrameRect(*static_cast<URect*>(ext), true);
      });
    }
    if (base) base->release();
    if (ext) ext->release();
  }
  // Takes effect at the next extend(); an extension now shown is not resized. The reference from
  // getObject() passes to sizeMemory_, so unlike the frames above it is not released.
  if (flags_ & kRemember) {
    int64_t last = 0;
    if (attributes.getInt64("lastExtendedSize", last)) sizeMemory_->setInt("lastExtendedSize", last);
    if (CmObject* stored = attributes.getObject("extendedAttributes", "FAttributes"))
      sizeMemory_->setObject("extendedAttributes", stored, true);
  }
  return true;
}
