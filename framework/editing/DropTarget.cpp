/*
 * Connects the framework's views with OLE drag and drop in both directions. A drag begun here
 * builds a UDragPack, which becomes the process-wide current package, and doDragDrop hands its
 * system objects to the OLE loop. A window's drop target joins that package or builds one from a
 * foreign data object, then passes enter, move, drop and leave on to it. The package looks for an
 * accepting view, registers as its dependent and shows feedback while the view accepts. The
 * globals hold one drag at a time, and ownsDrag_ tells which package must release the system
 * objects.
 */
#include "framework/editing/DropTarget.h"

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/editing/TextItems.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/Scheme.h"

CM_REGISTER_CLASS(UDataPackage, CmObject, 0);
CM_REGISTER_CLASS(UDragPack, UDataPackage, 0);

// The copy shares the item objects and takes a reference to each, matched by the release in
// removeAll.
UDataPackage::UDataPackage(const UDataPackage& other) : CmObject(other), items_(other.items_) {
  for (CmObject* item : items_) item->addRef();
}

UDataPackage::~UDataPackage() { UDataPackage::removeAll(); }

void UDataPackage::removeAll() {
  // The list is emptied before the releases, so an item whose destruction reaches back into the
  // package finds no half-released entries.
  std::vector<CmObject*> items;
  items.swap(items_);
  for (CmObject* item : items) item->release();
}

bool UDataPackage::add(CmObject* item) {
  if (!item) return false;
  // The package takes its own reference and the caller keeps its own, which is why fromDataObject
  // releases each new item after adding it.
  item->addRef();
  items_.push_back(item);
  return true;
}

CmObject* UDataPackage::getItem(int32_t index, const char* className) const {
  // The index counts items of every class, so a caller after one class walks the whole range and
  // skips the nulls. The pointer returned carries no reference of its own.
  if (index < 0 || index >= getCount()) return nullptr;
  CmObject* item = items_[size_t(index)];
  return !className || item->isKindOf(className) ? item : nullptr;
}

// DROPFILES ---------------------------------------------------------------------------------

std::vector<std::string> readDropFileNames(const void* block, size_t size, size_t maxNames) {
  // The block is a DROPFILES header, then zero-ended names, then an empty name that closes the
  // list. Reading stops at that empty name, at the block's end or at maxNames, and keeps what was
  // read so far.
  std::vector<std::string> names;
  if (!block || size < sizeof(DROPFILES)) return names;
  DROPFILES record;
  std::memcpy(&record, block, sizeof record);
  const auto* bytes = static_cast<const unsigned char*>(block);
  size_t at = record.pFiles;
  // Names must start behind the header and inside the block. With the 20-byte header and a 31-byte
  // block, an offset of 20 is taken while 19 and 31 give an empty list.
  if (at < sizeof(DROPFILES) || at >= size) return names;
  while (names.size() < maxNames && at < size) {
    if (!record.fWide) {
      const void* end = std::memchr(bytes + at, 0, size - at);
      if (!end) break;  // not ended inside the block
      const size_t length = size_t(static_cast<const unsigned char*>(end) - (bytes + at));
      if (length == 0) break;
      // A name too long for a path buffer is left out, but the position still moves past it, so
      // the names behind it are read.
      if (length < size_t(FPath::kMaxPath))
        names.emplace_back(reinterpret_cast<const char*>(bytes + at), length);
      at += length + 1;
      continue;
    }
    // Wide names: 16-bit units, read unaligned.
    size_t length = 0;
    bool ended = false;
    std::wstring wide;
    for (size_t unit = at; unit + 2 <= size; unit += 2) {
      uint16_t c;
      std::memcpy(&c, bytes + unit, 2);
      if (c == 0) {
        ended = true;
        break;
      }
      // Storage stops at kMaxPath units while length goes on counting, because the full length is
      // needed to find the next name.
      if (length < size_t(FPath::kMaxPath)) wide.push_back(wchar_t(c));
      ++length;
    }
    if (!ended || length == 0) break;
    // Counted in units but advanced in bytes, the zero included: a name of 4 units at offset 20
    // puts the next one at 30.
    at += (length + 1) * 2;
    if (length >= size_t(FPath::kMaxPath)) continue;
    char name[FPath::kMaxPath];
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), name,
                                      FPath::kMaxPath - 1, nullptr, &lossy);
    // A name with characters the ANSI code page had to replace is dropped, since the altered text
    // would no longer name the same file.
    if (n > 0 && !lossy) names.emplace_back(name, size_t(n));
  }
  return names;
}

// Paths are written as ANSI, fWide staying 0. Two paths of 4 characters give 20 + 5 + 5 + 1 = 31
// bytes, the last zero being the empty name that ends the list.
std::string makeDropFilesBlock(const std::vector<std::string>& paths) {
  DROPFILES record{};
  record.pFiles = sizeof(DROPFILES);
  std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
  for (const std::string& path : paths) bytes.append(path).push_back('\0');
  bytes.push_back('\0');
  return bytes;
}

// The drag ------------------------------------------------------------------------------------

namespace {

// Not counted: the package's destructor clears it. The two system objects below do hold one
// reference each, given back by releaseSystemObjects.
UDragPack* gCurrent = nullptr;
IDropSource* gDropSource = nullptr;
IDataObject* gDataObject = nullptr;
bool gConvertDroppedPaths = false;

void releaseSystemObjects() {
  if (gDropSource) gDropSource->Release();
  if (gDataObject) gDataObject->Release();
  gDropSource = nullptr;
  gDataObject = nullptr;
}

// One reference count shared by the system objects below; release deletes at 0.
template <class Interface>
class ComObject : public Interface {
 public:
  // The count starts at 0, so whoever creates an object must call AddRef before handing it out. A
  // Release without it would wrap the unsigned count and the object would never be deleted.
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, __uuidof(Interface))) {
      *object = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  ULONG references_ = 0;
};

class UDropSource final : public ComObject<IDropSource> {
 public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    return dropSourceContinue(escape != FALSE, keys);
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return dropSourceFeedback(); }
};

class UDragFormatEnumerator final : public ComObject<IEnumFORMATETC> {
 public:
  explicit UDragFormatEnumerator(const std::vector<uint16_t>& formats) : formats_(formats) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
    // With two formats and a request for three, both are written, fetched becomes 2 and S_FALSE
    // tells the caller that the list ran out.
    if (!out && count > 0) return E_POINTER;
    ULONG got = 0;
    while (got < count && position_ < formats_.size()) {
      out[got] = FORMATETC{formats_[position_], nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
      ++got;
      ++position_;
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    // Compared by subtraction, which cannot overflow because position_ stays within the list. At
    // position 1 of 2, skipping 2 goes to the end and returns S_FALSE.
    if (count > formats_.size() - position_) {
      position_ = formats_.size();
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override {
    if (!out) return E_POINTER;
    auto* copy = new (std::nothrow) UDragFormatEnumerator(formats_);
    *out = copy;
    if (!copy) return E_OUTOFMEMORY;
    // A clone continues from the same position, not from the start, and leaves with one reference
    // for the caller.
    copy->position_ = position_;
    copy->AddRef();
    return S_OK;
  }

 private:
  std::vector<uint16_t> formats_;
  size_t position_ = 0;
};

HRESULT giveBytes(const std::string& bytes, STGMEDIUM* medium) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!memory) return E_OUTOFMEMORY;
  void* into = GlobalLock(memory);
  if (!into) {
    GlobalFree(memory);
    return E_OUTOFMEMORY;
  }
  // The medium is filled in after the copy has succeeded. With no pUnkForRelease, the receiver
  // owns the memory and frees it through ReleaseStgMedium.
  std::memcpy(into, bytes.data(), bytes.size());
  GlobalUnlock(memory);
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = memory;
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

// The current drag's items as the system's formats.
class UDragDataObject final : public ComObject<IDataObject> {
 public:
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    // The package is looked up at each request, so the data reflects the items it holds at that
    // moment and nothing is served once no drag is current.
    UDragPack* pack = UDragPack::getCurrent();
    if (!pack || !(format->tymed & TYMED_HGLOBAL)) return E_UNEXPECTED;
    if (format->cfFormat == CF_HDROP) {
      std::vector<std::string> paths;
      for (int32_t i = 0; i < pack->getCount(); ++i) {
        // getItem gives null for items of other classes, and paths that come out empty are passed
        // over too; the request fails when none remain.
        if (auto* path = static_cast<FNPath*>(pack->getItem(i, "FNPath"))) {
          char native[FPath::kMaxPath] = {};
          path->getFullPathBuffer(native);
          if (*native) paths.emplace_back(native);
        }
      }
      if (paths.empty()) return E_UNEXPECTED;
      return giveBytes(makeDropFilesBlock(paths), medium);
    }
    if (format->cfFormat == CF_TEXT) {
      std::string text;
      for (int32_t i = 0; i < pack->getCount(); ++i) {
        // The first item that can be written as text supplies the whole answer; later ones are not
        // joined to it.
        if (!writeItemText(pack->getItem(i), text)) continue;
        text.push_back('\0');  // readers of CF_TEXT stop at the zero
        return giveBytes(text, medium);
      }
    }
    return E_UNEXPECTED;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    if (!format) return E_INVALIDARG;
    return format->cfFormat == CF_TEXT || format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    if (!out) return E_POINTER;
    // Without a current package the enumerator is simply empty, so a null result is left to mean
    // that memory ran out.
    UDragPack* pack = UDragPack::getCurrent();
    *out = createFormatEnumerator(pack ? dragFormats(*pack) : std::vector<uint16_t>());
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

bool isDesktop(const UView* view) { return view == &UDesktop::get(); }

int modifiersOfKeys(uint32_t keys) {
  return ((keys & MK_SHIFT) ? UDragPack::kShift : 0) | ((keys & MK_ALT) ? UDragPack::kAlt : 0) |
         ((keys & MK_CONTROL) ? UDragPack::kCtrl : 0);
}

// Kept as one mask because the two axis locks are tested and cleared together.
constexpr uint32_t kLocks = UDragPack::kLockHorizontal | UDragPack::kLockVertical;

}  // namespace

int32_t dropSourceContinue(bool escapePressed, uint32_t keyState) {
  // Escape wins over a released button. The drop comes when neither the left nor the right button
  // is down, so letting go of one while holding the other continues the drag.
  if (escapePressed) return DRAGDROP_S_CANCEL;
  if (!(keyState & (MK_LBUTTON | MK_RBUTTON))) return DRAGDROP_S_DROP;
  return S_OK;
}

int32_t dropSourceFeedback() { return DRAGDROP_S_USEDEFAULTCURSORS; }

IEnumFORMATETC* createFormatEnumerator(const std::vector<uint16_t>& formats) {
  auto* enumerator = new (std::nothrow) UDragFormatEnumerator(formats);
  // The caller receives the one reference, or null when the allocation failed.
  if (enumerator) enumerator->AddRef();
  return enumerator;
}

std::vector<uint16_t> dragFormats(const UDataPackage& package) {
  // Each format is listed once however many items offer it, text ahead of files.
  bool text = false, files = false;
  for (int32_t i = 0; i < package.getCount(); ++i) {
    CmObject* item = package.getItem(i);
    text = text || canWriteItemText(item);
    files = files || item->isKindOf("FNPath");
  }
  std::vector<uint16_t> formats;
  if (text) formats.push_back(CF_TEXT);
  if (files) formats.push_back(CF_HDROP);
  return formats;
}

UDragPack::UDragPack() = default;

UDragPack::UDragPack(CmObject* first, UView* source, int32_t options) : source_(source) {
  // The source is counted, so it outlives the drag even if its window lets go of it; the
  // destructor gives the reference back.
  if (source_) source_->addRef();
  if (options & kConstrain) flags_ |= kConstrainAllowed;
  if (options & kConstrainToo) flags_ |= kConstrainAllowedToo;
  if (options & kCopy) flags_ |= kCopyAllowed;
  if (options & kAlwaysConstrain) flags_ |= kConstrainAlways;
  // One drag at a time: an older package loses the process-wide drag.
  if (gCurrent) gCurrent->ownsDrag_ = false;
  gCurrent = this;
  ownsDrag_ = true;
  if (UController* controller = UController::get()) controller->getMouseDownPosition(downPoint_);
  // downPoint_ and currentPoint_ are in screen coordinates, while startPoint_ is converted to the
  // source's own. Drag rectangles and axis locks are measured from startPoint_.
  currentPoint_ = downPoint_;
  startPoint_ = downPoint_;
  if (source_) source_->screenToLocal(startPoint_);
  // The package that lost the drag will no longer release its system objects, so it is done here
  // before the new ones are stored.
  releaseSystemObjects();
  gDropSource = new UDropSource;
  gDropSource->AddRef();
  gDataObject = new UDragDataObject;
  gDataObject->AddRef();
  if (first) add(first);
}

UDragPack::UDragPack(const UDragPack& other)
    : UDataPackage(other),
      lastModifiers_(other.lastModifiers_),
      dragRect_(other.dragRect_),
      currentPoint_(other.currentPoint_),
      downPoint_(other.downPoint_),
      grabOffset_(other.grabOffset_),
      startPoint_(other.startPoint_),
      source_(other.source_),
      flags_(other.flags_ & ~uint32_t(kFeedbackShown | kTargetAccepts)),
      dropResult_(other.dropResult_) {
  // The copy has no target and shows nothing, hence the two cleared flags. It does not become the
  // current drag either, and counts the source on its own.
  if (source_) source_->addRef();
}

UDragPack::~UDragPack() {
  // The target is left first, so no view keeps this package as a dependent. The system objects are
  // released only while the package still owns the drag; otherwise they belong to a newer one.
  setTarget(nullptr);
  if (ownsDrag_) releaseSystemObjects();
  releaseMedium();
  delete filter_;
  delete feedback_;
  if (gCurrent == this) gCurrent = nullptr;
  if (source_) source_->release();
}

UDragPack* UDataPackage::fromDataObject(IDataObject* data) {
  auto* pack = new UDragPack;
  pack->flags_ = UDragPack::kFromOutside;
  if (gCurrent) gCurrent->ownsDrag_ = false;
  releaseSystemObjects();
  gCurrent = pack;
  if (!data) return pack;
  // Borrowed for the duration of this call, so that makeItem can ask for text; no reference is
  // taken.
  pack->dataObject_ = data;
  pack->takeOutsideFiles(data);
  // A file drop gives one item per name, so an empty name list gives none. Anything else gets a
  // single try, which makeItem answers from CF_TEXT.
  const size_t count = pack->hdrop_ ? pack->dropNames_.size() : 1;
  for (size_t i = 0; i < count; ++i) {
    if (CmObject* item = pack->makeItem(int32_t(i))) {
      pack->add(item);
      item->release();
    }
  }
  pack->dataObject_ = nullptr;  // kept again by enterDrag, for the drag only
  if (gConvertDroppedPaths) pack->convertPaths();
  return pack;
}

void UDragPack::takeOutsideFiles(IDataObject* data) {
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return;
  if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
    ReleaseStgMedium(&medium);
    return;
  }
  // The memory is kept instead of going back through ReleaseStgMedium; from here releaseMedium has
  // to free it.
  hdrop_ = medium.hGlobal;
  mediumOwner_ = medium.pUnkForRelease;
  // The block is checked against its size before any name is read.
  hdropSize_ = GlobalSize(medium.hGlobal);
  if (const void* bytes = GlobalLock(medium.hGlobal)) {
    dropNames_ = readDropFileNames(bytes, hdropSize_);
    GlobalUnlock(medium.hGlobal);
  }
}

void UDragPack::releaseMedium() {
  if (!hdrop_) return;
  // Follows the rule of the storage medium: the owner object frees the memory if there is one,
  // otherwise the receiver does. Clearing hdrop_ makes a second call do nothing.
  if (mediumOwner_)
    mediumOwner_->Release();
  else
    GlobalFree(static_cast<HGLOBAL>(hdrop_));
  hdrop_ = nullptr;
  mediumOwner_ = nullptr;
  dropNames_.clear();
}

CmObject* UDragPack::makeItem(int32_t index) {
  if (hdrop_) {
    if (index < 0 || size_t(index) >= dropNames_.size()) return nullptr;
    const std::string& name = dropNames_[size_t(index)];
    const DWORD attributes = GetFileAttributesA(name.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass the directory test, so it is
    // excluded first; a name that cannot be looked up counts as a file.
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    auto* path = new FNPath(name.c_str(), folder ? FPath::kFolder : FPath::kFile);
    FNFileSystem::instance().resolveShellLink(path);
    return path;
  }
  if (!dataObject_) return nullptr;
  FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(dataObject_->GetData(&format, &medium))) return nullptr;
  CmObject* item = nullptr;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    if (const void* bytes = GlobalLock(medium.hGlobal)) {
      item = readItemText(bytes, GlobalSize(medium.hGlobal));
      GlobalUnlock(medium.hGlobal);
    }
  }
  ReleaseStgMedium(&medium);
  return item;
}

UDragPack* UDragPack::getCurrent() { return gCurrent; }
IDropSource* UDragPack::getDropSource() { return gDropSource; }
IDataObject* UDragPack::getDataObject() { return gDataObject; }
void UDragPack::setConvertDroppedPaths(bool on) { gConvertDroppedPaths = on; }

int UDragPack::notify(FMessage& message) {
  // Idle is answered here and goes no further up.
  if (message.isName("Idle")) return 1;
  return UDataPackage::notify(message);
}

// Views can be destroyed while they answer a drag call. Clearing target_ here is what lets moveTo,
// autoScroll and findTarget notice it by testing the member afterwards.
void UDragPack::update(CmObject* changed, int32_t hint) {
  // A going view: leave its dependents too, or a view made later at its address would tell
  // this package.
  if (changed && changed == target_ && hint == 2) {
    target_->removeDependent(this);
    target_ = nullptr;
    flags_ &= ~uint32_t(kTargetAccepts);
  }
}

bool UDragPack::add(CmObject* item) {
  UDataPackage::add(item);
  return true;
}

void UDragPack::setDragRect(const URect& rect) {
  dragRect_ = rect;
  // The distance from the rectangle's corner to the grab point. A start at (30, 40) in a rectangle
  // at (10, 15) gives (20, 25), so with the mouse at (200, 100) the frame is drawn from (180, 75).
  grabOffset_ = UPoint(startPoint_.x - rect.left, startPoint_.y - rect.top);
}

int32_t UDragPack::doDragDrop() {
  if (!ownsDrag_ || !gDropSource || !gDataObject) return kNotDropped;
  // The answer comes from dropAt, which sets dropResult_ when a view of this process takes the
  // drop; the effect OLE reports is not used.
  dropResult_ = kNotDropped;
  addRef();  // the drag loop may end anywhere: keep this package for its length
  DWORD effect = DROPEFFECT_NONE;
  DoDragDrop(gDataObject, gDropSource, DROPEFFECT_MOVE | DROPEFFECT_COPY, &effect);
  const int32_t result = dropResult_;
  release();
  return result;
}

bool UDragPack::isCopy(int modifiers) const {
  // The package's own permission comes before the filter, so a filter cannot turn a drag into a
  // copy when kCopy was not given. Without a filter, Alt means copy.
  if (!(flags_ & kCopyAllowed)) return false;
  return filter_ ? filter_->isCopy(modifiers) : (modifiers & kAlt) != 0;
}

bool UDragPack::isConstrained(int modifiers) const {
  return filter_ ? filter_->isConstrained(modifiers) : (modifiers & kCtrl) != 0;
}

void UDragPack::setFeedback(UDragFeedback* feedback) {
  if (feedback == feedback_) return;
  const bool shown = (flags_ & kFeedbackShown) != 0;
  // The old feedback has to remove its own drawing before it is deleted, and the new one then
  // appears in the same state. The package owns whichever object is set.
  if (shown) hideDefaultFeedback();
  delete feedback_;
  feedback_ = feedback;
  if (shown) showDefaultFeedback();
}

void UDragPack::setFilter(UDragModifierFilter* filter) {
  if (filter == filter_) return;
  delete filter_;
  filter_ = filter;
}

void UDragPack::drawDragFrame(const UPoint& point) {
  URect frame(dragRect_);
  frame.moveTopLeftTo(UPoint(point.x - grabOffset_.x, point.y - grabOffset_.y));
  const UWindowDC screen(nullptr);
  if (!screen.get()) return;
  LOGBRUSH brush{BS_SOLID, RGB(0, 0, 0), 0};
  const UGdiHandle<HPEN> pen(ExtCreatePen(PS_GEOMETRIC | PS_DOT, 2, &brush, 0, nullptr));
  // With R2_NOTXORPEN, drawing the same frame twice restores the screen. Hiding and moving the
  // frame depend on this, so each erase must use the exact point of the last draw.
  const int oldMode = SetROP2(screen.get(), R2_NOTXORPEN);
  {
    const USelection dotted(screen.get(), pen.get());
    const USelection hollow(screen.get(), GetStockObject(NULL_BRUSH));
    Rectangle(screen.get(), frame.left, frame.top, frame.right, frame.bottom);
  }
  SetROP2(screen.get(), oldMode);
}

void UDragPack::showDefaultFeedback() {
  // The flag keeps the calls paired; a second draw at the same point would erase the frame instead
  // of showing it.
  if (flags_ & kFeedbackShown) return;
  if (feedback_) {
    feedback_->show(this, target_);
  } else {
    framePoint_ = currentPoint_;
    drawDragFrame(framePoint_);
  }
  flags_ |= kFeedbackShown;
}

void UDragPack::hideDefaultFeedback() {
  if (!(flags_ & kFeedbackShown)) return;
  if (feedback_)
    feedback_->hide(this, target_);
  else
    drawDragFrame(framePoint_);
  flags_ &= ~uint32_t(kFeedbackShown);
}

void UDragPack::setTarget(UView* view) {
  // Setting the same view again must not register twice as its dependent.
  if (view == target_) return;
  if (target_) target_->removeDependent(this);
  target_ = view;
  if (target_) target_->addDependent(this);
}

UPoint UDragPack::local(const UView* view, const UPoint& screen) const {
  UPoint point(screen);
  // The desktop's coordinates are taken to be the screen's, so its points pass unchanged.
  if (!isDesktop(view)) view->screenToLocal(point);
  return point;
}

void UDragPack::enterDrag(UView* window, IDataObject* data) {
  window_ = window;
  dataObject_ = data;
}

void UDragPack::moveTo(const UPoint& screen) {
  if (!window_) return;
  UController* controller = UController::get();
  const int modifiers = controller ? controller->updateModifiers() : 0;
  UPoint point(screen);
  // A target is kept as long as the mouse stays in its visible part and it belongs to the entered
  // window. Its sub-views are not searched again during that time; a new search starts after it
  // has been left.
  if (target_) {
    URect visible;
    const UPoint at = local(target_, point);
    const bool inside =
        isDesktop(target_) || (target_->getVisibleRect(visible) && visible.containsPoint(at) &&
                               target_->getWindow() == window_);
    if (inside) {
      // Axis locking applies while the mouse is over the view the drag came from. With
      // kConstrainAlways the axis is chosen afresh on each move; otherwise it is chosen once and
      // holds until the modifier is let go.
      if (target_ == source_ && (flags_ & (kConstrainAllowed | kConstrainAllowedToo))) {
        bool constrain = (flags_ & kConstrainAlways) != 0;
        if (constrain)
          flags_ &= ~kLocks;
        else
          constrain = isConstrained(modifiers);
        if (constrain && !(flags_ & kLocks)) {
          const UPoint now = local(source_, screen);
          const int32_t dx = startPoint_.x - now.x, dy = startPoint_.y - now.y;
          // From a start of (100, 100) to (130, 110) the distances are 30 and 10, so kLockVertical
          // is set and y stays at the start. Equal distances lock x instead.
          flags_ |= std::abs(dy) < std::abs(dx) ? kLockVertical : kLockHorizontal;
        } else if (!constrain) {
          flags_ &= ~kLocks;
        }
      }
      if ((flags_ & kLocks) && source_) {
        // The start is converted to the screen on each move, so it stays right when the source has
        // scrolled since the drag began.
        UPoint start(startPoint_);
        source_->localToScreen(start);
        if (flags_ & kLockVertical) point.y = start.y;
        if (flags_ & kLockHorizontal) point.x = start.x;
      }
      const bool accepted = target_->dragOver(local(target_, point), this);
      if (!target_) return;  // the view went while it answered
      flags_ = accepted ? (flags_ | kTargetAccepts) : (flags_ & ~uint32_t(kTargetAccepts));
      if (accepted && feedback_ && (flags_ & kFeedbackShown)) {
        if (point.x != currentPoint_.x || point.y != currentPoint_.y)
          feedback_->move(this, target_, point);
      } else if (accepted && (flags_ & kFeedbackShown)) {
        if (point.x != currentPoint_.x || point.y != currentPoint_.y) {
          // First erases at the old point, then draws at the new one, which is remembered for the
          // next erase.
          drawDragFrame(framePoint_);
          framePoint_ = point;
          drawDragFrame(framePoint_);
        }
      } else if (accepted) {
        // Set before the call, because showDefaultFeedback places a first frame at currentPoint_.
        currentPoint_ = point;
        showDefaultFeedback();
      } else {
        hideDefaultFeedback();
      }
      currentPoint_ = point;
      // Scrolling goes by the real mouse position, not by the point held on a locked axis.
      if (!(target_->getFlags() & kNoAutoScroll)) autoScroll(screen);
      return;
    }
    forgetTarget();
  }
  findTarget(window_, screen);
}

void UDragPack::forgetTarget() {
  // The view is told and the feedback hidden while target_ is still set, as both need it. The
  // feedback object is deleted with the visit, so the next target starts with the default frame
  // unless another is set.
  if (target_) target_->dragLeave(local(target_, currentPoint_), this);
  hideDefaultFeedback();
  delete feedback_;
  feedback_ = nullptr;
  flags_ &= ~uint32_t(kTargetAccepts | kLocks);
  setTarget(nullptr);
}

void UDragPack::autoScroll(const UPoint& screen) {
  UController* controller = UController::get();
  if (!controller) return;
  UPoint rest;
  controller->getCursorPos(rest);
  // Scrolls on while the mouse rests in place with a button down, since no new move would arrive
  // to trigger the next step. As soon as the cursor has moved, the loop ends and normal tracking
  // resumes.
  while (target_ && controller->getMouseButtons() != 0 &&
         scroller_.prepare(target_, local(target_, screen))) {
    const bool shown = (flags_ & kFeedbackShown) != 0;
    // Removed before the scroll, which would otherwise carry the frame's pixels along and leave
    // the later erase drawing marks.
    hideDefaultFeedback();
    scroller_.scrollNow();
    if (!target_) break;
    const bool accepted = target_->dragOver(local(target_, screen), this);
    if (!target_) break;
    flags_ = accepted ? (flags_ | kTargetAccepts) : (flags_ & ~uint32_t(kTargetAccepts));
    if (accepted && (shown || !feedback_)) showDefaultFeedback();
    controller->processPendingMessage();
    UPoint now;
    controller->getCursorPos(now);
    if (now.x != rest.x || now.y != rest.y) break;
  }
}

bool UDragPack::findTarget(UView* view, const UPoint& screen) {
  if (!view || (view->getFlags() & UView::kDisabled)) return false;
  const UPoint point = local(view, screen);
  URect visible;
  if (!isDesktop(view) && !(view->getVisibleRect(visible) && visible.containsPoint(point)))
    return false;
  // Made the target before it is asked, so that update() can clear it if the view goes during the
  // answer; the comparisons with view below rely on this.
  setTarget(view);
  if (view->acceptDrag(point, this)) {
    if (target_ != view) return false;  // went while it answered
    const bool accepted = view->dragOver(point, this);
    if (target_ != view) return false;
    flags_ = accepted ? (flags_ | kTargetAccepts) : (flags_ & ~uint32_t(kTargetAccepts));
    currentPoint_ = screen;
    if (accepted) showDefaultFeedback();
    // Accepting the drag is enough to stay the target. A refusal from dragOver just leaves
    // kTargetAccepts off, and later moves ask again.
    return true;
  }
  setTarget(nullptr);
  if (isDesktop(view)) return false;
  // Sub-views are tried after the view itself has declined, the last one first. A disabled view or
  // one outside the point is skipped with its whole subtree.
  for (int i = view->getSubViewCount() - 1; i >= 0; --i) {
    if (findTarget(view->getSubView(i), screen)) return true;
  }
  return false;
}

uint32_t UDragPack::dragOverEffect(uint32_t keyState) {
  if (!(flags_ & kTargetAccepts)) return DROPEFFECT_NONE;
  // Data from outside is always offered as a copy, whatever keys are held.
  if (!target_ || (flags_ & kFromOutside)) return DROPEFFECT_COPY;
  const int modifiers = modifiersOfKeys(keyState);
  const bool copy = isCopy(modifiers);
  // Feedback is told when the keys or the copy mode change, even if the mouse has not moved.
  if (copy != ((flags_ & kCopyMode) != 0) || modifiers != lastModifiers_) {
    flags_ = copy ? (flags_ | kCopyMode) : (flags_ & ~uint32_t(kCopyMode));
    lastModifiers_ = modifiers;
    if (feedback_) feedback_->move(this, target_, currentPoint_);
  }
  return copy ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

uint32_t UDragPack::dropAt(const UPoint& screen) {
  uint32_t effect = DROPEFFECT_NONE;
  if ((flags_ & kTargetAccepts) && target_) {
    UView* target = target_;
    const UPoint point = local(target, screen);
    // Hidden before the view takes the drop, because the drop may change the pixels that the erase
    // must match.
    hideDefaultFeedback();
    // Taken first: the view may go while it takes the drop.
    UWindow* window = isDesktop(target) ? nullptr : target->getWindow();
    dropResult_ = target->drop(point, this);
    if (dropResult_ != kNotDropped && window) window->activate();
    // The same result goes two ways: as an effect to OLE, and through dropResult_ to the caller of
    // doDragDrop.
    effect = dropResult_ == kMoved    ? DROPEFFECT_MOVE
             : dropResult_ == kCopied ? DROPEFFECT_COPY
                                      : DROPEFFECT_NONE;
  }
  leave();
  return effect;
}

void UDragPack::leave() {
  // Everything tied to the window is reset, but the items stay, so an internal package can enter
  // another window in the same drag.
  forgetTarget();
  window_ = nullptr;
  dataObject_ = nullptr;
  scroller_.reset();
}

// Text feedback ------------------------------------------------------------------------------

void UDragTextFeedback::show(UDragPack* pack, UView* target) {
  if (pack) move(pack, target, pack->getCurrentPoint());
}

void UDragTextFeedback::hide(UDragPack*, UView* target) {
  // The box is erased by having the view repaint it; last_ is in the view's coordinates.
  if (target && !last_.isEmpty()) target->invalidateRect(last_);
  last_ = URect();
}

void UDragTextFeedback::move(UDragPack*, UView* target, const UPoint& point) {
  if (!target || isDesktop(target)) return;
  if (!last_.isEmpty()) target->invalidateRect(last_);
  last_ = URect();
  if (UWindow* window = target->getWindow()) {
    // Paints the old box's area at once. Left pending, that repaint would come later and wipe the
    // text drawn below.
    if (HWND native = window->getNativeWindow()) UpdateWindow(native);
  }
  beforeDraw(1, target, point);
  UPoint offset;
  UPhysicalDrawDevice* device = target->getDrawDevice(offset);
  if (!device) return;
  UScheme* scheme = UScheme::getApplicationScheme();
  if (scheme) device->setFont(scheme->getFont(2));
  UFontMetrics metrics;
  device->getFontMetrics(metrics);
  UPoint at(point);
  target->screenToLocal(at);
  // Split at line feeds, so "a\nb" gives two lines, and an empty text still gives one empty line.
  std::vector<std::string> lines(1);
  for (char c : text_) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back().push_back(c);
  }
  // Bottom-up: the last line sits at the mouse.
  int32_t bottom = at.y + offset_.y;
  // With a height of 16 and a bottom of 100, the last line covers 84 to 100 and the one before it
  // 68 to 84.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const int32_t left = at.x + offset_.x;
    const URect box(left, bottom - metrics.height,
                    left + device->getStringWidth(line->c_str()) + 4, bottom);
    // Drawing needs the device's offset added, while last_ collects the boxes without it for the
    // later invalidation.
    URect drawn(box);
    drawn.offset(offset.x, offset.y);
    if (scheme) device->setBrush(scheme->getBrush(30));
    device->fillRect(drawn);
    if (scheme) device->setPen(scheme->getPen(31));
    device->frameRect(drawn);
    device->drawStringInRect(line->c_str(), drawn, 1, 2);
    if (last_.isEmpty())
      last_ = box;
    else
      last_.unite(box);
    bottom -= metrics.height;
  }
  device->release();
}

// The drop target ------------------------------------------------------------------------------

namespace {

class UDropTarget final : public ComObject<IDropTarget> {
 public:
  explicit UDropTarget(UView* window) : window_(window) {}
  ~UDropTarget() override { leaveDrag(); }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at,
                                      DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    leaveDrag();  // an enter without the leave before it
    // A current package means the drag started in this process, so its items are used directly.
    // Otherwise the new package's first reference is the one entered_ holds.
    UDragPack* pack = UDragPack::getCurrent();
    if (pack)
      pack->addRef();  // an internal drag: its source holds it too
    else
      pack = UDataPackage::fromDataObject(data);
    entered_ = pack;
    pack->enterDrag(window_, data);
    // The enter point is handled as a first move, which finds the target and sets the effect.
    return DragOver(keys, at, effect);
  }

  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    if (!entered_) return E_UNEXPECTED;
    entered_->moveTo(UPoint(at.x, at.y));
    // Tested again because the views called during the move can run code that ends this drag.
    if (entered_) *effect = entered_->dragOverEffect(keys);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DragLeave() override {
    leaveDrag();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL at, DWORD* effect) override {
    DWORD result = DROPEFFECT_NONE;
    if (UDragPack* pack = entered_) {
      // Taken out of the member first, so a leave that arrives while the view handles the drop
      // cannot release the package a second time.
      entered_ = nullptr;
      result = pack->dropAt(UPoint(at.x, at.y));
      pack->release();
    }
    if (effect) *effect = result;
    return S_OK;
  }

 private:
  void leaveDrag() {
    UDragPack* pack = entered_;
    if (!pack) return;
    entered_ = nullptr;
    pack->leave();
    pack->release();  // an outside package goes here
  }

  UView* window_;                 // not counted: the registration ends with the native window
  UDragPack* entered_ = nullptr;  // the reference the enter took
};

}  // namespace

FUnknown* createDropTarget(UView* window) {
  if (!window) return nullptr;
  auto* target = new UDropTarget(window);
  // The caller gets this one reference and must release it.
  target->AddRef();
  // The system's interface starts with the same three operations as the framework's.
  return reinterpret_cast<FUnknown*>(static_cast<IDropTarget*>(target));
}

UDataPackage* getCurrentDropPackage() { return UDragPack::getCurrent(); }
