// UExpandView: a collapsible section, a header of fixed height and, while expanded, an
// extension view below it (built from a skin template); sections under a common aware container
// can open as an accordion, and the rack sees them through IExpandState.
// UExpansionBox: the small plus/minus box users click to expand or collapse.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/app/Switch.h"
#include "framework/base/OwnInterface.h"
#include "framework/base/Text.h"
#include "framework/controls/RowColumn.h"
#include "framework/views/View.h"

class FMessage;
class UHandlerBase;
class UIDescriptionElement;
class ULabel;

class UExpandView : public UView {
  CM_CLASS(UExpandView, UView)
 public:
  enum Style : uint32_t {
    kLabel = 0x1,
    kExpandWhenKnown = 0x4,  // expand as soon as the template or the extension is known
    kNoResetState = 0x8,     // no "Reset State" to the controller when collapsing
    kHeaderToggles = 0x10,   // a click in the header toggles
  };

  UExpandView() : UExpandView(URect(), 0, nullptr, nullptr) {}
  // The header height is the frame's height. The state value (may be null) gets a reference
  // and the section as dependant; with kLabel a label of the text heads the section.
  UExpandView(const URect& frame, uint32_t style, const char* label, UValue* stateValue);
  // Style, header, template, controller and state value; no extension.
  UExpandView(const UExpandView& other);
  UExpandView& operator=(const UExpandView&) = delete;
  ~UExpandView() override;
  CmObject* clone() const override { return new UExpandView(*this); }

  // IExpandState gives the rack's view of the section.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  using UView::update;
  void update(CmObject* sender, int32_t hint) override;
  bool onMouseDown(const UPoint& point) override;
  bool containsView(const UView* view) const override;
  bool setSubViewFrame(UView* subView, const URect& rect, bool redraw) override;

  // Both only while no template name and no controller are set; the controller is retained
  // (retainHandler) until the section goes.
  void setTemplate(const char* name, UHandlerBase* controller);
  // Only while none is set; the section takes a reference of its own.
  void setExtensionView(UView* view);
  // Expanding builds the extension when there is none (false when it cannot); collapsing
  // releases it (false when there is nothing to collapse). Every change tells the parent
  // "expandStateChanged".
  bool setExpanded(bool expanded);
  bool isExpanded() const { return expanded_; }
  // A change the user asked for: Ctrl (4) changes only this section, Alt (2) gives every
  // section under the aware container the same state, else expanding closes the others.
  void toggleFromUser(bool expand);
  // The nearest ancestor answering "UExpandViewAware" with 1, or null.
  UView* findAwareContainer() const;
  // Whether the aware container holds more sections than this one.
  bool hasSiblings() const;

  uint32_t getStyle() const { return style_; }
  int32_t getHeaderHeight() const { return headerHeight_; }
  UView* getExtensionView() const { return extension_; }  // lent
  UValue* getStateValue() const { return stateValue_; }   // lent
  const CmText& getTemplateName() const { return templateName_; }

 private:
  class StateAccess final : public FForwardingInterface<IExpandState> {
   public:
    explicit StateAccess(UExpandView* owner) : FForwardingInterface(owner), section_(owner) {}
    bool FW_COMCALL isExpanded() override { return section_->isExpanded(); }
    void FW_COMCALL setExpanded(bool open) override { section_->setExpanded(open); }

   private:
    UExpandView* section_;
  };

  void addLabel(const char* text);
  void observe(UValue* value);
  // Sets the frame through the parent when there is one, sub-views kept as they are.
  void setOwnFrame(const URect& frame);
  void stateChanged();
  static void collectSections(UView* container, std::vector<UExpandView*>& out);

  StateAccess access_{this};
  uint32_t style_ = 0;
  bool expanded_ = false;
  int32_t headerHeight_ = 0;
  UView* extension_ = nullptr;  // one reference while not attached; the sub-view list's while attached
  UHandlerBase* controller_ = nullptr;  // retained
  CmText templateName_;
  UValue* stateValue_ = nullptr;  // one reference
  ULabel* label_ = nullptr;       // one reference besides the sub-view list's
};

class UExpansionBox : public USwitchBase {
  CM_CLASS(UExpansionBox, USwitchBase)
 public:
  enum BoxStyle : uint32_t {
    kFilledBox = 0x1,
    kTransparent = 0x4,
    kAlwaysMinus = 0x8,
    kAlwaysPlus = 0x10,
  };
  static constexpr int32_t kBoxSize = 9;

  UExpansionBox() : UExpansionBox(URect(), nullptr, kFilledBox) {}
  // An immediate switch: on/off while neither sign is fixed, else a push. A null value becomes a
  // new Boolean value.
  UExpansionBox(const URect& frame, UValue* value, uint32_t boxStyle);
  UExpansionBox(const UExpansionBox& other) = default;
  CmObject* clone() const override { return new UExpansionBox(*this); }

  using USwitchBase::update;
  bool draw(const URect& updateRect) override;
  bool update(const URect& rect) override;

  void setBackColor(const UColor& colour) { backColor_ = colour; }
  void setPenColor(const UColor& colour) { penColor_ = colour; }
  const UColor& getBackColor() const { return backColor_; }
  const UColor& getPenColor() const { return penColor_; }
  uint32_t getBoxStyle() const { return boxStyle_; }
  // The box in view coordinates and whether it shows the minus sign now.
  URect getBoxRect() const;
  bool showsMinus() const;

 private:
  uint32_t boxStyle_ = kFilledBox;
  UColor backColor_ = UColor::UColorPredefined(1);
  UColor penColor_ = UColor::UColorPredefined(0);
};

// The skin's "ExpansionBox" control: "boxStyle" words ("transparent", else a filled box; "plus"
// or "minus"), "backCol" (not for transparent boxes) and "penCol"; the element's rectangle and
// the value named by "name". One reference for the caller.
UView* makeExpansionBoxFromSkin(UIDescriptionElement* element, UHandlerBase* controller);
