/*
 * Drives the toolkit's drag container and drop target with a hand-made COM data object instead of
 * a real mouse drag. The data object holds one block in one clipboard format. Some tests walk it
 * item by item through a KgDragContainer; others hand it to a KgDropTarget, which passes it to the
 * views of a KgFrame, where a recording view copies the items. A target expects DragEnter first,
 * then DragOver, then Drop, and holds its drag only between the first and the last. The fixture
 * starts OLE around each test, and the shortcut test needs it to create a shell link.
 */
#include "editor/toolkit/tests/ToolkitTestKit.h"

#include "editor/toolkit/KgDragDrop.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace dragdroptest {
using namespace kgtest;

// A data object that delivers either a text or a file-drop list.
class TestData : public IDataObject {
 public:
  // The size counts the terminating zero, so "dropped words" with its 13 characters becomes a
  // block of 14 bytes.
  static TestData* text(const std::string& t) { return new TestData(CF_TEXT, t.c_str(), t.size() + 1); }
  static TestData* files(const std::vector<std::string>& paths) {
    std::string list;
    // Builds the double-terminated list that CF_HDROP calls for: each path ends in a zero and one
    // more zero ends the list. The paths "a" and "b" give the five bytes a, 0, b, 0, 0.
    for (const std::string& p : paths) list += p + '\0';
    list += '\0';
    std::vector<char> block(sizeof(DROPFILES) + list.size());
    auto* header = reinterpret_cast<DROPFILES*>(block.data());
    // The offset from the start of the block to the first path; the list follows the header
    // directly.
    header->pFiles = sizeof(DROPFILES);
    // Marks the paths as single-byte characters, matching the std::string bytes copied in below.
    header->fWide = FALSE;
    std::memcpy(block.data() + sizeof(DROPFILES), list.data(), list.size());
    return new TestData(CF_HDROP, block.data(), block.size());
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
      *out = this;
      // A successful query hands the caller a reference of its own, which it must give back with
      // Release.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because count_ is gone once the object has deleted itself.
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    // The tymed field is a set of flags, so a caller that accepts several media is served as long
    // as global memory is among them.
    if (format->cfFormat != format_ || !(format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    // Each call makes a fresh copy, so the receiver can free its block without touching bytes_.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
    std::memcpy(GlobalLock(memory), bytes_.data(), bytes_.size());
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    // With no release object given, the receiver owns the global block and frees it, as
    // ReleaseStgMedium does.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return format->cfFormat == format_ ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  // Private, so that objects come only from text() and files(), which use new; Release ends with
  // delete this and would be wrong for an object on the stack.
  TestData(CLIPFORMAT format, const void* data, size_t size)
      : format_(format), bytes_(static_cast<const char*>(data), static_cast<const char*>(data) + size) {}
  virtual ~TestData() = default;
  // The creator holds the first reference, which the tests give back with data->Release().
  ULONG count_ = 1;
  CLIPFORMAT format_;
  std::vector<char> bytes_;
};

// A view that keeps what was dropped on it.
class DropView : public KgView {
 public:
  using KgView::KgView;
  // Walks the container until it answers null and copies each item into a string, so the texts can
  // still be compared after the drag has ended.
  bool dropped(KgDragContainer* drag, ViewPoint) override {
    int32_t size = 0, kind = -1;
    for (void* item = drag->firstItem(size, kind); item; item = drag->nextItem(size, kind))
      items.push_back(static_cast<const char*>(item));
    return true;
  }
  void dragEntered(KgDragContainer*, ViewPoint) override { ++entered; }
  void dragLeft(KgDragContainer*, ViewPoint) override { ++left; }
  std::vector<std::string> items;
  int entered = 0, left = 0;
};

// GetTempPathA ends its answer with a backslash, so the folder name is appended directly. If the
// folder exists from an earlier run, CreateDirectoryA fails and the existing one is used.
std::string tempFolder() {
  char path[MAX_PATH];
  GetTempPathA(MAX_PATH, path);
  std::string folder = std::string(path) + "rx_toolkit_drop";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

class DragDropTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    OleInitialize(nullptr);
  }
  void TearDown() override { OleUninitialize(); }
};

// A file's size is its path length without the terminating zero. The call that finds no further
// item returns null and sets the kind to kNone, which is why kind is checked once more after the
// loop.
TEST_F(DragDropTest, FilesComeOneByOneAsKindZero) {
  TestData* data = TestData::files({"C:\\a.wav", "C:\\b b.wav", "C:\\c.txt"});
  auto* drag = new KgDragContainer(data);
  EXPECT_EQ(drag->count(), 3);
  int32_t size = 0, kind = -1;
  std::vector<std::string> got;
  for (void* item = drag->firstItem(size, kind); item; item = drag->nextItem(size, kind)) {
    EXPECT_EQ(kind, KgDragContainer::kFile);
    EXPECT_EQ(size, static_cast<int32_t>(std::strlen(static_cast<const char*>(item))));
    got.push_back(static_cast<const char*>(item));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"C:\\a.wav", "C:\\b b.wav", "C:\\c.txt"}));
  EXPECT_EQ(kind, KgDragContainer::kNone);
  drag->release();
  data->Release();
}

TEST_F(DragDropTest, TextIsOneItemOfKindOne) {
  TestData* data = TestData::text("dropped words");
  auto* drag = new KgDragContainer(data);
  EXPECT_EQ(drag->count(), 1);
  int32_t size = 0, kind = -1;
  const char* item = static_cast<const char*>(drag->firstItem(size, kind));
  // Stops the test here on null, since the lines below read through the pointer.
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(kind, KgDragContainer::kText);
  EXPECT_STREQ(item, "dropped words");
  EXPECT_GE(size, 14);  // the global block's size, at least the text and its end
  EXPECT_EQ(drag->nextItem(size, kind), nullptr);
  drag->release();
  data->Release();
}

// Saves a real .lnk file through the shell, then drops it together with its own target: the first
// item must come out resolved and the second untouched.
TEST_F(DragDropTest, AShortcutArrivesAsItsTarget) {
  const std::string folder = tempFolder();
  const std::string target = folder + "\\kick sample.wav";
  const std::string link = folder + "\\kick.lnk";
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the link is made. GetShortPathNameA below also needs a file that exists.
  std::ofstream(target, std::ios::binary) << "RIFF";
  IShellLinkA* shell = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&shell)),
            S_OK);
  shell->SetPath(target.c_str());
  IPersistFile* file = nullptr;
  ASSERT_EQ(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  WCHAR wide[MAX_PATH];
  // IPersistFile takes a wide path; the length -1 converts the terminating zero as well.
  MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
  ASSERT_EQ(file->Save(wide, TRUE), S_OK);
  file->Release();
  shell->Release();

  TestData* data = TestData::files({link, target});
  auto* drag = new KgDragContainer(data);
  int32_t size = 0, kind = -1;
  char shortTarget[MAX_PATH];
  GetShortPathNameA(target.c_str(), shortTarget, MAX_PATH);
  const char* first = static_cast<const char*>(drag->firstItem(size, kind));
  ASSERT_NE(first, nullptr);
  // The target, in short form (Wine answers the long form: both name the same file).
  char resolved[MAX_PATH] = "";
  // Both sides go through the same conversion, so a long and a short spelling of one file compare
  // equal. If the call fails, resolved stays empty and the comparison fails.
  GetShortPathNameA(first, resolved, MAX_PATH);
  EXPECT_STRCASEEQ(resolved, shortTarget);
  EXPECT_EQ(kind, KgDragContainer::kFile);
  const char* second = static_cast<const char*>(drag->nextItem(size, kind));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(second), target);  // not a shortcut: unchanged
  drag->release();
  data->Release();
  DeleteFileA(link.c_str());
  DeleteFileA(target.c_str());
}

// The drag is held at 60, 60, inside the rectangle of elsewhere, yet corner must be the view that
// is entered and gets the file: the pointer position does not choose the receiver.
TEST_F(DragDropTest, ADropReachesTheChildAtTheTopLeftCorner) {
  KgFrame frame(ViewRect(0, 0, 100, 100), nullptr, nullptr);
  auto* corner = new DropView(ViewRect(0, 0, 20, 20));
  auto* elsewhere = new DropView(ViewRect(50, 50, 70, 70));
  frame.addView(corner);
  frame.addView(elsewhere);
  auto* target = new KgDropTarget(&frame);
  // The test's own reference, given back by target->Release() at the end.
  target->AddRef();
  IUnknown* unknown = nullptr;
  EXPECT_EQ(target->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  unknown->Release();
  void* none = nullptr;
  EXPECT_EQ(target->QueryInterface(IID_IDataObject, &none), E_NOINTERFACE);

  TestData* data = TestData::files({"C:\\x.wav"});
  DWORD effect = DROPEFFECT_COPY;
  POINTL anywhere{60, 60};
  EXPECT_EQ(target->DragEnter(data, 0, anywhere, &effect), S_OK);
  // The target overwrites the effect it was passed: copy goes in, move comes out.
  EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
  EXPECT_NE(target->drag(), nullptr);
  target->DragOver(0, anywhere, &effect);
  EXPECT_EQ(target->Drop(data, 0, anywhere, &effect), S_OK);
  EXPECT_EQ(target->drag(), nullptr);
  EXPECT_EQ(corner->items, std::vector<std::string>{"C:\\x.wav"});
  EXPECT_EQ(corner->entered, 1);
  EXPECT_EQ(elsewhere->entered, 0);
  EXPECT_TRUE(elsewhere->items.empty());

  effect = DROPEFFECT_COPY;
  // A drag without a data object is still answered with S_OK, but the effect tells the source that
  // nothing can be dropped.
  EXPECT_EQ(target->DragEnter(nullptr, 0, anywhere, &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  target->Release();
  data->Release();
}

// Two editors on two host threads, a drop target each: a drag enters the first, then another
// enters the second before the first is dropped; each frame gets its own drag's file, in
// both orders of the drops (a drag shared by every target in the process gave the first
// frame the second's file and the second none).
TEST_F(DragDropTest, TwoFramesOnTwoThreadsEachDropTheirOwnDrag) {
  for (const bool firstDropsFirst : {true, false}) {
    SCOPED_TRACE(firstDropsFirst ? "the first drops first" : "the second drops first");
    struct Editor {
      std::string file;
      // Both events reset themselves and start unset, so one SetEvent lets exactly one wait
      // through and the same pair serves both steps.
      HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
      HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
      std::vector<std::string> items;
      std::thread thread;
    };
    Editor editors[2];
    editors[0].file = "C:\\first.wav";
    editors[1].file = "C:\\second.wav";
    // Each thread: its frame and target; at each go, the next step (enter, then drop).
    for (Editor& e : editors)
      e.thread = std::thread([&e] {
        // Frame, view, target and data object are all made and used on this thread; only the
        // Editor struct is shared with the test's thread.
        KgFrame frame(ViewRect(0, 0, 100, 100), nullptr, nullptr);
        auto* corner = new DropView(ViewRect(0, 0, 20, 20));
        frame.addView(corner);
        auto* target = new KgDropTarget(&frame);
        target->AddRef();
        TestData* data = TestData::files({e.file});
        DWORD effect = DROPEFFECT_COPY;
        POINTL anywhere{10, 10};
        WaitForSingleObject(e.go, INFINITE);
        target->DragEnter(data, 0, anywhere, &effect);
        SetEvent(e.done);
        WaitForSingleObject(e.go, INFINITE);
        target->DragOver(0, anywhere, &effect);
        target->Drop(data, 0, anywhere, &effect);
        // Copied before the last signal, because the frame is local to this thread's function and
        // ends with it.
        e.items = corner->items;
        target->Release();
        data->Release();
        SetEvent(e.done);
      });
    // Runs one step of one thread and waits for its end, so the steps of the two threads follow
    // each other in the order called here. The wait gives up after ten seconds.
    auto step = [](Editor& e) {
      SetEvent(e.go);
      WaitForSingleObject(e.done, 10000);
    };
    // Both drags are entered before either is dropped. The full order is enter 0, enter 1, drop 0,
    // drop 1 in the first round, and enter 0, enter 1, drop 1, drop 0 in the second.
    step(editors[0]);
    step(editors[1]);
    step(editors[firstDropsFirst ? 0 : 1]);
    step(editors[firstDropsFirst ? 1 : 0]);
    for (Editor& e : editors) {
      // The thread must have ended before its events are closed and its items are read.
      e.thread.join();
      CloseHandle(e.go);
      CloseHandle(e.done);
      EXPECT_EQ(e.items, std::vector<std::string>{e.file});
    }
  }
}

}  // namespace dragdroptest
