// The desktop service: its ids and host class, the control under a point, the value proxy.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/String.h"
#include "framework/controls/Control.h"
#include "framework/editing/DesktopService.h"
#include "framework/editing/Registration.h"
#include "framework/io/Message.h"
#include "framework/views/Desktop.h"
#include "framework/views/values/Value.h"

namespace desktop_service_tests {

// A view that says it is a control and carries a value.
class FakeControl : public UView {
 public:
  // The frame is in the parent's coordinates. The value may be null, which stands for a control
  // that carries none.
  FakeControl(const URect& frame, const char* name, UValue* value, bool exposed)
      : UView(frame, name), value(value), exposed(exposed) {
    setFlag(kVisible, true);
  }
  // Claims "UControl" without deriving from it, so the hit test accepts the view as a control
  // although a cast to UControl would be invalid. Its value and exposure can only be read through
  // the access functions installed in SetUp.
  bool isKindOf(const char* name) const override {
    return cmNameEquals(name, "UControl") || UView::isKindOf(name);
  }
  // Borrowed: no reference is taken, so a test can pass the address of a local.
  UValue* value;
  bool exposed;
};

// Names the value it is asked about.
struct Namer : CmObject {
  // Answers 0 for every other message. For the name query it writes into the string the message
  // carries, which is where the asker reads the name back.
  int notify(FMessage& message) override {
    if (std::string(message.getName()) != "Get Value Name") return 0;
    if (CmString* s = message.getStringPointer("String")) s->getText().assign("Named by target");
    return 1;
  }
};

class DesktopService : public ::testing::Test {
 protected:
  void SetUp() override {
    UDesktopControlAccess access;
    // The casts hold for FakeControl alone. A test that puts other kinds of control in the window
    // has to replace this access first.
    access.getValue = [](UView* v) { return static_cast<FakeControl*>(v)->value; };
    access.isExposed = [](UView* v) { return static_cast<FakeControl*>(v)->exposed; };
    UDesktopServiceHost::setControlAccess(access);
    registerDesktopService();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "RxServiceWindow";
    // The result is not checked: the class is never unregistered, so from the second test in a
    // process on this call fails and the first registration serves.
    RegisterClassA(&wc);
    // A pop-up without a border has a client area equal to its window rectangle. Screen point
    // (220, 220) is therefore (20, 20) in the window, which is the arithmetic behind the hit-test
    // tables below.
    native_ = CreateWindowExA(WS_EX_TOPMOST, "RxServiceWindow", "", WS_POPUP | WS_VISIBLE, 200,
                              200, 200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(native_, nullptr);
    window_ = new UWindow(URect(0, 0, 200, 100), "host");
    window_->bindNativeWindow(native_);
    window_->open();
  }
  // The framework window is closed and released while its native handle still exists. The access
  // functions, the service interface and the host classes are shared by the whole process, so they
  // are cleared for the next test.
  void TearDown() override {
    window_->close();
    window_->release();
    DestroyWindow(native_);
    UDesktopServiceHost::setControlAccess(UDesktopControlAccess());
    UDesktop::get().setServiceInterface(nullptr);
    clearHostClasses();
  }
  HWND native_ = nullptr;
  UWindow* window_ = nullptr;
};

TEST_F(DesktopService, AnsweredForBothIdsAndThroughTheHostClass) {
  for (const FUID& id : {UDesktop::kServiceIid, UDesktop::kServiceIid2}) {
    void* object = nullptr;
    EXPECT_EQ(UDesktop::get().queryInterface(id, &object), kResultOk);
    // The query hands out an untyped pointer, so it is compared with the FUnknown base of the
    // service; the address of the whole object could differ from it.
    EXPECT_EQ(object, static_cast<FUnknown*>(&UDesktopServiceHost::get()));
  }
  // Creation through the host class yields the same single service, not a second instance.
  EXPECT_EQ(createHostObject(UDesktop::kServiceIid),
            static_cast<FUnknown*>(&UDesktopServiceHost::get()));
  // The front panel and document window as the service hands them out.
  UDesktopServiceHost& service = UDesktopServiceHost::get();
  EXPECT_EQ(service.getFrontPanel(), nullptr);
  FUnknown* front = service.getFrontDocumentWindow();
  EXPECT_EQ(front, static_cast<FUnknown*>(window_->getWindowInterface()));
  EXPECT_EQ(UWindow::fromInterface(front), window_);
  front->releaseThunk();
}

TEST_F(DesktopService, InnermostControlUnderThePointWithItsName) {
  UValue outerValue, innerValue, namelessValue;
  Namer namer;
  // The control that uses this value has an empty name, so its name has to be asked of the target.
  namelessValue.setTarget(&namer, 7, false);
  auto* outer = new FakeControl(URect(0, 0, 100, 100), "Outer", &outerValue, true);
  auto* inner = new FakeControl(URect(10, 10, 50, 50), "Inner", &innerValue, true);
  auto* nameless = new FakeControl(URect(100, 0, 150, 50), "", &namelessValue, true);
  auto* tipped = new FakeControl(URect(150, 0, 200, 50), "", nullptr, true);
  // Its visible flag is set like the others'; only the exposed answer is false, and it does carry
  // a value.
  auto* hidden = new FakeControl(URect(100, 50, 200, 100), "Hidden", &outerValue, false);
  tipped->setTooltip("Tip");
  outer->addSubView(inner);
  for (UView* v : {static_cast<UView*>(outer), static_cast<UView*>(nameless),
                   static_cast<UView*>(tipped), static_cast<UView*>(hidden)})
    window_->addSubView(v);

  // Points are screen coordinates. Taking off the window's origin of 200, (220, 220) becomes (20,
  // 20), inside both Outer and Inner, and the inner one wins; (205, 205) becomes (5, 5), which
  // only Outer covers.
  struct Case {
    int x, y;
    bool exposedOnly, found;
    UValue* value;
    const char* name;
  } cases[] = {
      {220, 220, true, true, &innerValue, "Inner"},
      {205, 205, true, true, &outerValue, "Outer"},
      {310, 210, true, true, &namelessValue, "Named by target"},
      {360, 210, true, false, nullptr, "Tip"},  // a control without value
      {310, 260, true, false, nullptr, ""},     // not exposed
      {310, 260, false, true, &outerValue, "Hidden"},
      {50, 50, true, false, nullptr, ""},  // no framework window
  };
  for (const Case& c : cases) {
    UValue* value = nullptr;
    CmText name;
    EXPECT_EQ(UDesktopServiceHost::findControlAt(UPoint(c.x, c.y), value, name, c.exposedOnly),
              c.found)
        << c.x << "," << c.y;
    // The value counts only on success, but the name is compared either way: the control with a
    // tooltip and no value gives "Tip" together with a false result.
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.x << "," << c.y;
    }
    EXPECT_STREQ(name.text(), c.name) << c.x << "," << c.y;
  }
  // The views point at values that are locals of this test, and TearDown closes the window only
  // after those are gone, so the views leave first.
  window_->removeAllSubViews();
}

// A real control; one that is not exposed keeps its value from components.
class ShownControl : public UControl {
 public:
  ShownControl(const URect& frame, const char* name, UValue* value, bool exposed)
      : UControl(frame, name, value), exposed_(exposed) {
    setFlag(kVisible, true);
  }
  // Can only narrow the base answer: false here settles it, true leaves the decision to UControl.
  bool isExposed() const override { return exposed_ && UControl::isExposed(); }

 private:
  bool exposed_;
};

TEST_F(DesktopService, TheFrameworkReachesControlsThroughTheirOwnAccess) {
  // Drops the fixture's functions, whose casts to FakeControl would be wrong for the real controls
  // below. The registration that follows has to supply working ones.
  UDesktopServiceHost::setControlAccess(UDesktopControlAccess());
  registerFrameworkEditing();
  // On the heap: the controls hold references to it and may outlive this scope.
  auto* value = new UValue;
  // Both controls share one value, so the pointer found cannot tell them apart; the name in the
  // table does.
  window_->addSubView(new ShownControl(URect(0, 0, 100, 100), "Open", value, true));
  window_->addSubView(new ShownControl(URect(100, 0, 200, 100), "Closed", value, false));
  // Less the origin of 200, (250, 250) is (50, 50) in "Open" and (350, 250) is (150, 50) in
  // "Closed". The latter is found only when unexposed controls are allowed.
  struct Case {
    int x, y;
    bool exposedOnly, found;
    const char* name;
  } cases[] = {
      {250, 250, true, true, "Open"},
      {350, 250, true, false, ""},
      {350, 250, false, true, "Closed"},
  };
  for (const Case& c : cases) {
    UValue* found = nullptr;
    CmText name;
    EXPECT_EQ(UDesktopServiceHost::findControlAt(UPoint(c.x, c.y), found, name, c.exposedOnly),
              c.found)
        << c.x << "," << c.y;
    if (c.found) {
      EXPECT_EQ(found, value) << c.x << "," << c.y;
    }
    EXPECT_STREQ(name.text(), c.name) << c.x << "," << c.y;
  }
  window_->removeAllSubViews();
  // Gives up the test's own reference, after the controls have been taken out of the window.
  value->release();
}

TEST_F(DesktopService, ValueProxyFollowsOneValueAtATime) {
  CmObject target1, target2;
  UValue first, second;
  first.setTarget(&target1, 3, false);
  second.setTarget(&target2, 9, false);
  {
    // The inner scope ends the proxy's life before the two values, which the calls after it depend
    // on.
    UDesktopValueProxy proxy;
    proxy.attach(&first);
    EXPECT_EQ(proxy.getTargetObject(), &target1);
    EXPECT_EQ(proxy.getTag(), 3);
    proxy.attach(&first);  // same value: nothing changes
    EXPECT_EQ(proxy.getAttached(), &first);
    // Attaching another value needs no detach in between; target and tag then come from the new
    // one, 9 instead of 3.
    proxy.attach(&second);
    EXPECT_EQ(proxy.getAttached(), &second);
    EXPECT_EQ(proxy.getTargetObject(), &target2);
    EXPECT_EQ(proxy.getTag(), 9);
    CmObject* copy = proxy.clone();
    EXPECT_STREQ(copy->getClassName(), "UValueProxy");
    copy->release();
  }
  // Destroyed proxies left their values: changing them reaches no dangling dependent.
  first.setValue(1);
  second.setValue(1);
  first.changed(0);
  second.changed(0);
}

}  // namespace desktop_service_tests
