// The end-to-end test's application: a GApplication program run as a process of its own by
// fw_shell_end_to_end_tests. Its test seam: the save dialog answers the path in RX_E2E_SAVE,
// other modal runs and alerts are answered and recorded, and modifier keys posted to its
// windows count as held (posted keys never reach the keyboard state the controller reads).
// It writes what it did to the file RX_E2E_REPORT, one "key=value" a line, and the frame's
// native menus to RX_E2E_MENU once its loop started (menus are not readable from another
// process under Wine): "menu text" lines, each followed by its "\tid\titem text" lines.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/base/Hooks.h"
#include "framework/base/ModalSeam.h"
#include "framework/editing/DocWindow.h"
#include "framework/io/Defaults.h"
#include "framework/io/Path.h"
#include "framework/shell/AboutDialog.h"
#include "framework/shell/Application.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/EndToEndDocument.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Controller.h"
#include "framework/views/values/Handler.h"

namespace end_to_end_app {

using namespace end_to_end;

// An unset variable and an empty one both come back as "", so callers need only test empty().
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The report is collected in memory; runProgram writes it out in one go after teardown.
std::string gReport;
void note(const char* key, const std::string& value) {
  gReport.append(key).append("=").append(value).append("\n");
}
// The std::string wrapper matters: a bare char pointer converts to bool more readily than to
// std::string, so without it this overload would call itself without end.
void note(const char* key, bool value) { note(key, std::string(value ? "1" : "0")); }

// Modifier keys posted to the program's windows, as the hook saw them leave the queue.
int gPostedModifiers = 0;

// Acts only on messages being taken off the queue. A peek that leaves the message in place is
// skipped, and the message is acted on when it is removed.
LRESULT CALLBACK onGetMessage(int code, WPARAM removed, LPARAM data) {
  if (code == HC_ACTION && removed == PM_REMOVE) {
    const MSG* message = reinterpret_cast<const MSG*>(data);
    if (message->message == WM_KEYDOWN || message->message == WM_KEYUP) {
      const int bit = message->wParam == VK_SHIFT     ? 1
                      : message->wParam == VK_MENU    ? 2
                      : message->wParam == VK_CONTROL ? 4
                                                      : 0;
      // The bits must be those readModifiers returns, since the two are combined there. Shift down
      // then Control down gives 1 | 4 = 5; Shift up then leaves 5 & ~1 = 4. Other keys give 0 and
      // change nothing.
      if (bit)
        gPostedModifiers = message->message == WM_KEYDOWN ? gPostedModifiers | bit : gPostedModifiers & ~bit;
    }
  }
  return CallNextHookEx(nullptr, code, removed, data);
}

class PostedModifiers : public UControllerSystem {
 public:
  // Joins both sources, so a modifier counts as held if either the real keyboard state or a posted
  // key says so.
  int readModifiers() override { return UControllerSystem::readModifiers() | gPostedModifiers; }
};

class AnsweringSeam : public FModalSeam {
 public:
  int alert(const char* text, const char*, uint32_t) override {
    alerts.push_back(text ? text : "");
    return kOk;
  }
  // Answers 1 whatever the button texts are, and leaves the caller's bool untouched.
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message ? message : "");
    return 1;
  }
  int runModal(CmObject* dialog) override {
    // A null dialog is still recorded, as an empty name, so the number of entries equals the
    // number of modal runs.
    modals.push_back(dialog ? dialog->getClassName() : "");
    return kCancel;
  }
  bool selectFiles(FFileSelectorRequest& request) override {
    // Anything but a save request, or a save with no path configured, gets false and is not
    // counted.
    if (request.kind != FFileSelectorRequest::kSave || savePath.empty()) return false;
    request.chosen.push_back(savePath);
    // Counts answered save dialogs, not files that reached the disk.
    ++saves;
    return true;
  }
  std::string savePath;
  std::vector<std::string> alerts, modals;
  int saves = 0;
};

// Used as an initializer when the fail variable is "1", to exercise a start that is refused.
bool failStart() { return false; }

class EndToEndApplication : public GApplication {
 public:
  explicit EndToEndApplication(const char* name) : GApplication(UController::kMdiFrame, name, false) {}
  ~EndToEndApplication() override {
    for (UWindow* window : windows_) {
      window->close();
      window->release();
    }
  }

  // The defaults pool is loaded even when the base class fails; only the base class's result is
  // returned.
  bool loadSettings() override {
    const bool ok = GApplication::loadSettings();
    FDefaultPool::global().load();
    return ok;
  }
  // The native handle is kept beside the flag because startup() must still be able to ask about
  // the window once getStartWindow() returns null.
  void showAboutBox(bool atStartup) override {
    GApplication::showAboutBox(atStartup);
    if (atStartup && getStartWindow()) {
      startWindowMade = true;
      startNative = getStartWindow()->getNativeWindow();
    }
  }
  void startup() override {
    loopStarted = true;
    FDefaultPool::global().restoreAutoSavers();
    GApplication::startup();
    // Must follow the base startup, which is the step being observed. It is true only if a start
    // window was recorded, the application no longer has it and its native window is gone.
    startClosedInStartup = getStartWindow() == nullptr && startNative && !IsWindow(startNative);
    writeMenus();
    const std::string skin = environment(kSkinVariable);
    if (skin.empty()) return;
    FNPath path(skin.c_str(), FPath::kFile);
    skinLoaded = loadSkinFile(path, true);
    if (skinLoaded) openSkinWindow();
  }
  // Each call makes a document already marked as modified, plus a window that stays in windows_
  // until the application is destroyed.
  GDocument* newDocument(int32_t /*flags*/) override {
    auto* document = new EndToEndDocument;
    document->setNumber(kDocumentNumber);
    document->setModified();
    getDocuments().add(document);  // the list takes the first reference
    document->addRef();            // the caller's
    auto* window = new UDocWindow(URect(80, 80, 380, 280), UWindow::kCaption, kDocumentTitle());
    window->open();
    windows_.push_back(window);
    ++documentsMade;
    return document;
  }
  // The document added last counts as the active one, whichever window has the focus. No reference
  // is added for the caller.
  GDocument* getActiveDocument() override {
    CmLinkedList& documents = getDocuments();
    return documents.getCount() > 0 ? static_cast<GDocument*>(documents.at(documents.getCount() - 1))
                                    : nullptr;
  }

  bool startWindowMade = false;
  HWND startNative = nullptr;
  bool loopStarted = false;
  bool startClosedInStartup = false;
  bool skinLoaded = false;
  bool skinWindowOpened = false;
  int documentsMade = 0;

 private:
  static const char* kDocumentTitle() { return EndToEndDocument::kWindowTitle; }
  void writeMenus() {
    const std::string path = environment(kMenuVariable);
    HMENU bar = GetMenu(getController()->getFrameWindow());
    if (path.empty() || !bar) return;
    std::string text;
    // Holds 127 characters and the terminator; longer menu texts are cut.
    char item[128];
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
      GetMenuStringA(bar, UINT(i), item, sizeof item, MF_BYPOSITION);
      text.append(item).append("\n");
      HMENU menu = GetSubMenu(bar, i);
      for (int j = 0; menu && j < GetMenuItemCount(menu); ++j) {
        // Cleared first so that an item without text, such as a separator, does not repeat the
        // text of the item before it. An item that opens a submenu has no id and is written as -1.
        item[0] = 0;
        GetMenuStringA(menu, UINT(j), item, sizeof item, MF_BYPOSITION);
        text.append("\t")
            .append(std::to_string(int(GetMenuItemID(menu, j))))
            .append("\t")
            .append(item)
            .append("\n");
      }
    }
    // Written whole under a temporary name, then renamed: the test never reads half of it.
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The rename waits for a complete write and a successful close. MoveFileA does not replace an
    // existing file, so the target path must be unused.
    if (std::fclose(file) == 0 && written) MoveFileA(temporary.c_str(), path.c_str());
  }
  void openSkinWindow() {
    // The skin's views find no values: a handler of the defaults answers them.
    static UForwardingHandler handler;
    // The handler is static because the view may go on using it after this function returns.
    UView* view = UIWizard::instance()->createViewFromTemplate(kSkinTemplate, &handler, nullptr);
    if (!view) return;
    const URect frame = view->getFrameRect();
    // The window takes the view's size at a fixed origin: a 300 by 200 view gives the rectangle
    // 40, 40, 340, 240.
    auto* window = new UDocWindow(URect(40, 40, 40 + frame.getWidth(), 40 + frame.getHeight()),
                                  UWindow::kCaption, kSkinWindowTitle);
    window->addSubView(view);  // the reference passes on
    skinWindowOpened = window->open();
    // Kept even if open() failed, so that the destructor still releases it.
    windows_.push_back(window);
  }

  std::vector<UWindow*> windows_;
};

// Returns 0 even when the start was aborted, which only the report tells; 2 means the report could
// not be written.
int runProgram() {
  const std::string name =
      environment(kNameVariable).empty() ? std::string("ShellEndToEnd") : environment(kNameVariable);
  UController::setCompanyName(kCompanyName);
  UController::setApplicationName(name.c_str());
  registerFrameworkSkin();
  registerFrameworkShell();
  registerEndToEndDocument();
  AnsweringSeam seam;
  seam.savePath = environment(kSaveVariable);
  FModalSeam::install(&seam);
  // No bitmap resource of this id: the start window is the name dialog.
  installAboutDialogs(1);
  if (environment(kFailVariable) == "1") new FInitializer(&failStart, "EndToEndFailure");

  auto* application = new EndToEndApplication(name.c_str());
  // Bound to the current thread, so run() has to pump its messages on this same thread.
  HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, &onGetMessage, nullptr, GetCurrentThreadId());
  // The controller gets a pointer to this local, so it must be detached before the function
  // returns.
  PostedModifiers keys;
  application->getController()->setSystem(&keys);
  application->run();

  note("startAborted", application->isStartAborted());
  note("startWindowMade", application->startWindowMade);
  // Checks the native handle as well, since the window could outlive the application's pointer to
  // it.
  note("startWindowOpen", application->getStartWindow() != nullptr ||
                              (application->startNative && IsWindow(application->startNative)));
  note("loopStarted", application->loopStarted);
  note("startClosedInStartup", application->startClosedInStartup);
  note("menuBar", application->getController()->getMenuBar() != nullptr);
  note("skinLoaded", application->skinLoaded);
  note("skinWindowOpened", application->skinWindowOpened);
  note("documentsMade", std::to_string(application->documentsMade));
  note("saves", std::to_string(seam.saves));
  // After an aborted start the defaults are not saved at all, and the report says 0.
  const bool saved = !application->isStartAborted() && FDefaultPool::global().save(true);
  note("defaultsSaved", saved);
  note("alerts", std::to_string(seam.alerts.size()));
  // The key repeats, one line for each alert in the order shown, after the count above.
  for (const std::string& alert : seam.alerts) note("alert", alert);
  for (const std::string& modal : seam.modals) note("modal", modal);

  // Detached while the application, and with it the controller, is still alive; release() comes
  // after.
  application->getController()->setSystem(nullptr);
  if (hook) UnhookWindowsHookEx(hook);
  application->release();
  uninstallAboutDialogs();
  FModalSeam::install(nullptr);

  const std::string reportPath = environment(kReportVariable);
  if (!reportPath.empty()) {
    FILE* file = std::fopen(reportPath.c_str(), "wb");
    if (!file) return 2;
    const bool written = std::fwrite(gReport.data(), 1, gReport.size(), file) == gReport.size();
    // Closing flushes the buffered data, so a failure there counts as a failed write too.
    if (std::fclose(file) != 0 || !written) return 2;
  }
  return 0;
}

}  // namespace end_to_end_app

int main() { return end_to_end_app::runProgram(); }
