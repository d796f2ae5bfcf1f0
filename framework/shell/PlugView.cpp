#include "framework/shell/PlugView.h"

#include "framework/base/MetaClass.h"

CM_REGISTER_CLASS(UPlugView, UView, 0);
CM_REGISTER_CLASS(UHostPlugView, CmObject, 0);

UPlugView::UPlugView() = default;
UPlugView::UPlugView(const URect& frame, FPlugView* plugView) : UView(frame, nullptr), plugView_(plugView) {}
UPlugView::UPlugView(const UPlugView& other) : UView(other), plugView_(other.plugView_) {
  if (plugView_) plugView_->addRefThunk();
}
UPlugView::~UPlugView() {
  if (plugView_) plugView_->releaseThunk();
}
FResult FW_COMCALL UPlugView::queryInterface(const FUID& id, void** object) {
  return UView::queryInterface(id, object);
}
int UPlugView::notify(FMessage& message) { return UView::notify(message); }
bool UPlugView::onKeyDown(const UKeyCode& key) { return UView::onKeyDown(key); }
bool UPlugView::onKeyUp(const UKeyCode& /*key*/) { return false; }
void UPlugView::focusGained() {}
void UPlugView::focusLost() {}
void UPlugView::resizeSubViews(const URect& oldBounds) { UView::resizeSubViews(oldBounds); }
bool UPlugView::moved() { return UView::moved(); }
bool UPlugView::attachedToWindow(UView* parent) { return UView::attachedToWindow(parent); }
bool UPlugView::detachedFromWindow(UView* parent) { return UView::detachedFromWindow(parent); }
FResult UPlugView::resizeView(FPlugView* /*view*/, FPlugRect* /*newSize*/) { return kResultFalse; }
bool UPlugView::registerWindowClass() { return true; }
void UPlugView::unregisterWindowClass() {}
FPlugView2* UPlugView::queryExtended() const { return nullptr; }
void UPlugView::placeNativeChild() {}

FResult FW_COMCALL UPlugView::Frame::queryInterface(const FUID& id, void** object) {
  return owner_->queryInterface(id, object);
}
uint32_t FW_COMCALL UPlugView::Frame::addRefThunk() { return owner_->addRefThunk(); }
uint32_t FW_COMCALL UPlugView::Frame::releaseThunk() { return owner_->releaseThunk(); }
FResult FW_COMCALL UPlugView::Frame::resizeView(FPlugView* view, FPlugRect* newSize) {
  return owner_->resizeView(view, newSize);
}

UHostPlugView::UHostPlugView() = default;
UHostPlugView::UHostPlugView(UView* view) : view_(view) {
  if (view_) view_->addRef();
}
UHostPlugView::UHostPlugView(const UHostPlugView& other)
    : FPlugView2(), CmObject(other), view_(other.view_), frame_(other.frame_) {
  if (view_) view_->addRef();
  if (frame_) frame_->addRefThunk();
}
UHostPlugView::~UHostPlugView() {
  if (frame_) frame_->releaseThunk();
  if (view_) view_->release();
}
FResult FW_COMCALL UHostPlugView::queryInterface(const FUID& id, void** object) {
  return CmObject::queryInterface(id, object);
}
FResult FW_COMCALL UHostPlugView::attached(void* /*parent*/) { return int32_t(0x80004005u); }
FResult FW_COMCALL UHostPlugView::removed() { return int32_t(0x80004005u); }
FResult FW_COMCALL UHostPlugView::onKeyDown(char, uint8_t, uint8_t) { return kResultFalse; }
FResult FW_COMCALL UHostPlugView::onSize(FPlugRect*) { return int32_t(0x80004005u); }
FResult FW_COMCALL UHostPlugView::onFocus(int32_t) { return int32_t(0x80004005u); }
FResult FW_COMCALL UHostPlugView::getSize(FPlugRect*) { return int32_t(0x80004005u); }
FResult FW_COMCALL UHostPlugView::setFrame(FPlugFrame*) { return kResultOk; }
FResult FW_COMCALL UHostPlugView::onKeyUp(char, uint8_t, uint8_t) { return kResultFalse; }

void registerPlugViewClasses() {}
