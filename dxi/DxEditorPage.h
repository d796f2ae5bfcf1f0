// DxEditorPage: the filter's property page. Opens the plug-in's own editor in a child
// window of the host's property frame, sizes the page and the host's tab control to the
// editor, passes keys and wheel turns to it and lets the wrapper's timer drive its idle.
#pragma once

#include "dxi/DxPluginHost.h"
#include "dxi/base/ComBase.h"

#include <ocidl.h>

#include <cstdint>

class KzoEditorBase;
struct IDxFilterAccess;
struct KzoKeyPress;
class DxEditorPage;

// The page's window; its class is shared by the page windows of the process.
class DxPageWindow {
 public:
  // The window, or null when it cannot be made.
  static DxPageWindow* create(DxEditorPage* page, HWND parent, const RECT& area);
  ~DxPageWindow();
  DxPageWindow(const DxPageWindow&) = delete;
  DxPageWindow& operator=(const DxPageWindow&) = delete;

  HWND handle() const { return handle_; }

 private:
  explicit DxPageWindow(DxEditorPage* page) : page_(page) {}
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND handle_ = nullptr;
  DxEditorPage* page_;
};

class DxEditorPage : public CUnknown, public IPropertyPage, public DxEditorView {
 public:
  static CUnknown* create(IUnknown* outer, HRESULT* result);
  ~DxEditorPage() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

  // IPropertyPage
  HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
  HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT STDMETHODCALLTYPE Deactivate() override;
  HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT STDMETHODCALLTYPE Show(UINT command) override;
  HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
  HRESULT STDMETHODCALLTYPE IsPageDirty() override;
  HRESULT STDMETHODCALLTYPE Apply() override;
  HRESULT STDMETHODCALLTYPE Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;

  // DxEditorView: the timer's and the host callback's side.
  void idle() override;
  bool resizeTo(int32_t width, int32_t height) override;

  // The window's side.
  bool keyDown(WPARAM virtualKey, LPARAM keyData);
  bool wheel(float distance);

  // The plug-in standard's code of a virtual key, 0 when it has none; and the whole
  // key record (false when the key does not translate).
  static int keyCode(unsigned virtualKey);
  static bool translateKey(unsigned virtualKey, LPARAM keyData, KzoKeyPress& key);

 private:
  explicit DxEditorPage(IUnknown* outer);
  DxPluginHost* host() const;
  void growTabControl(int dw, int dh);

  IDxFilterAccess* filterAccess_ = nullptr;  // referenced
  IPropertyPageSite* site_ = nullptr;         // referenced
  uint8_t dirty_ = 0;
  DxPageWindow* window_ = nullptr;
  KzoEditorBase* editor_ = nullptr;
  uint8_t repaint_ = 0;
  HWND editorChild_ = nullptr;
};
