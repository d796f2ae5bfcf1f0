/*
 * Checks a small control that opens a larger picture as the frame's modal view and closes it on
 * the next click. The fixture's frame has no host window, so mouse presses are plain calls and no
 * messages are pumped. A listener logs the sender and its value at the moment of the call, which
 * shows when a change was announced and when it was not.
 */
#include "editor/toolkit/tests/ToolkitTestKit.h"

#include "editor/toolkit/KgSplashScreen.h"

namespace splashtest {
using namespace kgtest;

struct SplashListener : KgControlListener {
  void valueChanged(KgControl* control) override {
    changed.push_back(control);
    values.push_back(control->value());
  }
  std::vector<KgControl*> changed;
  std::vector<float> values;
};

class SplashTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    frame = new KgFrame(ViewRect(0, 0, 300, 300), nullptr, nullptr);
    splash = new KgSplashScreen(ViewRect(0, 0, 20, 20), &listener, 1, nullptr, ViewRect(50, 50, 250, 200),
                                ViewPoint());
    frame->addView(splash);
  }
  void TearDown() override { delete frame; }
  SplashListener listener;
  KgFrame* frame = nullptr;
  KgSplashScreen* splash = nullptr;
};

TEST_F(SplashTest, AClickShowsThePictureAndAClickOnItClosesIt) {
  EXPECT_EQ(frame->mouseDown(ViewPoint(10, 10), kgmouse::right), kMouseNotHandled);
  EXPECT_EQ(splash->value(), 0.0f);
  EXPECT_EQ(frame->modalView(), nullptr);

  frame->mouseDown(ViewPoint(10, 10), kgmouse::left);
  EXPECT_EQ(splash->value(), 1.0f);
  EXPECT_EQ(frame->modalView(), splash->splashView());
  EXPECT_EQ(listener.changed, std::vector<KgControl*>{splash});

  // Inside the picture's 50,50 to 250,200 but outside the 20 x 20 control, so this press is one
  // for the modal view.
  frame->mouseDown(ViewPoint(100, 100), kgmouse::left);
  EXPECT_EQ(frame->modalView(), nullptr);
  EXPECT_EQ(splash->value(), 0.0f);
  EXPECT_EQ(listener.changed, (std::vector<KgControl*>{splash, splash}));
  EXPECT_EQ(listener.values.back(), 0.0f);
  EXPECT_EQ(splash->splashView()->refCount(), 1);
}

TEST_F(SplashTest, ARefusedModalViewShowsNothing) {
  auto* other = new RecordingView(ViewRect(0, 0, 5, 5), nullptr, "other", kgcolor::grey);
  ASSERT_TRUE(frame->setModalView(other));
  // Called on the splash itself, as the frame already has another modal view. The value still
  // flips to 1, but no picture opens and the listener hears nothing; the second click flips it
  // back to 0.
  EXPECT_EQ(splash->mouseDown(ViewPoint(10, 10), kgmouse::left), kMouseHandled);
  EXPECT_EQ(splash->value(), 1.0f);
  EXPECT_EQ(frame->modalView(), other);
  EXPECT_TRUE(listener.changed.empty());
  splash->mouseDown(ViewPoint(10, 10), kgmouse::left);
  EXPECT_EQ(splash->value(), 0.0f);
  frame->setModalView(nullptr);
  other->release();
}

TEST_F(SplashTest, ThePictureDrawsItsTextLineInWhite) {
  KgDefaultSplashScreenView view(ViewRect(0, 0, 100, 40), nullptr, nullptr, ViewPoint());
  view.setText(ViewPoint(4, 4), "v3.0");
  auto* context = new KgOffscreenContext(nullptr, 100, 40, kgcolor::black);
  view.draw(context);
  const Pixels p = readPixels(context);
  int white = 0;
  // The mask drops the top byte, so alpha does not matter.
  for (uint32_t px : p.data) white += (px & 0xFFFFFF) == 0xFFFFFF;
  EXPECT_GT(white, 5);
  EXPECT_EQ(view.mouseDown(ViewPoint(), kgmouse::right), kMouseNotHandled);
  context->release();
}

}  // namespace splashtest
