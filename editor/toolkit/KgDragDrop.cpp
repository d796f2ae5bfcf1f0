/*
 * Brings files and text dragged from other programs to a frame. Drag enter wraps the OLE data
 * object in a container, which counts its items at once but fetches the data again for each item
 * asked for. The drop target holds that container for the length of the drag and hands it to the
 * frame on enter, move, leave and drop. Each of those calls first enters the instance's system
 * scope and looks the frame up again, so a frame that has closed is not called.
 */
#include "editor/toolkit/KgDragDrop.h"

#include "editor/toolkit/KgFrame.h"
#include "plugin/ThreadKeeper.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <strings.h>

namespace {
FORMATETC formatOf(CLIPFORMAT format) { return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// The medium of a data object's text, else of its file-drop list; false when it has neither.
bool fetch(IDataObject* data, STGMEDIUM& medium, bool& isText) {
  if (!data) return false;
  FORMATETC text = formatOf(CF_TEXT);
  // Text wins when both forms are offered, so a drag carrying text and files counts as one text
  // item. A medium filled here belongs to the caller, who must release it.
  if (data->GetData(&text, &medium) == S_OK) {
    isText = true;
    return true;
  }
  FORMATETC files = formatOf(CF_HDROP);
  if (data->GetData(&files, &medium) == S_OK) {
    isText = false;
    return true;
  }
  return false;
}
}  // namespace

// The data object is kept without a reference of its own, so items can be asked for only while the
// drag that supplied it lasts.
KgDragContainer::KgDragContainer(IDataObject* data) : data_(data) {
  STGMEDIUM medium{};
  bool isText = false;
  if (!fetch(data, medium, isText)) return;
  // Text is one item whatever its length. For a file list the index 0xFFFFFFFF makes DragQueryFile
  // return the number of files, so three dragged files give 3.
  if (isText)
    count_ = 1;
  else if (medium.hGlobal)
    count_ = static_cast<int32_t>(DragQueryFileA(static_cast<HDROP>(medium.hGlobal), 0xFFFFFFFF, nullptr, 0));
  ReleaseStgMedium(&medium);
}

KgDragContainer::~KgDragContainer() { delete[] item_; }

void* KgDragContainer::firstItem(int32_t& size, int32_t& kind) {
  index_ = 0;
  return nextItem(size, kind);
}

// Frees the previous item first, so a pointer from an earlier call is dead even when this call
// finds nothing. Past the last item the result is null, with size 0 and kind kNone.
void* KgDragContainer::nextItem(int32_t& size, int32_t& kind) {
  delete[] item_;
  item_ = nullptr;
  size = 0;
  kind = kNone;
  STGMEDIUM medium{};
  bool isText = false;
  if (!fetch(data_, medium, isText)) return nullptr;
  if (!medium.hGlobal) {
    ReleaseStgMedium(&medium);
    return nullptr;
  }
  const int32_t index = index_++;
  if (isText) {
    if (index == 0) {
      // The size is that of the memory block, which may exceed the text in it. The extra byte ends
      // the copy even if the block has no terminator.
      const SIZE_T bytes = GlobalSize(medium.hGlobal);
      const void* p = GlobalLock(medium.hGlobal);
      if (p) {
        item_ = new char[bytes + 1];
        std::memcpy(item_, p, bytes);
        item_[bytes] = 0;
        size = static_cast<int32_t>(bytes);
        kind = kText;
        GlobalUnlock(medium.hGlobal);
      }
    }
  } else {
    char path[kPathSize] = "";
    if (DragQueryFileA(static_cast<HDROP>(medium.hGlobal), static_cast<UINT>(index), path, kPathSize)) {
      // Done before the length is taken, so size describes the shortcut's target and not the link
      // file.
      kgResolveShortcut(path, kPathSize);
      const size_t length = std::strlen(path);
      item_ = new char[length + 1];
      std::memcpy(item_, path, length + 1);
      size = static_cast<int32_t>(length);
      kind = kFile;
    }
  }
  ReleaseStgMedium(&medium);
  return item_;
}

void kgResolveShortcut(char* path, int size) {
  const char* dot = std::strrchr(path, '.');
  if (!dot || strcasecmp(dot, ".lnk") != 0) return;
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    WCHAR wide[2048];
    // The length -1 converts the terminator too. With SLR_NO_UI the high word of the flags is a
    // time limit in milliseconds, so a lost target holds the caller for about half a second at
    // most.
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 2048) > 0 && SUCCEEDED(file->Load(wide, STGM_READ)) &&
        SUCCEEDED(link->Resolve(nullptr, SLR_NO_UI | SLR_ANY_MATCH | (500 << 16)))) {
      char target[KgDragContainer::kPathSize] = "";
      // One less than the buffer, so the answer always fits the caller's.
      if (SUCCEEDED(link->GetPath(target, size - 1, nullptr, SLGP_SHORTPATH)) && target[0]) {
        std::strncpy(path, target, size - 1);
        path[size - 1] = 0;
      }
    }
    file->Release();
  }
  link->Release();
}

HRESULT KgDropTarget::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IDropTarget) || IsEqualIID(iid, IID_IUnknown)) {
    *out = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG KgDropTarget::AddRef() { return static_cast<ULONG>(++count_); }

KgDropTarget::~KgDropTarget() {
  if (drag_) drag_->release();
}

// The count starts at 0, so the first AddRef makes the first owner. The new count is kept in a
// local because the member is gone after the delete.
ULONG KgDropTarget::Release() {
  const LONG left = --count_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

KgFrame* KgDropTarget::enteredFrame(const SystemEntries::Scope& in) const {
  if (!in) return nullptr;
  // The entry's target is preferred because the frame's destructor clears it, while frame_ would
  // keep the old address.
  return entry_ ? static_cast<KgFrame*>(entry_->target) : frame_;
}

HRESULT KgDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  const SystemEntries::Scope in(entry_ ? entry_->entries : nullptr);
  KgFrame* const frame = enteredFrame(in);
  if (!data || !frame) {
    if (effect) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  if (drag_) drag_->release();
  drag_ = new KgDragContainer(data);
  frame->dragEntered(drag_, ViewPoint(0, 0));
  if (effect) *effect = DROPEFFECT_MOVE;
  return S_OK;
}

HRESULT KgDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
  const SystemEntries::Scope in(entry_ ? entry_->entries : nullptr);
  KgFrame* const frame = enteredFrame(in);
  if (drag_ && frame) {
    frame->dragMoved(drag_, ViewPoint(0, 0));
    if (effect) *effect = DROPEFFECT_MOVE;
  }
  return S_OK;
}

HRESULT KgDropTarget::DragLeave() {
  const SystemEntries::Scope in(entry_ ? entry_->entries : nullptr);
  KgFrame* const frame = enteredFrame(in);
  if (drag_ && frame) {
    frame->dragLeft(drag_, ViewPoint(0, 0));
    drag_->release();
    drag_ = nullptr;
  }
  return S_OK;
}

// Works on the container made at drag enter, not on the data object passed here.
HRESULT KgDropTarget::Drop(IDataObject*, DWORD, POINTL, DWORD*) {
  const SystemEntries::Scope in(entry_ ? entry_->entries : nullptr);
  KgFrame* const frame = enteredFrame(in);
  if (drag_ && frame) {
    KgDragContainer* const drag = drag_;
    frame->handleInput([frame, drag] { frame->dropped(drag, ViewPoint(0, 0)); });
    drag_->release();
    drag_ = nullptr;
  }
  return S_OK;
}
