/*
 * Drives film strip, blend and rotation animations one step at a time and checks the frames, alpha
 * values, angles and pixels they produce. No test waits for a real timer: tick() hands the
 * animation a "Timer" message carrying its own timer record, and the animation answers by
 * stepping, invalidating its view and finally sending "AnimationDone". PaintingView draws inside
 * invalidateRect, so a run leaves behind a list of the frames seen. The parameterised tests run
 * with the image library present and again with it forced missing, while the factory tests at the
 * end create animations without starting them.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/skin/Animations.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/tests/BmpFixtures.h"
#include "framework/skin/tests/SkinFixtures.h"
#include "framework/views/Controller.h"
#include "framework/views/DelegatedBitmap.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/Timer.h"
#include "framework/views/View.h"
#include "framework/views/tests/DrawFixture.h"

namespace skin_animation_test {

// Receiver for tests that need no painting: it counts the "AnimationDone" messages and answers 1
// to whatever arrives. The tests keep it on the stack and declare it ahead of the animation, so
// that the animation is destroyed first and never outlives its target.
class Target : public CmObject {
 public:
  int notify(FMessage& message) override {
    if (message.isName("AnimationDone")) {
      ++done;
      from = message.getObject("Animation");
    }
    return 1;
  }
  int done = 0;
  CmObject* from = nullptr;
};

// Answers to the class test as the animated bitmap does: a picture in front of another.
class AnimatedPicture : public UDelegatedBitmap {
 public:
  using UDelegatedBitmap::UDelegatedBitmap;
  // The comparison is exact and other names go on to the base class. The factory tests depend on
  // the difference: createAnimation takes this wrapper but returns null for a plain UDIBitmap.
  bool isKindOf(const char* name) const override {
    return std::strcmp(name, "UAnimatedBitmap") == 0 || UDelegatedBitmap::isKindOf(name);
  }
};

// Lets unique_ptr give back a reference instead of deleting, since these objects are reference
// counted and something else may still hold them.
struct Releaser {
  void operator()(CmObject* object) const {
    if (object) object->release();
  }
};
// Takes over the reference that new or a factory returns. A pointer whose reference also belongs
// to another owner needs an addRef() first, or it would be released twice.
template <typename T>
using Held = std::unique_ptr<T, Releaser>;

// The caller owns the returned bitmap. The byte vector and the stream are locals, so they last
// just long enough for the constructor to read the picture.
UDIBitmap* loadPicture(const char* name) {
  std::vector<uint8_t> bytes = readFixture(name);
  FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
  return new UDIBitmap(stream, 0);
}

// The flat colour rxbitmaps gives frame f of the film strips, and the frame of a colour.
uint32_t frameColour(int f) {
  // Addition binds tighter than the shifts, and the shifts tighter than the ors. Frame 1 gives red
  // 90, green 50 and blue 160, which is 0x5A32A0; for frames 0 to 3 each channel stays within a
  // byte.
  return uint32_t(40 + f * 50) << 16 | uint32_t(20 + f * 30) << 8 | uint32_t(200 - f * 40);
}
// The match is exact, so a pixel that was blended or smoothed by scaling does not count as a frame
// and gives -1.
int frameOf(uint32_t colour) {
  for (int f = 0; f < 4; ++f)
    if (frameColour(f) == colour) return f;
  return -1;
}

// Makes a one-colour bitmap, owned by the caller, whose alpha setting is the value from which a
// blend starts.
UDIBitmap* flatPicture(int32_t w, int32_t h, int depth, uint32_t rgb, int16_t alpha) {
  auto* b = new UDIBitmap(UPoint(w, h), depth, nullptr);
  // The fill runs with alpha at -1 and the requested value is set afterwards, so the pixels are
  // written under the same setting whatever alpha the test asks for.
  b->setAlpha(-1);
  // Multiplying by 257 widens a byte to 16 bits by repeating it: 0xFF becomes 0xFFFF and 0x80
  // becomes 0x8080.
  b->fill(UColor(int((rgb >> 16) & 0xFF) * 257, int((rgb >> 8) & 0xFF) * 257, int(rgb & 0xFF) * 257));
  b->setAlpha(alpha);
  return b;
}

// One "Timer" message for the animation's own timer record; answers whether it still runs.
bool tick(UAnimation& animation) {
  // The record must be the animation's own: the stop request test shows that a message with a null
  // timer is answered with 0 instead of the 1 expected here.
  FMessage message("Timer");
  message.setObject("Timer", animation.getTimer(), false);
  EXPECT_EQ(animation.notify(message), 1);
  return animation.isRunning();
}

// The parameter says whether the image library is forced missing, so one test body covers both
// drawing paths with the same expected pixels.
class SkinAnimation : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Set before the controller is created, so that whatever starts up with it already sees the
    // choice.
    UBitmap::forceImageLibraryMissing(GetParam());
    UController::setApplicationName("RxSkinAnimationTests");
    controller_.reset(new UController(UController::kHosted));
    // A fatal failure in SetUp keeps the test body from running without a window.
    ASSERT_NE(controller_->getFrameWindow(), nullptr);
  }
  void TearDown() override {
    // The controller goes before the switch is put back. The switch is static, so leaving it on
    // would carry over into later tests.
    controller_.reset();
    UBitmap::forceImageLibraryMissing(false);
  }
  std::unique_ptr<UController> controller_;
};

// A view that paints its animation onto a canvas whenever it is invalidated: the frame colours
// it saw (-1: the animation drew nothing, -2: it left the drawing to the bitmap).
class PaintingView : public UView {
 public:
  PaintingView() : canvas_(20, 12), device_(canvas_.dc()) {}
  // Painting happens right inside the invalidation, not in a later paint message, so each call
  // adds one entry to painted, in order. It answers 0 while no animation is attached.
  int invalidateRect(const URect&) override {
    if (!animation) return 0;
    // Clearing first means that marked() reports what this draw did and not what an earlier frame
    // left behind.
    canvas_.clear();
    if (!animation->draw(&device_, URect(0, 0, 12, 8), URect(0, 0, 20, 12))) {
      painted.push_back(-2);
      return 1;
    }
    if (canvas_.marked().empty()) {
      painted.push_back(-1);
      return 1;
    }
    // The middle of the 20 x 12 canvas lies inside the centred frame, so its colour identifies the
    // frame.
    const int frame = frameOf(canvas_.at(10, 6));
    // Unscaled and centred: 12 x 8 at (4, 2).
    EXPECT_EQ(canvas_.at(3, 6), 0xFFFFFFu);
    // The frame covers x 4 to 15 and y 2 to 9, from (20 - 12) / 2 and (12 - 8) / 2. This is its
    // last pixel; the neighbouring checks look just outside it, so a shifted or scaled frame
    // fails.
    EXPECT_EQ(canvas_.at(15, 9), frameColour(frame));
    EXPECT_EQ(canvas_.at(16, 10), 0xFFFFFFu);
    painted.push_back(frame);
    return 1;
  }
  int notify(FMessage& message) override {
    if (message.isName("AnimationDone")) {
      ++done;
      from = message.getObject("Animation");
    }
    return 1;
  }
  // Borrowed and set by the test once the animation exists, because the animation's constructor
  // already needs the view.
  UAnimation* animation = nullptr;
  std::vector<int> painted;
  int done = 0;
  CmObject* from = nullptr;

 private:
  // Must stay declared before device_, which is constructed from this canvas's device context.
  DibCanvas canvas_;
  UPhysicalDrawDevice device_;
};

// What a run left behind, copied out before the view and the animation are released.
struct StripRun {
  std::vector<int> painted;
  int done = 0;
  bool running = false;
};

// Plays a strip for at most the given number of ticks, fewer if the run ends by itself. The 40
// passed to the strip is the interval the animation must report, and the flags are set before
// start() so that they govern the whole run.
StripRun runStrip(const char* file, int frames, uint16_t flags, int ticks) {
  Held<UDIBitmap> source(loadPicture(file));
  Held<UFilmStrip> strip(new UFilmStrip(source.get(), frames, 1, 40, 0));
  Held<PaintingView> view(new PaintingView);
  Held<UFilmStripAnimation> animation(new UFilmStripAnimation(view.get(), strip.get()));
  view->animation = animation.get();
  EXPECT_EQ(animation->getInterval(), 40);
  animation->setFlags(flags);
  animation->start();
  EXPECT_TRUE(animation->isRunning());
  // tick() does the work in the condition; its false result ends the loop, so a finished animation
  // gets no further message.
  for (int i = 0; i < ticks && tick(*animation); ++i) {
  }
  StripRun run;
  run.painted = view->painted;
  run.done = view->done;
  // Read before the stop() below, which would make each run look finished.
  run.running = animation->isRunning();
  if (run.done) {
    EXPECT_EQ(view->from, animation.get());
  }
  animation->stop();
  return run;
}

// The high digit of the flags picks the direction and the lowest bit the repeat: 0x21 is backward
// and repeating, 0x20 backward once. In the repeating ping-pong frame 0 appears twice in a row,
// because one pass ends on it and the next begins on it.
TEST_P(SkinAnimation, FilmStripFramesByDirectionAndRepeat) {
  struct Case {
    const char* name;
    int frames;
    uint16_t flags;
    std::vector<int> painted;
    bool ends;
  };
  const Case cases[] = {
      {"forward, repeat", 3, 0x11, {0, 1, 2, 0, 1, 2, 0, 1}, false},
      {"forward, once", 3, 0x10, {0, 1, 2}, true},
      {"no direction word, once", 3, 0x00, {0, 1, 2}, true},
      {"backward, repeat", 3, 0x21, {2, 1, 0, 2, 1, 0, 2, 1}, false},
      {"backward, once", 3, 0x20, {2, 1, 0}, true},
      {"ping-pong, repeat", 4, 0x31, {0, 1, 2, 3, 2, 1, 0, 0, 1, 2}, false},
      {"ping-pong, once", 4, 0x30, {0, 1, 2, 3, 2, 1, 0}, true},
      {"0x70 is forward", 4, 0x70, {0, 1, 2, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A run that should end is offered three ticks more than it has frames, so one that runs on
    // would show extra frames. A repeating run gets exactly one tick for each expected frame:
    // eight ticks, eight entries.
    const int ticks = c.ends ? int(c.painted.size()) + 3 : int(c.painted.size());
    StripRun run = runStrip(c.frames == 3 ? "frames-3.bmp" : "frames-4.bmp", c.frames, c.flags, ticks);
    EXPECT_EQ(run.painted, c.painted);
    EXPECT_EQ(run.done, c.ends ? 1 : 0);
    EXPECT_EQ(run.running, !c.ends);
  }
}

// A stop request is not a stop: the animation keeps running until a later tick acts on it. The two
// cases differ in the bit 0x40, which decides whether the current pass is still finished.
TEST_P(SkinAnimation, FilmStripStopRequestsWithAndWithoutInterrupt) {
  Held<UDIBitmap> source(loadPicture("frames-3.bmp"));
  Held<UFilmStrip> strip(new UFilmStrip(source.get(), 3, 1, 40, 0));
  struct Case {
    uint16_t flags;
    std::vector<int> paintedAfter;  // the request is made with frame 1 current
  };
  // Without interrupt the pass ends (frames 1 and 2 are stepped through, drawing nothing); with
  // it the next tick ends the run.
  for (const Case& c : {Case{0x11, {-1, -1}}, Case{0x51, {}}}) {
    SCOPED_TRACE(c.flags);
    Held<PaintingView> view(new PaintingView);
    Held<UFilmStripAnimation> animation(new UFilmStripAnimation(view.get(), strip.get()));
    view->animation = animation.get();
    animation->setFlags(c.flags);
    animation->start();
    // One tick paints frame 0 and moves on to frame 1, the position from which both cases make
    // their request.
    ASSERT_TRUE(tick(*animation));
    ASSERT_EQ(animation->getFrame(), 1);
    // Drops frame 0, so that the comparison sees just what follows the request.
    view->painted.clear();
    animation->requestStop();
    EXPECT_TRUE(animation->isRunning());
    for (int i = 0; i < 10 && tick(*animation); ++i) {
    }
    EXPECT_FALSE(animation->isRunning());
    EXPECT_EQ(view->painted, c.paintedAfter);
    // Either way of ending tells the view exactly once.
    EXPECT_EQ(view->done, 1);
    // A late message for no timer changes nothing.
    FMessage late("Timer");
    late.setObject("Timer", nullptr, false);
    EXPECT_EQ(animation->notify(late), 0);
    EXPECT_EQ(view->done, 1);
    // A new start clears the request.
    animation->start();
    EXPECT_FALSE(animation->getFlags() & UAnimation::kStopped);
    EXPECT_TRUE(animation->isRunning());
    animation->stop();
    EXPECT_FALSE(animation->isRunning());
    // Still 1 although the second run has been stopped: a direct stop() sends no "AnimationDone".
    EXPECT_EQ(view->done, 1);
  }
}

// A step is 8. Starting at 128 the blend fades in to 136; alpha -1 counts as 255, so like a plain
// 255 it can only fade out, to 247.
TEST_P(SkinAnimation, BlendStartsFromThePicturesAlpha) {
  struct Case {
    int16_t alpha;
    int first;
    UBlendAnimation::Phase phase;
  };
  for (const Case& c :
       {Case{128, 136, UBlendAnimation::kFadingIn}, Case{-1, 247, UBlendAnimation::kFadingOut},
        Case{255, 247, UBlendAnimation::kFadingOut}}) {
    SCOPED_TRACE(c.alpha);
    Held<UDIBitmap> picture(flatPicture(10, 10, 24, 0x0000FF, c.alpha));
    Held<AnimatedPicture> animated(new AnimatedPicture(picture.get()));
    picture->addRef();  // the animated picture's reference
    Target target;
    Held<UAnimation> made(createAnimation("blend", &target, animated.get()));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isKindOf("UBlendAnimation"));
    auto& blend = static_cast<UBlendAnimation&>(*made);
    EXPECT_EQ(blend.getInterval(), 20);
    // A blend made by the factory is a ping-pong unless other flags are set.
    EXPECT_EQ(blend.getFlags() & 0xF0, 0x30);
    blend.start();
    EXPECT_EQ(blend.getAlpha(), c.alpha == 128 ? 128 : 255);
    EXPECT_EQ(blend.getPhase(), c.phase);
    EXPECT_TRUE(tick(blend));
    EXPECT_EQ(blend.getAlpha(), c.first);
    // Drawn with the current alpha: blue over white.
    DibCanvas canvas(10, 10);
    UPhysicalDrawDevice device(canvas.dc());
    EXPECT_TRUE(blend.draw(&device, URect(0, 0, 10, 10), URect(0, 0, 10, 10)));
    const uint32_t pixel = canvas.at(5, 5);
    // Blue has no red, so the red that remains is the white showing through: 255 - 136 = 119 in
    // the first case and 255 - 247 = 8 in the others. Blue stays near 255 in both colours, and the
    // tolerances allow for rounding.
    const int expectedRed = 255 - c.first;
    EXPECT_NEAR(int(pixel >> 16), expectedRed, 3);
    EXPECT_NEAR(int(pixel & 0xFF), 255, 2);
    blend.stop();
  }
}

// Here the request lets the pulse travel on until it comes back to the picture's own alpha of 128,
// instead of jumping there.
TEST_P(SkinAnimation, BlendPulsesUntilAStopRequestThenEndsNearItsTarget) {
  Held<UDIBitmap> picture(flatPicture(4, 4, 24, 0x00FF00, 128));
  Held<AnimatedPicture> animated(new AnimatedPicture(picture.get()));
  picture->addRef();
  Target target;
  Held<UAnimation> made(createAnimation("blend", &target, animated.get()));
  auto& blend = static_cast<UBlendAnimation&>(*made);
  blend.start();
  ASSERT_TRUE(tick(blend));
  ASSERT_TRUE(tick(blend));
  // Two steps of 8 up from 128.
  EXPECT_EQ(blend.getAlpha(), 144);
  blend.requestStop();
  std::vector<int> alphas;
  // In steps of 8 the way from 144 up to 255, down to 0 and up again to 120 takes about 61 ticks.
  // The limit of 200 keeps a blend that never ends from hanging the test.
  while (blend.isRunning() && alphas.size() < 200) {
    tick(blend);
    alphas.push_back(blend.getAlpha());
  }
  ASSERT_FALSE(blend.isRunning());
  EXPECT_EQ(target.done, 1);
  // The finishing tick sets the exact target: 120 is within one step of 128, so the last value
  // recorded is 128, and 112 stands before it.
  EXPECT_EQ(blend.getAlpha(), 128);
  // Up to 255, down to 0 (a ping-pong has no pass end there), then up until within 8.
  ASSERT_GE(alphas.size(), 3u);
  EXPECT_NE(std::find(alphas.begin(), alphas.end(), 255), alphas.end());
  EXPECT_NE(std::find(alphas.begin(), alphas.end(), 0), alphas.end());
  EXPECT_EQ(alphas[alphas.size() - 2], 112);  // the last step reached 120
}

TEST_P(SkinAnimation, ABlendThatIsNoPingPongEndsItsPassAtZero) {
  Held<UDIBitmap> picture(flatPicture(4, 4, 24, 0x00FF00, -1));
  Held<AnimatedPicture> animated(new AnimatedPicture(picture.get()));
  picture->addRef();
  for (uint16_t flags : {uint16_t(0x10), uint16_t(0x11)}) {
    Target target;
    UBlendAnimation blend(&target, animated.get());
    blend.setFlags(flags);
    blend.start();
    int ticks = 0;
    while (ticks < 40 && tick(blend)) ++ticks;
    // From 255, 31 steps of 8 leave 7 and the blend still runs; the next one reaches 0 and ends
    // the pass, and is not counted because tick() answers false. With the repeat bit it goes on
    // until the loop's limit of 40.
    EXPECT_EQ(ticks, flags == 0x10 ? 31 : 40) << flags;
    blend.stop();
  }
}

// Eight steps make about 46 degrees, so 63 steps come to roughly one full turn.
TEST_P(SkinAnimation, RotationEndsAfterSixtyThreeStepsAndTurnsThePicture) {
  Held<UDIBitmap> picture(flatPicture(20, 20, 24, 0xFF0000, -1));
  Held<AnimatedPicture> animated(new AnimatedPicture(picture.get()));
  picture->addRef();
  Target target;
  Held<UAnimation> made(createAnimation("rotate", &target, animated.get()));
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->isKindOf("URotateAnimation"));
  auto& rotate = static_cast<URotateAnimation&>(*made);
  EXPECT_EQ(rotate.getInterval(), 10);
  rotate.start();
  DibCanvas canvas(20, 20);
  UPhysicalDrawDevice device(canvas.dc());
  EXPECT_TRUE(rotate.draw(&device, URect(0, 0, 20, 20), URect(0, 0, 20, 20)));
  // At angle 0 the picture covers the canvas right into its corners, which the checks after
  // turning rely on.
  EXPECT_EQ(canvas.at(0, 0), 0xFF0000u);
  EXPECT_EQ(canvas.at(19, 19), 0xFF0000u);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(tick(rotate));
  // About 46 degrees: the corners are left transparent, the middle is the picture's.
  canvas.clear();
  EXPECT_TRUE(rotate.draw(&device, URect(0, 0, 20, 20), URect(0, 0, 20, 20)));
  EXPECT_EQ(canvas.at(10, 10), 0xFF0000u);
  // Along the diagonal the turned square reaches about 10 pixels from the middle, while the corner
  // pixel is about 13 away, so the white background must show.
  EXPECT_EQ(canvas.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(canvas.at(19, 0), 0xFFFFFFu);
  // Starts at 8 to include the ticks already made. The limit of 100 stops a rotation that does not
  // end.
  int steps = 8;
  while (tick(rotate) && steps < 100) ++steps;
  EXPECT_EQ(steps, 63);
  EXPECT_EQ(target.done, 1);
  // A new run starts at angle 0 and takes the picture again.
  rotate.start();
  EXPECT_EQ(rotate.getAngle(), 0.0f);
  canvas.clear();
  EXPECT_TRUE(rotate.draw(&device, URect(0, 0, 20, 20), URect(0, 0, 20, 20)));
  EXPECT_EQ(canvas.at(0, 0), 0xFF0000u);
  rotate.stop();
}

// False leaves the image library in use and true forces it missing, so each TEST_P above runs
// twice.
INSTANTIATE_TEST_SUITE_P(ImageLibrary, SkinAnimation, ::testing::Values(false, true));

// Needs neither the fixture nor a target, as nothing is started. Names are matched with their
// case, and a missing name, a missing bitmap or one of the wrong kind gives null instead of a
// default animation.
TEST(SkinAnimationFactory, NamesAndBitmapKinds) {
  Held<UDIBitmap> picture(flatPicture(4, 4, 24, 0x00FF00, -1));
  Held<AnimatedPicture> animated(new AnimatedPicture(picture.get()));
  picture->addRef();
  EXPECT_EQ(createAnimation("Blend", nullptr, animated.get()), nullptr);
  EXPECT_EQ(createAnimation("spin", nullptr, animated.get()), nullptr);
  EXPECT_EQ(createAnimation(nullptr, nullptr, animated.get()), nullptr);
  EXPECT_EQ(createAnimation("blend", nullptr, picture.get()), nullptr);
  EXPECT_EQ(createAnimation("rotate", nullptr, nullptr), nullptr);

  // An element whose bitmap is a film strip: its mode's low byte, whatever the name.
  Held<UDIBitmap> source(loadPicture("frames-4.bmp"));
  Held<UFilmStrip> strip(new UFilmStrip(source.get(), 4, 1, 70, 2));
  // The count is compared with this starting value, so the references the strip already has do not
  // matter.
  const int before = strip->getRefCount();
  // Just the low byte of the mode reaches the flags: 0x121 becomes 0x21, backward and repeating.
  // The name "blend" is ignored because the bitmap is a film strip.
  Held<UAnimation> fromStrip(createElementAnimation(strip.get(), 0x121, "blend", nullptr, animated.get()));
  ASSERT_NE(fromStrip, nullptr);
  ASSERT_TRUE(fromStrip->isKindOf("UFilmStripAnimation"));
  auto& film = static_cast<UFilmStripAnimation&>(*fromStrip);
  EXPECT_EQ(film.getFlags(), 0x21);
  EXPECT_EQ(film.getInterval(), 70);
  EXPECT_EQ(film.getFrame(), 2);
  EXPECT_EQ(strip->getRefCount(), before + 1);
  // The clone takes a reference of its own on the strip and keeps the current frame, so either
  // animation can be released without harming the other.
  Held<UAnimation> copy(static_cast<UAnimation*>(film.clone()));
  EXPECT_EQ(strip->getRefCount(), before + 2);
  EXPECT_EQ(static_cast<UFilmStripAnimation&>(*copy).getFrame(), 2);
  copy.reset();
  fromStrip.reset();
  EXPECT_EQ(strip->getRefCount(), before);

  // Any other element bitmap: by name on the animated bitmap.
  Held<UAnimation> byName(createElementAnimation(picture.get(), 0x1, "rotate", nullptr, animated.get()));
  ASSERT_NE(byName, nullptr);
  EXPECT_TRUE(byName->isKindOf("URotateAnimation"));
  EXPECT_EQ(createElementAnimation(nullptr, 0x1, "Rotate", nullptr, animated.get()), nullptr);
}

// The same choice as in the factory test, made from XML: the element's bitmap decides first, then
// the name.
TEST(SkinAnimationFactory, TheDescriptionMakesAnimationsFromItsElements) {
  skin_fixtures::ReadResult read;
  skin_fixtures::readText(
      "<skin><resources>"
      "<bitmap name=\"strip\" path=\"s.bmp\"/>"
      "<bitmap name=\"plain\" path=\"p.bmp\"/>"
      "<animation name=\"spin\" bitmap=\"strip\" mode=\"backward|repeat|done-draw-disable\"/>"
      "<animation name=\"blend\" bitmap=\"plain\" mode=\"repeat\"/>"
      "<animation name=\"unnamed\" mode=\"repeat\"/>"
      "</resources></skin>",
      read);
  ASSERT_EQ(read.error, 0);
  Held<UDIBitmap> source(loadPicture("frames-3.bmp"));
  Held<UFilmStrip> strip(new UFilmStrip(source.get(), 3, 1, 40, 0));
  // The bitmaps are put into the elements directly, so the paths in the XML need no files. "strip"
  // gets a film strip and "plain" an ordinary bitmap, which sends the two animations down
  // different branches.
  read.description->findBitmapElement("strip")->setBitmap(strip.get());
  read.description->findBitmapElement("plain")->setBitmap(source.get());
  Held<UDIBitmap> picture(flatPicture(4, 4, 24, 0x00FF00, -1));
  Held<AnimatedPicture> animated(new AnimatedPicture(picture.get()));
  picture->addRef();

  // The film strip its bitmap names, with the mode's low byte; the bitmap argument unused.
  Held<UAnimation> spin(read.description->getAnimation("spin", nullptr, picture.get()));
  ASSERT_NE(spin, nullptr);
  ASSERT_TRUE(spin->isKindOf("UFilmStripAnimation"));
  EXPECT_EQ(static_cast<UFilmStripAnimation&>(*spin).getStrip(), strip.get());
  // Backward is 0x20 and repeat is 0x01; the third word of the mode leaves the low byte alone.
  EXPECT_EQ(spin->getFlags(), 0x21);
  // Otherwise by name on the bitmap given, with or without an element.
  Held<UAnimation> blend(read.description->getAnimation("blend", nullptr, animated.get()));
  ASSERT_NE(blend, nullptr);
  EXPECT_TRUE(blend->isKindOf("UBlendAnimation"));
  Held<UAnimation> rotate(read.description->getAnimation("rotate", nullptr, animated.get()));
  ASSERT_NE(rotate, nullptr);
  EXPECT_TRUE(rotate->isKindOf("URotateAnimation"));
  // Having an element is not enough: this one names no bitmap, and its own name is no known kind
  // of animation.
  EXPECT_EQ(read.description->getAnimation("unnamed", nullptr, animated.get()), nullptr);
  EXPECT_EQ(read.description->getAnimation("blend", nullptr, picture.get()), nullptr);
}

}  // namespace skin_animation_test
