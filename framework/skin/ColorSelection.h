// Colour selection: UColorCell (one colour, skins make it as the "colorcell" control class),
// UColorCellArray (the 33 predefined colours, a click chooses one), UColorSelector (a colour and
// the way it is chosen: the system colour dialog or UColorSelectorDialog) and
// UColorSelectorDialog (standard colours, value, red, green and blue sliders, a preview).
#pragma once

#include <cstdint>

#include "framework/controls/Control.h"
#include "framework/controls/ModalDialog.h"
#include "framework/views/Colors.h"

class FMessage;
class UDrawPort;
class UColorValue;
class UIntValue;
class UHandlerBase;
class UIDescriptionElement;
class ULabel;
class USlider;
class UValue;
class UValueBox;

class UColorCell : public UControl {
  CM_CLASS(UColorCell, UControl)
 public:
  enum Style : uint32_t {
    kOffscreen = 0x1, kBorder = 0x2, kOutline = 0x4, kSelection = 0x8, kClick = 0x10,
    kDblClick = 0x20, kClickThrough = 0x40,
  };

  UColorCell();
  // Takes its own reference to the value (a UColorValue).
  UColorCell(const URect& frame, UValue* value, uint32_t style, int32_t radius);
  // Makes its own UColorValue holding the colour.
  UColorCell(const URect& frame, const UColor& colour, uint32_t style, int32_t radius);
  UColorCell(const UColorCell& other);
  CmObject* clone() const override { return new UColorCell(*this); }

  bool draw(const URect& updateRect) override;
  bool update(const URect& rect) override;
  using UControl::update;
  // "ColorCell Selected" to the value's owner; not handled with "clickthrough".
  bool onMouseDown(const UPoint& point) override;
  // "Wheel" refused (-1); others as a control.
  int notify(FMessage& message) override;

  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  void setColor(const UColor& colour);
  UColor getColor() const;
  uint32_t getStyle() const { return style_; }
  int32_t getRadius() const { return radius_; }

  // The style bits of the whole words in a style text.
  static uint32_t parseStyle(const char* text);
  // The skin's "colorcell" maker: null when the name leads to no colour.
  static UView* makeFromSkin(UIDescriptionElement* element, UHandlerBase* controller);
  // The start-up hook "UColorCell": with a UI wizard, registers "colorcell" and takes the
  // skin's "dialogback" as the dialog background.
  static bool startUp();

 private:
  void drawCell(UDrawPort& port);

  bool selected_ = false;
  uint32_t style_ = 0;
  int32_t radius_ = 0;
};

class UColorCellArray : public UControl {
  CM_CLASS(UColorCellArray, UControl)
 public:
  UColorCellArray();
  // Takes its own reference to the value (an integer 0..32).
  UColorCellArray(const URect& frame, UValue* value);
  UColorCellArray(const UColorCellArray& other) = delete;
  UColorCellArray& operator=(const UColorCellArray&) = delete;
  CmObject* clone() const override { return nullptr; }

  // The colour of a click: 16 in the lower half plus x / pitch; -1 when there are no cells.
  int32_t colorAt(const UPoint& point) const;
  bool onMouseDown(const UPoint& point) override;
  int32_t getPitch() const { return pitch_; }

 private:
  void layoutCells();
  int32_t pitch_ = 0;
};

class UColorSelector : public CmObject {
  CM_CLASS(UColorSelector, CmObject)
 public:
  // Made by name: the system dialog.
  UColorSelector() : UColorSelector(true) {}
  explicit UColorSelector(bool useSystemDialog);
  UColorSelector(const UColor& colour, bool useSystemDialog);
  UColorSelector(const UColorSelector& other);
  CmObject* clone() const override { return new UColorSelector(*this); }

  // Copies the colour in and tells dependants (changed 1).
  void setColor(const UColor& colour);
  const UColor& getColor() const { return colour_; }
  bool usesSystemDialog() const { return useSystemDialog_; }
  // Lets the user choose: true when confirmed (the framework dialog always answers true).
  bool select();
  // "Set Color" / "Get Color" with "Color" 0x00RRGGBB.
  int notify(FMessage& message) override;

  // The system dialog's result: true when confirmed, the colour in 0x00BBGGRR.
  using SystemDialog = bool (*)(uint32_t& colorRef);
  // Tests replace the system dialog; null restores it.
  static void setSystemDialog(SystemDialog dialog);
  // Told of every message the system dialog's hook sees, after the hook (null: none).
  using DialogObserver = void (*)(void* window, uint32_t message);
  static void setDialogObserver(DialogObserver observer);
  // The start-up hook "UColorSelector": "Window Location" (300, 300) in an empty defaults group
  // "UColorSelector"; installs the modal seam's answer to a selector.
  static bool startUp();

 private:
  UColor colour_;
  bool useSystemDialog_ = true;
};

class UColorSelectorDialog : public UModalDialog {
  CM_CLASS_NAME(UColorSelectorDialog, UModalDialog)
 public:
  enum Tag : int32_t {
    kOk = 0, kApply = 1, kCancel = 2, kStandard = 3, kValueSlider = 4, kValueBox = 5,
    kChannel = 6, kColorText = 7,
  };
  // The selector is not counted.
  UColorSelectorDialog(const URect& frame, UColorSelector* selector);
  ~UColorSelectorDialog() override;
  UColorSelectorDialog(const UColorSelectorDialog&) = delete;
  UColorSelectorDialog& operator=(const UColorSelectorDialog&) = delete;

  // The values' reports by tag.
  void update(CmObject* sender, int32_t hint) override;

  const UColor& getReference() const { return reference_; }
  // The shown colour: red, green and blue times 256.
  UColor getShownColor() const;
  UIntValue* getStandardValue() const { return standard_; }
  UIntValue* getValueValue() const { return value_; }
  UIntValue* getValueSliderValue() const { return valueSlider_; }
  UIntValue* getChannelValue(int channel) const { return channels_[channel]; }
  UColorValue* getColorValue() const { return colour_; }
  UColorCell* getPreview() const { return preview_; }
  // The OK, Apply or Cancel button by its tag, or null.
  UControl* getButton(int32_t tag) const { return tag >= kOk && tag <= kCancel ? buttons_[tag] : nullptr; }
  // Whether OK or Cancel closed it.
  bool isClosed() const { return closed_; }

 private:
  static int32_t channelOf(const UColor& colour, int channel);
  void build(const UColor& initial);
  // The preview and the colour value take the colour.
  void showColor(const UColor& colour);
  // Value, red, green, blue and the preview follow the colour; it becomes the reference.
  void followColor(const UColor& colour);
  // Red, green and blue changed: the shown colour and, unless suppressed, reference and Value.
  void channelsChanged();
  void closeDialog();
  void setReference(const UColor& colour);

  UColorSelector* selector_;
  UColor reference_;
  UIntValue* standard_ = nullptr;
  UIntValue* value_ = nullptr;
  UIntValue* valueSlider_ = nullptr;
  UIntValue* channels_[3] = {nullptr, nullptr, nullptr};
  UColorValue* colour_ = nullptr;
  UColorCell* preview_ = nullptr;
  UControl* buttons_[3] = {nullptr, nullptr, nullptr};  // held by the view tree
  bool suppress_ = false;
  bool closed_ = false;
};

// The start-up hooks "UColorCell" and "UColorSelector", and the modal seam's answer to a
// UColorSelector (its select); called by registerFrameworkSkin.
void registerColorSelection();
// The dialog background colour (the skin's "dialogback").
const UColor& colorCellDialogBack();
