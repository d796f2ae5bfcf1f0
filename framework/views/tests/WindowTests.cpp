// Native window binding, layered opacity, colour keys and the opacity menu.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/io/Message.h"
#include "framework/io/Messenger.h"

#include "framework/views/Colors.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace window_tests {

// Snapshot of the native window's layered state. When `layered` is false the other members are
// plain zeros that `read` never asked the system for, so test `layered` before comparing them.
struct Layered {
  bool layered;
  BYTE alpha;
  COLORREF key;
  DWORD flags;
};

class NativeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "RxPlainWindow";
    RegisterClassA(&wc);  // fails harmlessly when already registered
    native_ = CreateWindowExA(0, "RxPlainWindow", "", WS_POPUP | WS_SYSMENU | WS_VISIBLE, 0, 0, 100,
                              100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(native_, nullptr);
    // The fixture makes the native window itself and binds the framework window to it, so both are
    // owned here: `TearDown` drops the framework window's reference first and then destroys the
    // handle.
    window_ = new UWindow(URect(0, 0, 100, 100), "window");
    window_->bindNativeWindow(native_);
  }
  void TearDown() override {
    window_->release();
    DestroyWindow(native_);
  }
  Layered read() const {
    Layered l{(GetWindowLongPtrA(native_, GWL_EXSTYLE) & WS_EX_LAYERED) != 0, 0, 0, 0};
    // The attributes exist only while WS_EX_LAYERED is set, so the query is skipped for a plain
    // window and the zeros stay.
    if (l.layered) GetLayeredWindowAttributes(native_, &l.key, &l.alpha, &l.flags);
    return l;
  }
  HWND native_ = nullptr;
  UWindow* window_ = nullptr;
};

TEST_F(NativeWindow, OpacityIsClampedAndSetsTheLayeredAlpha) {
  ASSERT_TRUE(UWindow::layeredWindowsAvailable());
  struct Case {
    float in;
    float stored;
    bool layered;
    int alpha;
  };
  // The alpha is opacity times 255 with the fraction cut off, not rounded: 0.5 gives 127.5 and so
  // 127, 0.1 gives 25.5 and so 25, 0.999 gives 254.745 and so 254. Full opacity takes the layered
  // style away instead of setting 255, which is why those rows carry an unused 0. NaN counts as
  // opaque, while zero and negative values stay layered with alpha 0.
  const Case cases[] = {
      {0.5f, 0.5f, true, 127}, {1.0f, 1.0f, false, 0},       {0.1f, 0.1f, true, 25},
      {2.0f, 1.0f, false, 0},  {0.0f, 0.0f, true, 0},        {-3.0f, 0.0f, true, 0},
      {NAN, 1.0f, false, 0},   {INFINITY, 1.0f, false, 0},   {0.999f, 0.999f, true, 254},
  };
  for (const Case& c : cases) {
    window_->setOpacity(0.5f);  // start layered, so removal is seen too
    window_->setOpacity(c.in);
    SCOPED_TRACE(c.in);
    EXPECT_FLOAT_EQ(window_->getOpacity(), c.stored);
    const Layered l = read();
    EXPECT_EQ(l.layered, c.layered);
    if (c.layered) {
      EXPECT_EQ(l.alpha, c.alpha);
      EXPECT_EQ(l.flags & LWA_ALPHA, DWORD(LWA_ALPHA));
    }
  }
}

// The steps build on each other, as each call meets the state the last one left: plain, keyed red,
// still keyed red, plain again. White stands for "no key" here.
TEST_F(NativeWindow, ColourKeyOnlyOnAWindowNotYetLayered) {
  // White on a plain window leaves it alone.
  window_->setTransparentColor(UColor(0xFFFF, 0xFFFF, 0xFFFF));
  EXPECT_FALSE(read().layered);
  window_->setTransparentColor(UColor(0xFFFF, 0, 0));
  Layered l = read();
  ASSERT_TRUE(l.layered);
  EXPECT_EQ(l.flags & LWA_COLORKEY, DWORD(LWA_COLORKEY));
  // Colour channels are 16 bits wide in UColor and 8 bits in a COLORREF, so 0xFFFF must arrive as
  // 255.
  EXPECT_EQ(l.key, RGB(255, 0, 0));
  // Already layered: another colour changes nothing.
  window_->setTransparentColor(UColor(0, 0xFFFF, 0));
  EXPECT_EQ(read().key, RGB(255, 0, 0));
  // White removes the key.
  window_->setTransparentColor(UColor(0xFFFF, 0xFFFF, 0xFFFF));
  EXPECT_FALSE(read().layered);
}

TEST_F(NativeWindow, OpacityMenuAndItsCommands) {
  window_->addOpacityMenu();
  // FALSE fetches the window's own copy of the system menu with the added entry in it; TRUE would
  // reset the menu to the default and lose that entry.
  HMENU system = GetSystemMenu(native_, FALSE);
  ASSERT_NE(system, nullptr);
  const int count = GetMenuItemCount(system);
  ASSERT_GE(count, 2);
  char title[32] = {};
  GetMenuStringA(system, UINT(count - 1), title, sizeof title, MF_BYPOSITION);
  EXPECT_STREQ(title, "Opacity");
  // The opacity entry is expected last, so it is found by position from the end, whatever number
  // of standard entries the system puts before it.
  HMENU popup = GetSubMenu(system, count - 1);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(GetMenuItemCount(popup), 10);
  for (int i = 0; i < 10; ++i) {
    char text[16] = {};
    GetMenuStringA(popup, UINT(i), text, sizeof text, MF_BYPOSITION);
    // Entries fall in steps of ten: i = 0 reads "100 %" with id 100, i = 3 reads "70 %" with id
    // 103, and i = 9 reads "10 %" with id 109.
    EXPECT_EQ(std::string(text), std::to_string(100 - 10 * i) + " %");
    EXPECT_EQ(GetMenuItemID(popup, i), UINT(100 + i));
  }
  struct Case {
    int id;
    bool taken;
    float opacity;
  };
  // An id maps to 1 - (id - 100) / 10, so 105 gives 0.5. The row order matters: 99 and 110 lie
  // just outside the range and must leave the 0.1 that 109 has set.
  const Case cases[] = {{105, true, 0.5f}, {100, true, 1.0f}, {109, true, 0.1f},
                        {99, false, 0.1f}, {110, false, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(window_->doOpacityCommand(c.id), c.taken);
    EXPECT_FLOAT_EQ(window_->getOpacity(), c.opacity);
  }
  EXPECT_EQ(read().alpha, 25);
}

TEST_F(NativeWindow, OnlyFrameworkWindowsAreTakenFromTheirUserData) {
  EXPECT_EQ(UWindow::fromNative(native_), window_);
  EXPECT_EQ(UWindow::fromNative(nullptr), nullptr);
  // A foreign child whose user data happens to hold a window pointer is never cast.
  HWND foreign = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, native_, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(foreign, nullptr);
  SetWindowLongPtrA(foreign, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window_));
  EXPECT_EQ(UWindow::fromNative(foreign), nullptr);
  // The mark must agree with the user data a component may have overwritten.
  SetWindowLongPtrA(native_, GWLP_USERDATA, 12345);
  EXPECT_EQ(UWindow::fromNative(native_), nullptr);
  // Rebinding to another native window takes the mark off the old one.
  window_->bindNativeWindow(foreign);
  EXPECT_EQ(UWindow::fromNative(foreign), window_);
  // Puts the window pointer back over the 12345, so that the next lookup can fail only because the
  // mark is missing and not because the user data disagrees.
  SetWindowLongPtrA(native_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window_));
  EXPECT_EQ(UWindow::fromNative(native_), nullptr);
  // Binds back before the child is destroyed, so the window is not left on a dead handle and
  // `TearDown` finds it on `native_` again.
  window_->bindNativeWindow(native_);
  DestroyWindow(foreign);
}

// A window that counts messages and may close another window while it handles one.
class NotifiedWindow : public UWindow {
  CM_CLASS_NAME(NotifiedWindow, UWindow)
 public:
  NotifiedWindow(const char* name, int plane) : UWindow(URect(0, 0, 50, 50), name, plane) {}
  // Counts first and closes afterwards, so the count is right even if the close has further
  // effects. `closes` is not cleared, so every later message closes that window again.
  int notify(FMessage& /*message*/) override {
    ++received;
    if (closes) closes->close();
    return 1;
  }
  int received = 0;
  UWindow* closes = nullptr;
};

// These tests share the one process-wide desktop. A window left open would shift the counts and
// lookups of the next test, so `TearDown` closes them all and then checks that none remains.
class Desktop : public ::testing::Test {
 protected:
  // Opening puts the window at the front of its plane, so the order of `make` calls sets the
  // stacking order. `windows_` keeps the creation reference, which leaves the returned pointer
  // valid after a test closes the window.
  NotifiedWindow* make(const char* name, int plane) {
    windows_.push_back(new NotifiedWindow(name, plane));
    windows_.back()->open();
    return windows_.back();
  }
  void TearDown() override {
    // Closing must not add to `windows_` during this loop, since a growing vector invalidates the
    // iterators. Tests may have closed some windows already, so `close` is also called on windows
    // no longer shown.
    for (NotifiedWindow* w : windows_) {
      w->close();
      w->release();
    }
    EXPECT_EQ(UDesktop::get().countWindows(), 0);
  }
  std::vector<NotifiedWindow*> windows_;
};

// A window that goes takes the messages posted to it along; a later dispatch reaches nothing
// freed.
TEST(WindowMessages, AWindowThatGoesLeavesNothingPostedToIt) {
  FMessenger* messenger = FMessenger::instance();
  auto* window = new NotifiedWindow("posted", UWindow::kPanelPlane);
  // Converted while the window is alive; after the release this pointer serves only to name the
  // receiver to the messenger.
  auto* gone = static_cast<CmObject*>(window);
  ASSERT_TRUE(postCloseWindow(window));
  // Without this check the test would also pass if nothing had ever been posted.
  ASSERT_TRUE(messenger->hasPendingMessages(gone));
  window->release();
  // Read before the clean-up below, which would otherwise hide a message left behind.
  const bool left = messenger->hasPendingMessages(gone);
  messenger->removeMessages(gone);  // nothing reaches the freed window, whatever the result
  EXPECT_FALSE(left) << "a message still names the window that went";
}

TEST_F(Desktop, PlaneOrderFrontAndBack) {
  UDesktop& desktop = UDesktop::get();
  NotifiedWindow* a = make("a", UWindow::kDocumentPlane);
  NotifiedWindow* b = make("b", UWindow::kDocumentPlane);
  NotifiedWindow* panel = make("p", UWindow::kPanelPlane);
  EXPECT_EQ(desktop.countWindows(), 3);
  EXPECT_EQ(desktop.getFront(UWindow::kDocumentPlane), b);  // the newer one
  EXPECT_EQ(desktop.getLast(UWindow::kDocumentPlane), a);
  desktop.bringToFront(a);
  EXPECT_EQ(desktop.getFront(UWindow::kDocumentPlane), a);
  EXPECT_TRUE(desktop.sendToBack(a, UWindow::kDocumentPlane));
  EXPECT_EQ(desktop.getFront(UWindow::kDocumentPlane), b);
  // Not held by the plane: order unchanged.
  EXPECT_FALSE(desktop.sendToBack(panel, UWindow::kDocumentPlane));
  // A plane lists its windows front first. The order went from b, a to a, b with `bringToFront`,
  // and back to b, a with `sendToBack`.
  EXPECT_EQ(desktop.plane(UWindow::kDocumentPlane), (std::vector<UWindow*>{b, a}));
  EXPECT_EQ(desktop.getFront(UWindow::kPanelPlane), panel);
  EXPECT_EQ(desktop.getLast(UWindow::kPanelPlane), panel);
  b->close();
  EXPECT_EQ(desktop.getFront(UWindow::kDocumentPlane), a);
  EXPECT_EQ(desktop.getLast(UWindow::kModalPlane), nullptr);
}

TEST_F(Desktop, LookupsWalkPopUpsFirstAndDocumentsLast) {
  UDesktop& desktop = UDesktop::get();
  NotifiedWindow* document = make("same", UWindow::kDocumentPlane);
  NotifiedWindow* popup = make("same", UWindow::kPopupPlane);
  NotifiedWindow* unnamed = make(nullptr, UWindow::kFullScreenPlane);
  EXPECT_EQ(desktop.findWindowByName("same"), popup);
  // A null name is a valid search: it finds the window that was made without a name.
  EXPECT_EQ(desktop.findWindowByName(nullptr), unnamed);
  EXPECT_EQ(desktop.findWindowByName("other"), nullptr);
  popup->close();
  EXPECT_EQ(desktop.findWindowByName("same"), document);
}

TEST_F(Desktop, FanOutSkipsWindowsClosedOnTheWay) {
  NotifiedWindow* back = make("back", UWindow::kDocumentPlane);
  NotifiedWindow* front = make("front", UWindow::kDocumentPlane);
  NotifiedWindow* panel = make("panel", UWindow::kPanelPlane);
  // `front` was opened later and so gets the message first, closing `back` before its turn. The
  // panel must still be reached, so a close during the walk may not end it early.
  front->closes = back;
  FMessage message("Broadcast");
  EXPECT_EQ(UDesktop::get().notify(message), 1);
  EXPECT_EQ(front->received, 1);
  EXPECT_EQ(back->received, 0);
  EXPECT_EQ(panel->received, 1);
}

// Must be off before `TearDown` runs, because `Respawning::close` appends to the vector that
// `TearDown` is looping over.
bool gRespawn = false;

// Opens a new window of its kind each time it is closed, while gRespawn is on.
class Respawning : public NotifiedWindow {
  CM_CLASS_NAME(Respawning, NotifiedWindow)
 public:
  explicit Respawning(std::vector<NotifiedWindow*>& all)
      : NotifiedWindow("again", UWindow::kDocumentPlane), all_(all) {}
  void close() override {
    // Asked before the base class closes the window, as the answer is lost afterwards. A second
    // `close` on a window already gone therefore opens no successor.
    const bool wasShown = isInShownWindow();
    NotifiedWindow::close();
    if (!wasShown || !gRespawn) return;
    // The successor goes into the fixture's own vector, so `TearDown` releases it like the others.
    // The vector may reallocate here, but it holds pointers, so the windows themselves do not
    // move.
    all_.push_back(new Respawning(all_));
    all_.back()->open();
  }

 private:
  std::vector<NotifiedWindow*>& all_;
};

TEST_F(Desktop, ClosingAllAndByKindAndFindingByController) {
  UDesktop& desktop = UDesktop::get();
  EXPECT_EQ(desktop.findWindowForObject(nullptr), nullptr);
  EXPECT_FALSE(desktop.closeWindowsOfKind("NotifiedWindow"));
  NotifiedWindow* document = make("doc", UWindow::kDocumentPlane);
  NotifiedWindow* panel = make("panel", UWindow::kPanelPlane);
  make("popup", UWindow::kPopupPlane);
  CmObject controller;
  panel->setController(&controller);
  EXPECT_EQ(desktop.findWindowForObject(&controller), panel);
  EXPECT_EQ(desktop.getFirstPanel(), panel);
  EXPECT_EQ(desktop.getFirstDocumentWindow(), document);
  std::vector<UWindow*> all;
  desktop.collectWindows("NotifiedWindow", all);
  EXPECT_EQ(all.size(), 3u);
  EXPECT_TRUE(desktop.closeAllWindows());
  EXPECT_EQ(desktop.countWindows(), 0);
  // The controller is a local that dies before `TearDown` releases the panel, so the panel must
  // let go of it here.
  panel->setController(nullptr);

  // Windows that keep coming back: the closing stops after 1000.
  gRespawn = true;
  windows_.push_back(new Respawning(windows_));
  windows_.back()->open();
  EXPECT_TRUE(desktop.closeWindowsOfKind("Respawning"));
  // Three windows from above, the first respawning one, and one successor for each of the 1000
  // closes. The last successor is the single window still open.
  EXPECT_EQ(windows_.size(), 3u + 1001u);
  EXPECT_EQ(desktop.countWindows(), 1);
  gRespawn = false;
}

// Answers "ModelCompare" for its own model (or a "Models" list holding it).
class ModelWindow : public UWindow {
  CM_CLASS_NAME(ModelWindow, UWindow)
 public:
  ModelWindow(CmObject* model, const char* typeName) : model_(model) {
    // The state key doubles as the type name that `findWindowByTypeName` looks for.
    setStateKey(typeName);
  }
  int notify(FMessage& message) override {
    if (std::string(message.getName()) != "ModelCompare") return 0;
    ++compared;
    if (message.getObject("Model") == model_) return 1;
    // The cast is unchecked, so whoever sends "ModelCompare" with a "Models" object must pass a
    // `ModelList`. Models are compared by address.
    auto* models = static_cast<ModelList*>(message.getObject("Models"));
    return models && models->holds(model_) ? 1 : 0;
  }
  struct ModelList : CmObject {
    std::vector<CmObject*> items;
    bool holds(CmObject* o) const {
      for (CmObject* i : items) {
        if (i == o) return true;
      }
      return false;
    }
  };
  int compared = 0;

 private:
  CmObject* model_;
};

TEST_F(Desktop, IsAWindowWhoseFivePlanesOnlyOrderTheirWindows) {
  UDesktop& desktop = UDesktop::get();
  EXPECT_TRUE(desktop.isKindOf("UDesktop"));
  EXPECT_TRUE(desktop.isKindOf("UWindow"));
  EXPECT_EQ(desktop.getNativeWindow(), nullptr);
  ASSERT_EQ(desktop.getSubViewCount(), UWindow::kPlaneCount);
  for (int i = 0; i < UWindow::kPlaneCount; ++i) {
    EXPECT_EQ(desktop.getSubView(i), desktop.getPlaneView(i));
    EXPECT_TRUE(desktop.getSubView(i)->isKindOf("UWindowPlane"));
  }
  EXPECT_EQ(desktop.getPlane0(), desktop.getSubView(0));
  EXPECT_EQ(desktop.getDocumentPlane(), desktop.getSubView(4));
  // Both calls return 1, so the desktop's count does not move and a release cannot end it.
  EXPECT_EQ(desktop.addRef(), 1);
  EXPECT_EQ(desktop.release(), 1);
  desktop.close();  // does nothing
  EXPECT_EQ(desktop.getSubViewCount(), UWindow::kPlaneCount);

  NotifiedWindow* a = make("a", UWindow::kDocumentPlane);
  NotifiedWindow* b = make("b", UWindow::kDocumentPlane);
  NotifiedWindow* panel = make("p", UWindow::kPanelPlane);
  UWindowPlane* documents = desktop.getDocumentPlane();
  EXPECT_EQ(a->getParent(), nullptr);  // a plane is no parent
  EXPECT_TRUE(documents->containsView(a));
  EXPECT_FALSE(documents->containsView(panel));
  // A window the plane does not hold leaves the order as it is.
  EXPECT_TRUE(documents->bringToFront(panel));
  EXPECT_TRUE(documents->sendToBack(panel));
  EXPECT_EQ(documents->getWindows(), (std::vector<UWindow*>{b, a}));
  EXPECT_TRUE(documents->sendToBack(b));
  EXPECT_EQ(desktop.getFirstDocumentWindow(), a);
  // Adding again brings to the front; the plane holds no reference.
  const int held = b->getRefCount();
  EXPECT_TRUE(documents->addWindow(b));
  EXPECT_EQ(b->getRefCount(), held);
  EXPECT_EQ(documents->getWindows(), (std::vector<UWindow*>{b, a}));
  EXPECT_FALSE(documents->addWindow(nullptr));
  EXPECT_FALSE(documents->removeWindow(panel));
  EXPECT_EQ(desktop.countWindows(), 3);
}

TEST_F(Desktop, LookupsByModelModelsTypeNameAndControllerClass) {
  UDesktop& desktop = UDesktop::get();
  CmObject model1, model2, stranger;
  // These windows live on the stack, outside `windows_`, so the test has to close them itself
  // before they go out of scope.
  ModelWindow first(&model1, "Editor"), second(&model2, "Editor");
  first.open();
  second.open();  // front
  EXPECT_EQ(desktop.findWindowByModel("ModelWindow", &model1), &first);
  EXPECT_EQ(desktop.findWindowByModel(nullptr, &model2), &second);
  EXPECT_EQ(desktop.findWindowByModel("ModelWindow", &stranger), nullptr);
  EXPECT_EQ(desktop.findWindowByModel("UPanel", &model1), nullptr);
  // A null model matches any window of the class, so the front one is returned. Collecting with a
  // null model, further down, finds nothing instead.
  EXPECT_EQ(desktop.findWindowByModel("ModelWindow", nullptr), &second);
  ModelWindow::ModelList list;
  list.items = {&stranger, &model1};
  EXPECT_EQ(desktop.findWindowByModels("ModelWindow", &list), &first);
  EXPECT_EQ(desktop.findWindowByTypeName("Editor", nullptr), &second);
  EXPECT_EQ(desktop.findWindowByTypeName("Editor", &model1), &first);
  EXPECT_EQ(desktop.findWindowByTypeName("Mixer", &model1), nullptr);
  std::vector<UWindow*> found;
  desktop.collectWindowsByModel("ModelWindow", nullptr, found);
  EXPECT_TRUE(found.empty());
  list.items = {&model1, &model2};
  desktop.collectWindowsByModels(nullptr, &list, found);
  // Results come in window order, front to back, and not in the order of the models in the list.
  EXPECT_EQ(found, (std::vector<UWindow*>{&second, &first}));
  found.clear();
  CmObject controller;
  first.setController(&controller);
  desktop.collectWindowsByControllerClass("CmObject", found);
  EXPECT_EQ(found, (std::vector<UWindow*>{&first}));
  found.clear();
  desktop.collectWindowsByControllerClass("UView", found);
  EXPECT_TRUE(found.empty());
  // `controller` is declared after the windows and so is destroyed before them; the link has to be
  // cut first.
  first.setController(nullptr);
  first.close();
  second.close();
}

TEST_F(NativeWindow, LookupByNativeWindowClimbsChildWindows) {
  SetWindowPos(native_, HWND_TOPMOST, 300, 300, 100, 100, SWP_SHOWWINDOW);
  window_->open();
  UDesktop& desktop = UDesktop::get();
  HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 30, 30, native_,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  HWND inner = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, child,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  HWND foreign = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  EXPECT_EQ(desktop.findWindowForNative(native_), window_);
  // `inner` sits two levels down, so the lookup has to climb through `child` to reach the bound
  // window.
  EXPECT_EQ(desktop.findWindowForNative(inner), window_);
  EXPECT_EQ(desktop.findWindowForNative(foreign), nullptr);
  EXPECT_EQ(desktop.findWindowForNative(nullptr), nullptr);
  // If something else covered the point, the next check would say nothing about the lookup, so the
  // test stops here in that case.
  ASSERT_TRUE(window_test_support::showsWindow(UPoint(305, 305), native_));
  EXPECT_EQ(desktop.findWindowAtScreenPoint(UPoint(305, 305)), window_);
  window_->close();
  // The native windows still exist at this point; it is the closed framework window that is no
  // longer found.
  EXPECT_EQ(desktop.findWindowForNative(inner), nullptr);
  DestroyWindow(foreign);
}

}  // namespace window_tests
