/*
 * Shows the plug-in's own editor inside the host's property frame and feeds it keys, wheel turns
 * and idle time. SetObjects() comes first, as it finds the filter and takes the editor from it;
 * Activate() then makes a DxPageWindow and opens the editor there, and Deactivate() undoes that.
 * Keys come from the window procedure and from TranslateAccelerator() and meet in keyDown(), which
 * builds the plug-in's key record. The page enters itself in the DxPluginHost as its editor view;
 * a change of size only marks the page, and the next idle() repaints it.
 */
#include "dxi/DxEditorPage.h"

#include "dxi/DxInterfaces.h"
#include "dxi/DxPluginFilter.h"
#include "plugin/KzoContract.h"
#include "plugin/KzoEditorBase.h"
#include "plugin/KzoEffectBase.h"
#include "plugin/ThreadKeeper.h"

#include <cstdio>
#include <new>
#include <vector>

namespace {

// Windows virtual key to the plug-in standard's key code, searched from the top: the
// first match wins, so return and page down never give their later codes.
struct KeyEntry {
  unsigned short virtualKey;
  unsigned char code;
};
// The search stops at code 0, so that entry must stay last and no real key may have that code.
const KeyEntry kKeyTable[] = {
    {VK_BACK, 1},     {VK_TAB, 2},      {VK_CLEAR, 3},    {VK_RETURN, 4},   {VK_PAUSE, 5},     {VK_ESCAPE, 6},
    {VK_SPACE, 7},    {VK_NEXT, 8},     {VK_END, 9},      {VK_HOME, 10},    {VK_LEFT, 11},     {VK_UP, 12},
    {VK_RIGHT, 13},   {VK_DOWN, 14},    {VK_PRIOR, 15},   {VK_NEXT, 16},    {VK_SELECT, 17},   {VK_PRINT, 18},
    {VK_RETURN, 19},  {VK_SNAPSHOT, 20}, {VK_INSERT, 21}, {VK_DELETE, 22},  {VK_HELP, 23},     {VK_NUMPAD0, 24},
    {VK_NUMPAD1, 25}, {VK_NUMPAD2, 26}, {VK_NUMPAD3, 27}, {VK_NUMPAD4, 28}, {VK_NUMPAD5, 29},  {VK_NUMPAD6, 30},
    {VK_NUMPAD7, 31}, {VK_NUMPAD8, 32}, {VK_NUMPAD9, 33}, {VK_MULTIPLY, 34}, {VK_ADD, 35},     {VK_SEPARATOR, 36},
    {VK_SUBTRACT, 37}, {VK_DECIMAL, 38}, {VK_DIVIDE, 39}, {VK_F1, 40},      {VK_F2, 41},       {VK_F3, 42},
    {VK_F4, 43},      {VK_F5, 44},      {VK_F6, 45},      {VK_F7, 46},      {VK_F8, 47},       {VK_F9, 48},
    {VK_F10, 49},     {VK_F11, 50},     {VK_F12, 51},     {VK_NUMLOCK, 52}, {VK_SCROLL, 53},   {VK_SHIFT, 54},
    {VK_CONTROL, 55}, {VK_MENU, 56},    {0, 0},
};

// The page windows' class, registered with the first window and unregistered with the last
// one (pages on any thread: the keeper counts them).
const char* windowClassName() {
  static char name[32];
  const auto module = static_cast<unsigned>(reinterpret_cast<uintptr_t>(libraryInstance()));
  // The module handle in the name keeps two loaded copies of the library from sharing one class
  // and its window procedure. The static initializer runs once even when threads meet here; 15
  // letters and 8 digits fit the 32 bytes.
  static const bool made = std::snprintf(name, sizeof(name), "KZOPropertyPage%08x", module) > 0;
  (void)made;
  return name;
}

// The host's tab control: the first "SysTabControl32" among the children of the page
// window's parent.
HWND hostTabControl(HWND pageWindow) {
  HWND parent = pageWindow ? GetParent(pageWindow) : nullptr;
  return parent ? FindWindowExA(parent, nullptr, "SysTabControl32", nullptr) : nullptr;
}

// A child window is made below its older siblings: the page goes above the host's tab
// control and whatever else shares its parent, or they hide it.
void raise(HWND window) {
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void growWindow(HWND window, int dw, int dh) {
  RECT r{};
  GetWindowRect(window, &r);
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left + dw, r.bottom - r.top + dh,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// ---- the window --------------------------------------------------------------------

DxPageWindow* DxPageWindow::create(DxEditorPage* page, HWND parent, const RECT& area) {
  // The class is counted before the window exists, and each failure after that must give it back
  // once: the destructor does so for an object that was made, the explicit call for one that was
  // not.
  if (!ThreadKeeper::instance().useClass(windowClassName(), windowProc, 0, LoadCursor(nullptr, IDC_ARROW)))
    return nullptr;
  auto* window = new (std::nothrow) DxPageWindow(page);
  if (window) {
    const DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_CLIPSIBLINGS;
    window->handle_ = CreateWindowExA(0, windowClassName(), "KZOPropertyPage", style, area.left, area.top,
                                      area.right - area.left, area.bottom - area.top, parent, nullptr,
                                      libraryInstance(), nullptr);
  }
  if (!window || !window->handle_) {
    delete window;  // gives the class back
    if (!window) ThreadKeeper::instance().releaseClass(windowClassName());
    return nullptr;
  }
  // Set only now: messages sent during creation find no object and go to DefWindowProcA.
  SetWindowLongPtrA(window->handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  return window;
}

DxPageWindow::~DxPageWindow() {
  if (handle_) {
    // Cut first, since DestroyWindow sends messages that would otherwise reach a page being
    // closed. The class is given back last, as Windows does not unregister a class that still has
    // windows.
    SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }
  ThreadKeeper::instance().releaseClass(windowClassName());
}

LRESULT CALLBACK DxPageWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<DxPageWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self) {
    switch (message) {
      case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (self->page_->keyDown(wParam, lParam)) return 0;
        break;
      case WM_MOUSEWHEEL:
        // One wheel notch is 120 and gives 1.0; the cast to short keeps the sign, so a notch the
        // other way gives -1.0.
        if (self->page_->wheel(static_cast<short>(HIWORD(wParam)) / 120.0f)) return 0;
        break;
      // Reports a click in the editor's child window. The focus comes back to the page window,
      // because this procedure is where the keys are read.
      case WM_PARENTNOTIFY: {
        const UINT event = LOWORD(wParam);
        if ((event == WM_LBUTTONDOWN || event == WM_RBUTTONDOWN || event == WM_MBUTTONDOWN) && GetFocus() != window)
          SetFocus(window);
        break;
      }
      default:
        break;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// ---- the page ----------------------------------------------------------------------

CUnknown* DxEditorPage::create(IUnknown* outer, HRESULT* result) {
  auto* page = new (std::nothrow) DxEditorPage(outer);
  *result = page ? S_OK : E_OUTOFMEMORY;
  return page;
}

DxEditorPage::DxEditorPage(IUnknown* outer) : CUnknown(L"Rhyvex 3 Editor", outer) {}

// The view closes while its window still exists, and the host's field is cleared only if no other
// page has taken it over. filterAccess_ must outlast both steps, because host() reads through it.
DxEditorPage::~DxEditorPage() {
  if (editor_ && editor_->isViewOpen()) DxPluginHost::guarded([this] { editor_->closeView(); });
  delete window_;
  if (DxPluginHost* h = host())
    if (h->editorView() == this) h->setEditorView(nullptr);
  if (filterAccess_) filterAccess_->Release();
  if (site_) site_->Release();
}

HRESULT STDMETHODCALLTYPE DxEditorPage::NonDelegatingQueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IPropertyPage)) return GetInterface(static_cast<IPropertyPage*>(this), out);
  if (IsEqualIID(iid, IID_IUnknown)) return CUnknown::NonDelegatingQueryInterface(iid, out);
  *out = nullptr;
  return E_NOINTERFACE;
}

DxPluginHost* DxEditorPage::host() const { return filterAccess_ ? filterAccess_->getHost() : nullptr; }

// A second site is refused until null has cleared the first.
HRESULT STDMETHODCALLTYPE DxEditorPage::SetPageSite(IPropertyPageSite* site) {
  if (site && !site_) {
    site_ = site;
    site_->AddRef();
    return S_OK;
  }
  if (!site) {
    if (site_) site_->Release();
    site_ = nullptr;
    return S_OK;
  }
  return E_UNEXPECTED;
}

// Needs an editor from SetObjects() and no window yet. The window starts hidden at the host's
// rectangle. If the editor does not fit, the page takes its size and the tab control changes by
// the difference: 700 x 500 in an area of 600 x 450 adds 100 and 50. Without bounds, 200 x 200 is
// assumed.
HRESULT STDMETHODCALLTYPE DxEditorPage::Activate(HWND parent, LPCRECT rect, BOOL /*modal*/) {
  if (!rect) return E_POINTER;
  if (!editor_ || window_) return E_UNEXPECTED;
  window_ = DxPageWindow::create(this, parent, *rect);
  if (!window_) return E_FAIL;
  const HWND handle = window_->handle();
  SetFocus(handle);
  DxPluginHost::guarded([&] { editor_->openView(handle); });

  KzoEditorRect* bounds = nullptr;
  DxPluginHost::guarded([&] { editor_->getBounds(&bounds); });
  const int width = bounds ? bounds->right - bounds->left : 200;
  const int height = bounds ? bounds->bottom - bounds->top : 200;
  const int givenWidth = rect->right - rect->left;
  const int givenHeight = rect->bottom - rect->top;
  if (width > givenWidth || height > givenHeight) {
    SetWindowPos(handle, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    growTabControl(width - givenWidth, height - givenHeight);
  }
  editorChild_ = GetWindow(handle, GW_CHILD);
  raise(handle);
  ShowWindow(handle, SW_SHOWNORMAL);
  repaint_ = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxEditorPage::Deactivate() {
  if (!window_ || !editor_) return E_UNEXPECTED;
  // The editor closes before the window that holds it is destroyed.
  DxPluginHost::guarded([this] { editor_->closeView(); });
  editorChild_ = nullptr;
  delete window_;
  window_ = nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxEditorPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!editor_) return E_UNEXPECTED;
  if (!info) return E_POINTER;
  IMalloc* allocator = nullptr;
  if (FAILED(CoGetMalloc(1, &allocator)) || !allocator) return E_FAIL;
  // The caller frees the title, so it must come from COM's task allocator; the 256 bytes hold 128
  // characters.
  auto* title = static_cast<LPOLESTR>(allocator->Alloc(256));
  allocator->Release();
  if (!title) return E_OUTOFMEMORY;
  copyWide(title, 256 / sizeof(OLECHAR), L"Rhyvex 3 Editor");
  info->pszTitle = title;
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  info->size.cx = 100;
  info->size.cy = 100;
  KzoEditorRect* bounds = nullptr;
  DxPluginHost::guarded([&] { editor_->getBounds(&bounds); });
  if (bounds) {
    info->size.cx = bounds->right - bounds->left;
    info->size.cy = bounds->bottom - bounds->top;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxEditorPage::SetObjects(ULONG count, IUnknown** objects) {
  if (filterAccess_) {
    // The editor and the host's page field belong to the filter that goes: the filter
    // may end with this release.
    if (window_) Deactivate();
    if (host()->editorView() == this) host()->setEditorView(nullptr);
    editor_ = nullptr;
    filterAccess_->Release();
    filterAccess_ = nullptr;
  }
  // Keeps the first object that offers the filter interface, with the reference QueryInterface
  // gave. A count of 0 only unbinds: editor_ stays null and Activate() then answers E_UNEXPECTED.
  for (ULONG i = 0; objects && i < count && !filterAccess_; ++i) {
    if (!objects[i] ||
        FAILED(objects[i]->QueryInterface(IID_IDxFilterAccess, reinterpret_cast<void**>(&filterAccess_))))
      filterAccess_ = nullptr;
  }
  if (!editor_ && filterAccess_) {
    DxPluginHost* h = host();
    h->setEditorView(this);
    DxPluginHost::guarded([&] { editor_ = h->plugin()->getEditor(); });
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxEditorPage::Show(UINT command) {
  if (!window_) return E_UNEXPECTED;
  if (command != SW_HIDE && command != SW_SHOWNORMAL && command != SW_SHOW) return E_INVALIDARG;
  if (command != SW_HIDE) raise(window_->handle());
  ShowWindow(window_->handle(), static_cast<int>(command));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxEditorPage::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!window_) return E_UNEXPECTED;
  MoveWindow(window_->handle(), rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DxEditorPage::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE DxEditorPage::Apply() {
  dirty_ = 0;
  return S_OK;
}

// S_OK tells the host that the key is used up, S_FALSE leaves it to the host. WM_SYSKEYDOWN is
// taken only in the window procedure.
HRESULT STDMETHODCALLTYPE DxEditorPage::TranslateAccelerator(MSG* message) {
  if (!message) return E_POINTER;
  if (message->message == WM_KEYDOWN && keyDown(message->wParam, message->lParam)) return S_OK;
  return S_FALSE;
}

int DxEditorPage::keyCode(unsigned virtualKey) {
  for (const KeyEntry* entry = kKeyTable; entry->code != 0; ++entry)
    if (entry->virtualKey == virtualKey) return entry->code;
  return 0;
}

bool DxEditorPage::translateKey(unsigned virtualKey, LPARAM keyData, KzoKeyPress& key) {
  const int code = keyCode(virtualKey);
  // Against a keyboard with every key released: letters in lower case, symbols unshifted.
  BYTE released[256] = {};
  WORD chars[2] = {};
  const UINT scanCode = (static_cast<UINT>(keyData) >> 16) & 0xFF;
  // ToAscii returns 1 for exactly one character; dead keys, pairs and keys without a character
  // give 0 and pass only if the table has a code. The left arrow gives character 0 and code 11,
  // Shift+A gives 'a' and code 0.
  const int count = ToAscii(virtualKey, scanCode, released, chars, 0);
  const int character = count == 1 ? static_cast<int>(static_cast<signed char>(chars[0] & 0xFF)) : 0;
  if (character == 0 && code == 0) return false;
  key.character = character;
  key.virtualKey = static_cast<unsigned char>(code);
  // GetKeyState is negative while a key is down. Shift counts 1, Alt 2 and Control 8, so Shift
  // with Control gives 9.
  key.modifiers = static_cast<unsigned char>((GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (GetKeyState(VK_MENU) < 0 ? 2 : 0) |
                                             (GetKeyState(VK_CONTROL) < 0 ? 8 : 0));
  return true;
}

// True means that the key could be translated, not that the editor used it; wheel() returns the
// editor's own answer.
bool DxEditorPage::keyDown(WPARAM virtualKey, LPARAM keyData) {
  KzoKeyPress key{};
  if (!editor_ || !translateKey(static_cast<unsigned>(virtualKey), keyData, key)) return false;
  DxPluginHost::guarded([&] { editor_->keyPressed(key); });
  return true;
}

bool DxEditorPage::wheel(float distance) {
  bool used = false;
  if (editor_) DxPluginHost::guarded([&] { used = editor_->wheelTurned(distance); });
  return used;
}

void DxEditorPage::growTabControl(int dw, int dh) {
  if (HWND tab = hostTabControl(window_ ? window_->handle() : nullptr)) growWindow(tab, dw, dh);
}

// Works with differences, because the windows around the page have sizes of their own: going from
// 600 x 400 to 700 x 450 adds 100 and 50 to each window grown.
bool DxEditorPage::resizeTo(int32_t width, int32_t height) {
  if (!window_ || !editor_) return false;
  const HWND page = window_->handle();
  RECT own{};
  GetWindowRect(page, &own);
  const int dw = width - (own.right - own.left);
  const int dh = height - (own.bottom - own.top);
  if (dw == 0 && dh == 0) return true;

  // The page and its ancestors as they are now; a window that the resizing below it has
  // already changed ends the walk, and so does the first one with an extended style.
  std::vector<std::pair<HWND, RECT>> chain;
  // Recorded before anything grows, or a parent that resized itself along with its child could not
  // be told from one that still has to grow.
  for (HWND w = page; w; w = GetParent(w)) {
    RECT r{};
    GetWindowRect(w, &r);
    chain.emplace_back(w, r);
  }
  for (const auto& [window, recorded] : chain) {
    RECT now{};
    GetWindowRect(window, &now);
    if (!EqualRect(&now, &recorded)) break;
    growWindow(window, dw, dh);
    // The window with the extended style has been grown itself; only those above it are left
    // alone.
    if (GetWindowLongPtrA(window, GWL_EXSTYLE) != 0) break;
  }
  // The tab control is a sibling of the page, not an ancestor, so the walk did not reach it.
  growTabControl(dw, dh);
  repaint_ = 1;
  return true;
}

void DxEditorPage::idle() {
  // However many size changes came since the last turn, they cost one repaint.
  if (repaint_) {
    repaint_ = 0;
    if (window_) InvalidateRect(window_->handle(), nullptr, TRUE);
  }
  bool open = false;
  if (editor_) DxPluginHost::guarded([&] { open = editor_->isViewOpen(); });
  if (open) DxPluginHost::guarded([this] { editor_->idleTurn(); });
}
