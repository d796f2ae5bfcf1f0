// Opening addresses and mail: GShellLauncher (the one replaceable launcher of ShellExecuteA,
// FindExecutableA and run-time libraries), GHTMLBrowser (the program's web-address and mail
// opener), GURLHandler (a delegate that may take over an address) and the address checks.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Text.h"

class CmContainer;
class FMessage;

// Every shell call and library load of the openers goes through the installed launcher; tests
// install one that records the calls and loads a fake library.
class GShellLauncher {
 public:
  virtual ~GShellLauncher() = default;
  // ShellExecuteA's answer as a number (above 32: success).
  virtual intptr_t shellExecute(const char* verb, const char* file, const char* parameters,
                                int32_t show);
  // FindExecutableA; true with the executable's path in out.
  virtual bool findExecutable(const char* document, CmTextBase& out);
  // LoadLibraryA / GetProcAddress / FreeLibrary; null when missing.
  virtual void* loadLibrary(const char* name);
  virtual void* findFunction(void* library, const char* name);
  virtual void freeLibrary(void* library);

  // The installed launcher, else the system's (lent).
  static GShellLauncher& get();
  // Not owned; null returns to the system's. Answers the one replaced (null for the system's).
  static GShellLauncher* install(GShellLauncher* launcher);
};

// Takes over opening an address when it answers true.
class GURLHandler {
 public:
  virtual bool openURL(const char* address) = 0;

 protected:
  ~GURLHandler() = default;
};

// True for "scheme:" with a non-empty scheme, a "/" and a non-empty text from two characters
// after the first "/" whose part after its last "." (all of it without one) is not empty.
bool isValidURL(const char* text);
// True for "a@b" with non-empty parts whose domain's part after its last "." (all of it
// without one) is not empty.
bool isValidMailAddress(const char* text);
// isValidURL with the scheme "http" or "https" (any case) and no quote or control character:
// the addresses openURL passes on.
bool isOpenableURL(const char* text);

class GHTMLBrowser : public CmObject {
  CM_CLASS(GHTMLBrowser, CmObject)
 public:
  static constexpr int kProgramFolderSize = 2048;

  // Kind 2: nothing looked up.
  GHTMLBrowser() : GHTMLBrowser(2) {}
  // Kind 1 asks the shell for the program that opens a new temporary ".htm" file; kinds 2 and 3
  // look up nothing; other kinds read the registry's "HtmlDefBrowser" command. The first browser
  // made becomes the program's (get).
  explicit GHTMLBrowser(int32_t kind);
  ~GHTMLBrowser() override;
  GHTMLBrowser(const GHTMLBrowser&) = delete;
  GHTMLBrowser& operator=(const GHTMLBrowser&) = delete;
  CmObject* clone() const override { return nullptr; }

  // The program's browser, or null (lent).
  static GHTMLBrowser* get();
  // Makes the program's browser of kind and an exit hook ("GHTMLBrowser") that deletes it.
  static GHTMLBrowser* createInstance(int32_t kind);

  // The handler first; otherwise only an openable address (isOpenableURL) is passed to the
  // shell's "open", quoted after browserCommand, or as the file without one. True when the
  // handler took it or the shell reported success.
  virtual bool openURL(const char* address);
  // Post "openURL" / "mailTo" with the text "address" to the browser.
  void postOpenURL(const char* address);
  void postMailTo(const char* address);
  int notify(FMessage& message) override;

  // Through "MAPI32.DLL": subject, body, one "to" recipient when given and one attachment per
  // FNPath of attachments (stopping at the first other object). False when all four are null,
  // the library or one of its functions is missing, or the send failed.
  bool sendMail(const char* recipient, const char* subject, const char* body,
                CmContainer* attachments);
  // The compose window for the recipient; the result is not reported.
  void openMailTo(const char* recipient);

  int32_t getKind() const { return kind_; }
  const char* getProgramFolder() const { return programFolder_; }
  const CmText& getBrowserCommand() const { return browserCommand_; }
  void setBrowserCommand(const char* command) { browserCommand_.assign(command); }
  // Not owned; null removes it.
  void setHandler(GURLHandler* handler) { handler_ = handler; }
  GURLHandler* getHandler() const { return handler_; }

 private:
  void findBrowserOfTemporaryPage();
  void readRegisteredBrowser();

  int32_t kind_ = 2;
  char programFolder_[kProgramFolderSize] = {};
  CmText browserCommand_;
  GURLHandler* handler_ = nullptr;
};

// Registers GHTMLBrowser.
void registerOpenerClasses();
