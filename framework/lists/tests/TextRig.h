// Shared rig of the text editor tests: a controller with a scripted key state, a shown panel
// holding one editor (rich edit, or the multi-line edit control when the loader finds no
// library), a modal seam that records alerts, and keys posted through the message loop.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/CommandManager.h"
#include "framework/base/ModalSeam.h"
#include "framework/lists/Registration.h"
#include "framework/lists/TextEditor.h"
#include "framework/views/KeyTranslation.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace text_rig {

inline void* noLibrary(const char*) { return nullptr; }

// Records the alerts; modal dialogs get the test's answer.
class RecordingSeam : public FModalSeam {
 public:
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message ? message : "");
    return 1;
  }
  int runModal(CmObject* dialog) override { return onModal ? onModal(dialog) : kCancel; }
  std::vector<std::string> alerts;
  std::function<int(CmObject*)> onModal;
};

// The key a posted WM_KEYDOWN of the virtual key gives (no modifiers held).
inline UKeyCode keyOf(uint32_t virtualKey) {
  const uint32_t scan = MapVirtualKeyA(virtualKey, 0);
  char c = 0;
  uint8_t code = 0;
  translateKeyMessage(1 | (scan << 16), virtualKey, c, code);
  return UKeyCode(c, code, 0);
}

inline void putClipboardText(const char* text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const size_t size = std::strlen(text) + 1;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(memory), text, size);
  GlobalUnlock(memory);
  SetClipboardData(CF_TEXT, memory);
  CloseClipboard();
}

class TextRig : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkLists();
    controller_ = window_test_support::makeController();
    controller_->setSystem(&system_);
    scheme_ = new UScheme;
    UScheme::setCurrent(scheme_);
    FModalSeam::install(&seam_);
    GCommandManager::get().clearKeyCommands();
  }
  void TearDown() override {
    GCommandManager::get().clearKeyCommands();
    if (panel_) {
      panel_->close();
      panel_->release();
    }
    FModalSeam::install(nullptr);
    setTextEditorLibraryLoader(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    window_test_support::deletePlacement();
  }
  // A shown panel with an editor on the buffer (null: a new one); lent.
  UTextEditorView* showEditor(bool rich, UTextEditorBuffer* buffer, uint32_t style = 0) {
    setTextEditorLibraryLoader(rich ? nullptr : &noLibrary);
    panel_ = new UPanel(URect(200, 200, 600, 480), UWindow::kCaption, "text");
    auto* editor = new UTextEditorView(URect(10, 10, 330, 230), buffer, style);
    panel_->addSubView(editor);
    EXPECT_TRUE(panel_->open());
    pump();
    controller_->setFocusView(editor);
    pump();
    return editor;
  }
  void pump(int steps = 20) {
    for (int i = 0; i < steps; ++i) controller_->processPendingMessage();
  }
  // Posts the key's down and up to the control and lets the loop deliver them.
  void press(HWND control, uint32_t virtualKey) {
    const uint32_t scan = MapVirtualKeyA(virtualKey, 0);
    PostMessageA(control, WM_KEYDOWN, virtualKey, LPARAM(1 | (scan << 16)));
    PostMessageA(control, WM_KEYUP, virtualKey, LPARAM(1 | (scan << 16) | (3u << 30)));
    pump();
  }
  static std::string textOf(const UTextEditorView& editor) {
    CmText text;
    editor.getText(text, true);
    return text.text();
  }

  window_test_support::FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = nullptr;
  UPanel* panel_ = nullptr;
  RecordingSeam seam_;
};

}  // namespace text_rig
