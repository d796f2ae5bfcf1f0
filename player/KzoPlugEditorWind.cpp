/*
 * Shows a plug-in's own editor inside a document window and relays wheel, key and idle events to
 * the plug-in through its dispatcher. openPluginEditor builds the window, puts a native child in
 * it and sends EditorOpen with that child as the parent. Window and plug-in then point at each
 * other: a second open finds the window through the plug-in and just activates it, and both ways
 * of closing clear the plug-in's pointers. The child's native class must be registered before the
 * first open, which registerPlayerClasses arranges with start-up and exit hooks.
 */
#include "player/KzoPlugEditorWind.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/KeyCode.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"

CM_REGISTER_CLASS(KzoPlugEditorWind, UDocWindow, 0);

namespace {

// The plug-in's modifier bits: Ctrl and Meta trade places.
float pluginModifiers(uint8_t modifiers) {
  // Shift and Alt pass through unchanged, so Ctrl+Shift reaches the plug-in as Meta+Shift.
  int bits = modifiers & (UKeyCode::kShift | UKeyCode::kAlt);
  if (modifiers & UKeyCode::kCtrl) bits |= UKeyCode::kMeta;
  if (modifiers & UKeyCode::kMeta) bits |= UKeyCode::kCtrl;
  return float(bits);
}

// Windows finds a window class by name and instance, so registering, creating and unregistering
// the child class take the instance from here.
HINSTANCE programInstance() {
  UController* controller = UController::get();
  HINSTANCE instance = controller ? controller->getInstance() : nullptr;
  return instance ? instance : GetModuleHandleA(nullptr);
}

bool hookRegister() { return registerPluginWindowClass(); }
bool hookUnregister() { return unregisterPluginWindowClass(); }

}  // namespace

KzoPlugEditorWind::KzoPlugEditorWind(const URect& frame, KzoPlugin* plugin, const char* title)
    : UDocWindow(frame, kStyle, title), plugin_(plugin) {
  setIdleEnabled(true);
  if (!plugin_) return;
  char product[kzo_player::kProductNameBuffer] = {};
  // The caller's title stays unless the plug-in answers exactly 1. The last byte is then set to
  // NUL because the plug-in filled the buffer.
  if (plugin_->dispatch(kzo::op::GetProductText, 0, 0, product) == 1) {
    product[sizeof(product) - 1] = '\0';
    setName(product);
  }
}

// The plug-in's editor pointer still names the original window, so closing a copy takes the short
// path in close().
KzoPlugEditorWind::KzoPlugEditorWind(const KzoPlugEditorWind& other) : UDocWindow(other), plugin_(other.plugin_) {}

int KzoPlugEditorWind::notify(FMessage& message) {
  if (plugin_ && message.isName("Wheel")) {
    int64_t distance = 0;
    message.getInt64("Distance", distance);
    KzoPlugin* plugin = plugin_;
    // The wheel counts as handled once the call returns, whatever the plug-in answered. After a
    // fault or an exception the base class gets the message instead.
    if (kzo_player::guardedCall([&] {
          plugin->dispatch(kzo::op::VendorRequest, kzo_player::kVendorIndex, kzo_player::kWheelRequest, nullptr,
                           float(distance));
        }))
      return 1;
  }
  return UDocWindow::notify(message);
}

bool KzoPlugEditorWind::onKeyDown(const UKeyCode& key) { return translateKey(key) || UDocWindow::onKeyDown(key); }

bool KzoPlugEditorWind::translateKey(const UKeyCode& key) {
  if (!plugin_) return false;
  char className[16] = {};
  HWND focus = GetFocus();
  // The comparison ignores case but needs the whole class name, so other kinds of text control go
  // on to the plug-in as EditorKeyDown.
  if (focus && GetClassNameA(focus, className, sizeof(className)) && lstrcmpiA(className, "Edit") == 0) {
    // A text field of the plug-in's editor takes the key message itself.
    UController* controller = UController::get();
    const MSG* current = controller ? static_cast<const MSG*>(controller->getCurrentMessage()) : nullptr;
    if (current && current->hwnd) {
      MSG msg = *current;
      const bool mdi = controller->getMode() == UController::kMdiFrame;
      // TranslateMessage posts the character message that puts typed text into the field. It is
      // left out when the MDI client has taken the key as a system accelerator.
      if (!mdi || !controller->getMDIClientWindow() || !TranslateMDISysAccel(controller->getMDIClientWindow(), &msg))
        TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // True even without a current message, so a key meant for the text field reaches neither
    // EditorKeyDown nor the base class.
    return true;
  }
  KzoPlugin* plugin = plugin_;
  intptr_t answer = 0;
  if (!kzo_player::guardedCall([&] {
        answer = plugin->dispatch(kzo::op::EditorKeyDown, int32_t(key.character), key.keyCode, nullptr,
                                  pluginModifiers(key.modifiers));
      }))
    return false;
  // Only a positive answer marks the key as used; with zero or a negative one onKeyDown offers it
  // to the base class.
  return answer > 0;
}

void KzoPlugEditorWind::onIdle(uint32_t /*ticks*/) { idle(); }

void KzoPlugEditorWind::idle() {
  if (plugin_) plugin_->dispatch(kzo::op::EditorIdle);
}

bool KzoPlugEditorWind::requestClose() {
  // In Rewire mode the first request only minimizes the window; a request made while it is
  // minimized goes on to the question below.
  if (KzoPluginManager::isRewireMode() && !isMinimized()) {
    minimize(true);
    return false;
  }
  if (!canClose()) return false;
  char question[512];
  std::snprintf(question, sizeof(question), translateFormatText("Do you want to quit %s?"), getName().text());
  if (askAlert(question, translateText("Quit"), translateText("Cancel")) != 1) return false;
  return UDocWindow::requestClose();
}

void KzoPlugEditorWind::close() {
  // Here the plug-in still names this window, so the close did not come from closePluginEditor:
  // the plug-in has to be told, and the program quits with its editor. closePluginEditor clears
  // the pointer first and so gets the plain close below.
  if (plugin_ && plugin_->getEditorWindow() == this) {
    plugin_->dispatch(kzo::op::EditorClose);
    plugin_->setEditorWindow(nullptr);
    plugin_->setEditorChild(nullptr);
    plugin_ = nullptr;
    UDocWindow::close();
    if (UController* controller = UController::get()) {
      controller->requestQuit();
      // The release is deferred because this method is still running on the object.
      controller->deferRelease(this);
    }
    return;
  }
  plugin_ = nullptr;
  UDocWindow::close();
}

bool openPluginEditor(KzoPluginManager* manager, KzoPlugin* plugin) {
  if (!plugin) return false;
  if (KzoPlugEditorWind* open = plugin->getEditorWindow()) {
    open->activate();
    return true;
  }
  KzoEffectRecord* record = plugin->getRecord();
  if (!record || !record->dispatchEntry) return false;
  KzoEditorRect* rect = nullptr;
  // The plug-in sets rect to point at its rectangle. Nothing has been created yet, so a null rect
  // can return without cleaning up.
  record->dispatchEntry(record, kzo::op::EditorGetRect, 0, 0, &rect, 0.0f);
  if (!rect) return false;
  const int width = rect->right - rect->left;
  const int height = rect->bottom - rect->top;
  const int p = plugin->getPosition();
  // Each position shifts the window by 20 in both directions: position 0 gives 20, 50 and position
  // 2 gives 60, 90.
  const int left = 20 * p + 20;
  const int top = 20 * p + 50;

  char title[256] = {};
  if (manager) manager->getFoundName(title, plugin->getFoundIndex());
  auto* window = new KzoPlugEditorWind(URect(left, top, left + width, top + height), plugin, title);
  HWND parent = window->getNativeWindow();
  if (!parent) {
    window->release();
    return false;
  }
  // Set only once the native window exists, so a failed open leaves the plug-in without an editor
  // pointer.
  plugin->setEditorWindow(window);
  HWND child = CreateWindowExA(0, KzoPlugEditorWind::kChildClassName, "Plugin Editor",
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height, parent, nullptr,
                               programInstance(), nullptr);
  if (child) SetWindowLongPtrA(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(manager));

  UController* controller = UController::get();
  if (controller && controller->getMode() == UController::kSingleFrame && controller->getMenuBar()) {
    // The frame's menu bar moves to the editor window; the frame grows by what the bar takes.
    RECT before;
    GetClientRect(parent, &before);
    UMenuBarLink* bar = controller->getMenuBar();
    controller->setMenuBar(nullptr);  // releases the frame's native menu
    window->setMenuBar(bar, nullptr);
    RECT after;
    GetClientRect(parent, &after);
    // If the client area was 400 high and is 380 with the menu bar, lost is 20 and the outer
    // height grows by 20, which gives the editor its full 400 again.
    const int lost = (before.bottom - before.top) - (after.bottom - after.top);
    if (lost > 0) {
      RECT frame;
      GetWindowRect(parent, &frame);
      SetWindowPos(parent, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + lost,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  plugin->setEditorChild(child);
  record->dispatchEntry(record, kzo::op::EditorOpen, 0, 0, child, 0.0f);
  window->centerOnDesktop();
  window->open();
  return true;
}

void closePluginEditor(KzoPlugin* plugin) {
  if (!plugin) return;
  KzoPlugEditorWind* window = plugin->getEditorWindow();
  if (!window) return;
  // EditorClose goes out while the child still exists, since the plug-in's own windows live in it.
  // The guard lets the teardown below go on after a fault.
  if (KzoEffectRecord* record = plugin->getRecord())
    kzo_player::guardedCall([&] {
      if (record->dispatchEntry) record->dispatchEntry(record, kzo::op::EditorClose, 0, 0, nullptr, 0.0f);
    });
  if (HWND child = plugin->getEditorChild()) DestroyWindow(child);
  // Must come before window->close(), which would otherwise send EditorClose a second time and ask
  // the program to quit.
  plugin->setEditorWindow(nullptr);
  plugin->setEditorChild(nullptr);
  window->close();
  window->release();
}

bool registerPluginWindowClass() {
  WNDCLASSA windowClass{};
  windowClass.style = 0;
  // The default procedure is enough for a child that only hosts the plug-in's window. The system
  // brush belongs to Windows and must not be deleted.
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = programInstance();
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = KzoPlugEditorWind::kChildClassName;
  RegisterClassA(&windowClass);
  return true;
}

bool unregisterPluginWindowClass() {
  UnregisterClassA(KzoPlugEditorWind::kChildClassName, programInstance());
  return true;
}

void registerPlayerClasses() {
  CmClassRegistry::registerClasses({&KzoPlugEditorWind::kMetaClass});
  // Function-local statics are built on the first call only, so calling this again adds no second
  // pair of hooks.
  static FInitializer windowClassStart(&hookRegister, "KzoPlugEditorWind");
  static FTerminator windowClassEnd(&hookUnregister, "KzoPlugEditorWind");
}
