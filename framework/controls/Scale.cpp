/*
 * Converts between item numbers and positions along one axis, and keeps a zoom factor in step with
 * an integer value that a control can edit. Stored sizes are unzoomed: zoomedSize applies the zoom
 * to results, and getIndexAt takes it out of an incoming offset. setZoom writes the square root of
 * the zoom's place in its range to the value, and update squares it on the way back. The searches
 * and walks need the size table's keys sorted and distinct, which setItemSize and removeItem keep
 * by renumbering. UZoomValue applies the same square law inside the value itself.
 */
#include "framework/controls/Scale.h"

#include <cmath>
#include <new>

#include "framework/io/Message.h"

CM_REGISTER_CLASS(UScale, CmObject, 0);
CM_REGISTER_CLASS(UZoomValue, UIntValue, 0);

namespace {

constexpr int32_t kZoomSteps = 10000;

// A NaN zoom or range end would poison every offset; such a zoom stays where it was.
bool isNumber(double value) { return value == value; }

}  // namespace

// ---- UScale

UScale::UScale(double zoom, double zoomMin, double zoomMax)
    : zoomMin_(zoomMin), zoomMax_(zoomMax), zoomValue_(new UIntValue(0, kZoomSteps)) {
  sizes_.reserve(10);
  zoomValue_->addDependent(this);
  setZoom(zoom);
  // Set last, so that the setZoom above does not send changed(1) from a half-built scale.
  notifying_ = true;
}

UScale::UScale(const UScale& other)
    : CmObject(other),
      sizes_(other.sizes_),
      notifying_(other.notifying_),
      userWord1_(other.userWord1_),
      userWord2_(other.userWord2_),
      unitSize_(other.unitSize_),
      zoom_(other.zoom_),
      zoomMin_(other.zoomMin_),
      zoomMax_(other.zoomMax_),
      zoomValue_(other.zoomValue_),
      editTarget_(other.editTarget_),
      state_(other.state_) {
  // Both scales now depend on one value, so update in each maps an edit onto that scale's own
  // range.
  if (zoomValue_) {
    zoomValue_->addRef();
    zoomValue_->addDependent(this);
  }
}

UScale::~UScale() {
  if (zoomValue_) {
    zoomValue_->removeDependent(this);
    // A copy sharing the value may have become its target since, so only this scale's own claim is
    // cleared, and before the reference is given up.
    if (zoomValue_->getTargetObject() == this) zoomValue_->setTarget(nullptr, 0, false);
    zoomValue_->release();
  }
}

bool UScale::sendsZoomEditBrackets() const {
  return zoomValue_ && (zoomValue_->getFlags() & UValue::kReportEdits);
}

void UScale::setSendZoomEditBrackets(bool on) {
  if (zoomValue_) zoomValue_->setReportEdits(on);
}

void UScale::setZoomedGeometry(bool on) {
  state_ = on ? uint16_t(state_ | kZoomed) : uint16_t(state_ & ~kZoomed);
}

// Clamps the zoom, then places the value by the inverse of the square law: in a range of 0 to 4, a
// zoom of 1 gives sqrt(1 / 4) = 0.5, half way along.
void UScale::setZoom(double zoom) {
  if (!isNumber(zoom)) return;
  zoom_ = zoom;
  if (zoom_ < zoomMin_) zoom_ = zoomMin_;
  if (zoom_ > zoomMax_) zoom_ = zoomMax_;
  const double span = zoomMax_ - zoomMin_;
  const double position = span > 0 ? std::sqrt((zoom_ - zoomMin_) / span) : 0.0;
  if (zoomValue_) zoomValue_->setNormalized(float(position));
  if (notifying_) {
    // Size changes send the same hint 1; this bit, read through getScaleState, marks the change as
    // a zoom until afterChanged clears it.
    state_ |= kAnnouncingZoom;
    changed(1);
  }
}

UIntValue* UScale::getZoomValue() {
  if (zoomValue_) zoomValue_->setTarget(this, 0, false);
  return zoomValue_;
}

void UScale::setZoomRange(double zoomMin, double zoomMax) {
  if (!isNumber(zoomMin) || !isNumber(zoomMax) || zoomMin >= zoomMax) return;
  if (zoomMin == zoomMin_ && zoomMax == zoomMax_) return;
  zoomMin_ = zoomMin;
  zoomMax_ = zoomMax;
  // setZoom has no equality test, so passing the current zoom still clamps it to the new range and
  // moves the value to its new place.
  setZoom(zoom_);
}

void UScale::setUnitSize(int32_t size) {
  unitSize_ = size;
  if (notifying_) changed(1);
}

// Takes 64 bits so that getOffset's sum is narrowed only after the zoom has been applied.
int32_t UScale::zoomedSize(int64_t size) const {
  if (!(state_ & kZoomed)) return truncateToInt32(double(size));
  return truncateToInt32(double(size) * zoom_);
}

int32_t UScale::getUnitSize() const { return zoomedSize(unitSize_); }

// Binary search for the first key not less than the wanted one. low ends at the table's size when
// every key is smaller, hence the range test before the comparison.
int32_t UScale::findKey(int32_t key) const {
  size_t low = 0, high = sizes_.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (sizes_[mid].key < key)
      low = mid + 1;
    else
      high = mid;
  }
  return low < sizes_.size() && sizes_[low].key == key ? int32_t(low) : -1;
}

// Resizes a listed item in place, but treats an unlisted one as newly inserted: with keys 2 and 5,
// setting item 3 gives keys 2, 3 and 6. A size that is already set returns early and announces
// nothing.
int32_t UScale::setItemSize(int32_t key, int32_t size, int32_t) {
  const int32_t at = findKey(key);
  if (at >= 0) {
    if (sizes_[size_t(at)].size == size) return 0;
    sizes_[size_t(at)].size = size;
  } else {
    // After the last entry whose key is not greater; the items after it move down by one.
    size_t position = 0;
    while (position < sizes_.size() && sizes_[position].key <= key) ++position;
    try {
      if (sizes_.size() == sizes_.capacity()) sizes_.reserve(sizes_.size() + 10);
      sizes_.insert(sizes_.begin() + std::ptrdiff_t(position), SizeEntry{key, size});
    } catch (const std::bad_alloc&) {
      // The keys have not been renumbered yet, so the table stays as it was.
      return 0;
    }
    for (size_t i = position + 1; i < sizes_.size(); ++i) ++sizes_[i].key;
  }
  if (notifying_) changed(1);
  return 0;
}

// With keys 2, 4 and 6, removing item 4 leaves 2 and 5, while removing item 3 leaves 2, 3 and 5.
void UScale::removeItem(int32_t key) {
  const int32_t at = findKey(key);
  if (at >= 0) sizes_.erase(sizes_.begin() + at);
  // The items after the removed one move up, whether or not it had a size of its own.
  for (SizeEntry& entry : sizes_)
    if (entry.key > key) --entry.key;
}

void UScale::clearSizes() {
  sizes_.clear();
  if (notifying_) changed(1);
}

int32_t UScale::getSizeAt(int32_t position) const {
  if (position < 0 || size_t(position) >= sizes_.size()) return 0;
  return zoomedSize(sizes_[size_t(position)].size);
}

// Gives the end of item index, counted from 1, which is also the start of the next one. With a
// unit of 20 and item 3 sized 50, index 5 gives 2 * 20 + 50 + 2 * 20 = 130.
bool UScale::getOffset(int32_t index, int32_t* out, int32_t) const {
  const int64_t unit = unitSize_;
  int64_t p = 0, previous = 0;
  for (const SizeEntry& entry : sizes_) {
    if (entry.key > index) break;
    const int64_t gap = int64_t(entry.key) - previous - 1;
    if (gap > 0) p += unit * gap;
    p += entry.size;
    previous = entry.key;
  }
  if (previous < index) p += (int64_t(index) - previous) * unit;
  if (out) *out = zoomedSize(p);
  return true;
}

// Counts the whole items before the offset, so the result is one less than the key of the item
// holding it. With a unit of 20 and item 3 sized 50, offset 45 passes items 1 and 2 and gives 2.
bool UScale::getIndexAt(int32_t offset, int32_t* out) const {
  int64_t at = offset;
  if ((state_ & kZoomed) && zoom_ > 0) at = truncateToInt32(double(offset) / zoom_);
  const int64_t unit = unitSize_;
  // Items of no size take no room: a uniform stretch then holds no index.
  auto itemsIn = [unit](int64_t length) { return unit > 0 ? length / unit : 0; };
  int64_t count = 0, pos = 0, previous = 0;
  bool inside = false;
  for (const SizeEntry& entry : sizes_) {
    const int64_t gap = int64_t(entry.key) - previous - 1;
    if (gap > 0) {
      const int64_t end = pos + unit * gap;
      if (at < end) {
        count += itemsIn(at - pos);
        inside = true;
        break;
      }
      count += gap;
      pos = end;
    }
    pos += entry.size;
    if (at < pos) {
      inside = true;
      break;
    }
    ++count;
    previous = entry.key;
  }
  // Beyond the last sized item the rest is uniform; the count goes on, but the result is false.
  if (!inside) count += itemsIn(at - pos);
  if (out) *out = truncateToInt32(double(count));
  return inside;
}

// Unlike zoomedSize, these conversions use the zoom whether or not kZoomed is set.
int32_t UScale::toUnzoomed(double value) const {
  return zoom_ != 0 ? truncateToInt32(value / zoom_) : 0;
}
int32_t UScale::toUnzoomed(int32_t value) const { return toUnzoomed(double(value)); }
int32_t UScale::toZoomed(double value) const { return truncateToInt32(value * zoom_); }
int32_t UScale::toZoomed(int32_t value) const { return toZoomed(double(value)); }

// Compares the zoom, its range and the sizes; the state bits, user words and edit target do not
// count.
bool UScale::isEqual(const CmObject* other) const {
  if (other == this) return true;
  if (!other || !other->isKindOf("UScale")) return false;
  const auto* scale = static_cast<const UScale*>(other);
  if (scale->zoomMin_ != zoomMin_ || scale->zoomMax_ != zoomMax_ || scale->zoom_ != zoom_ ||
      scale->unitSize_ != unitSize_ || scale->sizes_.size() != sizes_.size())
    return false;
  for (size_t i = 0; i < sizes_.size(); ++i)
    if (scale->sizes_[i].key != sizes_[i].key || scale->sizes_[i].size != sizes_[i].size)
      return false;
  return true;
}

// Squares the value's position back into a zoom: 0.5 in a range of 0 to 4 gives 1. A zoom that
// already matches is not set and announced again.
void UScale::update(CmObject* sender, int32_t hint) {
  CmObject::update(sender, hint);
  if (!sender || sender != zoomValue_) return;
  const double n = zoomValue_->getNormalized();
  const double zoom = zoomMin_ + (zoomMax_ - zoomMin_) * n * n;
  if (zoom != zoom_) setZoom(zoom);
}

// Edit brackets from this scale's own zoom value go to the edit target with the scale attached, so
// that the target can tell which scale is being edited.
int UScale::notify(FMessage& message) {
  if ((message.isName("BeginEdit") || message.isName("EndEdit")) && editTarget_ && zoomValue_ &&
      message.getObject("Value") == zoomValue_) {
    message.setObject("Scale", this, false);
    editTarget_->notify(message);
    return 1;
  }
  return CmObject::notify(message);
}

// ---- UZoomValue

UZoomValue::UZoomValue(double zoomMin, int32_t zoomMax)
    : UIntValue(0, kZoomSteps), zoomMin_(zoomMin), zoomMax_(double(zoomMax)) {}

// Both the step and the zoom are stored before dependants are told, so they read a matching pair.
// With a zoom range of 0 to 2, step 5000 of 10000 gives 2 * 0.25 = 0.5.
void UZoomValue::setValue(int32_t value) {
  value = clamp(value);
  if (value == value_) return;
  value_ = value;
  const double span = double(max_) - double(min_);
  const double d = span != 0 ? (double(value) - min_) / span : 0.0;
  zoom_ = zoomMin_ + (zoomMax_ - zoomMin_) * d * d;
  changed(kHintChanged);
}

void UZoomValue::setZoom(double zoom) {
  if (!isNumber(zoom)) return;
  if (zoom < zoomMin_) zoom = zoomMin_;
  if (zoom > zoomMax_) zoom = zoomMax_;
  if (zoom == zoom_) return;
  zoom_ = zoom;
  const double span = zoomMax_ - zoomMin_;
  const double d = span != 0 ? std::sqrt((zoom - zoomMin_) / span) : 0.0;
  // Written directly, since setValue would recompute the zoom from the whole step and lose the
  // exact one: 0.3 in a range of 0 to 2 falls between two steps.
  value_ = truncateToInt32(double(min_) + d * (double(max_) - double(min_)));
  changed(kHintChanged);
}

void UZoomValue::setZoomRange(double zoomMin, double zoomMax) {
  if (!isNumber(zoomMin) || !isNumber(zoomMax) || zoomMin >= zoomMax) return;
  zoomMax_ = zoomMax;
  zoomMin_ = zoomMin;
  const double old = zoom_;
  zoom_ = old + 1;  // so that setZoom cannot stop at its equality test
  setZoom(old);
}
