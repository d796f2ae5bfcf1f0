// Alerts as the player shows them (the message in a word-wrapping text view), read back as
// pixels from the shown window: every wrapped line of the message is drawn inside its frame, and
// the window and its buttons lie in the work area.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/controls/Alert.h"
#include "framework/controls/Control.h"
#include "framework/controls/PopupPlacement.h"
#include "framework/controls/Registration.h"
#include "framework/controls/TextMeasure.h"
#include "framework/lists/Registration.h"
#include "framework/lists/TextView.h"
#include "framework/views/Bitmap.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace alert_pixel_tests {

// The fixture sets these as scheme metrics before an alert is made: the margin, then metric 1
// (button height) and metric 2 (button width).
constexpr int32_t kMargin = 8, kButtonHeight = 22, kButtonWidth = 60;

// Which pixels of a picture are ink (anything but the background), row by row.
struct InkMask {
  // The flags lie row by row, so pixel (x, y) is at y * width + x. For a width of 100, pixel (3,
  // 2) is flag 203. The accessor checks no range, so callers keep x and y inside the picture.
  int32_t width = 0, height = 0;
  std::vector<bool> ink;
  bool at(int32_t x, int32_t y) const { return ink[size_t(y * width + x)]; }
};

// The text drawn alone in the font on white, its base line `ascent` below the top.
InkMask renderLine(const std::string& text, const UFont& font, int32_t width, int32_t height,
                   int32_t ascent) {
  // The bitmap's memory is both the drawing target and the source of the mask: it is filled white,
  // drawn into through a memory device context, then read pixel by pixel.
  UBitmap* bitmap = UBitmap::createDibSection(width, height);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap->getHandle());
  std::fill(bitmap->bits(), bitmap->bits() + width * height, 0xFFFFFFu);
  auto* device = new UPhysicalDrawDevice(dc);
  device->setFont(font);
  device->drawString(text.c_str(), UPoint(0, ascent));
  device->release();
  // GDI may batch drawing calls, so the batch must be flushed before the program reads the
  // bitmap's memory itself; otherwise the text could be missing from the mask.
  GdiFlush();
  InkMask mask{width, height, {}};
  // The top byte is masked off, so a pixel counts as ink by its colour alone.
  for (int32_t i = 0; i < width * height; ++i)
    mask.ink.push_back((bitmap->bits()[i] & 0xFFFFFF) != 0xFFFFFF);
  // A bitmap cannot be deleted while it is selected into a device context, so the old object goes
  // back before the context and the bitmap are given up.
  SelectObject(dc, old);
  DeleteDC(dc);
  bitmap->release();
  return mask;
}

// The rows at which the mask, put with its left edge at x, matches the picture's ink exactly.
std::vector<int32_t> rowsMatching(const InkMask& picture, const InkMask& mask, int32_t x) {
  // Blank pixels must agree as well as inked ones, so a line that is cut off or has foreign ink in
  // its box gives no match.
  std::vector<int32_t> rows;
  if (x < 0 || x + mask.width > picture.width) return rows;
  // The last top tried is the one at which the mask still fits whole: a mask 13 high in a picture
  // 40 high is tried at rows 0 to 27.
  for (int32_t top = 0; top + mask.height <= picture.height; ++top) {
    bool same = true;
    // Both loops also test the flag, so the comparison of a row position ends at its first
    // differing pixel.
    for (int32_t y = 0; same && y < mask.height; ++y)
      for (int32_t dx = 0; same && dx < mask.width; ++dx)
        same = picture.at(x + dx, top + y) == mask.at(dx, y);
    if (same) rows.push_back(top);
  }
  return rows;
}

// Each test opens real alerts under a scheme with known metrics. checkShown drives one alert
// through opening, painting, the place check and the line check, and then closes it.
class AlertPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    registerFrameworkControls();
    registerFrameworkLists();  // the player's message view: a word-wrapping text view
    FModalSeam::install(nullptr);
    scheme_->setMetric(UScheme::kMargin, kMargin);
    scheme_->setMetric(1, kButtonHeight);
    scheme_->setMetric(2, kButtonWidth);
    UScheme::setApplicationScheme(scheme_);
  }
  void TearDown() override {
    // A test may have replaced the monitor functions, so the defaults return here and the next
    // test does not inherit its work area.
    setPopupMonitors(UPopupMonitors());
    // The scheme is withdrawn as application and current scheme before the fixture gives up its
    // own reference.
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
  }

  // Shows the alert, checks where it and its buttons lie, and that each wrapped line of its
  // message is drawn, in order, inside the message view.
  void checkShown(const std::string& message, const char* button1, const char* button2) {
    int slot = 0;
    UAlert* alert = new UAlert(&slot, message.c_str(), button1, button2, nullptr, nullptr, 0);
    ASSERT_TRUE(alert->open());
    // Pending window messages run first; the forced paint after them makes sure that the pixels
    // read back belong to the finished layout.
    for (int i = 0; i < 20; ++i) controller_->processNextMessage();
    alert->invalidate();
    alert->paint(true);
    checkPlace(alert);
    checkLines(alert);
    alert->close();
    alert->release();
  }

  void checkPlace(UAlert* alert) {
    const URect frame = alert->getFrameRect();
    // The work area is asked for at the window's own top left corner, so the alert is measured
    // against the area that applies where it was placed.
    const URect work = getPopupWorkArea(UPoint(frame.left, frame.top));
    EXPECT_GE(frame.left, work.left);
    EXPECT_GE(frame.top, work.top) << "the title bar and its close box on the screen";
    EXPECT_LE(frame.right, work.right) << "the close box on the screen";
    EXPECT_LE(frame.bottom, work.bottom);
    const HWND native = HWND(alert->getNativeWindow());
    for (int tag = 1; tag <= 3; ++tag) {
      UControl* button = UModalDialog::findControlByTag(alert, tag);
      // An alert with fewer buttons has no control for the remaining tags, and those are skipped.
      if (!button) continue;
      URect place = button->getFrameRect();
      UPoint topLeft(place.left, place.top), bottomRight(place.right, place.bottom);
      // The button's frame is in its parent's coordinates, so the parent, not the button, converts
      // both corners to the screen.
      button->getParent()->localToScreen(topLeft);
      button->getParent()->localToScreen(bottomRight);
      EXPECT_GE(topLeft.x, work.left) << tag;
      EXPECT_GE(topLeft.y, work.top) << tag;
      EXPECT_LE(bottomRight.x, work.right) << tag;
      EXPECT_LE(bottomRight.y, work.bottom) << tag;
      // The middle of the button must show this very window, which fails if another window covers
      // it there.
      EXPECT_TRUE(window_test_support::showsWindow(
          UPoint((topLeft.x + bottomRight.x) / 2, (topLeft.y + bottomRight.y) / 2), native))
          << "button " << tag << " can be clicked";
    }
  }

  void checkLines(UAlert* alert) {
    UTextView* view = findMessageView(alert);
    ASSERT_NE(view, nullptr);
    const UFont& font = view->getFont();
    const int32_t width = view->getWidth(), height = view->getHeight();
    UPoint origin(0, 0);
    // The view's own corner (0, 0) becomes its place in the window, which is where the capture
    // starts. The two checks below keep the captured rectangle inside the client area.
    view->localToWindow(origin);
    const UPoint client = alert->getSize();
    ASSERT_LE(origin.x + width, client.x);
    ASSERT_LE(origin.y + height, client.y);
    UFontMetrics metrics;
    measureFontMetrics(font, metrics);
    const std::vector<uint32_t> pixels = window_test_support::captureWindow(
        HWND(alert->getNativeWindow()), origin.x, origin.y, width, height);
    ASSERT_EQ(pixels.size(), size_t(width) * size_t(height));
    InkMask picture{width, height, {}};
    // The background is taken to be the colour that occurs most often, so the test needs no
    // knowledge of the scheme's colours.
    const uint32_t background = mostCommon(pixels);
    for (uint32_t pixel : pixels) picture.ink.push_back(pixel != background);

    // The expected lines come from breaking the message at the view's width, measured in the
    // view's own font.
    const std::vector<std::string> lines =
        breakTextLines(alert->getMessage().text(), width, true,
                       [&font](const char* text) { return measureTextWidth(font, text); });
    ASSERT_GT(lines.size(), 0u);
    int32_t below = -1;  // lines go downward
    for (const std::string& line : lines) {
      // An empty line has no ink to look for; it only leaves a gap between its neighbours.
      if (line.empty()) continue;
      SCOPED_TRACE(line);
      EXPECT_LE(measureTextWidth(font, line.c_str()), width) << "wrapped to the view";
      // Two more columns after the measured text must match too, so that nothing may follow it
      // directly: a text 100 wide gives a mask of 102. The view's width is the limit, since a
      // wider mask could not match at all.
      const InkMask mask = renderLine(line, font, std::min(width, measureTextWidth(font, line.c_str()) + 2),
                                      metrics.height, metrics.ascent);
      std::vector<int32_t> rows = rowsMatching(picture, mask, 0);
      // Matches at or above the previous line are dropped, which keeps the lines in order and lets
      // equal lines match separately: with matches at 0 and 13 the first line takes 0 and the
      // second 13. Starting at -1 lets the first line sit on row 0.
      rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int32_t r) { return r <= below; }),
                 rows.end());
      ASSERT_FALSE(rows.empty()) << "the line is drawn whole inside the message view";
      below = rows.front();
    }
  }

  // The search goes depth first: a child is tested before its own children, and the first text
  // view found is returned.
  static UTextView* findMessageView(UView* parent) {
    for (int32_t i = 0; i < parent->getSubViewCount(); ++i) {
      UView* view = parent->getSubView(i);
      if (view->isKindOf("UTextView")) return static_cast<UTextView*>(view);
      if (UTextView* inside = findMessageView(view)) return inside;
    }
    return nullptr;
  }

  // With equal counts the smaller pixel value wins, because the map is in ascending order and the
  // first maximum is returned. The pixels must not be empty, as the result is read from an element
  // of the map.
  static uint32_t mostCommon(const std::vector<uint32_t>& pixels) {
    std::map<uint32_t, size_t> counts;
    for (uint32_t pixel : pixels) ++counts[pixel];
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
             return a.second < b.second;
           })->first;
  }

  // Words up to at least width pixels in the alert's font.
  std::string wordsOfWidth(int32_t width) {
    // The words repeat in a cycle of seven until the measured text reaches the width, so the
    // result may exceed it by part of the last word.
    static const char* const words[] = {"the", "quick", "message", "of", "an", "alert", "says"};
    std::string text;
    for (size_t i = 0; measureTextWidth(scheme_->getFont(0), text.c_str()) < width; ++i)
      text += (text.empty() ? "" : " ") + std::string(words[i % 7]);
    return text;
  }

  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = new UScheme;
};

// A path of about 190 characters, its last folder named so that the whole is `length` long.
std::string longPath(size_t length, const char* file) {
  std::string path = "C:\\users\\someone\\AppData\\Roaming\\Rhyvex3\\Programs";
  // The folders overshoot and the cut below sets the exact length. For 190 and "p0.fxp" the path
  // grows to at least 183 characters and is cut to 183; the separator and the 6 characters of the
  // name make 190. The length must exceed the name's by more than 1.
  for (int i = 0; path.size() + std::strlen(file) + 1 < length; ++i)
    path += i % 3 == 0 ? "\\Kits of the studio" : "\\Collected";
  path.resize(length - std::strlen(file) - 1);
  return path + "\\" + file;
}

TEST_F(AlertPixels, TwoLinesOf500PixelsWrapInsideTheFrame) {
  checkShown(wordsOfWidth(500) + "\n" + wordsOfWidth(500), nullptr, nullptr);
}

TEST_F(AlertPixels, ATextWithoutSpacesBreaksInsideItsWord) {
  std::string text;
  while (text.size() < 300) text += "Rhyvex3Sondrel";
  checkShown(text, nullptr, nullptr);
}

TEST_F(AlertPixels, EveryMessageOfThePlayerShowsWhole) {
  const std::string program = longPath(190, "p0.fxp");
  ASSERT_EQ(program.size(), 190u);
  const struct {
    const char* name;
    std::string message;
    const char* button1;
    const char* button2;
  } cases[] = {
      {"a failed save over a 190-character path",
       "The file \"" + program + "\" could not be saved: Access denied.\n"
       "The earlier file is unchanged.\nChoose another file or folder, or cancel.",
       nullptr, nullptr},
      {"a damaged program",
       "\"" + longPath(120, "empty.fxp") +
           "\" is not a program of Rhyvex3, or it is damaged. Nothing was loaded.",
       nullptr, nullptr},
      {"damaged settings",
       "The settings file \"Defaults\" is damaged; what could be read of it is used.\n"
       "A copy of the damaged file was kept as \"" + longPath(110, "Defaults.damaged") + "\".",
       nullptr, nullptr},
      {"a missing driver", "Audio Engine could not be started !", nullptr, nullptr},
      {"a missing plug-in", "Plugin \"" + longPath(150, "Rhyvex3.dll") + "\" not found!", nullptr,
       nullptr},
      {"the quit question", "Do you want to quit Rhyvex3?", "Quit", "Cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    checkShown(c.message, c.button1, c.button2);
  }
}

// The same area of 420 by 370 answers for any point. It does not start at (0, 0), so a placement
// that ignores its left or top edge is noticed.
URect narrowWorkArea(const UPoint&) { return URect(40, 30, 460, 400); }

TEST_F(AlertPixels, AWorkAreaNarrowerThanTheAlertNarrowsItsText) {
  // The replacement must be in place before the alert is made, since the alert's text is to be
  // narrowed to this area.
  setPopupMonitors(UPopupMonitors{&narrowWorkArea, nullptr});
  checkShown("The file \"" + longPath(190, "p0.fxp") +
                 "\" could not be saved: Access denied.\nThe earlier file is unchanged.",
             "Save", "Cancel");
}

}  // namespace alert_pixel_tests
