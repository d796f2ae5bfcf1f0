/*
 * Keeps the pens, brushes, fonts and sizes of a user interface theme and paints the standard
 * elements (frames, buttons, tabs, menu items, bars) with them. One index ties together a row of
 * the colour table, its pen, its brush and the plain numbers used in the drawing code. A new
 * scheme has only default sizes; resetToSystem gives it system colours and fonts, and
 * loadFromColorTheme then replaces single colours. File-level slots hold the current, application
 * and menu schemes, and the controller hooks reach the schemes through them. Drawing enters
 * through drawStandardElement or the single draw methods, most of which end in polyline strokes
 * over a filled rectangle.
 */
#include "framework/views/Scheme.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "framework/base/Language.h"
#include "framework/base/MetaClass.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/View.h"

CM_REGISTER_ABSTRACT(USkinColorEntry, CmObject, 0);
CM_REGISTER_CLASS(UScheme, CmObject, 0);
CM_REGISTER_CLASS(UGrayScheme, UScheme, 0);

namespace {

// A row's position is the index of the pen and brush it fills, so moving a row changes which
// colour the drawing code gets for a fixed number.
struct ColorRow {
  const char* name;
  int system;  // -1: the fixed predefined colour of the grey column
  int gray;
};

// Counting from 0, row 7 is frametop, 8 framebottom, 12 datafieldback, 17 windowback, 18
// dialogback and 34 menuback. The row count must match kColorCount: a shorter table would still
// compile, but its trailing null names would reach strcmp in indexByName.
const ColorRow kColors[UScheme::kColorCount] = {
    {"buttonface", COLOR_BTNFACE, 7},        {"buttonhilight", COLOR_BTNHIGHLIGHT, 4},
    {"buttontop", COLOR_3DLIGHT, 4},         {"buttonbottom", COLOR_BTNSHADOW, 10},
    {"buttontop2", COLOR_BTNHIGHLIGHT, 1},   {"buttonbottom2", COLOR_3DDKSHADOW, 10},
    {"frame", COLOR_WINDOWFRAME, 0},         {"frametop", COLOR_BTNHIGHLIGHT, 4},
    {"framebottom", COLOR_BTNSHADOW, 9},     {"frame2", COLOR_WINDOWFRAME, 0},
    {"frametop2", COLOR_BTNHIGHLIGHT, 4},    {"framebottom2", COLOR_BTNSHADOW, 9},
    {"datafieldback", COLOR_WINDOW, 3},      {"datafieldfore", COLOR_WINDOWTEXT, 0},
    {"datafieldforeinactive", COLOR_GRAYTEXT, 7},
    {"datafieldtop", COLOR_BTNSHADOW, 4},    {"datafieldbottom", COLOR_BTNHIGHLIGHT, 10},
    {"windowback", COLOR_BTNFACE, 7},        {"dialogback", COLOR_BTNFACE, 7},
    {"panelback", COLOR_BTNFACE, 7},         {"labelcolor", COLOR_WINDOWTEXT, 0},
    {"labelcolorinactive", COLOR_GRAYTEXT, 9},
    {"workarea", COLOR_WINDOW, 4},           {"multipane", COLOR_WINDOW, 4},
    {"focus", COLOR_HIGHLIGHT, 19},          {"select", COLOR_HIGHLIGHT, 12},
    {"text", COLOR_WINDOWTEXT, 0},           {"textselect", COLOR_HIGHLIGHTTEXT, 0},
    {"listback", COLOR_WINDOW, 3},           {"listfore", COLOR_WINDOWTEXT, 0},
    {"listselect", COLOR_HIGHLIGHT, 18},     {"listselecttext", COLOR_HIGHLIGHTTEXT, 19},
    {"tooltipback", COLOR_INFOBK, 25},       {"tooltipfore", COLOR_INFOTEXT, 0},
    {"menuback", COLOR_MENU, 4},             {"hyperlink", -1, 18},
    {"preferenceheader", -1, 9},             {"sortmarker", COLOR_BTNFACE, 7},
    {"datafieldledback", -1, 0},
};

struct MetricRow {
  const char* name;
  int32_t value;
};

// The order must agree with the Metric enum: margin is row 0, scrollbarwidth row 6 and
// columnheaderheight row 15. The values are defaults for a new scheme; takeSystemMetrics later
// replaces the scroll bar width alone.
const MetricRow kMetrics[UScheme::kMetricCount] = {
    {"margin", 8},           {"buttonheight", 22},     {"buttonwidth", 80},
    {"datafieldheight", 20}, {"datafieldwidth", 80},   {"datafieldborder", 2},
    {"scrollbarwidth", 18},  {"listrowheight", 16},    {"radiobuttonheight", 20},
    {"checkboxheight", 20},  {"texteditframe", 2},     {"listboxframe", 2},
    {"tabheight", 20},       {"tabwidth", 50},         {"taboverlap", 2},
    {"columnheaderheight", 16},
};

struct FontRow {
  const char* name;
  const char* face;
  int size;
  int style;
};

// The drawing code picks fonts by row: 0 for button titles, 1 for menu items and group box titles,
// 4 for progress text.
const FontRow kFonts[UScheme::kFontCount] = {
    {"message", "MS Sans Serif", 12, 0},      {"label", "MS Sans Serif", 12, 0},
    {"smalllabel", "Arial", 11, 0},           {"tinylabel", "Arial", 9, 0},
    {"data", "Arial", 12, UFont::kBold},      {"smalldata", "Arial", 11, 0},
    {"largedata", "Arial", 16, UFont::kBold}, {"monospaced", "Courier New", 12, UFont::kBold},
    {"smallmonospaced", "Courier New", 10, UFont::kBold},
    {"list", "MS Sans Serif", 12, 0},         {"tab", "MS Sans Serif", 12, 0},
    {"column", "MS Sans Serif", 11, 0},       {"songpos", "Arial", 11, UFont::kBold},
    {"smallsongpos", "Arial", 11, 0},
};

// A linear, case-sensitive search whose length N comes from the array type, so it follows the
// table's size. Null and unknown names both answer -1, which callers must test before indexing.
template <typename Row, int N>
int indexByName(const Row (&rows)[N], const char* name) {
  if (!name) return -1;
  for (int i = 0; i < N; ++i)
    if (std::strcmp(rows[i].name, name) == 0) return i;
  return -1;
}

// Each of the three scheme slots owns one reference to what it holds and is changed through
// replace, which keeps the counts balanced.
UScheme* gCurrent = nullptr;
UScheme* gApplication = nullptr;
UScheme* gMenuScheme = nullptr;
UScheme::MenuItemReader gMenuItemReader = nullptr;
// Indexed by control kind; the size has to stay equal to kStandardControlKinds and to the bound of
// 6 tested in the two functions that use it.
UScheme::StandardControlCreator gCreators[6] = {};

// The new scheme gains its reference before the old one loses its own. With the reverse order,
// setting a slot to the scheme it already holds could destroy that scheme before it is stored
// again.
void replace(UScheme*& slot, UScheme* scheme) {
  if (scheme) scheme->addRef();
  if (slot) slot->release();
  slot = scheme;
}

// Pens and brushes of the application's schemes follow the system unless a skin gave them.
void followSystemColors(UScheme* scheme) {
  // A scheme coloured by a skin is left alone, because takeSystemColors overwrites all its pens
  // and brushes.
  if (scheme && !scheme->areColorsFromSkin()) scheme->takeSystemColors();
}

}  // namespace

// When both slots hold the same scheme it is refreshed once. An empty slot is harmless, since
// followSystemColors tests for null.
void UControllerHooks::systemColorsChanged() {
  followSystemColors(gApplication);
  if (gCurrent != gApplication) followSystemColors(gCurrent);
}

// Width and height stay as the caller set them when there is no scheme or the item cannot be read,
// so they need usable values beforehand.
void UControllerHooks::measureMenuItem(CmObject* item, int32_t& width, int32_t& height) {
  USchemeMenuItem read;
  UScheme* scheme = UScheme::getMenuScheme();
  if (!scheme || !UScheme::readMenuItem(item, read)) return;
  UPoint size;
  scheme->getMenuItemSize(read, size);
  width = size.x;
  height = size.y;
}

// Reads the item afresh for each drawing instead of keeping what measureMenuItem read; an
// unreadable item leaves the rectangle unpainted.
void UControllerHooks::drawMenuItem(UPhysicalDrawDevice& device, CmObject* item,
                                    const URect& rect, int state) {
  USchemeMenuItem read;
  UScheme* scheme = UScheme::getMenuScheme();
  if (scheme && UScheme::readMenuItem(item, read)) scheme->drawMenuItem(read, device, rect, state);
}

// Sets the sizes and the transparent colour only. Colours and fonts keep their default-constructed
// state until takeSystemColors and takeSystemMetrics run, which resetToSystem does.
UScheme::UScheme() : transparentColor_(UColor::UColorPredefined(1)) {
  for (int i = 0; i < kMetricCount; ++i) metrics_[i] = kMetrics[i].value;
}

// The copy starts with a fresh CmObject base instead of the source's base state. Skin colours are
// cloned, not shared, so setNamedColor on one scheme leaves the other unchanged and each
// destructor releases its own entries.
UScheme::UScheme(const UScheme& other)
    : CmObject(), transparentColor_(other.transparentColor_), colorsFromSkin_(other.colorsFromSkin_) {
  for (int i = 0; i < kColorCount; ++i) {
    pens_[i] = other.pens_[i];
    brushes_[i] = other.brushes_[i];
  }
  for (int i = 0; i < kFontCount; ++i) fonts_[i] = other.fonts_[i];
  for (int i = 0; i < kMetricCount; ++i) metrics_[i] = other.metrics_[i];
  for (USkinColorEntry* entry : other.skinColors_)
    skinColors_.push_back(static_cast<USkinColorEntry*>(entry->clone()));
}

UScheme::~UScheme() { clearSkinColors(); }

// The list owns its entries: each was put there by new or clone and is released here once.
// Clearing the vector afterwards leaves no stale pointers for a later search.
void UScheme::clearSkinColors() {
  for (USkinColorEntry* entry : skinColors_) entry->release();
  skinColors_.clear();
}

// The pointer is borrowed: no reference is added for the caller, so one who keeps it past the next
// setCurrent or setApplicationScheme needs a reference of its own.
UScheme* UScheme::getCurrent() { return gCurrent ? gCurrent : gApplication; }
void UScheme::setCurrent(UScheme* scheme) { replace(gCurrent, scheme); }
void UScheme::setApplicationScheme(UScheme* scheme) { replace(gApplication, scheme); }
UScheme* UScheme::getApplicationScheme() { return gApplication; }
void UScheme::setMenuScheme(UScheme* scheme) { replace(gMenuScheme, scheme); }
UScheme* UScheme::getMenuScheme() { return gMenuScheme ? gMenuScheme : gApplication; }
void UScheme::setMenuItemReader(MenuItemReader reader) { gMenuItemReader = reader; }
// The tests run left to right, so the reader is not called with a null item, and out keeps its
// former content when no reader is installed.
bool UScheme::readMenuItem(CmObject* item, USchemeMenuItem& out) {
  return item && gMenuItemReader && gMenuItemReader(item, out);
}

namespace {

bool isMenuSeparator(const USchemeMenuItem& item) { return item.title.equalsText("~-~"); }

// A text's box in a font, measured on the screen.
URect measureText(const UFont& font, const char* text) {
  URect box;
  // A null window gives the DC of the whole screen, so text can be measured before a menu has a
  // window. The device is declared after the DC and is therefore destroyed first.
  const UWindowDC screen(nullptr);
  UPhysicalDrawDevice device(screen.get());
  device.setFont(font);
  device.getStringBox(text, box);
  return box;
}

// Needs at least one point, because the first is read without testing for an empty list.
void line(UDrawDevice& device, const UPen& pen, std::initializer_list<UPoint> points) {
  device.setPen(pen);
  const UPoint* p = points.begin();
  device.moveTo(*p);
  for (++p; p != points.end(); ++p) device.lineTo(*p);
}

}  // namespace

// Must reserve the room that drawMenuItem uses. A title of 50 by 13 with key text 20 wide and no
// icon gives 50 + 20 + 10 + 4 + 14 = 98 wide and 13 + 4 = 17 high. A 16 by 16 icon instead adds 20
// to the width, making 104, and raises the height to 20.
void UScheme::getMenuItemSize(const USchemeMenuItem& item, UPoint& size) {
  if (isMenuSeparator(item)) {
    size = UPoint(1, 5);
    return;
  }
  const URect box = measureText(fonts_[1], item.title);
  int32_t width = box.getWidth(), height = box.getHeight();
  if (!item.hasSubMenu && !item.keyText.isEmpty())
    width += measureText(fonts_[1], item.keyText).getWidth() + 10;
  width += 4;
  height += 4;
  if (item.icon) {
    width += item.icon->getWidth() + 4;
    height = std::max(height, item.icon->getHeight() + 4);
  } else {
    width += 14;
  }
  size = UPoint(width, height);
}

void UScheme::drawMenuItem(const USchemeMenuItem& item, UDrawDevice& device, const URect& rect,
                           int flags) {
  // Disabled wins over highlighted: flags 0x10 give the select brush (25), while 0x14 keep the
  // menu background (34).
  const bool lit = (flags & 0x10) && !(flags & 0x04);
  device.setBrush(brushes_[lit ? 25 : 34]);
  device.fillRect(rect);
  if (isMenuSeparator(item)) {
    const int32_t m = rect.top + (rect.bottom - rect.top) / 2;
    // UPen(7) is made from the number itself and is not the scheme's pens_[7], so a skin's
    // frametop colour does not affect separators.
    line(device, UPen(7), {UPoint(rect.left, m), UPoint(rect.right, m)});
    return;
  }
  URect text(rect);
  text.inset(2);
  // A copy, so that the colour and bold style set below stay with this item and do not change the
  // scheme's label font.
  UFont font(fonts_[1]);
  if (lit)
    font.setColor(UColor(0xFFFF, 0xFFFF, 0xFFFF));
  else if (flags & 0x08)
    font.setColor(UColor::UColorPredefined(7));
  if (flags & 0x02) font.addStyle(UFont::kBold);
  const int32_t L = rect.left, T = rect.top, B = rect.bottom;
  if (item.icon) {
    const int32_t w = item.icon->getWidth();
    // On a highlighted item the icon gets its own patch of menu background with a light top-left
    // and a dark bottom-right edge, so it stands out as a raised button from the highlight.
    if (lit) {
      device.setBrush(brushes_[34]);
      device.fillRect(URect(L, T, L + w + 4, B + 1));
      line(device, pens_[7], {UPoint(L, B - 1), UPoint(L, T), UPoint(L + w + 2, T)});
      line(device, pens_[8], {UPoint(L + 1, B - 1), UPoint(L + w + 3, B - 1), UPoint(L + w + 3, T + 1)});
    }
    device.drawBitmapAt(item.icon, UPoint(text.left, text.top), 4);
    // Text starts at least 16 beyond the inset edge: a 10 wide icon counts as 14 and moves it by
    // 16, a 16 wide one by 18.
    text.left += std::max<int32_t>(w, 14) + 2;
  } else {
    // The tick takes the 14 wide column that an icon would use, so an item with an icon shows no
    // tick.
    if (flags & 0x01) drawFrameControl(device, URect(L, T + 2, L + 14, B + 2), DFC_MENU, DFCS_MENUCHECK);
    text.left += 14;
  }
  device.setFont(font);
  device.drawStringInRect(item.title, text, 1, 0);
  // The condition is the one in getMenuItemSize, which reserves no width for key text on an item
  // with a sub-menu; change both together.
  if (!item.hasSubMenu && !item.keyText.isEmpty()) device.drawStringInRect(item.keyText, text, 2, 0);
}

// Searches only the colours added by name; table names such as "buttonface" are not found here
// unless someone added them. On a miss out is untouched, which lets the getColorOr methods supply
// their own fallback.
bool UScheme::getColorByName(const char* name, UColor& out) const {
  if (!name) return false;
  for (USkinColorEntry* entry : skinColors_) {
    if (std::strcmp(entry->name.text(), name) == 0) {
      out = entry->color;
      return true;
    }
  }
  return false;
}

// The fallback goes through the virtual getBrushColor, so a derived scheme's answer counts.
// brushIndex is not range-checked.
void UScheme::getColorOrBrushColor(const char* name, int brushIndex, UColor& out) const {
  if (!getColorByName(name, out)) out = getBrushColor(brushIndex);
}

void UScheme::getColorOrPredefined(const char* name, int number, UColor& out) const {
  if (!getColorByName(name, out)) out = UColor::UColorPredefined(number);
}

void UScheme::getColorOrRGB(const char* name, uint32_t rgb, UColor& out) const {
  if (!getColorByName(name, out)) out = UColor::UColorFromRGB(rgb);
}

// An existing entry is recoloured in place, which keeps names unique, as getColorByName stops at
// the first match. A new entry's initial reference passes to the list.
void UScheme::setNamedColor(const char* name, const UColor& colour) {
  if (!name) return;
  for (USkinColorEntry* entry : skinColors_) {
    if (std::strcmp(entry->name.text(), name) == 0) {
      entry->color = colour;
      return;
    }
  }
  skinColors_.push_back(new USkinColorEntry(name, colour));
}

// The index must lie in 0 to kColorCount - 1; it is used without a test. Keeping pen and brush
// equal lets the drawing code take a colour from either.
void UScheme::setColor(int i, const UColor& colour) {
  pens_[i].color = colour;
  brushes_[i].color = colour;
}

// Clearing the skin flag makes the scheme follow system colour changes again. Both take calls are
// virtual, so a UGrayScheme returns to its greys. Sizes other than the scroll bar width keep their
// present values.
void UScheme::resetToSystem() {
  colorsFromSkin_ = false;
  clearSkinColors();
  takeSystemColors();
  takeSystemMetrics();
}

// The skin flag is set before the list is looked at, so even an empty or null list stops the
// scheme from following the system. Colours the theme does not name keep their present values.
void UScheme::loadFromColorTheme(const UColorThemeAttribute* attributes, int count) {
  colorsFromSkin_ = true;
  static const char kPrefix[] = "scheme.";
  for (int n = 0; attributes && n < count; ++n) {
    const char* name = attributes[n].name;
    if (!name || std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) continue;
    // Skips the 7 characters of the prefix: "scheme.frame" becomes "frame", index 6, and recolours
    // pen and brush 6. Unknown names give -1 and are passed over.
    const int i = colorIndexByName(name + sizeof kPrefix - 1);
    if (i >= 0) setColor(i, attributes[n].color);
  }
}

void UScheme::takeSystemColors() {
  for (int i = 0; i < kColorCount; ++i) {
    // The grey column is the starting value and is replaced wherever a system colour is given.
    // Rows marked -1, such as hyperlink, keep their predefined colour.
    UColor colour = UColor::UColorPredefined(kColors[i].gray);
    if (kColors[i].system >= 0) colour.setColorRef(GetSysColor(kColors[i].system));
    setColor(i, colour);
  }
}

// Takes the grey column for all rows and does not ask Windows, so a change of system colours
// leaves this scheme looking the same.
void UGrayScheme::takeSystemColors() {
  for (int i = 0; i < kColorCount; ++i) setColor(i, UColor::UColorPredefined(grayColorNumber(i)));
}

void UScheme::takeSystemMetrics() {
  const bool doubleByte = isDoubleByteLanguage(getSystemLanguageIndex());
  for (int i = 0; i < kFontCount; ++i) {
    const FontRow& row = kFonts[i];
    // On a double-byte system language smalllabel (2) drops from 11 to 10 and data (4) from 12 to
    // 11; the other fonts keep their table size.
    const int size = row.size - ((doubleByte && (i == 2 || i == 4)) ? 1 : 0);
    fonts_[i] = UFont(0, row.face, size, row.style, 0, 1.0f);
    fonts_[i].setColor(UColor::UColorPredefined(0));
  }
  metrics_[kScrollBarWidth] = GetSystemMetrics(SM_CXHSCROLL);
}

int UScheme::colorIndexByName(const char* name) { return indexByName(kColors, name); }
int UScheme::metricIndexByName(const char* name) { return indexByName(kMetrics, name); }
int UScheme::fontIndexByName(const char* name) { return indexByName(kFonts, name); }
// Like the two name functions below and grayColorNumber, this expects an index inside its table.
// The -1 of a failed search must not be passed on.
const char* UScheme::colorName(int i) { return kColors[i].name; }
const char* UScheme::metricName(int i) { return kMetrics[i].name; }
const char* UScheme::fontName(int i) { return kFonts[i].name; }
int UScheme::grayColorNumber(int i) { return kColors[i].gray; }

// An unknown kind is ignored without notice. A later registration for the same kind replaces the
// earlier one.
void UScheme::setStandardControlCreator(int kind, StandardControlCreator creator) {
  if (kind >= 0 && kind < 6) gCreators[kind] = creator;
}

UView* UScheme::makeStandardControl(int kind, const URect& rect, int style, CmObject* value, const char* title) {
  if (kind < 0 || kind >= 6 || !gCreators[kind]) return nullptr;
  return gCreators[kind](kind, rect, style, value, title);
}

// The virtual way to a control: a derived scheme can override it to supply its own, while
// makeStandardControl goes straight to the registered creators.
UView* UScheme::createStandardControl(int kind, const URect& rect, int style, CmObject* value,
                                      const char* title) {
  return makeStandardControl(kind, rect, style, value, title);
}

// --- drawing ---

namespace {

// The rectangle less its last column and row: R and B are the last pixels inside.
URect inner(const URect& r) { return URect(r.left, r.top, r.right - 1, r.bottom - 1); }

}  // namespace

// Draws one connected run of lines, so a corner is a shared point. pen indexes pens_ unchecked,
// and that pen stays set on the port afterwards.
void UScheme::polyline(UDrawPort& port, int pen, std::initializer_list<UPoint> points) {
  port.setPen(pens_[pen]);
  bool first = true;
  for (const UPoint& p : points) {
    if (first)
      port.moveTo(p);
    else
      port.lineTo(p);
    first = false;
  }
}

// Negative types paint with the pen or brush the caller has already set on the port; those from 0
// up choose their own from the scheme. Types handled in pairs differ by one flag, for example 5
// and 6 by lit. The answer is true even for an unknown type, which draws nothing.
bool UScheme::drawStandardElement(UDrawPort& port, const URect& rect, int type, const char* extra) {
  switch (type) {
    case -3: port.frameRect(rect); break;
    case -2: port.fillRoundRect(rect, 15); break;
    case -1: port.fillRect(rect); break;
    case 0: case 1: drawFrame(port, rect, type == 1); break;
    case 2: drawGroupBox(port, rect, extra); break;
    case 3: drawEtchedGroupBox(port, rect, extra); break;
    case 4: drawButton(port, rect, extra); break;
    case 5: case 6: drawPushedButton(port, rect, extra, type == 6); break;
    case 7: drawDataField(port, rect); break;
    case 8: drawDialogField(port, rect); break;
    case 9: drawRaisedPanel(port, rect); break;
    case 10: drawFlatBox(port, rect); break;
    case 11: case 12: drawGroupFrame(port, rect, type == 11); break;
    case 13: case 14: drawTopTab(port, rect, type == 13, 0); break;
    case 15: case 16: drawBottomTab(port, rect, type == 15, 0); break;
    case 17: drawSeparatorLine(port, rect); break;
    default: break;
  }
  return true;
}

// Two nested rings, dark at the top left and light at the bottom right of the outer one, make the
// content look sunken. With cornerCut the outer ring steps around a square as wide as a scroll
// bar: for a rectangle 0,0,100,50 and width 18 it runs from (81,49) up to (81,31) and across to
// (99,31).
void UScheme::drawFrame(UDrawPort& port, const URect& rect, bool cornerCut) {
  const URect r = inner(rect);
  const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  polyline(port, 8, {UPoint(L, B - 1), UPoint(L, T), UPoint(R, T)});
  if (cornerCut) {
    const int32_t s = metrics_[kScrollBarWidth];
    polyline(port, 7, {UPoint(L, B), UPoint(R - s, B), UPoint(R - s, B - s), UPoint(R, B - s),
                       UPoint(R, T)});
  } else {
    polyline(port, 7, {UPoint(L, B), UPoint(R, B), UPoint(R, T)});
  }
  polyline(port, 6, {UPoint(L + 1, B - 2), UPoint(L + 1, T + 1), UPoint(R - 1, T + 1)});
  polyline(port, 8, {UPoint(L + 1, B - 1), UPoint(R - 1, B - 1), UPoint(R - 1, T + 1)});
}

namespace {

// The title box of a group box: the text's box widened by the margin, moved right by
// left + margin. tall: the box also grows by 4 at the bottom.
URect titleBox(UDrawPort& port, const UFont& font, const char* title, const URect& rect,
               int32_t margin, bool tall) {
  // The font must be set before measuring, and it stays on the port because both group box methods
  // draw the title with it later.
  port.setFont(font);
  URect box;
  port.getStringBox(title, box);
  box.right += margin;
  if (tall) box.bottom += 4;
  box.offset(rect.left + margin, 0);
  return box;
}

}  // namespace

// The frame's top line is lowered to the middle of the title: a text 12 high gives a box of 16 and
// moves the line down by 8. A null or empty title leaves the frame at full height.
void UScheme::drawGroupBox(UDrawPort& port, const URect& rect, const char* title) {
  URect frame(rect);
  URect box;
  const bool titled = title && *title;
  if (titled) {
    box = titleBox(port, UFont(fonts_[1]), title, rect, metrics_[kMargin], true);
    // titleBox shifts the box sideways only, so the vertical position is added here.
    box.offset(0, rect.top);
    frame.top += box.getHeight() / 2;
  }
  const URect r = inner(frame);
  const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  polyline(port, 7, {UPoint(L, B), UPoint(L, T), UPoint(R - 1, T)});
  polyline(port, 8, {UPoint(L + 1, B), UPoint(R, B), UPoint(R, T + 1)});
  // Comes after the strokes because the filled box has to cover the piece of the top line that
  // runs behind the title.
  if (titled) {
    port.setBrush(brushes_[18]);
    port.fillRect(box);
    port.drawStringInRect(title, box, 0, 0);
  }
}

void UScheme::drawEtchedGroupBox(UDrawPort& port, const URect& rect, const char* title) {
  URect frame(rect);
  URect box;
  const bool titled = title && *title;
  if (titled) {
    box = titleBox(port, UFont(fonts_[1]), title, rect, metrics_[kMargin], false);
    box.offset(0, rect.top);
    // The box was not enlarged here, so the 4 is added in the sum: a text 12 high lowers the line
    // by (12 + 4) / 2 = 8, the same as in drawGroupBox.
    frame.top += (box.getHeight() + 4) / 2;
  }
  port.setPen(pens_[7]);
  // Two frames one pixel apart form the groove: the light one lies down and to the right, and the
  // dark one is drawn over it.
  port.frameRect(URect(frame.left + 1, frame.top + 1, frame.right, frame.bottom));
  port.setPen(pens_[8]);
  port.frameRect(URect(frame.left, frame.top, frame.right - 1, frame.bottom - 1));
  if (titled) {
    UView* view = port.getView();
    // The patch behind the title uses the view's own background so that it blends in; the dialog
    // brush serves a port without a view.
    port.setBrush(view ? view->getBackgroundBrush() : brushes_[18]);
    port.fillRect(box);
    port.drawStringInRect(title, box, 0, 0);
  }
}

void UScheme::fillWithTitle(UDrawPort& port, const URect& rect, int brush, const char* title) {
  port.setBrush(brushes_[brush]);
  port.fillRect(rect);
  if (title && *title) {
    port.setFont(fonts_[0]);
    port.drawStringInRect(title, rect, 0, 0);
  }
}

// The fill covers the whole rectangle, so the edges must follow it. Light pens 4 and 2 run along
// the top left and dark pens 5 and 3 along the bottom right, which makes the button look raised.
void UScheme::drawButton(UDrawPort& port, const URect& rect, const char* title) {
  fillWithTitle(port, rect, 0, title);
  const URect r = inner(rect);
  const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  polyline(port, 4, {UPoint(L, B - 1), UPoint(L, T), UPoint(R - 1, T)});
  polyline(port, 5, {UPoint(L, B), UPoint(R, B), UPoint(R, T)});
  polyline(port, 2, {UPoint(L + 1, B - 2), UPoint(L + 1, T + 1), UPoint(R - 2, T + 1),
                     UPoint(R - 1, T + 1)});
  polyline(port, 3, {UPoint(L + 1, B - 1), UPoint(R - 1, B - 1), UPoint(R - 1, T + 1)});
}

// The edge colours of drawButton change sides, with dark at the top left, so the face looks
// pressed in. lit changes only the fill, from brush 0 to brush 1.
void UScheme::drawPushedButton(UDrawPort& port, const URect& rect, const char* title, bool lit) {
  fillWithTitle(port, rect, lit ? 1 : 0, title);
  const URect r = inner(rect);
  const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  polyline(port, 3, {UPoint(L, B - 1), UPoint(L, T), UPoint(R, T)});
  polyline(port, 4, {UPoint(L, B), UPoint(R, B), UPoint(R, T)});
  polyline(port, 5, {UPoint(L + 1, B - 2), UPoint(L + 1, T + 1), UPoint(R - 1, T + 1)});
  polyline(port, 2, {UPoint(L + 1, B - 1), UPoint(R - 1, B - 1), UPoint(R - 1, T + 1)});
}

// Strokes run on rect.right and rect.bottom themselves, without the inner step that drawButton
// takes, and nothing is filled. To stay inside an area, pass a rectangle one smaller on those
// sides.
void UScheme::drawBevel(UDrawPort& port, const URect& rect, bool sunken) {
  const int32_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
  if (sunken) {
    polyline(port, 3, {UPoint(L, B - 1), UPoint(L, T), UPoint(R, T)});
    polyline(port, 4, {UPoint(L, B), UPoint(R, B), UPoint(R, T)});
  } else {
    polyline(port, 4, {UPoint(L, B - 1), UPoint(L, T), UPoint(R - 1, T)});
    polyline(port, 3, {UPoint(L, B), UPoint(R, B), UPoint(R, T)});
  }
}

void UScheme::drawDataField(UDrawPort& port, const URect& rect) {
  fillWithTitle(port, rect, 12, nullptr);
  drawFrame(port, rect, false);
}

void UScheme::drawDialogField(UDrawPort& port, const URect& rect) {
  fillWithTitle(port, rect, 18, nullptr);
  drawFrame(port, rect, false);
}

void UScheme::drawRaisedPanel(UDrawPort& port, const URect& rect) {
  const URect r = inner(rect);
  const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  port.setBrush(brushes_[0]);
  // Fills the reduced rectangle, leaving the last column and row to the strokes below.
  port.fillRect(r);
  polyline(port, 2, {UPoint(L, B - 1), UPoint(L, T), UPoint(R, T)});
  polyline(port, 5, {UPoint(L, B), UPoint(R, B), UPoint(R, T - 1)});
  polyline(port, 4, {UPoint(L + 1, B - 2), UPoint(L + 1, T + 1), UPoint(R - 1, T + 1)});
  polyline(port, 3, {UPoint(L + 1, B - 1), UPoint(R - 1, B - 1), UPoint(R - 1, T)});
}

void UScheme::drawFlatBox(UDrawPort& port, const URect& rect) {
  port.setBrush(brushes_[0]);
  port.fillRect(rect);
  port.setPen(pens_[5]);
  port.frameRect(rect);
}

// The flag has no effect here, so types 11 and 12 of drawStandardElement look alike unless a
// derived scheme overrides this.
void UScheme::drawGroupFrame(UDrawPort& port, const URect& rect, bool /*flag*/) {
  drawGroupBox(port, rect, nullptr);
}

void UScheme::drawTopTab(UDrawPort& port, const URect& rect, bool selected, int /*reserved*/) {
  port.setBrush(brushes_[17]);
  port.fillRect(rect);
  const URect r = inner(rect);
  const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  polyline(port, 4, {UPoint(L, B - 1), UPoint(L, T + 2), UPoint(L + 2, T), UPoint(R - 2, T)});
  polyline(port, 3, {UPoint(R - 2, T + 1), UPoint(R - 1, T + 2), UPoint(R - 1, B - 1)});
  polyline(port, 5, {UPoint(R, T + 3), UPoint(R, B - 1)});
  // Only an unselected tab gets a line along its bottom; the selected one stays open there and so
  // appears joined to the page beneath.
  if (!selected) polyline(port, 4, {UPoint(L, B - 1), UPoint(R + 1, B - 1)});
}

void UScheme::drawBottomTab(UDrawPort& port, const URect& rect, bool selected, int /*reserved*/) {
  port.setBrush(brushes_[17]);
  port.fillRect(rect);
  const URect r = inner(rect);
  const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  polyline(port, 4, {UPoint(L, B - 2), UPoint(L, T + 1)});
  polyline(port, 5, {UPoint(L + 2, B), UPoint(R - 2, B), UPoint(R, B - 2), UPoint(R, T)});
  polyline(port, 3, {UPoint(L + 1, B - 2), UPoint(L + 1, B - 1), UPoint(R - 2, B - 1),
                     UPoint(R - 1, B - 2)});
  polyline(port, 3, {UPoint(R - 2, B - 2), UPoint(R - 1, B - 2), UPoint(R - 1, T + 1)});
  // The open side is the top for these tabs: the selected one merges with the page above, and the
  // others are closed off by a double line.
  if (!selected) {
    polyline(port, 3, {UPoint(L - 1, T), UPoint(R + 1, T)});
    polyline(port, 5, {UPoint(L, T + 1), UPoint(R, T + 1)});
  }
}

void UScheme::drawSeparatorLine(UDrawPort& port, const URect& rect) {
  const int32_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
  // The shape decides the direction: narrower than high gives a vertical line, while a square
  // counts as horizontal. The line lies at the left or top edge of the rectangle, not in its
  // middle.
  if (rect.getWidth() < rect.getHeight()) {
    polyline(port, 7, {UPoint(L, T), UPoint(L, B)});
    polyline(port, 8, {UPoint(L + 1, T), UPoint(L + 1, B)});
  } else {
    polyline(port, 7, {UPoint(L, T), UPoint(R, T)});
    polyline(port, 8, {UPoint(L, T + 1), UPoint(R, T + 1)});
  }
}

// Here the caller gives the direction, unlike in drawSeparatorLine. A vertical bar gets only its
// two long edges, a horizontal one edges on all four sides.
void UScheme::drawSeparatorBar(UDrawPort& port, const URect& rect, bool vertical) {
  port.setBrush(brushes_[17]);
  port.fillRect(rect);
  const int32_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
  if (vertical) {
    polyline(port, 16, {UPoint(L, T), UPoint(L, B - 1)});
    polyline(port, 15, {UPoint(R - 1, B - 2), UPoint(R - 1, T + 1)});
  } else {
    polyline(port, 16, {UPoint(L, B - 2), UPoint(L, T), UPoint(R, T)});
    polyline(port, 15, {UPoint(L, B - 1), UPoint(R - 1, B - 1), UPoint(R - 1, T + 1)});
  }
}

// The text colour is applied to a copy of font 4, leaving the scheme's font as it was. UBrush(18)
// is made from the number itself and is not brushes_[18].
void UScheme::drawProgress(UDrawPort& port, const URect& rect, float fraction, const char* text) {
  UFont font(fonts_[4]);
  font.setColor(brushes_[13].color);
  font.setTextMode(1);
  port.setFont(font);
  drawBar(port, rect, fraction, text, UBrush(18), font);
}

void UScheme::drawBar(UDrawPort& port, const URect& rect, float fraction, const char* text,
                      const UBrush& brush, const UFont& font) {
  // A negative fraction means there is no progress to show: the area is wiped with the window
  // background and the text is left out.
  if (fraction < 0) {
    port.setBrush(brushes_[17]);
    port.fillRect(rect);
    return;
  }
  // The product is cut to whole pixels: left 10, width 200 and fraction 0.25 give 10 + 50 = 60.
  // The fraction must not exceed 1, as split is not held back at rect.right.
  const int32_t split = rect.left + int32_t(fraction * float(rect.getWidth()));
  port.setBrush(brushes_[12]);
  port.fillRect(URect(split, rect.top, rect.right, rect.bottom));
  port.setBrush(brush);
  port.fillRect(URect(rect.left, rect.top, split, rect.bottom));
  if (text && *text) {
    port.setFont(font);
    port.drawStringInRect(text, rect, 0, 0);
  }
}

void UScheme::drawRaisedEdge(UDrawPort& port, const URect& rect, int /*reserved*/) {
  drawEdge(port, rect, true);
}

// Sets no font, so the caller must have put the wanted one on the port. Null text draws nothing.
void UScheme::drawColumnTitle(UDrawPort& port, const URect& rect, const char* text) {
  if (text) port.drawStringInRect(text, rect, 1, 5);
}

// With flag set the flat side is on top and the arrow points down, otherwise it points up. Its
// size is fixed and it hangs from the top left corner; the rectangle's right and bottom are not
// used, so centring is up to the caller.
void UScheme::drawSortArrow(UDrawPort& port, const URect& rect, bool flag) {
  const int32_t x = rect.left + 1, y = rect.top + 1;
  if (flag) {
    polyline(port, 8, {UPoint(x, y), UPoint(x + 4, y + 7)});
    polyline(port, 8, {UPoint(x, y + 1), UPoint(x + 3, y + 6)});
    polyline(port, 7, {UPoint(x + 7, y), UPoint(x + 4, y + 6)});
    polyline(port, 7, {UPoint(x + 8, y - 1), UPoint(x + 5, y + 5)});
    polyline(port, 8, {UPoint(x, y), UPoint(x + 7, y)});
  } else {
    polyline(port, 8, {UPoint(x, y + 6), UPoint(x + 4, y - 1)});
    polyline(port, 8, {UPoint(x, y + 5), UPoint(x + 3, y)});
    polyline(port, 7, {UPoint(x + 7, y + 6), UPoint(x + 4, y)});
    polyline(port, 7, {UPoint(x + 8, y + 7), UPoint(x + 5, y + 1)});
    polyline(port, 7, {UPoint(x, y + 6), UPoint(x + 7, y + 6)});
  }
}

void UScheme::drawButtonFrame(UDrawPort& port, const URect& rect, bool on) { drawEdge(port, rect, !on); }

// Raised and sunk differ only in which side gets light pen 7 and which dark pen 8. drawRaisedEdge
// and drawButtonFrame both end here, so an override changes them too.
void UScheme::drawEdge(UDrawPort& port, const URect& rect, bool raised) {
  const URect r = inner(rect);
  const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  polyline(port, raised ? 7 : 8, {UPoint(L, B), UPoint(L, T), UPoint(R - 1, T)});
  polyline(port, raised ? 8 : 7, {UPoint(L + 1, B), UPoint(R, B), UPoint(R, T)});
}

// The arms span the largest centred square, cut down to an even side. For a rectangle 0,0,20,11
// the square first runs from 4 to 15 across; its side of 11 becomes 10, so the arms end at x 14
// and y 10.
void UScheme::drawCross(UDrawPort& port, const URect& rect, const UColor& colour) {
  UPen pen(colour);
  pen.width = 2;
  port.setPen(pen);
  URect square(rect);
  const int32_t w = rect.getWidth(), h = rect.getHeight();
  if (h < w) {
    square.left = rect.left + (w - h) / 2;
    square.right = square.left + h;
  } else if (w < h) {
    square.top = rect.top + (h - w) / 2;
    square.bottom = square.top + w;
  }
  square.right = square.left + 2 * (square.getWidth() / 2);
  square.bottom = square.top + 2 * (square.getHeight() / 2);
  port.moveTo(UPoint(square.left, square.top));
  port.lineTo(UPoint(square.right, square.bottom));
  port.moveTo(UPoint(square.right, square.top));
  port.lineTo(UPoint(square.left, square.bottom));
}

// Centres a square of the given size: 13 in a 20 by 20 rectangle runs from 3 to 16, and the cross
// gets 6 to 13 after the border of 3. A ticked box therefore needs a size above 6.
void UScheme::drawCheckBox(UDrawPort& port, const URect& rect, bool ticked,
                           const UColor& crossColour, int32_t size) {
  const int32_t x = rect.left + (rect.getWidth() - size) / 2;
  const int32_t y = rect.top + (rect.getHeight() - size) / 2;
  const URect square(x, y, x + size, y + size);
  port.setPenColor(11);
  port.setBrush(brushes_[28]);
  port.fillRect(square);
  port.frameRect(square);
  if (ticked)
    drawCross(port, URect(square.left + 3, square.top + 3, square.right - 3, square.bottom - 3),
              crossColour);
}

void UScheme::drawTick(UDrawPort& port, const URect& rect, const UColor& colour) {
  port.setPen(UPen(colour));
  const int32_t x = rect.left + (rect.getWidth() - 7) / 2;
  const int32_t y = rect.top + (rect.getHeight() - 7) / 2 - 1;
  // Three passes, each one pixel lower, thicken the tick. In a rectangle 0,0,20,20 the first goes
  // from (6,8) through (8,10) to (13,5).
  for (int k = 0; k < 3; ++k) {
    port.moveTo(UPoint(x, y + 3 + k));
    port.lineTo(UPoint(x + 2, y + 5 + k));
    port.lineTo(UPoint(x + 7, y + k));
  }
}

namespace {

// DrawFrameControl paints an opaque background, so the element is drawn on a white bitmap first
// and copied with white left out. Pure white pixels of the element itself are left out as well.
void frameControlAt(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, unsigned type,
                    unsigned state) {
  if (!dc || w <= 0 || h <= 0) return;
  const UOwnedDC memory(CreateCompatibleDC(dc));
  // Made from the target DC, because a new memory DC holds a monochrome bitmap and a bitmap
  // compatible with that would have no colours.
  const UGdiHandle<HBITMAP> bitmap(CreateCompatibleBitmap(dc, w, h));
  if (!memory.get() || !bitmap.get()) return;
  // Declared last and so destroyed first: GDI requires the bitmap to be out of the DC before it
  // can be deleted.
  const USelection selected(memory.get(), bitmap.get());
  RECT whole{0, 0, w, h};
  FillRect(memory.get(), &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawFrameControl(memory.get(), &whole, type, state);
  GdiTransparentBlt(dc, x, y, w, h, memory.get(), 0, 0, w, h, RGB(255, 255, 255));
}

}  // namespace

// Only the top left corner goes through the port's transform. Width and height are passed on
// unchanged, so the element keeps its size in pixels under a scaling transform. A port without a
// device draws nothing.
void drawFrameControl(UDrawPort& port, const URect& rect, unsigned type, unsigned state) {
  UPhysicalDrawDevice* device = port.getDevice();
  if (!device) return;
  const UTransform2D& t = port.getTransform();
  frameControlAt(device->getDC(), t.mapX(rect.left), t.mapY(rect.top), rect.getWidth(),
                 rect.getHeight(), type, state);
}

// The casts rely on the class name tests before them. A port is handed on so that its transform
// applies, a physical device uses the coordinates as they are, and other kinds of device draw
// nothing.
void drawFrameControl(UDrawDevice& device, const URect& rect, unsigned type, unsigned state) {
  if (device.isKindOf("UDrawPort")) {
    drawFrameControl(static_cast<UDrawPort&>(device), rect, type, state);
  } else if (device.isKindOf("UPhysicalDrawDevice")) {
    frameControlAt(static_cast<UPhysicalDrawDevice&>(device).getDC(), rect.left, rect.top,
                   rect.getWidth(), rect.getHeight(), type, state);
  }
}
