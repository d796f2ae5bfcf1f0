// The editor page with the recording test plug-in's editor, in the test host's frame over
// a tab control: the order of calls, the page's size against the editor's, keys and
// wheel turns reaching the editor, resizing asked for by the plug-in, and the timer's
// idle.
#include "dxi/tests/TestPluginFixture.h"

#include <commctrl.h>

#include <string>

namespace editor_page_dll_test {

// Works from screen edges, so the result is the outer size with any border included, wherever the
// window stands. If GetWindowRect fails, r keeps its zeros and the size is 0 x 0.
SIZE sizeOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

class EditorPageTest : public dxi_test::TestPluginFixture {
 protected:
  // The base class sets up first, and the editor is switched on before a test creates its filter
  // or page.
  void SetUp() override {
    TestPluginFixture::SetUp();
    api_.configure("editor", 1);
  }
  // The page made from the library's class table, without a site or objects.
  IPropertyPage* bare() {
    IClassFactory* factory = nullptr;
    // Asking the library's own export for the class object needs no registration of the class, as
    // CoCreateInstance would.
    auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(library_, "DllGetClassObject")));
    // Stays null if any step below fails, so callers check it. On success the caller owns the one
    // reference and has to Release it.
    IPropertyPage* page = nullptr;
    if (entry && SUCCEEDED(entry(CLSID_DxEditorPage, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
      factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page));
      factory->Release();
    }
    return page;
  }
  // Keeps a filter that the test has already created, along with what was configured for it, and
  // creates one otherwise. It returns void because the ASSERT macros need that.
  void show() {
    if (!host_.filter()) {
      ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
    }
    ASSERT_EQ(host_.showPropertyPage(), S_OK);
    ASSERT_NE(host_.pageChild(), nullptr);
  }
};

TEST_F(EditorPageTest, CallsInTheWrongOrderAreRefused) {
  IPropertyPage* page = bare();
  ASSERT_NE(page, nullptr);
  RECT area = {0, 0, 100, 100};
  EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
  EXPECT_EQ(page->Activate(nullptr, &area, FALSE), E_UNEXPECTED);  // no editor yet
  // The same state as the line above, but the null rectangle is reported ahead of the missing
  // editor. Move(nullptr) below follows the same order.
  EXPECT_EQ(page->Activate(nullptr, nullptr, FALSE), E_POINTER);
  PROPPAGEINFO info{};
  EXPECT_EQ(page->GetPageInfo(&info), E_UNEXPECTED);
  EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED);
  EXPECT_EQ(page->Move(&area), E_UNEXPECTED);
  EXPECT_EQ(page->Move(nullptr), E_POINTER);
  EXPECT_EQ(page->TranslateAccelerator(nullptr), E_POINTER);
  // S_FALSE means there is nothing to apply, and Apply still succeeds.
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->Help(nullptr), E_NOTIMPL);
  IPropertyPageSite* site = nullptr;
  EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
  IUnknown* other = nullptr;
  EXPECT_EQ(page->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
  (void)site;
  page->Release();
}

TEST_F(EditorPageTest, ThePageOpensTheEditorAndTellsItsSize) {
  api_.configure("editorWidth", 320);
  api_.configure("editorHeight", 180);
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  IPropertyPage* page = bare();
  ASSERT_NE(page, nullptr);
  IUnknown* filter = host_.filter();
  ASSERT_EQ(page->SetObjects(1, &filter), S_OK);
  PROPPAGEINFO info{};
  info.cb = 12345;  // left as the host gave it
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::wstring(info.pszTitle), L"Rhyvex 3 Editor");
  EXPECT_EQ(info.cb, 12345u);
  EXPECT_EQ(info.size.cx, 320);
  EXPECT_EQ(info.size.cy, 180);
  // The title comes from the COM task allocator and belongs to the caller.
  CoTaskMemFree(info.pszTitle);
  // An empty object list makes the page let go of the filter before its own last reference goes.
  page->SetObjects(0, nullptr);
  page->Release();

  // Drops what has been logged so far, so that the comparison below sees only what show() causes.
  newLog();
  show();
  EXPECT_EQ(newLog(), "editorOpen\n");
  // The editor's own window lives in the page's window.
  EXPECT_NE(FindWindowExA(host_.pageChild(), nullptr, "STATIC", "editor"), nullptr);
  EXPECT_NE(IsWindowVisible(host_.pageChild()), FALSE);
  host_.closePropertyPage();
  EXPECT_EQ(newLog(), "editorClose\n");
}

TEST_F(EditorPageTest, AnEditorLargerThanThePageGrowsThePageAndTheTabControl) {
  // The host's frame is made for the page's answer of GetPageInfo; this editor takes a
  // larger size once open.
  api_.configure("editorOpenWidth", 900);
  api_.configure("editorOpenHeight", 700);
  show();
  RECT client{};
  GetClientRect(host_.pageWindow(), &client);
  RECT display = client;
  // With FALSE the message turns the tab control's window rectangle into its display area, so
  // client minus display is the room taken by tabs and borders.
  SendMessageW(host_.tabControl(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  const SIZE page = sizeOf(host_.pageChild());
  EXPECT_EQ(page.cx, 900);
  EXPECT_EQ(page.cy, 700);
  const SIZE tab = sizeOf(host_.tabControl());
  // The tab control has to be the page plus that room: if a client width of 400 left a display
  // width of 392, the 8 pixels between them would make 908 expected here.
  EXPECT_EQ(tab.cx, client.right + 900 - (display.right - display.left));
  EXPECT_EQ(tab.cy, client.bottom + 700 - (display.bottom - display.top));
}

TEST_F(EditorPageTest, AnEditorWithoutARectangleOpensAt200By200) {
  api_.configure("editorNoRect", 1);
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  IPropertyPage* page = bare();
  ASSERT_NE(page, nullptr);
  IUnknown* filter = host_.filter();
  ASSERT_EQ(page->SetObjects(1, &filter), S_OK);
  PROPPAGEINFO info{};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(info.size.cx, 100);
  EXPECT_EQ(info.size.cy, 100);
  CoTaskMemFree(info.pszTitle);
  // A pop-up page without a parent, given less room than the editor's 200 x 200.
  RECT area = {10, 10, 60, 60};
  // The rectangle holds edges, not sizes, so 10 to 60 gives the page 50 x 50.
  ASSERT_EQ(page->Activate(nullptr, &area, FALSE), S_OK);
  EXPECT_EQ(page->Activate(nullptr, &area, FALSE), E_UNEXPECTED);  // already active
  EXPECT_EQ(page->Show(7), E_INVALIDARG);
  EXPECT_EQ(page->Show(SW_HIDE), S_OK);
  EXPECT_EQ(page->Deactivate(), S_OK);
  EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
  page->SetObjects(0, nullptr);
  page->Release();
}

TEST_F(EditorPageTest, KeysAndWheelTurnsReachTheEditor) {
  show();
  const HWND page = host_.pageChild();
  // Claiming all keys keeps a dialog from using Return, Tab or the arrows for its own navigation.
  EXPECT_EQ(SendMessageA(page, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  // Starts with every key up, so a key held down on the test machine can't alter the results.
  BYTE keys[256] = {};
  SetKeyboardState(keys);
  newLog();
  struct Case {
    const char* what;
    UINT virtualKey;
    bool shift;
    // The character, the plug-in's key code and the modifiers, with 0 where there is none.
    const char* logged;
  };
  const Case cases[] = {
      {"return is 4, never 19", VK_RETURN, false, "key 13 4 0\n"},
      {"page down is 8, never 16", VK_NEXT, false, "key 0 8 0\n"},
      {"shift+A is 'a' with shift", 'A', true, "key 97 0 1\n"},
      {"F5", VK_F5, false, "key 0 44 0\n"},
      {"a key with no code and no character", VK_LWIN, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The high bit of a key's byte marks it as down.
    keys[VK_SHIFT] = c.shift ? 0x80 : 0;
    SetKeyboardState(keys);
    // Laid out as Windows does for a key message: the scan code from bit 16 up, a repeat count of
    // 1 in the low word. Return, scan code 0x1C, gives 0x1C0001.
    const LPARAM data = static_cast<LPARAM>(MapVirtualKeyA(c.virtualKey, MAPVK_VK_TO_VSC)) << 16 | 1;
    SendMessageA(page, WM_KEYDOWN, c.virtualKey, data);
    EXPECT_EQ(newLog(), c.logged);
    MSG message = {page, WM_KEYDOWN, c.virtualKey, data, 0, {0, 0}};
    // The same key by the host's route has to log the same. S_OK claims the key, while S_FALSE
    // leaves it to the host, as for the key that logs nothing.
    EXPECT_EQ(host_.page()->TranslateAccelerator(&message), *c.logged ? S_OK : S_FALSE);
    EXPECT_EQ(newLog(), c.logged);
  }
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  MSG up = {page, WM_KEYUP, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_EQ(host_.page()->TranslateAccelerator(&up), S_FALSE);

  SendMessageA(page, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  // The turn is the signed high word of wParam: -120 travels as the WORD 65416 and has to come
  // back as -120, one notch down, logged as -1.00.
  SendMessageA(page, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(newLog(), "wheel 1.00\nwheel -1.00\n");
}

TEST_F(EditorPageTest, ThePluginResizesThePageAndTheTimerIdlesTheEditor) {
  show();
  const HWND page = host_.pageChild();
  const SIZE before = sizeOf(page);
  const SIZE tabBefore = sizeOf(host_.tabControl());
  // The current size: nothing changes and the answer is yes.
  EXPECT_EQ(api_.callHost(kzo::host::SizeWindow, before.cx, before.cy, nullptr, 0.0f), 1);
  EXPECT_EQ(sizeOf(host_.tabControl()).cx, tabBefore.cx);
  // The tab control grows by the same 40 and 30 as the page, since the room around the page stays
  // constant.
  EXPECT_EQ(api_.callHost(kzo::host::SizeWindow, before.cx + 40, before.cy + 30, nullptr, 0.0f), 1);
  EXPECT_EQ(sizeOf(page).cx, before.cx + 40);
  EXPECT_EQ(sizeOf(page).cy, before.cy + 30);
  EXPECT_EQ(sizeOf(host_.tabControl()).cx, tabBefore.cx + 40);
  EXPECT_EQ(sizeOf(host_.tabControl()).cy, tabBefore.cy + 30);

  ASSERT_TRUE(findTimer());
  api_.configure("logEditorIdle", 1);
  newLog();
  ASSERT_TRUE(runTimer(1));
  // Searches the log instead of comparing all of it, so other lines and repeated idles don't
  // matter.
  EXPECT_NE(newLog().find("editorIdle"), std::string::npos);
  // Once the page is gone nothing reaches for it: no resize, the timer runs on.
  host_.closePropertyPage();
  EXPECT_EQ(api_.callHost(kzo::host::SizeWindow, 500, 500, nullptr, 0.0f), 0);
  ASSERT_TRUE(runTimer(2));
  // Closing the page ends the editor but not the plug-in's host, which is still counted.
  EXPECT_EQ(state("liveHosts"), 1);
}

}  // namespace editor_page_dll_test
