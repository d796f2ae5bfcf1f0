/*
 * Wraps a document window with one string list in a reference-counted component that the host
 * creates by class id. open has to come first: it builds the window and the list, and until then
 * show, addString and clear return kNotOpen. The component holds a reference to the window, and
 * the window's sub-view list holds the list, so list_ is just a borrowed pointer.
 */
#include "framework/lists/StringListComponent.h"

#include "framework/base/HostClassRegistry.h"
#include "framework/editing/DocWindow.h"
#include "framework/lists/StringList.h"
#include "framework/views/Scheme.h"

const FUID IStringListWindow::kIid(0x3C4F0B62, 0x7A1D4E55, 0x9B2E61C7, 0x0D8F4A13);
const FUID UStringListComponent::kClassId(0x8E21A5D0, 0x46B34C9F, 0xA07C2B31, 0x5E6D9F42);

namespace {
constexpr uint32_t kWindowStyle = 210;
constexpr uint32_t kListViewFlags = 19;

FUnknown* createStringListComponent() { return new UStringListComponent; }
}  // namespace

void UStringListComponent::registerHostClass() {
  registerClass(kClassId, &createStringListComponent);
}

UStringListComponent::~UStringListComponent() {
  // A visible window is closed before its reference goes. The list belongs to the window and is
  // therefore not released here.
  if (window_) {
    if (window_->isVisible()) window_->close();
    window_->release();
  }
  window_ = nullptr;
  list_ = nullptr;
}

// Success adds a reference that the caller has to release; an unknown id sets the result to null.
FResult FW_COMCALL UStringListComponent::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == kIid || id == kIUnknownId) {
    addRefThunk();
    *object = static_cast<IStringListWindow*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

uint32_t FW_COMCALL UStringListComponent::addRefThunk() { return uint32_t(++refCount_); }

uint32_t FW_COMCALL UStringListComponent::releaseThunk() {
  // The count starts at 1 for the creator, so a single release without further references deletes
  // the component.
  if (--refCount_ > 0) return uint32_t(refCount_);
  delete this;
  return 0;
}

FResult FW_COMCALL UStringListComponent::open(const char* title) {
  if (window_) return kResultFalse;
  window_ = new UDocWindow(URect(0, 0, 500, 500), kWindowStyle, title);
  URect area;
  window_->getSizeRect(area);
  UScheme* scheme = listScheme();
  const int32_t inset = scheme ? scheme->getMetric(0) : 0;
  // A metric of 8 turns an area from 0 to 500 into one from 8 to 492.
  area.left += inset;
  area.top += inset;
  area.right -= inset;
  area.bottom -= inset;
  list_ = new UStringList(area, kListViewFlags, 0, 0, nullptr);
  list_->setAttachment(UView::kAttachMask);
  window_->addSubView(list_);  // the sub-view list takes the creation reference
  window_->centerOnDesktop();
  return kResultOk;
}

FResult FW_COMCALL UStringListComponent::show(int32_t on) {
  if (!window_) return kNotOpen;
  if (on)
    window_->open();
  else
    window_->hide();
  return kResultOk;
}

FResult FW_COMCALL UStringListComponent::addString(const char* text) {
  if (!list_) return kNotOpen;
  list_->addString(text);
  return kResultOk;
}

FResult FW_COMCALL UStringListComponent::clear() {
  if (!list_) return kNotOpen;
  list_->removeAll();
  return kResultOk;
}

int32_t FW_COMCALL UStringListComponent::getCount() { return list_ ? list_->getCount() : 0; }
