/*
 * Opening web addresses and sending mail are tested here with the Windows shell and the mail
 * library replaced. A RecordingLauncher installs itself as the current GShellLauncher, so what a
 * GHTMLBrowser asks of the shell ends up in the launcher's vectors, and a request for MAPI32.DLL
 * is led to a fake library whose record FakeMail reads back. Tests call the browser directly, or
 * post messages and let FMessenger's dispatch deliver them. The launcher has to be in place before
 * a browser is made, because making one can already trigger a lookup.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <mapi.h>

#include <string>
#include <vector>

#include "FakeMapi.h"
#include "framework/base/Lists.h"
#include "framework/base/ProcAddress.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/Path.h"
#include "framework/shell/LinkView.h"
#include "framework/shell/Openers.h"
#include "framework/shell/Registration.h"

namespace opener_tests {

struct ShellCall {
  std::string verb;
  std::string file;
  std::string parameters;  // "<null>" when none
  int32_t show;
};

// Records every shell call; "MAPI32.DLL" is the fake library (or missing).
class RecordingLauncher : public GShellLauncher {
 public:
  // install answers the launcher that was current before. The destructor puts that one back, so
  // launchers have to end in the reverse order of their making.
  RecordingLauncher() { previous_ = GShellLauncher::install(this); }
  ~RecordingLauncher() override { GShellLauncher::install(previous_); }

  intptr_t shellExecute(const char* verb, const char* file, const char* parameters,
                        int32_t show) override {
    // A null verb or file is stored as an empty string, but null parameters become "<null>", so a
    // test can tell no parameters from empty ones.
    calls.push_back({verb ? verb : "", file ? file : "", parameters ? parameters : "<null>", show});
    return shellResult;
  }
  bool findExecutable(const char* document, CmTextBase& out) override {
    looked.push_back(document);
    // The page is removed after the lookup, so its existence has to be checked during the call.
    // Each lookup overwrites the flag, which therefore tells about the latest one.
    existedWhenAsked = GetFileAttributesA(document) != INVALID_FILE_ATTRIBUTES;
    out.assign("C:\\Browsers\\browse.exe");
    return true;
  }
  void* loadLibrary(const char* name) override {
    loads.push_back(name);
    // Any name other than exactly "MAPI32.DLL" is answered with null, as if the library were not
    // installed. The name is recorded first, so refused loads show up in loads too.
    if (!mailPresent || std::string(name) != "MAPI32.DLL") return nullptr;
    return GShellLauncher::loadLibrary("fw_shell_fakemapi.dll");
  }
  void* findFunction(void* library, const char* name) override {
    // The default empty missingFunction matches no function name, so lookups go through until a
    // test names one to hide.
    if (missingFunction == name) return nullptr;
    return GShellLauncher::findFunction(library, name);
  }
  void freeLibrary(void* library) override {
    // The count rises before the real unload, so a test can match frees against loads.
    ++frees;
    GShellLauncher::freeLibrary(library);
  }

  std::vector<ShellCall> calls;
  std::vector<std::string> looked;
  std::vector<std::string> loads;
  bool existedWhenAsked = false;
  // ShellExecute reports success with a value above 32, so 42 stands for a call that worked.
  intptr_t shellResult = 42;
  bool mailPresent = true;
  std::string missingFunction;
  int frees = 0;

 private:
  GShellLauncher* previous_ = nullptr;
};

// The fake library, kept loaded by the test so that its record outlives the openers' unloads.
class FakeMail {
 public:
  // Windows counts the loads of a library. With this load the count is 1, an opener's load makes
  // it 2 and its unload brings it back to 1, so the library stays in memory.
  FakeMail() : module_(LoadLibraryA("fw_shell_fakemapi.dll")) {}
  ~FakeMail() {
    if (module_) FreeLibrary(module_);
  }
  bool loaded() const { return module_ != nullptr; }
  void reset(uint32_t sendResult) {
    // The reset function is looked up in module_, so loaded() has to be true before this is
    // called; MailRig asserts that first.
    procAddress<FakeMapiResetFunction>(module_, "fakeMapiReset")(sendResult);
  }
  const FakeMapiRecord& record() {
    // The record is asked of the library on each call. The reference leads to the library's own
    // data, so it should not be kept beyond this object's life.
    return *procAddress<FakeMapiRecordFunction>(module_, "fakeMapiRecord")();
  }

 private:
  HMODULE module_;
};

TEST(AddressChecks, UrlAndMailTables) {
  const std::pair<const char*, bool> urls[] = {
      {"http://host", true},          {"https://www.example.com/a", true},
      {"ftp://a.b", true},            {"http:", false},
      {"http:x", false},              {"://host", false},
      {"http://", false},             {"http://host.", false},
      {"nocolon/x", false},           {"", false},
      {"C:\\x.exe", false},           {"calc", false},
  };
  for (const auto& url : urls) EXPECT_EQ(isValidURL(url.first), url.second) << url.first;
  EXPECT_FALSE(isValidURL(nullptr));
  const std::pair<const char*, bool> mails[] = {
      {"a@b", true},     {"user@example.com", true}, {"@b", false},      {"a@", false},
      {"a@b.", false},   {"plain", false},           {"", false},        {"a@b.c", true},
  };
  for (const auto& mail : mails) EXPECT_EQ(isValidMailAddress(mail.first), mail.second) << mail.first;
  EXPECT_FALSE(isValidMailAddress(nullptr));
}

// Only http and https addresses reach the shell, as one quoted argument after the browser.
TEST(OpenURL, OnlyWebAddressesArePassedQuotedAfterTheBrowser) {
  registerFrameworkShell();
  RecordingLauncher launcher;
  GHTMLBrowser browser(2);
  browser.setBrowserCommand("C:\\Browsers\\browse.exe");
  struct Case {
    const char* address;
    bool passed;
  };
  // The upper-case HTTPS row shows that the scheme is compared without regard to case. The row
  // with a quote inside would end the quoted argument early and turn the rest into arguments of
  // their own, so it is refused even though it begins with http.
  const Case cases[] = {
      {"http://www.example.com/page", true},
      {"https://example.com/a?b=c", true},
      {"HTTPS://host/x", true},
      {"file:///C:/Windows/system32/calc.exe", false},
      {"javascript:alert(1)//x.y", false},
      {"C:\\x.exe", false},
      {"calc", false},
      {"http:", false},
      {"http://host/\" --evil", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The calls are cleared for each row, so the size of 1 below counts this address alone.
    launcher.calls.clear();
    EXPECT_EQ(browser.openURL(c.address), c.passed) << c.address;
    if (!c.passed) {
      EXPECT_TRUE(launcher.calls.empty()) << c.address;
      continue;
    }
    ASSERT_EQ(launcher.calls.size(), 1u) << c.address;
    EXPECT_EQ(launcher.calls[0].verb, "open");
    EXPECT_EQ(launcher.calls[0].file, "C:\\Browsers\\browse.exe");
    EXPECT_EQ(launcher.calls[0].parameters, std::string("\"") + c.address + "\"");
    EXPECT_EQ(launcher.calls[0].show, SW_SHOWNORMAL);
  }
  EXPECT_FALSE(browser.openURL(nullptr));
}

// No browser command is set here, so the address itself is handed to the shell as the file and
// there are no parameters.
TEST(OpenURL, WithoutBrowserTheAddressIsTheFileAndAShellFailureAnswersFalse) {
  registerFrameworkShell();
  RecordingLauncher launcher;
  GHTMLBrowser browser(3);
  EXPECT_TRUE(browser.openURL("http://host/x"));
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].file, "http://host/x");
  EXPECT_EQ(launcher.calls[0].parameters, "<null>");
  launcher.shellResult = 2;  // file not found
  // ShellExecute answers 32 or less on failure, and the browser turns that into false for an
  // address it accepted a moment ago.
  EXPECT_FALSE(browser.openURL("http://host/x"));
}

TEST(OpenURL, AHandlerTakesTheAddressFirst) {
  registerFrameworkShell();
  RecordingLauncher launcher;
  // The handler answers true to whatever it is given and keeps the address, so a false from the
  // browser cannot be the handler's own answer.
  struct Handler : GURLHandler {
    bool openURL(const char* address) override {
      seen = address;
      return true;
    }
    std::string seen;
  } handler;
  GHTMLBrowser browser(2);
  browser.setHandler(&handler);
  EXPECT_TRUE(browser.openURL("https://host/y"));
  EXPECT_EQ(handler.seen, "https://host/y");
  // Once the handler has taken the address, the shell is not asked as well.
  EXPECT_TRUE(launcher.calls.empty());
  // The handler is still set and would say true. The false shows that the scheme is checked before
  // the handler's answer can count.
  EXPECT_FALSE(browser.openURL("file:///C:/x"));
}

// The lookup asks about a new page of its own and removes it; a "Temphtm.htm" of someone else
// is neither asked about nor removed.
TEST(BrowserLookup, UsesANewUniquePageAndLeavesTemphtmAlone) {
  registerFrameworkShell();
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  const std::string foreign = std::string(folder) + "Temphtm.htm";
  // CREATE_ALWAYS replaces a leftover of an earlier run, so the four bytes "keep" are the whole
  // content.
  HANDLE file = CreateFileA(foreign.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "keep", 4, &written, nullptr);
  CloseHandle(file);

  RecordingLauncher launcher;
  {
    // Both browsers live at the same time, so their pages cannot share one name by simply reusing
    // it after removal.
    GHTMLBrowser first(1);
    GHTMLBrowser second(1);
    EXPECT_STREQ(first.getBrowserCommand().text(), "C:\\Browsers\\browse.exe");
  }
  // The command is read from the first browser alone, yet there are two lookups: the lookup is
  // part of making the browser and does not wait for the question.
  ASSERT_EQ(launcher.looked.size(), 2u);
  EXPECT_TRUE(launcher.existedWhenAsked);
  EXPECT_NE(launcher.looked[0], launcher.looked[1]);
  for (const std::string& page : launcher.looked) {
    EXPECT_EQ(page.substr(page.size() - 4), ".htm") << page;
    EXPECT_EQ(page.find("Temphtm"), std::string::npos) << page;
    // The page is gone once the lookup is over, so nothing is left in the temporary folder.
    EXPECT_EQ(GetFileAttributesA(page.c_str()), INVALID_FILE_ATTRIBUTES) << page;
  }
  file = CreateFileA(foreign.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The buffer is larger than the four bytes written, so added content would show up. The string
  // is built from the count read, since ReadFile appends no terminator.
  char back[8] = {};
  DWORD read = 0;
  ReadFile(file, back, sizeof back, &read, nullptr);
  CloseHandle(file);
  EXPECT_EQ(std::string(back, read), "keep");
  DeleteFileA(foreign.c_str());
}

// The fake mail library, cleared to answer success, behind a recording launcher.
class MailRig : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkShell();
    // Without the library, reset would look up its function in a null module, so a failed load
    // ends the setup here.
    ASSERT_TRUE(mail.loaded());
    mail.reset(SUCCESS_SUCCESS);
  }
  // Declared before the launcher and therefore destroyed after it: the previous launcher is back
  // in place before the fake library is let go.
  FakeMail mail;
  RecordingLauncher launcher;
};

// One mail is followed from sendMail to the fake library's record: one logon, one send and one
// logoff, with each text and path checked where the library received it.
TEST_F(MailRig, GoesThroughTheMailLibraryWithRecipientSubjectBodyAndPaths) {
  GHTMLBrowser browser(2);
  CmLinkedList attachments;
  // With the list set to owning, the test releases none of the objects it appends.
  attachments.setOwnership(CmContainer::kOwning);
  attachments.append(new FNPath("C:\\Data\\Sent Usage Profile.xml", FPath::kFile));
  attachments.append(new FNPath("C:\\Data\\second.txt", FPath::kFile));
  attachments.append(new CmObject);  // not a path: the list ends here
  attachments.append(new FNPath("C:\\Data\\third.txt", FPath::kFile));
  EXPECT_TRUE(browser.sendMail("someone@example.com", "Subject", "Body", &attachments));
  const FakeMapiRecord& r = mail.record();
  EXPECT_EQ(r.logons, 1);
  EXPECT_EQ(r.sends, 1);
  EXPECT_EQ(r.logoffs, 1);
  EXPECT_EQ(r.logonFlags, uint32_t(MAPI_LOGON_UI));
  EXPECT_EQ(r.sendFlags, uint32_t(MAPI_DIALOG));
  EXPECT_EQ(r.recipientCount, 1u);
  EXPECT_EQ(r.recipientClass, uint32_t(MAPI_TO));
  EXPECT_STREQ(r.recipientName, "someone@example.com");
  EXPECT_STREQ(r.subject, "Subject");
  EXPECT_STREQ(r.body, "Body");
  // Of the four objects appended, two arrive. The plain CmObject in third place ends the list, so
  // third.txt is not sent although it is a path.
  ASSERT_EQ(r.fileCount, 2u);
  EXPECT_STREQ(r.files[0], "C:\\Data\\Sent Usage Profile.xml");
  EXPECT_STREQ(r.files[1], "C:\\Data\\second.txt");
  // In Simple MAPI a position with all bits set means that the attachment has no given place in
  // the body text.
  EXPECT_EQ(r.firstPosition, 0xFFFFFFFFu);
  EXPECT_EQ(launcher.loads, std::vector<std::string>{"MAPI32.DLL"});
  // The library is loaded for the one mail and unloaded again afterwards, so loads and frees
  // match.
  EXPECT_EQ(launcher.frees, 1);

  // The reset clears the record and chooses the next answer. A send the user gives up counts as
  // failure, and a null subject arrives as no subject at all instead of an empty one.
  mail.reset(MAPI_E_USER_ABORT);
  EXPECT_FALSE(browser.sendMail("someone@example.com", nullptr, nullptr, nullptr));
  EXPECT_EQ(mail.record().hasSubject, 0);
}

TEST_F(MailRig, FailsWithoutTheLibraryOneOfItsFunctionsOrAnythingToSend) {
  GHTMLBrowser browser(2);
  // With no recipient, text or attachment the browser gives up before it loads the library, which
  // the empty loads list proves.
  EXPECT_FALSE(browser.sendMail(nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(launcher.loads.empty());

  launcher.mailPresent = false;
  EXPECT_FALSE(browser.sendMail("a@b", "s", "b", nullptr));
  // A library that did not load must not be freed either.
  EXPECT_EQ(launcher.frees, 0);

  launcher.mailPresent = true;
  // One function is hidden at a time. The library did load in these rows, so it has to be unloaded
  // exactly once although the mail fails; frees is set back to 0 for each name.
  for (const char* missing : {"MAPISendMail", "MAPILogon", "MAPILogoff"}) {
    launcher.missingFunction = missing;
    launcher.frees = 0;
    EXPECT_FALSE(browser.sendMail("a@b", "s", "b", nullptr)) << missing;
    EXPECT_EQ(launcher.frees, 1) << missing;
  }
  // None of the failed attempts got as far as a send, including those where the send function
  // itself was present.
  EXPECT_EQ(mail.record().sends, 0);
}

// Posted messages reach the browser later; "mailTo" opens a compose window with only the
// recipient; empty addresses do nothing.
TEST_F(MailRig, OpenURLAndMailToArriveByThePostAndDoTheirWork) {
  // Two messages with an address and two without are posted together. Nothing may happen before
  // dispatch, and afterwards one shell call and one mail remain.
  GHTMLBrowser browser(3);
  browser.postOpenURL("http://host/a");
  browser.postMailTo("friend@example.com");
  browser.postMailTo("");
  browser.postOpenURL("");
  EXPECT_TRUE(launcher.calls.empty());
  FMessenger::instance()->dispatch();
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].file, "http://host/a");
  EXPECT_EQ(mail.record().sends, 1);
  EXPECT_STREQ(mail.record().recipientName, "friend@example.com");
  EXPECT_EQ(mail.record().hasSubject, 0);
  EXPECT_EQ(mail.record().fileCount, 0u);
  FMessage other("somethingElse");
  // A message name the browser does not know is answered with 0, so it counts as not handled.
  EXPECT_EQ(browser.notify(other), 0);
}

// A browser that records what is posted to it.
class PostBrowser : public GHTMLBrowser {
 public:
  PostBrowser() : GHTMLBrowser(2) {}
  int notify(FMessage& message) override {
    const char* address = message.getText("address");
    posted.push_back(std::string(message.getName()) + "|" + (address ? address : "<none>"));
    return 1;
  }
  std::vector<std::string> posted;
};

TEST(LinkView, ClicksPostOpenURLOrMailToAndTheLabelIsItsContent) {
  registerFrameworkShell();
  // No browser may be current at the start, because the later checks rely on this test's browser
  // becoming current when made and ceasing to be when destroyed.
  ASSERT_EQ(GHTMLBrowser::get(), nullptr);
  struct Case {
    const char* address;
    const char* posted;
  };
  // The "mailto:" prefix chooses the message and is cut off the address. With nothing behind the
  // prefix the message is still posted, with an empty address that the real browser ignores.
  const Case cases[] = {
      {"https://www.example.com/", "openURL|https://www.example.com/"},
      {"mailto:someone@example.com", "mailTo|someone@example.com"},
      {"mailto:", "mailTo|"},
  };
  {
    PostBrowser browser;
    ASSERT_EQ(GHTMLBrowser::get(), &browser);
    for (const Case& c : cases) {
      ULinkView* link = ULinkView::createLinkLabel(URect(10, 10, 200, 30), "Title", c.address);
      EXPECT_TRUE(link->onMouseDown(UPoint(2, 2))) << c.address;
      // The click merely posts. Without this dispatch the browser's list would still be empty.
      FMessenger::instance()->dispatch();
      ASSERT_EQ(browser.posted.size(), 1u) << c.address;
      EXPECT_EQ(browser.posted[0], c.posted);
      browser.posted.clear();
      CmText tooltip;
      link->getTooltip(tooltip);
      // The tooltip keeps the address as it was given, so a mail link shows its "mailto:" prefix
      // here although the message leaves it out.
      EXPECT_STREQ(tooltip.text(), c.address);
      ASSERT_EQ(link->getSubViewCount(), 1);
      EXPECT_EQ(link->getContent(), link->getSubView(0));
      EXPECT_STREQ(link->getContent()->getName().text(), "Title");
      EXPECT_EQ(link->getAttachment(), uint32_t(UView::kAttachMask));
      link->setContentText("Other");
      EXPECT_STREQ(link->getContent()->getName().text(), "Other");
      // createLinkLabel hands out one reference, and the test returns it for each row.
      link->release();
    }
    // A link without any address posts nothing, unlike "mailto:" above, which has an address but
    // no recipient.
    ULinkView empty(URect(0, 0, 10, 10), "");
    empty.onMouseDown(UPoint(1, 1));
    FMessenger::instance()->dispatch();
    EXPECT_TRUE(browser.posted.empty());
  }
  EXPECT_EQ(GHTMLBrowser::get(), nullptr);
  ULinkView orphan(URect(0, 0, 10, 10), "http://host/x");
  orphan.onMouseDown(UPoint(1, 1));  // no browser: the ordinary handling, nothing posted
}

// A view is made when both title and address are present. With either one empty createView answers
// null, so a caller has to be ready for that.
TEST(PrefLink, HasALinkViewOnlyWithTitleAndAddress) {
  registerFrameworkShell();
  GPrefLink both("Info", "https://example.com/info");
  EXPECT_TRUE(both.hasView());
  UView* view = both.createView(URect(0, 0, 100, 20));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isKindOf("ULinkView"));
  EXPECT_STREQ(static_cast<ULinkView*>(view)->getAddress().text(), "https://example.com/info");
  // createView hands the view over with a reference that the caller releases.
  view->release();
  GPrefLink noTitle("", "https://example.com/info");
  GPrefLink noAddress("Info", "");
  EXPECT_FALSE(noTitle.hasView());
  EXPECT_EQ(noTitle.createView(URect(0, 0, 100, 20)), nullptr);
  EXPECT_EQ(noAddress.createView(URect(0, 0, 100, 20)), nullptr);
}

}  // namespace opener_tests
