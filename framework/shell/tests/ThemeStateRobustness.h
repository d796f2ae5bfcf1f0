// The robustness programs' entry for colour theme states: a seed document to mutate, and a
// round that reads (possibly broken) bytes as a theme state, takes it in through the defaults
// store, the preset path and the theme bitmaps, and checks what must hold afterwards.
#pragma once

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/MemoryStream.h"
#include "framework/shell/ColorTheme.h"
#include "framework/skin/DIBitmap.h"

namespace theme_state_robustness {

constexpr const char* kRootName = "ColorThemeState";
constexpr const char* kThemeName = "Robustness";

// A theme state of count items, some of them "scheme." items, as an attribute document.
inline std::string seedDocument(int count) {
  UColorTheme theme("seed");
  const char* names[] = {"scheme.windowback", "scheme.nonsense", "accent", "scheme.", ""};
  for (int i = 0; i < count; ++i) {
    std::string name = std::string(names[i % 5]) + (i >= 5 ? std::to_string(i) : "");
    if (name.empty()) name = "plain";
    UColorThemeItem* item = theme.findItem(name.c_str(), true);
    item->red = float(i) / float(count);
    item->green = i % 3 == 0 ? 1.5f : 0.25f;
    item->blue = i % 4 == 0 ? -0.5f : 0.75f;
  }
  FAttributes set;
  theme.storeState(set);
  FMemoryStream stream;
  {
    FAttributeArchive writer(&stream, true);
    if (!writer.writeDocument(kRootName, set)) return std::string();
  }
  return std::string(reinterpret_cast<const char*>(stream.getBuffer()), size_t(stream.getSize()));
}

inline bool breaks(std::string& why, const char* what) {
  why = what;
  return false;
}

// One round over bytes; false (with the reason) when an invariant broke. Leaves no theme, no
// stored state and no listener behind. itemCount, when given, receives the theme's item count.
inline bool applyThemeState(const std::string& bytes, std::string& why, int* itemCount = nullptr) {
  UColorThemeManager* manager = UColorThemeManager::get();
  if (!manager) return breaks(why, "no theme manager");
  std::string copy = bytes;
  auto* state = new FAttributes;
  {
    FMemoryStream stream(copy.empty() ? nullptr : &copy[0], int32_t(copy.size()));
    FAttributeArchive reader(&stream, false);
    reader.readRoot(kRootName, *state);  // a failed read keeps what it read
  }
  const std::string group = std::string(UColorTheme::kGroupPrefix) + kThemeName;
  FDefaultPool::global().setObject(group.c_str(), UColorTheme::kStateKey, CmRef<CmObject>::retain(state));

  // Theme bitmaps listening while the state arrives.
  auto* source = new UDIBitmap(UPoint(8, 8), 32, nullptr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* pixel = source->rowAt(y) + 4 * x;
      pixel[0] = pixel[1] = pixel[2] = uint8_t(x * 32 + y);
      pixel[3] = uint8_t(255 - x);
    }
  UBitmap* accent = makeColorThemeBitmap(source, "accent");
  UBitmap* plain = makeColorThemeBitmap(source, "plain");

  bool ok = true;
  manager->selectTheme(kThemeName);
  UColorTheme* theme = manager->getCurrentTheme();
  manager->applyTheme(nullptr, nullptr);
  manager->applySnapshot(theme, state);
  if (itemCount) *itemCount = theme->getItemCount();
  if (theme->getItemCount() > UColorTheme::kMaxItems + 2) ok = breaks(why, "too many items");
  std::set<std::string> names;
  for (int i = 0; ok && i < theme->getItemCount(); ++i) {
    UColorThemeItem* item = theme->getItem(i);
    if (!names.insert(item->name.text()).second) ok = breaks(why, "an item twice");
    else if (item->red != item->red || item->green != item->green || item->blue != item->blue)
      ok = breaks(why, "a NaN component kept");
  }
  // Alpha always comes from the source.
  for (UBitmap* bitmap : {accent, plain}) {
    auto* picture = dynamic_cast<UDIBitmap*>(static_cast<UColorThemeBitmap*>(bitmap)->getDelegate());
    for (int x = 0; ok && picture && x < 8; ++x)
      if (picture->rowAt(3)[4 * x + 3] != uint8_t(255 - x)) ok = breaks(why, "alpha changed");
  }
  // The preset data of the theme reads back to the same items.
  if (ok) {
    CmObject* data = manager->createSnapshot(theme);
    UColorTheme back("back");
    if (auto* set = dynamic_cast<FAttributes*>(data)) back.restoreState(*set);
    if (back.getItemCount() != theme->getItemCount()) ok = breaks(why, "preset data lost items");
    if (data) data->release();
  }

  accent->release();
  plain->release();
  source->release();
  state->release();
  manager->reset();
  FDefaultPool::global().removeGroup(group.c_str(), 0);
  if (ok && manager->getListenerCount() != 0) ok = breaks(why, "a listener left behind");
  return ok;
}

}  // namespace theme_state_robustness
