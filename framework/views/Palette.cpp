/*
 * Implements two indexed colour lists: a display palette that hands out entries by use count and
 * mirrors them in a Win32 logical palette, and a bitmap's plain colour table with neither counts
 * nor handle. Allocation in the display palette shares an equal colour, else takes an unused
 * entry, else answers the nearest used one. Colour changes only mark the palette dirty; the next
 * realize or getHandle carries them over to Win32.
 */
#include "framework/views/Palette.h"

#include <cstdlib>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/views/Colors.h"

CM_REGISTER_ABSTRACT(UAbstractPalette, CmObject, 0);
CM_REGISTER_CLASS(UPalette, UAbstractPalette, 0);
CM_REGISTER_CLASS(UDibPalette, UAbstractPalette, 0);

int32_t UAbstractPalette::findIn(const uint32_t* colours, int32_t count, uint32_t value) {
  for (int32_t i = 0; i < count; ++i)
    if (colours[i] == value) return i;
  return -1;
}

UPalette::UPalette(int32_t count) {
  if (count > 0) {
    // Both arrays start at zero, so each entry is black and unused. With a count of 0 or less they
    // stay null and inside() rejects every index.
    colours_ = new uint32_t[size_t(count)]();
    uses_ = new int32_t[size_t(count)]();
    count_ = count;
  }
  realize();
}

UPalette::~UPalette() {
  if (handle_) DeleteObject(handle_);
  delete[] colours_;
  delete[] uses_;
}

int32_t UPalette::getUsedCount() const {
  int32_t used = 0;
  for (int32_t i = 0; i < count_; ++i)
    if (uses_[i] != 0) ++used;
  return used;
}

uint32_t UPalette::getColorValue(int32_t index) const { return inside(index) ? colours_[index] : 0; }

void UPalette::store(uint32_t value, int32_t index) {
  if (colours_[index] != value) dirty_ = true;
  colours_[index] = value;
}

void UPalette::setColor(uint32_t value, int32_t index) {
  if (!inside(index)) return;
  store(value, index);
  // Each call adds a use, even for an unchanged colour; setColorAndUse replaces the count instead.
  addUse(index);
}

void UPalette::setColorAndUse(uint32_t value, int32_t index, int32_t uses) {
  if (!inside(index)) return;
  store(value, index);
  uses_[index] = uses;
}

int32_t UPalette::getUseCount(int32_t index) const { return inside(index) ? uses_[index] : 0; }

int32_t UPalette::addUse(int32_t index) { return inside(index) ? ++uses_[index] : 0; }

int32_t UPalette::releaseUse(int32_t index) {
  if (!inside(index) || uses_[index] <= 0) return 0;
  // The colour stays in the entry after its last use, so allocateColor can find it again at the
  // same index until another colour takes its place.
  if (--uses_[index] == 0) dirty_ = true;
  return uses_[index];
}

int32_t UPalette::allocateColor(uint32_t value) {
  const int32_t found = findColor(value);
  if (found >= 0) {
    addUse(found);
    return found;
  }
  // Only entries 10 to 245 are given a new colour; a smaller palette ends the search earlier.
  for (int32_t i = kFirstFree; i <= kLastFree && i < count_; ++i) {
    if (uses_[i] == 0) {
      setColor(value, i);
      return i;
    }
  }
  auto channel = [](uint32_t v, int shift) { return int32_t((v >> shift) & 0xFF); };
  int32_t best = 0;
  int32_t bestDistance = -1;
  for (int32_t i = 0; i < count_; ++i) {
    if (uses_[i] == 0) continue;
    // Sum of the channel differences: 0x102030 against 0x112233 gives 1 + 2 + 3 = 6.
    const int32_t distance = std::abs(channel(colours_[i], 16) - channel(value, 16)) +
                             std::abs(channel(colours_[i], 8) - channel(value, 8)) +
                             std::abs(channel(colours_[i], 0) - channel(value, 0));
    // The strict comparison keeps the lowest index on a tie.
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  // The nearest entry gains no use. With no entry in use the answer is 0.
  return best;
}

void UPalette::realize() {
  if (!dirty_) return;
  // An existing palette is changed in place, so handles already given out stay valid. Reading the
  // entries first preserves their flags.
  if (handle_) {
    const int32_t n = count_ < 256 ? count_ : 256;
    std::vector<PALETTEENTRY> entries(size_t(n > 0 ? n : 1));
    GetPaletteEntries(handle_, 0, UINT(n), entries.data());
    for (int32_t i = 0; i < n; ++i) {
      entries[size_t(i)].peRed = BYTE(colours_[i] >> 16);
      entries[size_t(i)].peGreen = BYTE(colours_[i] >> 8);
      entries[size_t(i)].peBlue = BYTE(colours_[i]);
    }
    SetPaletteEntries(handle_, 0, UINT(n), entries.data());
  } else if (count_ > 0) {
    // LOGPALETTE already contains one entry, so the buffer has room for one more than is needed.
    std::vector<uint8_t> bytes(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(count_));
    auto* description = reinterpret_cast<LOGPALETTE*>(bytes.data());
    description->palVersion = 0x300;
    description->palNumEntries = WORD(count_);
    for (int32_t i = 0; i < count_; ++i) {
      PALETTEENTRY& entry = description->palPalEntry[i];
      entry.peRed = BYTE(colours_[i] >> 16);
      entry.peGreen = BYTE(colours_[i] >> 8);
      entry.peBlue = BYTE(colours_[i]);
      // PC_NOCOLLAPSE asks Windows to give the colour an unused system entry instead of merging it
      // with an equal one already there.
      entry.peFlags = (i >= kFirstFree && i <= kLastFree) ? PC_NOCOLLAPSE : 0;
    }
    handle_ = CreatePalette(description);
  }
  dirty_ = false;
}

HPALETTE UPalette::getHandle() {
  realize();
  return handle_;
}

UDibPalette::UDibPalette(int32_t count) {
  if (count <= 0) return;
  colours_ = new uint32_t[size_t(count)]();
  count_ = count;
}

UDibPalette::UDibPalette(const UDibPalette& other) : UAbstractPalette() {
  if (other.count_ <= 0) return;
  // Each table gets its own array, since each destructor deletes its own.
  colours_ = new uint32_t[size_t(other.count_)];
  for (int32_t i = 0; i < other.count_; ++i) colours_[i] = other.colours_[i];
  count_ = other.count_;
}

UDibPalette::~UDibPalette() { delete[] colours_; }

int32_t UDibPalette::setColorValue(int32_t index, uint32_t value) {
  if (index >= 0 && index < count_) colours_[index] = value;
  // An index outside the table is returned as well, though nothing was stored.
  return index;
}

bool UDibPalette::getColor(int32_t index, UColor& colour) const {
  if (index < 0 || index >= count_) return false;
  colour.setRGB(colours_[index]);
  return true;
}

uint32_t UDibPalette::getColorValue(int32_t index) const {
  return index >= 0 && index < count_ ? colours_[index] : 0;
}
