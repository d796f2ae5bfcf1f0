/*
 * Keeps an ordered list of named RGB colours with a second list of defaults, and tells dependants
 * when the list changes. Names and colours sit in parallel vectors, so each insertion or removal
 * touches both at the same index. Edits record what changed in flag bits through notifyChange,
 * which either reports at once or, while deferred, leaves the bits for setDeferred to report
 * together. New entries pass through insertColor, where the application scheme may replace the
 * colour. The set can be saved to and read from a binary archive or an attribute store, and both
 * readers take the set name before the entries because the scheme lookup uses it.
 */
#include "framework/skin/ColorSet.h"

#include <algorithm>
#include <string>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/io/Attributes.h"
#include "framework/skin/description/Element.h"
#include "framework/views/Scheme.h"

CM_REGISTER_CLASS(UColorSet, CmObject, 0);

namespace colorset_detail {

// The untranslated text of a translated name; the name itself when it has no entry.
const char* untranslated(const char* text) {
  const UITranslationHooks& hooks = getUITranslationHooks();
  const char* original = text && hooks.findOriginal ? hooks.findOriginal(text) : nullptr;
  return original ? original : text;
}

// The stream of the archive when it is still good.
FBinaryIO* goodStream(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && archive.getStatus() == 0 ? stream : nullptr;
}

// The layout is a count, then a name and a colour per entry, the order readEntries expects. The
// loop runs over colours, so names must be at least as long.
bool writeEntries(FBinaryIO& stream, const std::vector<CmText>& names,
                  const std::vector<uint32_t>& colours) {
  if (!stream.writeUInt32(uint32_t(colours.size()))) return false;
  for (size_t i = 0; i < colours.size(); ++i)
    if (!names[i].writeToStream(stream) || !stream.writeUInt32(colours[i])) return false;
  return true;
}

// Reads up to the stored count of entries, each handed to take; stops at the first that fails.
// Nothing is sized by the count: a lying count ends at the stream's end.
template <class Take>
bool readEntries(FBinaryIO& stream, Take take) {
  uint32_t count = 0;
  if (!stream.readUInt32(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    CmText name;
    uint32_t colour = 0;
    if (!name.readFromStream(stream) || !stream.readUInt32(colour)) return false;
    // Entries taken before a later read fails stay with the receiver; nothing is rolled back here.
    take(name, colour);
  }
  return true;
}

void storeEntries(FAttributes& attributes, const char* listName, const std::vector<CmText>& names,
                  const std::vector<uint32_t>& colours) {
  for (size_t i = 0; i < colours.size(); ++i) {
    auto* entry = new FAttributes;
    entry->setString("Name", names[i].text());
    // Widening to 64 bits keeps high colour values positive: 0xFF000000 is stored as 4278190080
    // and the cast in restoreEntries brings it back unchanged.
    entry->setInt("Color", int64_t(colours[i]));
    // A successful append leaves the entry's reference with the list, so it is released here only
    // when the append fails.
    if (!attributes.appendAttributes(listName, entry)) entry->release();
  }
}

// Every entry of the list that has both "Name" and "Color", in order.
template <class Take>
void restoreEntries(FAttributes& attributes, const char* listName, Take take) {
  while (FAttributes* entry = attributes.nextAttributes(listName)) {
    CmText name;
    int64_t colour = 0;
    if (entry->getString("Name", name) && entry->getInt64("Color", colour))
      take(name, uint32_t(colour));
    // Each entry handed out is released here, including one skipped for a missing field.
    entry->release();
  }
}

}  // namespace colorset_detail

using namespace colorset_detail;

UColorSet::UColorSet(const char* name) : name_(name) {}

// Flags are copied too, so a copy of a deferred set stays deferred, with its pending bits, until
// its own setDeferred(false).
UColorSet::UColorSet(const UColorSet& other)
    : CmObject(other), name_(other.name_), colors_(other.colors_), names_(other.names_),
      defaultColors_(other.defaultColors_), defaultNames_(other.defaultNames_),
      flags_(other.flags_) {}

// The change bits are still set while changed(1) runs, so dependants can read what kind of change
// it was; they are cleared only afterwards.
void UColorSet::notifyChange(uint16_t bit) {
  flags_ |= bit;
  if (flags_ & kDeferred) return;
  changed(1);
  flags_ &= uint16_t(~kChangeBits);
}

// The loop does not stop at a match, so the last duplicate wins: with names A, B, A, looking up A
// gives 2. A missing name gives -1 and false.
bool UColorSet::indexOf(const char* name, int32_t& index) const {
  index = -1;
  for (int32_t i = 0; i < getCount(); ++i)
    if (names_[size_t(i)].compare(name) == 0) index = i;
  return index >= 0;
}

// The result refers to the one lookup_ member, so the next getColor or getColorByName call
// overwrites it; copy the colour to keep it. An index outside the list gives predefined colour 1.
const UColor& UColorSet::getColor(int32_t index) const {
  lookup_ = inside(index) ? UColor::UColorFromRGB(colors_[size_t(index)])
                          : UColor::UColorPredefined(1);
  return lookup_;
}

const UColor& UColorSet::getColorByName(const char* name) const {
  int32_t index = -1;
  indexOf(name, index);
  return getColor(index);
}

// A bad index yields a message text, not null, so callers can't detect it by a null test.
const char* UColorSet::getColorName(int32_t index) const {
  static const char* const kOutOfRange = "Index out of range!";
  return inside(index) ? names_[size_t(index)].text() : kOutOfRange;
}

// Unlike the search by name, this returns the first match, or -1.
int32_t UColorSet::indexOfColor(const UColor& colour) const {
  for (int32_t i = 0; i < getCount(); ++i)
    if (UColor::UColorFromRGB(colors_[size_t(i)]).equals(colour)) return i;
  return -1;
}

// The 0 for a bad index can't be told from a stored colour of 0.
uint32_t UColorSet::getColorValue(int32_t index) const {
  return inside(index) ? colors_[size_t(index)] : 0;
}

void UColorSet::setFixedSize(bool fixed) {
  flags_ = fixed ? uint16_t(flags_ | kFixedSize) : uint16_t(flags_ & ~kFixedSize);
}

void UColorSet::setName(const char* name) {
  name_.assign(name);
  notifyChange(kNameChanged);
}

void UColorSet::setColor(int32_t index, const UColor& colour) {
  if (!inside(index)) return;
  colors_[size_t(index)] = colour.toRGB();
  notifyChange(kColorsChanged);
}

// An unknown name changes nothing and sends no notice.
void UColorSet::setColorByName(const char* name, const UColor& colour) {
  int32_t index = -1;
  if (indexOf(name, index)) setColor(index, colour);
}

void UColorSet::setColorName(int32_t index, const char* name) {
  if (inside(index)) names_[size_t(index)].assign(name);
  notifyChange(kColorsChanged);
}

// Set "Main", index 2 and entry "Red" give "ColorSet.Main.2.Red". Null names become empty text,
// since appending a null pointer to a std::string is not allowed.
void UColorSet::overrideKey(const char* setName, int32_t index, const char* entryName,
                            CmTextBase& out) {
  std::string key("ColorSet.");
  key.append(setName ? setName : "").append(".").append(std::to_string(index)).append(".");
  key.append(entryName ? entryName : "");
  out.assign(key.c_str());
}

void UColorSet::insertColor(const char* name, const UColor& colour, int32_t index) {
  if (index < 0 || index >= getCount()) {
    // Taken before the push, so index names the new entry in the lookup below.
    index = getCount();
    colors_.push_back(colour.toRGB());
    names_.emplace_back(name);
  } else {
    colors_.insert(colors_.begin() + index, colour.toRGB());
    names_.insert(names_.begin() + index, CmText(name));
  }
  if (UScheme* scheme = UScheme::getApplicationScheme()) {
    CmText key;
    // The key uses untranslated names, so the same scheme entry matches in whichever language the
    // names are shown. It also holds the position at insertion time; entries shifted later are not
    // looked up again.
    overrideKey(untranslated(name_.text()), index, untranslated(names_[size_t(index)].text()),
                key);
    UColor skinColour;
    if (scheme->getColorByName(key.text(), skinColour)) {
      colors_[size_t(index)] = skinColour.toRGB();
      notifyChange(kColorsChanged);
    }
  }
  notifyChange(kEntriesChanged);
}

void UColorSet::removeAt(int32_t index) {
  if (!inside(index)) return;
  colors_.erase(colors_.begin() + index);
  names_.erase(names_.begin() + index);
  notifyChange(kEntriesChanged);
}

void UColorSet::removeAll() {
  colors_.clear();
  names_.clear();
  notifyChange(kEntriesChanged);
}

void UColorSet::clearDefaults() {
  defaultColors_.clear();
  defaultNames_.clear();
}

void UColorSet::saveAsDefault() {
  defaultColors_ = colors_;
  defaultNames_ = names_;
}

// With three defaults and three entries the values are overwritten in place, without a scheme
// lookup; with five entries the list is emptied and rebuilt through insertColor. Deferral gathers
// the many changes into one notice, and a caller who had already deferred keeps that state.
void UColorSet::restoreDefaults() {
  const bool wasDeferred = (flags_ & kDeferred) != 0;
  flags_ |= kDeferred;
  // Copies: the defaults stay as they are while the entries change.
  const std::vector<uint32_t> colours = defaultColors_;
  const std::vector<CmText> names = defaultNames_;
  if (colours.size() == colors_.size()) {
    for (int32_t i = 0; i < getCount(); ++i) {
      colors_[size_t(i)] = colours[size_t(i)];
      notifyChange(kColorsChanged);
      setColorName(i, names[size_t(i)].text());
    }
    flags_ &= uint16_t(~kEntriesChanged);
  } else {
    removeAll();
    for (size_t i = 0; i < colours.size(); ++i)
      insertColor(names[i].text(), UColor::UColorFromRGB(colours[i]), -1);
    flags_ |= kEntriesChanged;
  }
  if (!wasDeferred) setDeferred(false);
}

// Each entry goes from RGB to HLS and back, with the component held to 0..255: lightness 250 plus
// 20 becomes 255. The cut-off part is lost, so decreasing by 20 afterwards does not return to 250.
// Every entry raises its own notice unless the caller defers first.
void UColorSet::adjust(Hls component, int amount) {
  for (int32_t i = 0; i < getCount(); ++i) {
    UColor colour = UColor::UColorFromRGB(colors_[size_t(i)]);
    int hue = 0, lightness = 0, saturation = 0;
    colour.getHLS(hue, lightness, saturation);
    // A reference, so the clamped result lands in the variable that setHLS receives.
    int& value = component == Hls::kLightness ? lightness : saturation;
    value = std::clamp(value + amount, 0, 255);
    colour.setHLS(hue, lightness, saturation);
    colors_[size_t(i)] = colour.toRGB();
    notifyChange(kColorsChanged);
  }
}

void UColorSet::increaseSaturation(int amount) { adjust(Hls::kSaturation, amount); }
void UColorSet::decreaseSaturation(int amount) { adjust(Hls::kSaturation, -amount); }
void UColorSet::increaseLightness(int amount) { adjust(Hls::kLightness, amount); }
void UColorSet::decreaseLightness(int amount) { adjust(Hls::kLightness, -amount); }

// Deferral does not nest: one call with false ends it however many calls began it, and reports
// once if change bits are pending.
void UColorSet::setDeferred(bool deferred) {
  if (deferred) {
    flags_ |= kDeferred;
    return;
  }
  if (!(flags_ & kDeferred)) return;
  flags_ &= uint16_t(~kDeferred);
  if (flags_ & kChangeBits) {
    changed(1);
    flags_ &= uint16_t(~kChangeBits);
  }
}

// Current entries go through insertColor, so the scheme can override a stored colour and
// dependants are told; defaults are kept as read, silently.
void UColorSet::appendRead(const CmText& name, uint32_t colour, bool toDefaults) {
  const UColor value = UColor::UColorFromRGB(colour);
  if (!toDefaults) {
    insertColor(name.text(), value, -1);
    return;
  }
  defaultNames_.push_back(name);
  defaultColors_.push_back(value.toRGB());
}

bool UColorSet::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = goodStream(archive);
  return stream && name_.writeToStream(*stream) && writeEntries(*stream, names_, colors_) &&
         writeEntries(*stream, defaultNames_, defaultColors_) && stream->writeBool(isFixedSize());
}

// Reads in writeBinary's order: name, entries, defaults, fixed size. The old contents are cleared
// first, so a failure part way leaves only what was read until then, and the fixed-size flag is
// changed only when everything succeeded.
bool UColorSet::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = goodStream(archive);
  if (!stream) return false;
  removeAll();
  clearDefaults();
  if (!name_.readFromStream(*stream)) return false;
  auto toEntries = [this](const CmText& name, uint32_t colour) { appendRead(name, colour, false); };
  auto toDefaults = [this](const CmText& name, uint32_t colour) { appendRead(name, colour, true); };
  bool ok = readEntries(*stream, toEntries) && readEntries(*stream, toDefaults);
  bool fixed = false;
  ok = ok && stream->readBool(fixed);
  if (ok) setFixedSize(fixed);
  return ok;
}

bool UColorSet::storeState(FAttributeStore& attributes) {
  if (!attributes.isKindOf("FAttributes")) return false;
  auto& set = static_cast<FAttributes&>(attributes);
  set.setString("SetName", name_.text());
  storeEntries(set, "Set", names_, colors_);
  storeEntries(set, "DefSet", defaultNames_, defaultColors_);
  // Written only when set; restoreState takes a missing value as not fixed.
  if (isFixedSize()) set.setInt("FixedSize", 1);
  return true;
}

bool UColorSet::restoreState(FAttributeStore& attributes) {
  if (!attributes.isKindOf("FAttributes")) return false;
  auto& set = static_cast<FAttributes&>(attributes);
  CmText name;
  // A store without "SetName" leaves the present name, which then forms the scheme keys for the
  // entries restored below.
  if (set.getString("SetName", name)) name_ = name;
  removeAll();
  clearDefaults();
  restoreEntries(set, "Set", [this](const CmText& entry, uint32_t colour) {
    appendRead(entry, colour, false);
  });
  restoreEntries(set, "DefSet", [this](const CmText& entry, uint32_t colour) {
    appendRead(entry, colour, true);
  });
  int64_t fixed = 0;
  setFixedSize(set.getInt64("FixedSize", fixed) && fixed > 0);
  return true;
}
