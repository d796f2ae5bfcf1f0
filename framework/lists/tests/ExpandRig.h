// Shared parts of the bitmap display and expand view tests: a template controller that counts
// what it builds and hears, a wizard with the templates the tests expand, bitmaps whose rows or
// columns have colours of their own, and the pixels of a shown view read back with BitBlt.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/Message.h"
#include "framework/lists/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Bitmap.h"
#include "framework/views/View.h"
#include "framework/views/Window.h"
#include "framework/views/values/Handler.h"

namespace expand_rig {

// Templates: "ext" 100 x 30, "wide" 300 x 300, "side" 80 x 60, "boxes" of skin expansion boxes, and
// "made" with a section and an extensible view on the value "state".
inline const char* skinText() {
  return "<skin><templates>"
         "<template name=\"ext\" size=\"0,0,100,30\"/>"
         "<template name=\"wide\" size=\"0,0,300,300\"/>"
         "<template name=\"side\" size=\"0,0,80,60\"/>"
         "<template name=\"boxes\">"
         "<control class=\"ExpansionBox\" name=\"state\" size=\"0,0,15,15\"/>"
         "<control class=\"ExpansionBox\" name=\"state\" size=\"0,0,15,15\" boxStyle=\"transparent plus\" "
         "backCol=\"#FF0000\" penCol=\"#102030\"/>"
         "<control class=\"ExpansionBox\" size=\"0,0,15,15\" boxStyle=\"minus\" backCol=\"#00FF00\"/>"
         "<control class=\"ExpansionBox\" size=\"0,0,15,15\" boxStyle=\"Plus|Minus\"/>"
         "</template>"
         "<template name=\"made\" size=\"0,0,300,300\">"
         "<expandable name=\"state\" size=\"0,0,100,20\" expandtemplate=\"ext\" id=\"Section\" "
         "style=\"start-expand title-expand\"/>"
         "<extensible name=\"state\" size=\"0,40,250,100\" base=\"side\" extension=\"ext\" style=\"left\"/>"
         "</template>"
         "</templates></skin>";
}

// Counts the views its templates build and records the messages it hears.
class TemplateController : public UHandlerBase {
 public:
  UValue* findValue(const char* name) override {
    return value && name && std::string(name) == "state" ? value : nullptr;
  }
  void templateViewCreated(CmObject*, UIDescriptionElement*) override { ++built; }
  int handleMessage(FMessage& message) override {
    heard.push_back(message.getName());
    parents.push_back(message.getObject("Parent"));
    return kHandled;
  }
  void retainHandler() override { ++retained; }
  void releaseHandler() override { --retained; }

  int built = 0;
  int retained = 0;
  UValue* value = nullptr;  // "state", not counted
  std::vector<std::string> heard;
  std::vector<CmObject*> parents;
};

// A wizard of its own made the default while it lives.
class TemplateWizard {
 public:
  TemplateWizard() {
    registerFrameworkSkin();
    registerFrameworkLists();
    previous_ = UIWizard::getDefault();
    UIWizard::setDefault(&wizard_);
    wizard_.loadDescriptionText(skinText());
  }
  ~TemplateWizard() { UIWizard::setDefault(previous_); }
  TemplateWizard(const TemplateWizard&) = delete;
  TemplateWizard& operator=(const TemplateWizard&) = delete;
  UIWizard& get() { return wizard_; }

 private:
  UIWizard wizard_;
  UIWizard* previous_ = nullptr;
};

// A 32-bit bitmap (one reference for the caller) whose pixel (x, y) is colour(x, y).
template <typename Colour>
UBitmap* paintedBitmap(int32_t width, int32_t height, Colour colour) {
  UBitmap* bitmap = UBitmap::createDibSection(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) bitmap->bits()[y * width + x] = colour(x, y) & 0xFFFFFF;
  return bitmap;
}

// The view's pixels (0x00RRGGBB, rows top down) over the rectangle (local), as the screen shows
// them, read with BitBlt from the window.
inline std::vector<uint32_t> readPixels(UView* view, const URect& local) {
  UPoint corner(local.left, local.top);
  view->localToWindow(corner);
  const int32_t w = local.getWidth(), h = local.getHeight();
  std::vector<uint32_t> out;
  UBitmap* target = UBitmap::createDibSection(w, h);
  if (!target) return out;
  HWND native = HWND(view->getWindow()->getNativeWindow());
  HDC screen = GetDC(native);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, target->getHandle());
  BitBlt(memory, 0, 0, w, h, screen, corner.x, corner.y, SRCCOPY);
  GdiFlush();
  for (int32_t i = 0; i < w * h; ++i) out.push_back(target->bits()[i] & 0xFFFFFF);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(native, screen);
  target->release();
  return out;
}

// Paints the window now, lets pump turn the message loop, and reads the view's pixels.
template <class Pump>
std::vector<uint32_t> paintAndRead(UWindow* window, UView* view, Pump pump) {
  view->invalidate();
  window->paint(true);
  pump();
  URect all;
  view->getSizeRect(all);
  return readPixels(view, all);
}

}  // namespace expand_rig
