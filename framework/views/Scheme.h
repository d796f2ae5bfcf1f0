// UScheme: the pens, brushes, fonts and sizes the framework draws its standard elements with,
// the standard controls it makes, and the named colours skins add. UGrayScheme: the fixed grey
// colours. USkinColorEntry: one named skin colour.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "framework/base/String.h"
#include "framework/views/Brushes.h"
#include "framework/views/Geometry.h"

class UBitmap;
class UDrawDevice;
class UDrawPort;
class UIDescriptionElement;
class UView;

// What the menu scheme draws of a menu item: title ("~-~" is a separator), whether it opens a
// sub-menu, the text of its key (empty when none) and its icon (null when none).
struct USchemeMenuItem {
  CmText title;
  bool hasSubMenu = false;
  CmText keyText;
  UBitmap* icon = nullptr;
};

class USkinColorEntry : public CmObject {
  CM_CLASS(USkinColorEntry, CmObject)
 public:
  USkinColorEntry(const char* name, const UColor& colour) : name(name), color(colour) {}
  USkinColorEntry(const USkinColorEntry& other) : CmObject(), name(other.name), color(other.color) {}
  CmObject* clone() const override { return new USkinColorEntry(*this); }

  CmText name;
  UColor color;
};

// One attribute of a colour theme: a name and its colour.
struct UColorThemeAttribute {
  const char* name;
  UColor color;
};

// The standard controls by kind; a kind answers null until the control layer registers its
// creator.
enum UStandardControlKind {
  kTextButtonControl = 0,
  kHelpButtonControl = 1,
  kCheckBoxControl = 2,
  kRadioButtonControl = 3,
  kScrollBarControl = 4,
  kSliderControl = 5,
  kStandardControlKinds = 6,
};

class UScheme : public CmObject {
  CM_CLASS(UScheme, CmObject)
 public:
  static constexpr int kColorCount = 39;
  static constexpr int kFontCount = 14;
  static constexpr int kMetricCount = 16;
  enum Metric { kMargin = 0, kScrollBarWidth = 6, kColumnHeaderHeight = 15 };

  UScheme();
  UScheme(const UScheme& other);
  UScheme& operator=(const UScheme&) = delete;
  ~UScheme() override;
  CmObject* clone() const override { return new UScheme(*this); }

  // The current scheme when one is set, else the application's; either may be null.
  static UScheme* getCurrent();
  // Both hold one reference; null clears.
  static void setCurrent(UScheme* scheme);
  static void setApplicationScheme(UScheme* scheme);
  static UScheme* getApplicationScheme();

  virtual bool getColorByName(const char* name, UColor& out) const;
  virtual const UColor& getBrushColor(int i) const { return brushes_[i].color; }
  virtual const UBrush& getBrush(int i) const { return brushes_[i]; }
  virtual const UPen& getPen(int i) const { return pens_[i]; }
  virtual const UFont& getFont(int i) const { return fonts_[i]; }
  // A new control for kinds 0..5 once their creator is registered, else null.
  virtual UView* createStandardControl(int kind, const URect& rect, int style, CmObject* value,
                                       const char* title);
  virtual bool drawStandardElement(UDrawPort& port, const URect& rect, int type, const char* extra);
  virtual int32_t getMetric(int i) const { return metrics_[i]; }
  virtual void setMetric(int i, int32_t value) { metrics_[i] = value; }
  virtual void drawFrame(UDrawPort& port, const URect& rect, bool cornerCut);
  virtual void drawGroupBox(UDrawPort& port, const URect& rect, const char* title);
  virtual void drawEtchedGroupBox(UDrawPort& port, const URect& rect, const char* title);
  virtual void drawButton(UDrawPort& port, const URect& rect, const char* title);
  virtual void drawPushedButton(UDrawPort& port, const URect& rect, const char* title, bool lit);
  virtual void drawBevel(UDrawPort& port, const URect& rect, bool sunken);
  virtual void drawDataField(UDrawPort& port, const URect& rect);
  virtual void drawDialogField(UDrawPort& port, const URect& rect);
  virtual void drawRaisedPanel(UDrawPort& port, const URect& rect);
  virtual void drawFlatBox(UDrawPort& port, const URect& rect);
  virtual void drawGroupFrame(UDrawPort& port, const URect& rect, bool flag);
  virtual void drawTopTab(UDrawPort& port, const URect& rect, bool selected, int reserved);
  virtual void drawBottomTab(UDrawPort& port, const URect& rect, bool selected, int reserved);
  virtual void drawSeparatorLine(UDrawPort& port, const URect& rect);
  virtual void drawSeparatorBar(UDrawPort& port, const URect& rect, bool vertical);
  virtual void drawProgress(UDrawPort& port, const URect& rect, float fraction, const char* text);
  virtual void drawBar(UDrawPort& port, const URect& rect, float fraction, const char* text,
                       const UBrush& brush, const UFont& font);
  virtual void drawRaisedEdge(UDrawPort& port, const URect& rect, int reserved);
  virtual void drawColumnTitle(UDrawPort& port, const URect& rect, const char* text);
  virtual void drawSortArrow(UDrawPort& port, const URect& rect, bool flag);
  virtual void drawEdge(UDrawPort& port, const URect& rect, bool raised);
  // A flat button's frame: raised, sunk while on.
  virtual void drawButtonFrame(UDrawPort& port, const URect& rect, bool on);
  virtual void drawCross(UDrawPort& port, const URect& rect, const UColor& colour);
  virtual void drawCheckBox(UDrawPort& port, const URect& rect, bool ticked,
                            const UColor& crossColour, int32_t size);
  virtual void drawTick(UDrawPort& port, const URect& rect, const UColor& colour);
  virtual void takeSystemColors();
  virtual void takeSystemMetrics();
  // Menu items drawn by the framework (owner-drawn entries). flags: 0x10 highlighted, 0x04
  // disabled, 0x08 greyed text, 0x02 bold, 0x01 ticked.
  virtual void getMenuItemSize(const USchemeMenuItem& item, UPoint& size);
  virtual void drawMenuItem(const USchemeMenuItem& item, UDrawDevice& device, const URect& rect,
                            int flags);

  // The menus' scheme (one reference; null: the application's).
  static void setMenuScheme(UScheme* scheme);
  static UScheme* getMenuScheme();
  // How an owner-drawn item object is read for the menu scheme (the menus layer installs it).
  using MenuItemReader = bool (*)(CmObject* item, USchemeMenuItem& out);
  static void setMenuItemReader(MenuItemReader reader);
  static bool readMenuItem(CmObject* item, USchemeMenuItem& out);

  void getColorOrBrushColor(const char* name, int brushIndex, UColor& out) const;
  void getColorOrPredefined(const char* name, int number, UColor& out) const;
  void getColorOrRGB(const char* name, uint32_t rgb, UColor& out) const;
  void setNamedColor(const char* name, const UColor& colour);
  int skinColorCount() const { return int(skinColors_.size()); }
  const UColor& getTransparentColor() const { return transparentColor_; }
  void setTransparentColor(const UColor& colour) { transparentColor_ = colour; }
  bool areColorsFromSkin() const { return colorsFromSkin_; }
  void resetToSystem();
  void loadFromColorTheme(const UColorThemeAttribute* attributes, int count);
  // Pen i and brush i both get the colour.
  void setColor(int i, const UColor& colour);
  // The skin's scheme section (its colour, size, font and cursor entries) and the reverse;
  // these live with the skin elements (framework/skin), so their callers link that library.
  void loadFromSkin(const UIDescriptionElement& element);
  void exportColors(UIDescriptionElement& element, bool replace) const;
  void exportMetrics(UIDescriptionElement& element, bool replace) const;
  void exportFonts(UIDescriptionElement& element, bool replace) const;
  // The skin colour of that name with its hue set, stored back and told to the loaded skin;
  // the colour held answers (the last one when the name is missing).
  static const UColor& adjustNamedColorHue(const char* name, int hue, UScheme& scheme);

  static int colorIndexByName(const char* name);
  static int metricIndexByName(const char* name);
  static int fontIndexByName(const char* name);
  static const char* colorName(int i);
  static const char* metricName(int i);
  static const char* fontName(int i);
  static int grayColorNumber(int i);

  // kind 0..5: text button, help button, check box, radio button, scroll bar, slider. Null
  // unregisters.
  using StandardControlCreator = UView* (*)(int kind, const URect& rect, int style,
                                            CmObject* value, const char* title);
  static void setStandardControlCreator(int kind, StandardControlCreator creator);
  // The registered creator's control, without a scheme's say (null for an unregistered kind);
  // a new reference the caller releases.
  static UView* makeStandardControl(int kind, const URect& rect, int style, CmObject* value, const char* title);

 private:
  void clearSkinColors();
  // Fills with brush i and draws the title, when there is one, centred in font 0.
  void fillWithTitle(UDrawPort& port, const URect& rect, int brush, const char* title);
  // The strokes the elements are made of.
  void polyline(UDrawPort& port, int pen, std::initializer_list<UPoint> points);

  UPen pens_[kColorCount];
  UBrush brushes_[kColorCount];
  UFont fonts_[kFontCount];
  int32_t metrics_[kMetricCount];
  UColor transparentColor_;
  bool colorsFromSkin_ = false;
  std::vector<USkinColorEntry*> skinColors_;
};

class UGrayScheme : public UScheme {
  CM_CLASS(UGrayScheme, UScheme)
 public:
  UGrayScheme() = default;
  UGrayScheme(const UGrayScheme& other) = default;
  CmObject* clone() const override { return new UGrayScheme(*this); }
  void takeSystemColors() override;
};

// A Win32 DrawFrameControl element drawn through the port, white transparent.
void drawFrameControl(UDrawPort& port, const URect& rect, unsigned type, unsigned state);
// The same on a port or a physical device (device coordinates for the latter).
void drawFrameControl(UDrawDevice& device, const URect& rect, unsigned type, unsigned state);
