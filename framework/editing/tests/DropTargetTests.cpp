// Drops from other programs: the package built from the other program's data, the views under
// the mouse as targets, the desktop opening dropped files on the frame window, and the drop
// targets the window kinds register. The system drag loop is not run: the tests call the
// drop target as OLE would, with data objects built in memory.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/String.h"
#include "framework/controls/Image.h"
#include "framework/editing/DesktopService.h"
#include "framework/editing/DocWindow.h"
#include "framework/editing/DropTarget.h"
#include "framework/editing/FileDrop.h"
#include "framework/editing/Registration.h"
#include "framework/editing/tests/FileOpenerStandIn.h"
#include "framework/editing/tests/OutsideData.h"
#include "framework/io/Path.h"
#include "framework/views/Controller.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace drop_target_tests {

using Data = drop_test_support::OutsideData;

// Three data objects are turned into packages in turn: files with text beside them, text alone,
// and nothing. The test owns each package it is given and releases it before the same pointer is
// used for the next one.
TEST(DropPackage, FilesAndFoldersElseTheTextElseNothing) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder(temp);
  // GetTempPathA ends the folder with a backslash, which is cut so that the list holds the bare
  // folder name. The folder is there on disk, so it can be told from a file.
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  Data files;
  // Four names go in and three items come out. The 300-character name leaves no hole: "b.rxk",
  // fourth in the list, becomes item 2.
  files.setFiles({"C:\\kits\\a.rxk", folder, std::string(300, 'x'), "C:\\kits\\b.rxk"});
  files.hasText = true;  // the file list wins
  files.text = "ignored";
  UDataPackage* package = UDataPackage::fromDataObject(&files);
  ASSERT_EQ(package->getCount(), 3) << "a name too long for a path is left out";
  const bool folders[] = {false, true, false};
  for (int i = 0; i < 3; ++i) {
    auto* path = static_cast<FNPath*>(package->getItem(i, "FNPath"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->isFolder(), folders[i]) << i;
  }
  // Asking for an item with a class name answers null when the item is of another class, so a path
  // is not handed out as a string. Positions past either end answer null as well.
  EXPECT_EQ(package->getItem(0, "CmString"), nullptr);
  EXPECT_EQ(package->getItem(3), nullptr);
  EXPECT_EQ(package->getItem(-1), nullptr);
  // The copy is read after the original has been released. A clone that merely borrowed the items
  // would be left with pointers to released ones here.
  auto* copy = static_cast<UDataPackage*>(package->clone());
  package->release();
  EXPECT_EQ(copy->getCount(), 3) << "the clone holds its own references";
  copy->release();

  // Text without a terminating zero is read no further than the block.
  Data text;
  text.hasText = true;
  text.text = "kick, snare, hat";  // 16 bytes: the block holds no more than these
  package = UDataPackage::fromDataObject(&text);
  ASSERT_EQ(package->getCount(), 1);
  auto* string = static_cast<CmString*>(package->getItem(0, "CmString"));
  ASSERT_NE(string, nullptr);
  // The comparison runs to the terminating zero, so it also shows that the string got a zero after
  // its 16 characters although the block had none.
  EXPECT_STREQ(string->getText().text(), "kick, snare, hat");
  package->release();

  // Data with neither files nor text still gives a package, an empty one and not null, so it has
  // to be released like the others.
  Data nothing;
  package = UDataPackage::fromDataObject(&nothing);
  EXPECT_EQ(package->getCount(), 0);
  package->release();
}

// A view that takes drags and records what reaches it.
class DropView : public UView {
 public:
  // The three settings answer three questions of a drag: takes is the answer to acceptDrag,
  // possible to dragOver, and result to drop. In these tests a result of 2 comes out as
  // DROPEFFECT_COPY and 1 as DROPEFFECT_MOVE.
  DropView(const URect& frame, bool takes, bool possible, int result)
      : UView(frame, "drop"), takes_(takes), possible_(possible), result_(result) {}
  bool acceptDrag(const UPoint& point, CmObject* package) override {
    record("enter", point, package);
    return takes_;
  }
  // A false answer leaves the view as the target but turns the effect to none, and a later drop
  // then reaches the view as a leave.
  bool dragOver(const UPoint& point, CmObject* package) override {
    record("over", point, package);
    return possible_;
  }
  bool dragLeave(const UPoint& point, CmObject* package) override {
    record("leave", point, package);
    return true;
  }
  int drop(const UPoint& point, CmObject* package) override {
    record("drop", point, package);
    // Kept apart from lastPoint, because the leave that follows a drop is recorded too and
    // overwrites lastPoint.
    dropPoint = point;
    return result_;
  }
  std::vector<std::string> calls;
  UPoint lastPoint;
  UPoint dropPoint;
  int lastCount = -1;

 private:
  void record(const char* what, const UPoint& point, CmObject* package) {
    calls.push_back(what);
    lastPoint = point;
    // -1 stands for no package, which differs from the 0 of an empty one. The cast is unchecked,
    // so the callers must pass a UDataPackage or null.
    lastCount = package ? static_cast<UDataPackage*>(package)->getCount() : -1;
  }
  bool takes_, possible_;
  int result_;
};

// reinterpret_cast adjusts no address, so this holds only for an object whose FUnknown pointer can
// be used as its IDropTarget pointer. The reference goes along with it: Release through the result
// is the one the caller owes.
IDropTarget* asDropTarget(FUnknown* unknown) {
  return reinterpret_cast<IDropTarget*>(unknown);
}

class DropTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registering a drop target needs OLE initialised on the thread, so this comes before any
    // window is made, and OleUninitialize comes last in TearDown.
    OleInitialize(nullptr);
    UController::setApplicationName("RxDropTargetTests");
    window_test_support::deletePlacement();
    controller_.reset(new UController(UController::kSingleFrame, nullptr));
    // Must run before a test makes its windows: a window made while the drop target service is
    // absent gets no target.
    registerDesktopService();
  }
  void TearDown() override {
    // Each listed window is closed and released here while the controller still exists. A test
    // that closes a window itself must take it out of the list first.
    for (UWindow* w : windows_) {
      w->close();
      w->release();
    }
    // The opener is a local of the test body and is gone by now, so the static pointer to it is
    // cleared.
    UDesktopDrop::setFileOpener(nullptr);
    controller_.reset();
    window_test_support::deletePlacement();
    OleUninitialize();
  }
  // A shown document window at a known place on the screen.
  UDocWindow* window() {
    auto* w = new UDocWindow(URect(100, 100, 400, 300), UWindow::kCaption, "drops");
    windows_.push_back(w);
    w->open();
    return w;
  }
  // OLE passes screen coordinates to a drop target. The tests start from a point in the view, and
  // the target has to convert it back: (5, 6) in the inner view must arrive there as (5, 6).
  POINTL screenPoint(UView* view, int x, int y) {
    UPoint p(x, y);
    view->localToScreen(p);
    return POINTL{p.x, p.y};
  }
  std::unique_ptr<UController> controller_;
  std::vector<UWindow*> windows_;
};

TEST_F(DropTargets, TheViewUnderTheMouseTakesTheDragAndItsDrop) {
  UDocWindow* w = window();
  auto* outer = new DropView(URect(10, 10, 210, 160), false, true, 0);
  auto* inner = new DropView(URect(20, 20, 120, 100), true, true, 2);
  auto* disabled = new DropView(URect(150, 20, 190, 60), true, true, 2);
  disabled->setEnabled(false);
  outer->addSubView(inner);
  outer->addSubView(disabled);
  w->addSubView(outer);
  FUnknown* unknown = createDropTarget(w);
  IDropTarget* target = asDropTarget(unknown);
  Data data;
  data.setFiles({"C:\\kits\\a.rxk"});

  // The effect goes in as what the source allows and comes out as the one chosen, so it starts
  // with two bits set and must end with one.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->DragEnter(&data, 0, screenPoint(inner, 5, 6), &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY)) << "outside data is copied";
  EXPECT_EQ(outer->calls, (std::vector<std::string>{"enter"})) << "asked first, refused";
  EXPECT_EQ(inner->calls, (std::vector<std::string>{"enter", "over"}));
  EXPECT_EQ(inner->lastPoint.x, 5);
  EXPECT_EQ(inner->lastPoint.y, 6);
  EXPECT_EQ(inner->lastCount, 1);
  ASSERT_NE(getCurrentDropPackage(), nullptr);

  // Over the disabled view nothing takes the drag; the inner view is told it left.
  ASSERT_EQ(target->DragOver(0, screenPoint(disabled, 5, 5), &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  EXPECT_TRUE(disabled->calls.empty());
  EXPECT_EQ(inner->calls.back(), "leave");

  // Back over the inner view, and dropped there.
  inner->calls.clear();
  // The inner view was left, so it gets a new enter before the over. The drop itself then adds
  // just "drop" and "leave", without another "over".
  ASSERT_EQ(target->DragOver(0, screenPoint(inner, 30, 40), &effect), S_OK);
  ASSERT_EQ(target->Drop(&data, 0, screenPoint(inner, 31, 41), &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(inner->calls, (std::vector<std::string>{"enter", "over", "drop", "leave"}));
  EXPECT_EQ(inner->dropPoint.x, 31);
  EXPECT_EQ(inner->dropPoint.y, 41);
  EXPECT_EQ(getCurrentDropPackage(), nullptr) << "the package goes after the drop";

  // Without a drag, over answers nothing.
  EXPECT_EQ(target->DragOver(0, screenPoint(inner, 5, 5), &effect), E_UNEXPECTED);
  // The effect still held COPY from the drop, so this shows that a refused call writes it too.
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  target->Release();
}

TEST_F(DropTargets, AViewRefusingTheDropAndOneThatMoves) {
  UDocWindow* w = window();
  auto* refusing = new DropView(URect(10, 10, 110, 110), true, false, 2);
  auto* moving = new DropView(URect(150, 10, 250, 110), true, true, 1);
  w->addSubView(refusing);
  w->addSubView(moving);
  IDropTarget* target = asDropTarget(createDropTarget(w));
  Data data;
  data.hasText = true;
  data.text = "pattern";
  DWORD effect = 0;
  target->DragEnter(&data, 0, screenPoint(refusing, 5, 5), &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  target->Drop(&data, 0, screenPoint(refusing, 5, 5), &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  EXPECT_EQ(refusing->calls, (std::vector<std::string>{"enter", "over", "leave"}))
      << "no drop on a view that said no";
  target->DragEnter(&data, 0, screenPoint(moving, 5, 5), &effect);
  target->Drop(&data, 0, screenPoint(moving, 5, 5), &effect);
  // While the drag hovers the effect is COPY; MOVE appears after the drop, from the view's result
  // of 1. By OLE convention a source may delete its data on MOVE.
  EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
  target->DragEnter(&data, 0, screenPoint(moving, 5, 5), &effect);
  target->DragLeave();
  EXPECT_EQ(moving->calls.back(), "leave");
  EXPECT_EQ(getCurrentDropPackage(), nullptr);

  // A target view that goes during the drag is forgotten, not told of the leave.
  const POINTL over = screenPoint(moving, 5, 5);
  target->DragEnter(&data, 0, over, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  // The screen point was worked out while the view was still in the window. The view is not
  // touched after this, since the window was given its reference.
  w->removeSubView(moving);
  target->DragOver(0, over, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  target->DragLeave();
  target->Release();
}

using drop_test_support::Opener;

TEST_F(DropTargets, FilesDroppedOnTheFrameAreOpenedByTheApplication) {
  IDropTarget* target = asDropTarget(UControllerHooks().createDropTarget());
  ASSERT_NE(target, nullptr) << "the default frame target is the desktop's";
  Data data;
  data.setFiles({"C:\\kits\\broken.rxk", "C:\\kits\\good.rxk"});
  DWORD effect = 0;
  const POINTL at{20, 20};
  target->DragEnter(&data, 0, at, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE)) << "no application to open them";
  target->DragLeave();

  Opener opener;
  opener.openable = {"C:\\kits\\good.rxk"};
  UDesktopDrop::setFileOpener(&opener);
  target->DragEnter(&data, 0, at, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  // The opener refuses the first name and takes the second: one failure does not stop the rest,
  // and one opened file is enough for COPY.
  target->Drop(&data, 0, at, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(opener.opened, std::vector<std::string>{"C:\\kits\\good.rxk"});

  // Text is no file: nothing to open.
  Data text;
  text.hasText = true;
  text.text = "C:\\kits\\good.rxk";
  target->DragEnter(&text, 0, at, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  target->DragLeave();
  target->Release();
}

TEST_F(DropTargets, TheWindowKindsRegisterTheirDropTargets) {
  // Once the services are installed every kind's native window holds a target.
  UDocWindow* doc = window();
  auto* panel = new UPanel(URect(50, 50, 150, 120), UWindow::kCaption, "panel");
  windows_.push_back(panel);
  auto* full = new UFullScreenWindow(0);
  windows_.push_back(full);
  HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  auto* child = new UChildWindow(parent, URect(0, 0, 50, 50), 0, "child");
  windows_.push_back(child);
  // A drop target that does nothing, used to probe registration. It lives on the stack, so its
  // reference counts are fixed numbers and Release deletes nothing.
  class Other : public IDropTarget {
   public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
      *object = this;
      return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
  } other;
  for (UWindow* w : {static_cast<UWindow*>(doc), static_cast<UWindow*>(panel),
                     static_cast<UWindow*>(full), static_cast<UWindow*>(child)}) {
    SCOPED_TRACE(w->getClassName());
    ASSERT_NE(w->getNativeWindow(), nullptr);
    // Windows holds one drop target per window, so the refusal proves that the window already
    // registered its own.
    EXPECT_EQ(RegisterDragDrop(w->getNativeWindow(), &other), DRAGDROP_E_ALREADYREGISTERED);
  }
  // Without the service no target is made.
  UWindowServices services = UWindow::getServices();
  // The services are shared by the windows made later, so they are saved here and put back once
  // the plain panel exists.
  UWindowServices none = services;
  none.createDropTarget = nullptr;
  UWindow::setServices(none);
  auto* plain = new UPanel(URect(50, 50, 150, 120), UWindow::kCaption, "plain");
  windows_.push_back(plain);
  EXPECT_EQ(RegisterDragDrop(plain->getNativeWindow(), &other), S_OK);
  // Revoked at once, because the panel lives on until TearDown while the target is a local of this
  // test.
  RevokeDragDrop(plain->getNativeWindow());
  UWindow::setServices(services);
  // Destroying a parent window destroys its children, so the child is closed before its parent and
  // taken off the list that TearDown closes.
  windows_.erase(std::find(windows_.begin(), windows_.end(), child));
  child->close();
  child->release();
  DestroyWindow(parent);
}

TEST(DropPackage, ImagesTakingDropsListThePackagesItems) {
  registerFrameworkEditing();
  auto* package = new UDataPackage;
  auto* text = new CmString("words");
  auto* path = new FNPath("C:\\pictures\\a.bmp", FNPath::kFile);
  package->add(text);
  package->add(path);
  // The very object that was added comes back, not a copy. The test's references to the text and
  // the path stay its own and are released separately from the package.
  EXPECT_EQ(getDragItem(package, 0), text);
  EXPECT_EQ(getDragItem(package, 1), path);
  EXPECT_EQ(getDragItem(package, 2), nullptr);
  EXPECT_EQ(getDragItem(package, -1), nullptr);
  EXPECT_EQ(getDragItem(text, 0), nullptr) << "no package";
  text->release();
  path->release();
  package->release();
}

}  // namespace drop_target_tests
