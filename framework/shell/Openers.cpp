/*
 * Opens web addresses and composes mail through the Windows shell and Simple MAPI. Shell calls and
 * library loads go through the launcher that GShellLauncher::get answers, so an installed
 * replacement sees them all. The browser object finds a browser command once, at construction;
 * openURL then checks an address, offers it to the handler and finally gives it to the shell.
 * Posted requests travel as messages and come back through notify, which calls the same opening
 * methods. Mail loads the MAPI library anew for each call and frees it afterwards.
 */
#include "framework/shell/Openers.h"

#include <windows.h>
#include <mapi.h>
#include <shellapi.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/Container.h"
#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/Path.h"
#include "framework/io/ProgramLocation.h"

CM_REGISTER_CLASS(GHTMLBrowser, CmObject, 0);

namespace {

GShellLauncher gSystemLauncher;
// Null means gSystemLauncher is in use. The pointer is not owned, so an installed launcher must
// outlive its installation.
GShellLauncher* gLauncher = nullptr;
GHTMLBrowser* gBrowser = nullptr;

bool isEmpty(const char* text) { return !text || !*text; }

// Comparing the lengths first makes this a whole-word match: "https" against "http" fails on 5 and
// 4 characters instead of matching as a prefix.
bool equalsNoCase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && _strnicmp(a.c_str(), b, a.size()) == 0;
}

// The three functions of the simple mail interface, loaded through the launcher; the library
// is freed when it goes.
class MailLibrary {
 public:
  MailLibrary() {
    GShellLauncher& launcher = GShellLauncher::get();
    library_ = launcher.loadLibrary("MAPI32.DLL");
    if (!library_) return;
    send_ = reinterpret_cast<LPMAPISENDMAIL>(launcher.findFunction(library_, "MAPISendMail"));
    logon_ = reinterpret_cast<LPMAPILOGON>(launcher.findFunction(library_, "MAPILogon"));
    logoff_ = reinterpret_cast<LPMAPILOGOFF>(launcher.findFunction(library_, "MAPILogoff"));
  }
  // The launcher is looked up again here, so it must not be swapped during this object's life;
  // otherwise one launcher would free what another had loaded.
  ~MailLibrary() {
    if (library_) GShellLauncher::get().freeLibrary(library_);
  }
  MailLibrary(const MailLibrary&) = delete;
  MailLibrary& operator=(const MailLibrary&) = delete;

  // Must be true before send, which calls the three pointers without checking them.
  bool isComplete() const { return library_ && send_ && logon_ && logoff_; }

  // Logs on (the logon interface allowed), sends with the compose dialog, logs off.
  bool send(MapiMessage& message) {
    LHANDLE session = 0;
    logon_(0, nullptr, nullptr, MAPI_LOGON_UI, 0, &session);
    // The result is kept across the logoff, so a send the user cancels in the dialog still reports
    // false.
    const ULONG result = send_(session, 0, &message, MAPI_DIALOG, 0);
    logoff_(session, 0, 0, 0);
    return result == SUCCESS_SUCCESS;
  }

 private:
  void* library_ = nullptr;
  LPMAPISENDMAIL send_ = nullptr;
  LPMAPILOGON logon_ = nullptr;
  LPMAPILOGOFF logoff_ = nullptr;
};

// The message's texts, kept alive while the interface reads them.
struct MailParts {
  std::string subject;
  std::string body;
  std::string name;
  std::string address;
  std::vector<std::string> paths;
  MapiRecipDesc recipient{};
  std::vector<MapiFileDesc> files;
  MapiMessage message{};

  MailParts(const char* to, const char* subjectText, const char* bodyText,
            CmContainer* attachments)
      : subject(subjectText ? subjectText : ""), body(bodyText ? bodyText : "") {
    if (attachments) {
      CmIterator* iterator = attachments->newIterator();
      while (iterator && !iterator->isDone()) {
        CmObject* item = iterator->next();
        if (!item || !item->isKindOf("FNPath")) break;
        CmText full;
        static_cast<FNPath*>(item)->getFullPath(full);
        paths.push_back(full.text());
      }
      delete iterator;
    }
    // Pointers into paths are taken once the list is complete, because a growing vector may move
    // its strings and leave earlier pointers dangling.
    files.resize(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      files[i] = MapiFileDesc{};
      // A position of -1 tells MAPI that the attachment has no place within the body text.
      files[i].nPosition = ULONG(-1);
      files[i].lpszPathName = &paths[i][0];
    }
    message.lpszSubject = subjectText ? &subject[0] : nullptr;
    message.lpszNoteText = bodyText ? &body[0] : nullptr;
    if (!isEmpty(to)) {
      name = to;
      // The "SMTP:" prefix gives MAPI the address type: "a@b" becomes "SMTP:a@b", while the shown
      // name stays "a@b".
      address = std::string("SMTP:") + to;
      recipient.ulRecipClass = MAPI_TO;
      recipient.lpszName = &name[0];
      recipient.lpszAddress = &address[0];
      message.nRecipCount = 1;
      message.lpRecips = &recipient;
    }
    message.nFileCount = ULONG(files.size());
    message.lpFiles = files.empty() ? nullptr : files.data();
  }
};

std::string findScheme(const char* text) {
  const char* colon = std::strchr(text, ':');
  return colon ? std::string(text, size_t(colon - text)) : std::string();
}

}  // namespace

// ---- GShellLauncher

intptr_t GShellLauncher::shellExecute(const char* verb, const char* file, const char* parameters,
                                      int32_t show) {
  return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, verb, file, parameters, nullptr, show));
}

bool GShellLauncher::findExecutable(const char* document, CmTextBase& out) {
  char found[MAX_PATH] = {};
  const auto result = reinterpret_cast<intptr_t>(FindExecutableA(document, nullptr, found));
  // FindExecutableA reports errors as values up to 32, and out is left untouched for them.
  if (result <= 32) return false;
  out.assign(found);
  return true;
}

void* GShellLauncher::loadLibrary(const char* name) {
  return reinterpret_cast<void*>(LoadLibraryA(name));
}

void* GShellLauncher::findFunction(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void GShellLauncher::freeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

GShellLauncher& GShellLauncher::get() { return gLauncher ? *gLauncher : gSystemLauncher; }

// Passing the answer to a later install restores the earlier state, also when it is null.
GShellLauncher* GShellLauncher::install(GShellLauncher* launcher) {
  GShellLauncher* old = gLauncher;
  gLauncher = launcher;
  return old;
}

// ---- Address checks

bool isValidURL(const char* text) {
  if (isEmpty(text)) return false;
  const char* colon = std::strchr(text, ':');
  if (!colon || colon == text) return false;
  const char* slash = std::strchr(text, '/');
  if (!slash || std::strlen(slash) <= 2) return false;
  const char* rest = slash + 2;
  const char* dot = std::strrchr(rest, '.');
  return *(dot ? dot + 1 : rest) != '\0';
}

bool isValidMailAddress(const char* text) {
  if (isEmpty(text)) return false;
  const char* at = std::strchr(text, '@');
  if (!at || at == text || at[1] == '\0') return false;
  const char* domain = at + 1;
  // A domain without a dot is accepted: "a@b" passes, "a@b." fails.
  const char* dot = std::strrchr(domain, '.');
  return *(dot ? dot + 1 : domain) != '\0';
}

bool isOpenableURL(const char* text) {
  if (!isValidURL(text)) return false;
  for (const char* c = text; *c; ++c)
    if (*c == '"' || static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return false;
  const std::string scheme = findScheme(text);
  return equalsNoCase(scheme, "http") || equalsNoCase(scheme, "https");
}

// ---- GHTMLBrowser

GHTMLBrowser::GHTMLBrowser(int32_t kind) : kind_(kind) {
  CmText folder;
  if (FProgramLocation* location = FProgramLocation::instance())
    if (location->getProgramFolder(folder)) folder.copyTo(programFolder_, 0, kProgramFolderSize - 1);
  if (kind == 1) {
    findBrowserOfTemporaryPage();
  } else if (kind != 2 && kind != 3) {
    readRegisteredBrowser();
  }
  // A later browser does not replace the first, and the destructor clears the pointer just for the
  // registered one.
  if (!gBrowser) gBrowser = this;
}

GHTMLBrowser::~GHTMLBrowser() {
  if (gBrowser == this) gBrowser = nullptr;
}

GHTMLBrowser* GHTMLBrowser::get() { return gBrowser; }

namespace {
bool endBrowser() {
  if (GHTMLBrowser* browser = GHTMLBrowser::get()) browser->release();
  return true;
}
}  // namespace

GHTMLBrowser* GHTMLBrowser::createInstance(int32_t kind) {
  // An existing browser is answered whatever its kind; the kind asked for is then ignored.
  if (gBrowser) return gBrowser;
  static FTerminator browserEnd(&endBrowser, "GHTMLBrowser");
  auto* browser = new GHTMLBrowser(kind);
  return browser;
}

// A new file of a unique name in the temporary folder: a page left there by anyone else is
// never opened or removed.
void GHTMLBrowser::findBrowserOfTemporaryPage() {
  char folder[MAX_PATH] = {};
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  // GetTempPathA answers 0 on failure and the needed size when the buffer is too small, so neither
  // case goes on with an unusable folder.
  if (length == 0 || length >= MAX_PATH - 40) return;
  static std::atomic<uint32_t> serial{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string path = std::string(folder) + "rxbrowse_" +
                             std::to_string(GetCurrentProcessId()) + "_" +
                             std::to_string(GetTickCount()) + "_" + std::to_string(serial++) +
                             ".htm";
    // CREATE_NEW fails if the name exists; the loop then retries with the next serial, up to 16
    // times. Any other error gives up and leaves the command empty.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return;
    }
    // The file was opened without sharing, so the handle must be closed before the shell looks at
    // the file and before it can be deleted.
    CloseHandle(file);
    CmText command;
    if (GShellLauncher::get().findExecutable(path.c_str(), command)) browserCommand_ = command;
    DeleteFileA(path.c_str());
    return;
  }
}

void GHTMLBrowser::readRegisteredBrowser() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\HtmlDefBrowser\\shell\\open\\command",
                    0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  char value[2048] = {};
  // One byte is held back because registry text may arrive without a terminator.
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ) {
    value[sizeof value - 1] = '\0';
    // For example, "app.exe %1" has 10 characters and leaves "app.exe"; a value of 3 characters or
    // fewer sets no command.
    const size_t n = std::strlen(value);
    // The command without its last three characters (the argument placeholder).
    if (n > 3) browserCommand_.assign(value, int(n - 3));
  }
  RegCloseKey(key);
}

bool GHTMLBrowser::openURL(const char* address) {
  // The check comes before the handler, so the handler is offered just http and https addresses
  // that passed it.
  if (!isOpenableURL(address)) return false;
  if (handler_ && handler_->openURL(address)) return true;
  GShellLauncher& launcher = GShellLauncher::get();
  intptr_t result;
  if (!browserCommand_.isEmpty()) {
    const std::string quoted = std::string("\"") + address + "\"";
    result = launcher.shellExecute("open", browserCommand_.text(), quoted.c_str(), SW_SHOWNORMAL);
  } else {
    result = launcher.shellExecute("open", address, nullptr, SW_SHOWNORMAL);
  }
  return result > 32;
}

namespace {
void postAddress(GHTMLBrowser* browser, const char* name, const char* address) {
  auto* message = new FMessage(name);
  // A null address is sent as empty text, which notify accepts but does not open.
  message->setText("address", address ? address : "");
  FMessenger::instance()->postMessage(static_cast<CmObject*>(browser), CmRef<FMessage>::adopt(message));
}
}  // namespace

void GHTMLBrowser::postOpenURL(const char* address) { postAddress(this, "openURL", address); }
void GHTMLBrowser::postMailTo(const char* address) { postAddress(this, "mailTo", address); }

int GHTMLBrowser::notify(FMessage& message) {
  const bool open = message.isName("openURL");
  // Answering 0 marks a message as not handled here; both known names answer 1, whether or not the
  // opening succeeded.
  if (!open && !message.isName("mailTo")) return 0;
  const char* address = message.getText("address");
  if (!isEmpty(address)) {
    if (open)
      openURL(address);
    else
      openMailTo(address);
  }
  return 1;
}

bool GHTMLBrowser::sendMail(const char* recipient, const char* subject, const char* body,
                            CmContainer* attachments) {
  if (!recipient && !subject && !body && !attachments) return false;
  // The library is declared before the parts and both live until the send has returned, so its
  // functions and the texts they read stay valid throughout.
  MailLibrary library;
  if (!library.isComplete()) return false;
  MailParts parts(recipient, subject, body, attachments);
  return library.send(parts.message);
}

void GHTMLBrowser::openMailTo(const char* recipient) {
  MailLibrary library;
  if (!library.isComplete()) return;
  // A null or empty recipient leaves the recipient count at 0, so the compose window opens without
  // one.
  MailParts parts(recipient, nullptr, nullptr, nullptr);
  library.send(parts.message);
}

void registerOpenerClasses() { CmClassRegistry::registerClasses({&GHTMLBrowser::kMetaClass}); }
