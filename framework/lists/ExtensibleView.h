// UExtensibleView: a base view that, while its value is non-zero, gets an extension view built
// from a skin template on one side, optionally with a separator the user can drag, and that can
// remember the extension's size and state between uses.
#pragma once

#include <cstdint>

#include "framework/base/Ref.h"
#include "framework/base/Text.h"
#include "framework/views/View.h"

class FAttributes;
class FMessage;
class UHandlerBase;
class USeparatorView;
class UValue;

class UExtensibleView : public UView {
  CM_CLASS(UExtensibleView, UView)
 public:
  enum Flags : uint32_t {
    kSeparator = 0x1,
    kExtensionTakesAll = 0x2,  // the extension, not the base, takes all four attachments
    kGrow = 0x4,               // grow the view instead of squeezing the base view
    kTop = 0x8,
    kBottom = 0x10,
    kLeft = 0x20,
    kRight = 0x40,
    kThickSeparator = 0x80,
    kSeparatorResets = 0x100,  // a double click on the separator resets it
    kRemember = 0x200,         // remember the extension's size and state between uses
  };
  static constexpr uint32_t kSides = kTop | kBottom | kLeft | kRight;
  // What a squeezed base view keeps along the axis.
  static constexpr int32_t kMinBase = 10;

  UExtensibleView() : UExtensibleView(URect(), nullptr, 0, nullptr, nullptr, nullptr) {}
  // The base view (may be null) becomes a sub-view of the view's size. The value gets a
  // reference and the view as dependant; a non-zero value extends at once. The controller is
  // retained (retainHandler) until the view goes.
  UExtensibleView(const URect& frame, UValue* value, uint32_t flags, CmRef<UView> base,
                  UHandlerBase* controller, const char* templateName);
  // A copy of the base view, the value, the controller and the template; not extended.
  UExtensibleView(const UExtensibleView& other);
  UExtensibleView& operator=(const UExtensibleView&) = delete;
  ~UExtensibleView() override;
  CmObject* clone() const override { return new UExtensibleView(*this); }

  using UView::update;
  void update(CmObject* sender, int32_t hint) override;
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  // "Reset Position" with "Separator": the extension back to its default size.
  int notify(FMessage& message) override;

  bool isExtended() const { return getSubViewCount() > 1; }
  uint32_t getExtensibleFlags() const { return flags_; }
  UView* getBaseView() const { return base_; }  // lent
  UView* getExtensionView() const;              // lent; null while not extended
  USeparatorView* getSeparator() const;         // lent; null when none
  UValue* getValue() const { return value_; }   // lent
  // "baseDefSize", "defSize", "lastExtendedSize" and "extendedAttributes".
  FAttributes& getSizeMemory() const { return *sizeMemory_; }

 private:
  bool isHorizontalSide() const { return (flags_ & (kLeft | kRight)) != 0; }
  // The side the extension takes (top when none is given).
  uint32_t side() const;
  // Whether the extension comes first along the axis (top, left).
  bool extensionFirst() const { return side() == kTop || side() == kLeft; }
  int32_t sizeAlong(const UView* view) const;
  void extend();
  void retract();
  // Grows (or shrinks) the view and its ancestors by the same amount.
  void growBy(int32_t dx, int32_t dy);
  // Drags the separator so that the extension gets that size along the axis.
  void resizeExtension(USeparatorView* separator, int32_t size);

  UValue* value_ = nullptr;  // one reference
  uint32_t flags_ = 0;
  FAttributes* sizeMemory_ = nullptr;
  UView* base_ = nullptr;  // a sub-view
  UHandlerBase* controller_ = nullptr;  // retained
  CmText templateName_;
};
