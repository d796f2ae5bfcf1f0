// The pop-up tracking of the modal seam answered by a test: records the native menus it was
// given (their texts as shown) and chooses an item by position.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/views/Geometry.h"

namespace menu_seam {

using Texts = std::vector<std::string>;

// The texts of a native pop-up without access-letter marks: "-" for a separator, "*" before a
// ticked item.
inline Texts shownTexts(HMENU menu) {
  Texts texts;
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    char text[128] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE;
    info.dwTypeData = text;
    info.cch = sizeof(text);
    GetMenuItemInfoA(menu, UINT(i), TRUE, &info);
    if (info.fType & MFT_SEPARATOR)
      texts.emplace_back("-");
    else
      texts.emplace_back(std::string((info.fState & MFS_CHECKED) ? "*" : ""));
    for (const char* c = text; *c && !(info.fType & MFT_SEPARATOR); ++c)
      if (*c != '&') texts.back() += *c;
  }
  return texts;
}

class TrackSeam : public FModalSeam {
 public:
  int trackPopupMenu(void* menu, int x, int y, uint32_t, void*) override {
    HMENU native = static_cast<HMENU>(menu);
    shown.push_back(shownTexts(native));
    defaults.push_back(int(GetMenuDefaultItem(native, TRUE, 0)));
    at = UPoint(x, y);
    return choose >= 0 ? int(GetMenuItemID(native, choose)) : 0;
  }
  std::vector<Texts> shown;
  std::vector<int> defaults;  // the default item's position, -1 for none
  UPoint at;
  int choose = -1;  // the shown position to choose, -1 for none
};

}  // namespace menu_seam
