#include "framework/editing/DropTarget.h"

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/Path.h"

CM_REGISTER_CLASS(UDataPackage, CmObject, 0);

UDataPackage::UDataPackage(const UDataPackage& other) : CmObject(other), items_(other.items_) {
  for (CmObject* item : items_) item->addRef();
}

UDataPackage::~UDataPackage() { removeAll(); }

void UDataPackage::removeAll() {
  std::vector<CmObject*> items;
  items.swap(items_);
  for (CmObject* item : items) item->release();
}

bool UDataPackage::add(CmObject* item) {
  if (!item) return false;
  item->addRef();
  items_.push_back(item);
  return true;
}

CmObject* UDataPackage::getItem(int32_t index, const char* className) const {
  if (index < 0 || index >= getCount()) return nullptr;
  CmObject* item = items_[size_t(index)];
  return !className || item->isKindOf(className) ? item : nullptr;
}

namespace {

// Hands a new object to the package, which keeps its own reference.
void addNew(UDataPackage& package, CmObject* item) {
  package.add(item);
  item->release();
}

bool addFiles(UDataPackage& package, IDataObject* data) {
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return false;
  if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
    ReleaseStgMedium(&medium);
    return false;
  }
  HDROP drop = static_cast<HDROP>(medium.hGlobal);
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    char path[MAX_PATH];
    const UINT length = DragQueryFileA(drop, i, nullptr, 0);
    if (length == 0 || length >= MAX_PATH) continue;  // longer names are not taken
    if (DragQueryFileA(drop, i, path, MAX_PATH) != length) continue;
    const DWORD attributes = GetFileAttributesA(path);
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES &&
                        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    addNew(package, new FNPath(path, folder ? FPath::kFolder : FPath::kFile));
  }
  ReleaseStgMedium(&medium);
  return true;
}

void addText(UDataPackage& package, IDataObject* data) {
  FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    if (const char* text = static_cast<const char*>(GlobalLock(medium.hGlobal))) {
      // Another program's block need not hold a terminating zero: read no further than it.
      const size_t size = GlobalSize(medium.hGlobal);
      const size_t length = strnlen(text, size);
      addNew(package, new CmString(std::string(text, length).c_str()));
      GlobalUnlock(medium.hGlobal);
    }
  }
  ReleaseStgMedium(&medium);
}

UDataPackage* gCurrentPackage = nullptr;

// The drag's target view, forgotten when the view goes (its destructor reports hint 2).
class TargetView : public CmObject {
 public:
  TargetView() = default;
  TargetView(const TargetView&) = delete;
  TargetView& operator=(const TargetView&) = delete;
  ~TargetView() override { set(nullptr); }
  UView* get() const { return view_; }
  void set(UView* view) {
    if (view_ == view) return;
    if (view_) view_->removeDependent(this);
    view_ = view;
    if (view_) view_->addDependent(this);
  }
  void update(CmObject* changed, int32_t hint) override {
    // A going view: leave its dependents too, or an object made later at its address would
    // tell this one.
    if (changed == view_ && hint == 2) {
      view_->removeDependent(this);
      view_ = nullptr;
    }
  }

 private:
  UView* view_ = nullptr;
};

class UDropTarget final : public IDropTarget {
 public:
  explicit UDropTarget(UView* window) : window_(window) {}
  UDropTarget(const UDropTarget&) = delete;
  UDropTarget& operator=(const UDropTarget&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
      *object = static_cast<IDropTarget*>(this);
      AddRef();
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

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at,
                                      DWORD* effect) override {
    leave();
    if (!data || !effect) return E_INVALIDARG;
    package_ = UDataPackage::fromDataObject(data);
    gCurrentPackage = package_;
    return DragOver(keys, at, effect);
  }

  HRESULT STDMETHODCALLTYPE DragOver(DWORD /*keys*/, POINTL at, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    if (!package_) return E_UNEXPECTED;
    track(UPoint(at.x, at.y));
    // Data from another program is always copied.
    if (target_.get() && accepts_) *effect = DROPEFFECT_COPY;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DragLeave() override {
    leave();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Drop(IDataObject* /*data*/, DWORD /*keys*/, POINTL at,
                                 DWORD* effect) override {
    DWORD result = DROPEFFECT_NONE;
    if (package_) {
      const UPoint screen(at.x, at.y);
      track(screen);
      if (target_.get() && accepts_) {
        UView* target = target_.get();
        // Taken first: the view may go while it takes the drop.
        UWindow* window = isDesktop(target) ? nullptr : target->getWindow();
        const int dropped = target->drop(local(target, screen), package_);
        if (dropped != 0 && window) window->activate();
        result = dropped == 1 ? DROPEFFECT_MOVE : dropped == 2 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
      }
    }
    leave();
    if (effect) *effect = result;
    return S_OK;
  }

 private:
  ~UDropTarget() { leave(); }

  bool isDesktop(const UView* view) const { return view == &UDesktop::get(); }

  // The desktop counts in screen coordinates.
  UPoint local(const UView* view, const UPoint& screen) const {
    UPoint point(screen);
    if (!isDesktop(view)) view->screenToLocal(point);
    return point;
  }

  // The target keeps the drag while the point stays in its visible area; otherwise it is told
  // that the drag left and a new target is looked for.
  void track(const UPoint& screen) {
    last_ = screen;
    if (UView* target = target_.get()) {
      const UPoint point = local(target, screen);
      URect visible;
      if (isDesktop(target) || (target->getVisibleRect(visible) && visible.containsPoint(point))) {
        accepts_ = target->dragOver(point, package_);
        return;
      }
      target->dragLeave(point, package_);
      target_.set(nullptr);
    }
    accepts_ = false;
    findTarget(window_, screen);
  }

  // The view when it takes the drag, else its sub-views from the topmost down; disabled views
  // are passed over with their sub-views. The desktop takes drags for itself.
  bool findTarget(UView* view, const UPoint& screen) {
    if (!view || (view->getFlags() & UView::kDisabled)) return false;
    const UPoint point = local(view, screen);
    URect visible;
    if (!isDesktop(view) && !(view->getVisibleRect(visible) && visible.containsPoint(point)))
      return false;
    if (view->acceptDrag(point, package_)) {
      target_.set(view);
      accepts_ = view->dragOver(point, package_);
      return true;
    }
    if (isDesktop(view)) return false;
    for (int i = view->getSubViewCount() - 1; i >= 0; --i) {
      if (findTarget(view->getSubView(i), screen)) return true;
    }
    return false;
  }

  void leave() {
    if (UView* target = target_.get()) target->dragLeave(local(target, last_), package_);
    target_.set(nullptr);
    accepts_ = false;
    if (!package_) return;
    if (gCurrentPackage == package_) gCurrentPackage = nullptr;
    package_->release();
    package_ = nullptr;
  }

  UView* window_;  // not counted: the registration ends with the native window
  TargetView target_;
  UDataPackage* package_ = nullptr;
  UPoint last_;
  bool accepts_ = false;
  ULONG references_ = 0;
};

}  // namespace

UDataPackage* UDataPackage::fromDataObject(IDataObject* data) {
  auto* package = new UDataPackage;
  if (data && !addFiles(*package, data)) addText(*package, data);
  return package;
}

FUnknown* createDropTarget(UView* window) {
  if (!window) return nullptr;
  auto* target = new UDropTarget(window);
  target->AddRef();
  // The system's interface starts with the same three operations as the framework's.
  return reinterpret_cast<FUnknown*>(static_cast<IDropTarget*>(target));
}

UDataPackage* getCurrentDropPackage() { return gCurrentPackage; }
