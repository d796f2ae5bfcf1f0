// Drag and drop from other programs: KgDropTarget (the frame's OLE drop target)
// and KgDragContainer (the dragged items: file paths or one text).
#pragma once

#include "editor/toolkit/KgBase.h"
#include "plugin/ThreadKeeper.h"

#include <windows.h>
#include <ole2.h>

class KgFrame;

class KgDragContainer : public KgBaseObject {
 public:
  static constexpr int32_t kFile = 0, kText = 1, kNone = -1;
  static constexpr int kPathSize = 1024;

  explicit KgDragContainer(IDataObject* data);
  ~KgDragContainer() override;

  // The item bytes (owned by the container until the next call), or null.
  void* firstItem(int32_t& size, int32_t& kind);
  void* nextItem(int32_t& size, int32_t& kind);
  int32_t count() const { return count_; }

 private:
  friend class KgDropTarget;
  IDataObject* data_;
  int32_t count_ = 0;
  int32_t index_ = 0;
  char* item_ = nullptr;
};

// Replaces a ".lnk" path by the shortcut's target (short form); leaves it otherwise.
void kgResolveShortcut(char* path, int size);

class KgDropTarget : public IDropTarget {
 public:
  // entry: the frame window's (its instance's system calls enter through it; null: none).
  explicit KgDropTarget(KgFrame* frame, WindowEntry* entry = nullptr) : frame_(frame), entry_(entry) {}
  virtual ~KgDropTarget();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL where, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL where, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL where, DWORD* effect) override;

  // The drag in progress over this target (each frame's own, on its thread), or null.
  KgDragContainer* drag() const { return drag_; }

 private:
  LONG count_ = 0;
  // The frame, inside a call of the system: null once its instance closes or it has gone.
  KgFrame* enteredFrame(const SystemEntries::Scope& in) const;

  int32_t reserved_ = 0;
  KgFrame* frame_;
  WindowEntry* entry_;
  KgDragContainer* drag_ = nullptr;  // one reference, from drag enter to leave or drop
};
