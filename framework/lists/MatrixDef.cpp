/*
 * Ties a data definition to the palette and font of the view it serves: colour reads and writes
 * share one checked lookup into the cell area's palette, and without a view, writes are dropped
 * while reads and text widths fall back to neutral values.
 */
#include "framework/lists/MatrixDef.h"

#include "framework/controls/TextMeasure.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixView.h"
#include "framework/views/Scheme.h"

CM_REGISTER_CLASS(UMatrixDef, CmObject, 0);

namespace {
// Lent for a missing view or a bad index; writes to it are never made.
const UColor& standInColor() {
  // Static, so the reference handed out stays valid after the call returns.
  static const UColor color;
  return color;
}

// One null result covers a missing view, a missing cell area and an index outside 0 to 8.
UColor* paletteEntry(UMatrixView* view, int index) {
  if (!view || !view->getCellArea() || index < 0 || index >= UMatrixDef::kCellColorCount)
    return nullptr;
  return &view->getCellArea()->getColor(index);
}
}  // namespace

int UMatrixDef::measureText(const char* text, bool bold) {
  UScheme* scheme = view_ ? view_->getScheme() : nullptr;
  if (!scheme || !text) return 0;
  UFont font(scheme->getFont(9));
  font.setStyle(bold ? UFont::kBold : 0);
  return measureTextWidth(font, text);
}

void UMatrixDef::setCellColor(int index, const UColor& color) {
  if (UColor* entry = paletteEntry(view_, index)) *entry = color;
}

void UMatrixDef::setCellColorByName(int index, const char* name) {
  UScheme* scheme = UScheme::getApplicationScheme();
  UColor found;
  if (scheme && name && scheme->getColorByName(name, found)) setCellColor(index, found);
}

const UColor& UMatrixDef::getCellColor(int index) const {
  const UColor* entry = paletteEntry(view_, index);
  return entry ? *entry : standInColor();
}
