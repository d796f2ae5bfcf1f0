// Documents of the application: open and save through the file system (a failed save changes
// nothing), "Save As", the File and Edit commands' availability, the recent list and its menu,
// the start-up actions, the open-options dialog and the Undo/Redo item texts. Dialogs are
// answered through the modal seam; document files are written by the documents themselves.
#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Persistence.h"
#include "framework/controls/Control.h"
#include "framework/base/Hooks.h"
#include "framework/editing/EditController.h"
#include "framework/io/Attributes.h"
#include "framework/io/FileType.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/Path.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/shell/Application.h"
#include "framework/shell/Document.h"
#include "framework/shell/Registration.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

namespace document_tests {

using test_files::readAll;
using test_files::writeAll;

// A document holding one text.
class NoteDocument : public GDocument {
  // The class information declared here is what SetUpTestSuite registers. The test application
  // names no document class for loading, so an opened file can come back as a NoteDocument only
  // because the class is registered.
  CM_CLASS(NoteDocument, GDocument)
 public:
  NoteDocument() = default;
  explicit NoteDocument(const char* text) : note(text) {}
  bool readBinary(FObjectArchive& archive) override { return note.readBinary(archive); }
  // With failWrite set, the && stops before the note is written, so the save sees a false result
  // from the document itself and not from the file system.
  bool writeBinary(FObjectArchive& archive) override {
    return !failWrite && note.writeBinary(archive);
  }
  CmText note;
  bool failWrite = false;
};
CM_REGISTER_CLASS(NoteDocument, GDocument, 0);

// Answers the file selector from a queue (empty: cancelled), records alerts and modal runs.
class Seam : public FModalSeam {
 public:
  // The newest instance takes the place of the one installed before, so one Seam at a time is the
  // rule. The fixture holds it as a member, which gives each test a fresh one.
  Seam() { FModalSeam::install(this); }
  // Uninstalled here because a later dialog call would otherwise reach a destroyed object.
  ~Seam() { FModalSeam::install(nullptr); }
  // The request is recorded before the queue is looked at, so a cancelled dialog still leaves its
  // kind and title. Each call uses up one answer: a test that queues one path and opens the dialog
  // twice gets a cancel the second time.
  bool selectFiles(FFileSelectorRequest& request) override {
    requests.push_back(request.kind);
    titles.push_back(request.title);
    if (answers.empty()) return false;
    request.chosen.push_back(answers.front());
    answers.pop_front();
    return true;
  }
  // The answer is fixed ahead by the test. In the revert test 1 confirms and 2, the default,
  // cancels.
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message);
    return alertAnswer;
  }
  // No modal loop is run: the dialog counts as cancelled at once. The class name is kept instead
  // of the pointer, because the dialog may be gone when a test looks at the list.
  int runModal(CmObject* dialog) override {
    modalClasses.push_back(dialog ? dialog->getClassName() : "");
    if (onModal) onModal(dialog);
    return kCancel;
  }
  std::deque<std::string> answers;
  std::vector<int32_t> requests;
  std::vector<std::string> titles;
  std::vector<std::string> alerts;
  std::vector<std::string> modalClasses;
  int alertAnswer = 2;
  void (*onModal)(CmObject* dialog) = nullptr;
};

// Records the document calls and the "StartupAction" messages it is posted.
class TestApplication : public GApplication {
 public:
  explicit TestApplication(int mode) : GApplication(mode, "DocTests", false) {}
  // The list takes over the reference that came from new, so the extra addRef is the one handed to
  // the caller. Without it the list and the caller would share a single count.
  GDocument* newDocument(int32_t) override {
    ++newCalls;
    auto* document = new NoteDocument("new");
    documents_.add(document);
    document->addRef();
    return document;
  }
  // The call is logged before the base class tries the file, so a test can check which path was
  // asked for even when the open fails. A null path, which leads to the file selector, is logged
  // as "<dialog>".
  GDocument* openDocument(const FNPath* path, bool reload) override {
    CmText text;
    if (path) path->getFullPath(text);
    opens.push_back(std::string(path ? text.text() : "<dialog>") + (reload ? " reload" : ""));
    return GApplication::openDocument(path, reload);
  }
  // The first document in the list stands for the active one, so no window is needed. Tests that
  // call File commands rely on their document being at index 0.
  GDocument* getActiveDocument() override {
    return documents_.getCount() > 0 ? static_cast<GDocument*>(documents_.at(0)) : nullptr;
  }
  // While recording is on, a "StartupAction" is noted and answered with 1 without reaching the
  // base class, so nothing is opened, created or shown. An entry is the type, then a space and the
  // path if there is one: "1 " plus the path for an open, "2" alone for the end of the dialog.
  // With recording off the message takes its normal way.
  int notify(FMessage& message) override {
    if (recordStartupActions && message.isName("StartupAction")) {
      CmObject* path = message.getObject("Path");
      CmText text;
      if (path) static_cast<FNPath*>(path)->getFullPath(text);
      startupActions.push_back(std::to_string(message.getInt64("Type")) + (path ? " " : "") + text.text());
      return 1;
    }
    return GApplication::notify(message);
  }
  // Takes over the document's reference.
  void adopt(GDocument* document) { documents_.add(document); }
  void runStartup(int32_t action) { runStartupAction(action); }

  int newCalls = 0;
  std::vector<std::string> opens;
  bool recordStartupActions = false;
  std::vector<std::string> startupActions;
};

// Fixture with one modal seam, one temporary folder and at most one application at a time. The
// recent list, the settings pool and the command manager are shared by the whole process, so tests
// must put back or clear what they change there.
class Documents : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    registerFrameworkShell();
    CmClassRegistry::registerClasses({&NoteDocument::kMetaClass});
    const std::string name = "DocTests" + std::to_string(GetCurrentProcessId());
    // The static string keeps the characters alive until the process ends, so the pointer given to
    // the controller stays valid after this function returns.
    static std::string kept = name;
    UController::setApplicationName(kept.c_str());
    // An empty command line keeps the test runner's own arguments from being taken for the
    // application's.
    UController::setCommandLine("");
  }
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns a path that ends in a backslash, so the folder name is appended
    // directly. The process id keeps test runs at the same time out of each other's files.
    folder = std::string(temp) + "rx_docs_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    GRecentDocumentPaths::instance().clear();
  }
  void TearDown() override {
    // Deleting null does nothing, so tests that made no application, or already deleted theirs and
    // set the pointer to null, need no special case.
    delete app;
    app = nullptr;
    GRecentDocumentPaths::instance().clear();
    FNPath root(folder.c_str(), FPath::kFolder);
    FNFileSystem::instance().deleteFolder(&root, true);
  }
  // The pointer is simply overwritten, so a test that calls this in a loop must delete the
  // application and set app to null at the end of each round.
  TestApplication& make(int mode) {
    app = new TestApplication(mode);
    EXPECT_FALSE(app->isStartAborted());
    return *app;
  }
  // Builds the path only; no file is made or looked for. The name may contain a backslash to point
  // into a subfolder.
  FNPath path(const std::string& name) const { return FNPath((folder + name).c_str(), FPath::kFile); }
  // A null path gives an empty string, so a document without a path makes a comparison fail
  // instead of crashing the test.
  static std::string text(const FNPath* path) {
    CmText out;
    if (path) path->getFullPath(out);
    return out.text();
  }
  // Index 0 is the entry added last, so the expected lists in the tests run from newest to oldest.
  static std::vector<std::string> recentTexts() {
    std::vector<std::string> out;
    GRecentDocumentPaths& recent = GRecentDocumentPaths::instance();
    for (int32_t i = 0; i < recent.getCount(); ++i) out.push_back(text(recent.getPath(i)));
    return out;
  }
  // Sends the command straight to the application and returns its answer: 1 for done or available,
  // -1 for a known command that is unavailable, failed or was cancelled, 0 for a command it does
  // not handle. The action lives on the stack, so it is attached with false; messages given a path
  // from new pass true to hand over the reference.
  int interpret(const char* message, const char* category, const char* name) {
    GAction action(category, name);
    FMessage ask(message);
    ask.setObject("Action", &action, false);
    return app->notify(ask);
  }
  // The document keeps a counted copy: a path on the stack would be released after it is gone.
  static void setPathOf(GDocument* document, const FNPath& path) {
    auto* copy = new FNPath(path);
    document->setPath(copy);
    // Gives up the reference that came from new, which leaves the document's own count to keep the
    // copy alive.
    copy->release();
  }
  // An open document saved with one text at its own path, then given another (lent).
  NoteDocument* savedThenEdited(const char* name, const char* saved, const char* edited) {
    // The order matters: the first text goes to disk, then the second exists in memory only. A
    // later save, revert or new version can be told apart by which of the two texts it leaves. The
    // caller must not release the result, since the list owns it.
    FNPath where = path(name);
    auto* document = new NoteDocument(saved);
    app->adopt(document);
    if (!app->saveDocument(document, &where)) return nullptr;
    setPathOf(document, where);
    document->note.assign(edited);
    // Assigning the note does not pass through the document, so the modified state is set by hand;
    // "Save" and "Revert" depend on it.
    document->setModified();
    return document;
  }
  // Posted messages wait in the messenger's queue. A test that expects the effect of a post must
  // call this first; messages sent with notify arrive at once.
  static void dispatch() {
    if (FMessenger* messenger = FMessenger::instance()) messenger->dispatch();
  }

  Seam seam;
  TestApplication* app = nullptr;
  std::string folder;
};

TEST_F(Documents, SavedDocumentOpensWithItsTextAndJoinsTheRecentList) {
  make(0);
  auto* document = new NoteDocument("kick and snare");
  document->setModified();
  app->adopt(document);
  FNPath target = path("song.doc");
  ASSERT_TRUE(app->saveDocument(document, &target));
  EXPECT_FALSE(document->isModified());
  EXPECT_TRUE(recentTexts().empty()) << "a save to a given path leaves the recent list";

  // The saved document is still in the list, so opening its file adds a second one and the count
  // becomes 2.
  GDocument* opened = app->openDocument(&target, false);
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(opened->isKindOf("NoteDocument"));
  EXPECT_STREQ(static_cast<NoteDocument*>(opened)->note.text(), "kick and snare");
  EXPECT_EQ(text(opened->getPath()), text(&target));
  EXPECT_EQ(app->getDocuments().getCount(), 2);
  EXPECT_EQ(recentTexts(), std::vector<std::string>{text(&target)});

  // A save to the document's own path joins the recent list too.
  static_cast<NoteDocument*>(opened)->note.assign("changed");
  static_cast<NoteDocument*>(opened)->setModified();
  ASSERT_TRUE(app->saveDocument(opened, nullptr));
  // Once this document is closed, the text "changed" can come from the file only: the other listed
  // document still holds "kick and snare".
  opened->close();
  GDocument* again = app->openDocument(&target, false);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(static_cast<NoteDocument*>(again)->note.text(), "changed");

  // Nothing readable: no document.
  writeAll(folder + "junk.doc", "not an archive");
  // Two different failures: a file that exists but holds no archive, and a path with no file
  // behind it. Both must give null.
  FNPath junk = path("junk.doc");
  EXPECT_EQ(app->openDocument(&junk, false), nullptr);
  FNPath missing = path("missing.doc");
  EXPECT_EQ(app->openDocument(&missing, false), nullptr);
}

// A save that cannot write, close or replace: false; the old file, the modified state, the
// path and the recent list stay as they were, and nothing is left beside the file.
TEST_F(Documents, FailedSaveChangesNothing) {
  // One failure for each stage of a save: the target folder cannot be made, the finished file may
  // not replace the old one, or the document itself refuses to write.
  enum Failure { kUnwritable, kReplaceRefused, kWriteRefused };
  for (Failure failure : {kUnwritable, kReplaceRefused, kWriteRefused}) {
    SCOPED_TRACE(failure);
    make(0);
    FNPath good = path("kept.doc");
    auto* document = new NoteDocument("old");
    app->adopt(document);
    ASSERT_TRUE(app->saveDocument(document, &good));
    // The save under test passes a null path and so goes to the document's own, which has to be
    // set first.
    setPathOf(document, good);
    const std::string before = readAll(folder + "kept.doc");
    FNPath other = path("recent.doc");
    // The list gets an entry other than the target. If the failed save added its path, the list
    // would differ from the copy taken here.
    app->addRecentDocument(other);
    const std::vector<std::string> recent = recentTexts();

    document->note.assign("new text");
    document->setModified();
    // A folder that cannot be made: a file of that name is in the way.
    FNPath target = failure == kUnwritable ? path("kept.doc\\inner.doc") : good;
    // In this case the document itself points at the impossible path, and the later check expects
    // that path to be kept. The old file is checked as well.
    if (failure == kUnwritable) setPathOf(document, target);
    document->failWrite = failure == kWriteRefused;
    {
      // The replace seam is in force for this block only, so deleting the application and the next
      // round run without it. The other two failures need a working replace step, which is why the
      // seam is taken out again for them.
      test_files::FailingReplace refusing;
      if (failure != kReplaceRefused) setReplaceSeam(nullptr);
      EXPECT_FALSE(app->saveDocument(document, nullptr));
    }
    EXPECT_TRUE(document->isModified());
    EXPECT_EQ(text(document->getPath()), text(&target));
    EXPECT_EQ(recentTexts(), recent);
    EXPECT_EQ(readAll(folder + "kept.doc"), before);
    // A left-over file of this name would show that the failed save did not clean up beside the
    // old file.
    EXPECT_EQ(GetFileAttributesA((folder + "~kept.doc.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    // The next round needs an application with an empty document list, because the active document
    // is the one at index 0.
    delete app;
    app = nullptr;
    GRecentDocumentPaths::instance().clear();
  }
}

TEST_F(Documents, SaveAsThatFailsKeepsThePreviousPath) {
  make(0);
  FNPath first = path("first.doc");
  auto* document = new NoteDocument("text");
  app->adopt(document);
  setPathOf(document, first);
  document->setModified();

  // A plain file named "blocker" makes "blocker\second.doc" unreachable, so the dialog succeeds
  // and the write after it fails. The document must then go back to the path it had before.
  writeAll(folder + "blocker", "a file where a folder would be");
  seam.answers.push_back(folder + "blocker\\second.doc");
  EXPECT_EQ(interpret("Interpret", "File", "Save As"), -1);
  ASSERT_EQ(seam.requests.size(), 1u);
  EXPECT_EQ(seam.requests[0], FFileSelectorRequest::kSave);
  EXPECT_EQ(seam.titles[0], "Save As");
  EXPECT_EQ(text(document->getPath()), text(&first));
  EXPECT_TRUE(document->isModified());

  // The one queued answer was used up by the first attempt, so the selector now reports a cancel.
  EXPECT_EQ(interpret("Interpret", "File", "Save As"), -1) << "a cancelled dialog";
  EXPECT_EQ(text(document->getPath()), text(&first));

  seam.answers.push_back(folder + "third.doc");
  EXPECT_EQ(interpret("Interpret", "File", "Save As"), 1);
  FNPath third = path("third.doc");
  EXPECT_EQ(text(document->getPath()), text(&third));
  EXPECT_FALSE(document->isModified());
  // The list holds the third path alone: neither the failed attempt nor the cancelled one left an
  // entry.
  EXPECT_EQ(recentTexts(), std::vector<std::string>{text(&third)});
}

// "CanInterpret" answers and changes nothing; unavailable commands answer -1.
TEST_F(Documents, CanInterpretFollowsTheDocumentState) {
  // The two document states differ in both path and modified flag. "Save" and "Revert" are
  // available in the second only, while "Save As" needs nothing but a document.
  enum State { kNoDocument, kUnchangedWithoutPath, kModifiedWithPath };
  struct Case {
    State state;
    const char* category;
    const char* name;
    int answer;
  };
  // -1 means the command is known but not available now, 0 that this application does not answer
  // for it. "Undo" and "Redo" give 1 even with no document and nothing to undo, so their answer
  // says nothing about the undo list.
  const Case cases[] = {
      {kNoDocument, "Edit", "Undo", 1},
      {kNoDocument, "Edit", "Redo", 1},
      {kNoDocument, "File", "New", 1},
      {kNoDocument, "File", "Open", 1},
      {kNoDocument, "File", "Close", -1},
      {kNoDocument, "File", "Save", -1},
      {kNoDocument, "File", "Save New Version", -1},
      {kNoDocument, "File", "Save As", -1},
      {kNoDocument, "File", "Revert", -1},
      {kNoDocument, "File", "Preferences", 1},
      {kNoDocument, "File", "Key Commands", 1},
      {kNoDocument, "File", "Quit", 1},
      {kNoDocument, "File", "Print", 0},
      {kNoDocument, "View", "Zoom", 0},
      {kUnchangedWithoutPath, "File", "Save", -1},
      {kUnchangedWithoutPath, "File", "Save As", 1},
      {kUnchangedWithoutPath, "File", "Revert", -1},
      {kModifiedWithPath, "File", "Save", 1},
      {kModifiedWithPath, "File", "Save New Version", 1},
      {kModifiedWithPath, "File", "Save As", 1},
      {kModifiedWithPath, "File", "Revert", 1},
  };
  make(0);
  FNPath where = path("state.doc");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.category) + "/" + c.name);
    // Emptied before each row, since a document left from the row before would stay the active
    // one.
    app->getDocuments().removeAll();
    if (c.state != kNoDocument) {
      auto* document = new NoteDocument("x");
      if (c.state == kModifiedWithPath) {
        setPathOf(document, where);
        document->setModified();
      }
      app->adopt(document);
    }
    EXPECT_EQ(interpret("CanInterpret", c.category, c.name), c.answer);
  }
  // The table asks about "New", "Open" and "Quit" too, so a query that carried out its command
  // would show in one of these checks.
  EXPECT_EQ(app->newCalls, 0);
  EXPECT_TRUE(app->opens.empty());
  EXPECT_TRUE(seam.requests.empty());
  EXPECT_TRUE(seam.alerts.empty());
  EXPECT_FALSE(app->getController()->isQuitting());

  // Interpreting: "New" makes a document, an unavailable command answers -1 as well.
  app->getDocuments().removeAll();
  EXPECT_EQ(interpret("Interpret", "File", "Save"), -1);
  EXPECT_EQ(interpret("Interpret", "File", "New"), 1);
  EXPECT_EQ(app->newCalls, 1);
}

TEST(RecentDocuments, KeepsNineAndMovesARepeatToTheFront) {
  registerFrameworkShell();
  // A list of its own, apart from the shared instance, so the entries need no clearing afterwards.
  GRecentDocumentPaths recent;
  auto name = [](int i) { return "C:\\songs\\song" + std::to_string(i) + ".doc"; };
  // Each new path goes to the front and pushes out the oldest once nine are kept. After twelve,
  // the list runs from 12 down to 4.
  for (int i = 1; i <= 12; ++i) {
    FNPath p(name(i).c_str(), FPath::kFile);
    recent.add(&p);
  }
  ASSERT_EQ(recent.getCount(), 9);
  CmText first, last;
  recent.getPath(0)->getFullPath(first);
  recent.getPath(8)->getFullPath(last);
  EXPECT_STREQ(first.text(), name(12).c_str());
  EXPECT_STREQ(last.text(), name(4).c_str());

  // With nine kept, a listed path drops the oldest first and then moves to the front.
  FNPath listed(name(8).c_str(), FPath::kFile);
  // Traced: the list 12 to 4 is full, so 4 goes first. Then 8 is found in the list and moved
  // instead of added, which gives 8, 12, 11, 10, 9, 7, 6, 5: eight entries with 5 last.
  recent.add(&listed);
  ASSERT_EQ(recent.getCount(), 8);
  recent.getPath(0)->getFullPath(first);
  recent.getPath(7)->getFullPath(last);
  EXPECT_STREQ(first.text(), name(8).c_str());
  EXPECT_STREQ(last.text(), name(5).c_str());
  // Adding the front entry again keeps one entry there.
  recent.add(&listed);
  // With eight of nine places used nothing is dropped beforehand, so the count stays the same this
  // time.
  EXPECT_EQ(recent.getCount(), 8);
  // A null path is ignored.
  recent.add(nullptr);
  EXPECT_EQ(recent.getCount(), 8);

  // Lowering the maximum leaves room for the next entry: with a maximum of 4, the eight entries
  // are cut to 3 and not to 4.
  recent.setMaximum(4);
  EXPECT_EQ(recent.getCount(), 3);
}

TEST(RecentDocuments, LongPathsAreShortenedPast95Characters) {
  struct Case {
    int length;
    bool shortened;
  };
  for (Case c : {Case{95, false}, Case{96, true}, Case{200, true}, Case{20, false}}) {
    SCOPED_TRACE(c.length);
    std::string full = "C:\\";
    // Four characters are left for ".doc", so a length of 95 gets 91 characters here. The letters
    // run through the alphabet, so a cut in the wrong place changes the text.
    for (int i = 0; full.size() < size_t(c.length - 4); ++i) full += char('a' + i % 26);
    full += ".doc";
    ASSERT_EQ(full.size(), size_t(c.length));
    FNPath p(full.c_str(), FPath::kFile);
    CmText shown;
    // The index counts from zero and the shown number from one, so index 2 is shown as "3 ".
    formatRecentItemText(2, p, shown);
    // A shortened text is 46 + 3 + 46 = 95 characters, just the longest length that is left alone.
    // At 96 characters the dots stand for 4 left out, at 200 for 108.
    const std::string expected =
        c.shortened ? full.substr(0, 46) + "..." + full.substr(full.size() - 46) : full;
    EXPECT_EQ(std::string(shown.text()), "3 " + expected);
  }
}

TEST_F(Documents, RestoringTheRecentListDropsMissingFiles) {
  GRecentDocumentPaths recent;
  for (const char* name : {"a.doc", "gone.doc", "b.doc"}) {
    // The files must exist at first, so that the deletion below is the one difference between
    // storing and restoring.
    writeAll(folder + name, "x");
    FNPath p = path(name);
    recent.add(&p);
  }
  auto* state = new FAttributes;
  ASSERT_TRUE(recent.storeState(*state));
  // Deleted after the state was stored, so the state still names the file and it is the restore
  // that has to drop it. The order of the others, b before a, is kept.
  DeleteFileA((folder + "gone.doc").c_str());
  GRecentDocumentPaths restored;
  ASSERT_TRUE(restored.restoreState(*state));
  state->release();
  ASSERT_EQ(restored.getCount(), 2);
  EXPECT_EQ(text(restored.getPath(0)), folder + "b.doc");
  EXPECT_EQ(text(restored.getPath(1)), folder + "a.doc");
}

TEST_F(Documents, RecentMenuListsTheEntriesWithNumbers) {
  make(1);
  // Neither file is written: the menu lists its entries without looking at the disk.
  for (const char* name : {"one.doc", "two.doc"}) {
    FNPath p = path(name);
    app->addRecentDocument(p);
  }
  UMenu* menu = app->addRecentMenu("Recent");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->countOwnItems(), 2);
  EXPECT_EQ(std::string(menu->getItem(0)->getTitle()), "1 " + folder + "two.doc");
  EXPECT_EQ(std::string(menu->getItem(1)->getTitle()), "2 " + folder + "one.doc");
  EXPECT_EQ(menu->getItem(0)->getMnemonic(), '1');
  // The tag is the zero-based index in the recent list, one less than the number shown. A chosen
  // item is found again by this tag.
  EXPECT_EQ(menu->getItem(1)->getTag(), 1);
  EXPECT_TRUE(menu->isEnabled());
  // Clearing the list does not touch the menu by itself. The update with null refreshes the menu
  // made above, which becomes empty and disabled.
  GRecentDocumentPaths::instance().clear();
  app->updateRecentMenu(nullptr);
  EXPECT_EQ(menu->countOwnItems(), 0);
  EXPECT_FALSE(menu->isEnabled());
  // Called by hand while the test still holds the menu, so leaving the application's list is
  // checked apart from the menu's destruction.
  app->menuDestroyed(menu);
  EXPECT_EQ(app->getRecentMenus().getCount(), 0) << "a destroyed menu leaves the list";
  menu->release();
}

// What start-up does for each setting in window modes 0 and 1, and with Ctrl held.
TEST_F(Documents, StartupActionsByModeAndSetting) {
  struct Case {
    int mode;
    int32_t setting;
    bool ctrl;
    const char* expected;  // "", "recent", "dialog", "dialog reload", "new", "options"
  };
  // Window mode 1 is shifted by one: a setting there does what the next higher one does in mode 0,
  // so 3 means "new" in mode 1 and 4 means it in mode 0. Setting 5 shows the options in both. Ctrl
  // leads to the options whatever the setting; its two rows would open the recent file without it.
  const Case cases[] = {
      {0, 0, false, ""},       {0, 1, false, "recent"}, {0, 2, false, "dialog reload"},
      {0, 3, false, "dialog"}, {0, 4, false, "new"},    {0, 5, false, "options"},
      {1, 0, false, "recent"}, {1, 1, false, "dialog reload"},
      {1, 2, false, "dialog"}, {1, 3, false, "new"},    {1, 4, false, "options"},
      {1, 5, false, "options"}, {0, 1, true, "options"}, {1, 0, true, "options"},
  };
  // What the file holds does not matter, because the attempt to open it is logged before the base
  // class reads it.
  writeAll(folder + "last.doc", "x");
  const FNPath last = path("last.doc");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.setting) + (c.ctrl ? " ctrl" : ""));
    make(c.mode);
    GRecentDocumentPaths::instance().add(&last);
    // Written before startup, which is where the setting is read.
    FDefaultPool::global().getGroup("GApplication", 0, true)->setInt("Startup Action", c.setting);
    app->getController()->setModifiers(c.ctrl ? 4 : 0);
    seam.modalClasses.clear();
    app->startup();
    // The modifier is put back at once so that it cannot affect the rest of the round.
    app->getController()->setModifiers(0);
    std::string done;
    // The lines run from weakest to strongest: a new document overrides an open, and a modal
    // dialog overrides both. A round that did more than expected therefore shows up as a different
    // word.
    if (!app->opens.empty()) done = app->opens[0] == text(&last) ? "recent" : app->opens[0];
    if (done == "<dialog>") done = "dialog";
    if (done == "<dialog> reload") done = "dialog reload";
    if (app->newCalls) done = "new";
    if (!seam.modalClasses.empty()) done = seam.modalClasses[0] == "GOpenDocumentOptions" ? "options" : seam.modalClasses[0];
    EXPECT_EQ(done, c.expected);
    // The stored setting is read even when Ctrl overrides what is done with it.
    EXPECT_EQ(app->getStartupAction(), c.setting);
    delete app;
    app = nullptr;
  }
}

TEST_F(Documents, StartupWithAnOpenDocumentDoesNothing) {
  make(1);
  // One listed document is enough to hold the start-up action back; it needs no path and no saved
  // file.
  app->adopt(new NoteDocument("open"));
  FDefaultPool::global().getGroup("GApplication", 0, true)->setInt("Startup Action", 3);
  app->startup();
  EXPECT_TRUE(app->opens.empty());
  EXPECT_TRUE(seam.modalClasses.empty());
}

// The dialog's buttons post "StartupAction" to the application; its end posts type 2.
TEST_F(Documents, OpenOptionsDialogPostsStartupAction) {
  struct Case {
    int mode;
    int32_t tag;
    int32_t selection;
    std::vector<std::string> posted;  // {prefix} filled below
    bool quits;
  };
  writeAll(folder + "a.doc", "x");
  writeAll(folder + "b.doc", "x");
  const std::string a = folder + "a.doc", b = folder + "b.doc";
  // With b added last, row 0 is b and row 1 is a, so selection 1 posts type 1 with the path of a.
  // With no row selected the open button posts nothing of its own. "Open other" is type 1 without
  // a path and a new project is type 0. The quit button posts no action and ends the application
  // in window mode 1 only.
  const Case cases[] = {
      {0, GOpenDocumentOptions::kOpenSelection, 1, {"1 " + a, "2"}, false},
      {0, GOpenDocumentOptions::kOpenSelection, -1, {"2"}, false},
      {0, GOpenDocumentOptions::kOpenOther, 0, {"1", "2"}, false},
      {0, GOpenDocumentOptions::kNewProject, 0, {"0", "2"}, false},
      {0, GOpenDocumentOptions::kQuit, 0, {"2"}, false},
      {1, GOpenDocumentOptions::kQuit, 0, {"2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " tag " + std::to_string(c.tag));
    make(c.mode);
    // Recording keeps the posted actions from being carried out, so no document is opened and no
    // second dialog appears.
    app->recordStartupActions = true;
    for (const std::string& p : {a, b}) {
      FNPath entry(p.c_str(), FPath::kFile);
      app->addRecentDocument(entry);
    }
    auto* dialog = new GOpenDocumentOptions;
    EXPECT_EQ(dialog->getRowCount(), 2);
    EXPECT_STREQ(dialog->getRowText(0), "b.doc");
    EXPECT_FALSE(dialog->showsFullPaths());
    // With entries in the list the default button opens the selection; with an empty list it is
    // the one for a new project.
    EXPECT_EQ(dialog->getDefaultButton(), dialog->getButton(GOpenDocumentOptions::kOpenSelection));
    dialog->select(c.selection);
    // Pressed through the button's value, as a click does.
    UControl* button = dialog->getButton(c.tag);
    ASSERT_NE(button, nullptr);
    button->getValue()->setValueUpdating(1, true);
    // One dispatch after the press and one after the release, so that the messages posted at
    // either step have arrived before the comparison.
    dispatch();
    dialog->release();
    dispatch();
    EXPECT_EQ(app->startupActions, c.posted);
    EXPECT_EQ(app->getController()->isQuitting(), c.quits);
    delete app;
    app = nullptr;
    GRecentDocumentPaths::instance().clear();
  }
}

TEST_F(Documents, OpenOptionsDialogShowsFullPathsForEqualNames) {
  make(0);
  // The two files have the same name in different folders, so the name alone could not tell the
  // rows apart and the dialog shows full paths. The files themselves are not needed.
  CreateDirectoryA((folder + "x").c_str(), nullptr);
  for (const std::string& p : {folder + "song.doc", folder + "x\\song.doc"}) {
    FNPath entry(p.c_str(), FPath::kFile);
    app->addRecentDocument(entry);
  }
  app->recordStartupActions = true;
  auto* dialog = new GOpenDocumentOptions;
  EXPECT_TRUE(dialog->showsFullPaths());
  EXPECT_EQ(std::string(dialog->getRowText(0)), folder + "x\\song.doc");
  dialog->release();
  GRecentDocumentPaths::instance().clear();
  // A new dialog is made because the recent list has changed; the empty one must offer the new
  // project by default.
  auto* empty = new GOpenDocumentOptions;
  EXPECT_EQ(empty->getDefaultButton(), empty->getButton(GOpenDocumentOptions::kNewProject));
  empty->release();
}

TEST_F(Documents, UpdateEditMenusSetsUndoAndRedoTexts) {
  make(0);
  UMenuBar* bar = app->buildMenuBar();
  ASSERT_NE(bar, nullptr);
  app->getController()->setMenuBar(bar);
  UMenuItem* undo = app->findMenuItem(UApplication::kUndo);
  UMenuItem* redo = app->findMenuItem(UApplication::kRedo);
  ASSERT_NE(undo, nullptr);
  ASSERT_NE(redo, nullptr);
  // Puts both items into one string, with + for enabled and - for disabled: "Undo Typing+|Redo-"
  // means there is something to undo and nothing to redo.
  auto state = [&] {
    return std::string(undo->getTitle()) + (undo->isEnabled() ? "+" : "-") + "|" + redo->getTitle() +
           (redo->isEnabled() ? "+" : "-");
  };
  FMessage update("UpdateEditMenus");
  EXPECT_EQ(app->notify(update), 1);
  EXPECT_EQ(state(), "Undo-|Redo-");

  auto* action = new GAction("Edit", "Typing");
  // The menu text comes from the description, and the action has to be marked undoable to be
  // offered at all.
  action->setUndoable(true);
  action->setDescription("Typing");
  app->getCurrentActionProcessor()->add(action);
  // The processor holds the action from here on, so the test gives up its own reference.
  action->release();
  dispatch();  // the current processor posts "UpdateEditMenus" to the application
  EXPECT_EQ(state(), "Undo Typing+|Redo-");

  app->getCurrentActionProcessor()->undo();
  dispatch();
  EXPECT_EQ(state(), "Undo-|Redo Typing+");

  // While a compound action records, neither is offered.
  ASSERT_TRUE(GUndoSettings::openCompound(new GAction("Edit", "Compound")));
  // Sent directly, so the texts are up to date without a dispatch. The undone "Typing" is still
  // there, but "Redo" is not offered while the compound is open.
  app->notify(update);
  EXPECT_EQ(state(), "Undo-|Redo-");
  // The compound is held by the process-wide undo settings, so it must be closed here or later
  // tests would find it still recording. Closing hands the action back, and it is released.
  if (GAction* compound = GUndoSettings::closeCompound()) compound->release();

  // The controller lets go of the bar before the test releases it.
  app->getController()->setMenuBar(nullptr);
  bar->release();
}

TEST_F(Documents, FileMenuGainsPreferencesAndKeyCommandsAfterRevert) {
  make(0);
  UMenuBar* bar = app->buildMenuBar();
  ASSERT_NE(bar, nullptr);
  UMenu* file = app->getFileMenu();
  ASSERT_NE(file, nullptr);
  UMenuItem* revert = file->findItemByTag(UApplication::kRevert);
  ASSERT_NE(revert, nullptr);
  // Positions are counted from "Revert", so items added before it do not upset the checks: a
  // separator follows at +1, "Preferences..." at +2 and "Key Commands..." at +3.
  const int at = file->indexOfItem(revert);
  EXPECT_TRUE(file->getItem(at + 1)->isSeparator());
  EXPECT_STREQ(file->getItem(at + 2)->getTitle(), "Preferences...");
  EXPECT_STREQ(file->getItem(at + 2)->getItemName().text(), "preferences item");
  EXPECT_STREQ(file->getItem(at + 3)->getTitle(), "Key Commands...");
  // A menu item acts through its receiver; for "Save" this is a command object that carries the
  // command's name.
  CmObject* receiver = file->findItemByTag(UApplication::kSave)->getReceiver();
  ASSERT_NE(receiver, nullptr);
  ASSERT_TRUE(receiver->isKindOf("GCommand"));
  EXPECT_STREQ(static_cast<GCommand*>(receiver)->getName().text(), "Save");
  bar->release();
}

TEST_F(Documents, StartupActionMessagesOpenCreateAndShowTheOptions) {
  make(1);
  writeAll(folder + "x.doc", "x");
  auto* document = new NoteDocument("x");
  FNPath target = path("x.doc");
  ASSERT_TRUE(app->saveDocument(document, &target));
  // The document was not put in the list, so releasing it leaves just its file on disk, ready to
  // be opened by message.
  document->release();

  FMessage create("StartupAction");
  create.setInt64("Type", 0);
  EXPECT_EQ(app->notify(create), 1);
  EXPECT_EQ(app->newCalls, 1);
  // Emptied so that the count of 1 below can come from the opened file alone.
  app->getDocuments().removeAll();

  // Type 1 opens the path and posts type 2, which shows the options while nothing is open.
  FMessage open("StartupAction");
  open.setInt64("Type", 1);
  // True hands the reference from new over to the message, so the path is not released here.
  open.setObject("Path", new FNPath(target), true);
  EXPECT_EQ(app->notify(open), 1);
  EXPECT_EQ(app->opens, std::vector<std::string>{text(&target)});
  EXPECT_EQ(app->getDocuments().getCount(), 1);
  // Switched on after the open, so type 1 was really carried out while the type 2 it posted is
  // only noted.
  app->recordStartupActions = true;
  dispatch();
  EXPECT_EQ(app->startupActions, std::vector<std::string>{"2"});
  app->recordStartupActions = false;

  FMessage again("StartupAction");
  again.setInt64("Type", 2);
  app->notify(again);
  EXPECT_TRUE(seam.modalClasses.empty()) << "a document is open";
  app->getDocuments().removeAll();
  // The same message is sent again with the list now empty; the open document was the one thing
  // that held the options back.
  app->notify(again);
  EXPECT_EQ(seam.modalClasses, std::vector<std::string>{"GOpenDocumentOptions"});
  dispatch();  // the dialog's own type 2 shows it once more while nothing is open
  EXPECT_EQ(seam.modalClasses.size(), 2u);
}

TEST_F(Documents, ChosenRecentEntryOpensThroughTheApplication) {
  make(0);
  FNPath first = path("first.doc"), second = path("second.doc");
  app->addRecentDocument(first);
  app->addRecentDocument(second);
  FMessage select("MenuSelect");
  // Tag 1 is the older entry, first.doc, because second.doc was added last and stands at index 0.
  // The message goes to the list, which passes the path on to the application's openDocument.
  select.setInt64("Tag", 1);
  EXPECT_EQ(GRecentDocumentPaths::instance().notify(select), 1);
  EXPECT_EQ(app->opens, std::vector<std::string>{text(&first)});
  FMessage can("MenuCanSelect");
  EXPECT_EQ(GRecentDocumentPaths::instance().notify(can), 1);
}

TEST_F(Documents, RevertAsksAndReopensTheSavedDocument) {
  make(0);
  NoteDocument* document = savedThenEdited("revert.doc", "saved", "edited");
  ASSERT_NE(document, nullptr);

  // The cancelled case comes first, because it must leave the very same document object in place
  // for the second half.
  seam.alertAnswer = 2;
  EXPECT_EQ(interpret("Interpret", "File", "Revert"), -1);
  EXPECT_EQ(seam.alerts, std::vector<std::string>{"Revert to the previously saved version?"});
  ASSERT_EQ(app->getDocuments().getCount(), 1);
  EXPECT_EQ(app->getDocuments().at(0), document) << "cancelled";

  seam.alertAnswer = 1;
  // A confirmed revert answers -1 as well, so the return value does not tell it from a cancel. The
  // document list does: it holds one document, a new object with the saved text.
  EXPECT_EQ(interpret("Interpret", "File", "Revert"), -1);
  ASSERT_EQ(app->getDocuments().getCount(), 1);
  auto* reverted = static_cast<NoteDocument*>(app->getDocuments().at(0));
  // Just the addresses are compared. The old document has left the list and may be gone, so it
  // must not be used from here on.
  EXPECT_NE(reverted, document);
  EXPECT_STREQ(reverted->note.text(), "saved");
}

TEST_F(Documents, SaveNewVersionWritesBesideTheOldFile) {
  make(0);
  NoteDocument* document = savedThenEdited("song.doc", "one", "two");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(interpret("Interpret", "File", "Save New Version"), 1);
  // The first new version of "song.doc" gets "-01" before the extension. The old file keeps "one",
  // the new one gets "two", and the document moves to the new path.
  EXPECT_EQ(text(document->getPath()), folder + "song-01.doc");
  EXPECT_FALSE(document->isModified());
  EXPECT_NE(readAll(folder + "song.doc"), readAll(folder + "song-01.doc"));
  // The first save went to a given path and so left no entry; the new version is the only one.
  EXPECT_EQ(recentTexts(), std::vector<std::string>{folder + "song-01.doc"});
}

// A new version that cannot be written: the document stays on its old file, so the next
// "Save" writes where the user saved before.
TEST_F(Documents, SaveNewVersionThatFailsKeepsThePreviousPath) {
  make(0);
  NoteDocument* document = savedThenEdited("song.doc", "one", "two");
  ASSERT_NE(document, nullptr);
  const std::string before = readAll(folder + "song.doc");
  document->failWrite = true;
  EXPECT_EQ(interpret("Interpret", "File", "Save New Version"), -1);
  EXPECT_EQ(text(document->getPath()), folder + "song.doc");
  EXPECT_TRUE(document->isModified());
  EXPECT_EQ(GetFileAttributesA((folder + "song-01.doc").c_str()), INVALID_FILE_ATTRIBUTES);

  // The same document can now write. "Save" has to go to song.doc, which shows that the path was
  // kept for use and not just for display.
  document->failWrite = false;
  EXPECT_EQ(interpret("Interpret", "File", "Save"), 1);
  EXPECT_EQ(text(document->getPath()), folder + "song.doc");
  EXPECT_NE(readAll(folder + "song.doc"), before);
  EXPECT_EQ(GetFileAttributesA((folder + "song-01.doc").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Documents, SettingsAreRegisteredAtStartAndReadByStartup) {
  // Other tests write to this group, so it is removed first; the values read below must be the
  // registered defaults.
  FDefaultPool::global().removeGroup("GApplication", 0);
  make(1);
  // Run after the application is made, because the default start-up action depends on its window
  // mode.
  ASSERT_TRUE(runInitializers());
  // False asks for the group without making it, so null would mean that the initializers had not
  // registered it.
  FDefaults* group = FDefaultPool::global().getGroup("GApplication", 0, false);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->getIntValue("Startup Action"), 5) << "window mode 1";
  EXPECT_EQ(group->getIntValue("Auto Save Interval"), 600000);
  // The values differ from the defaults, so they can reach the application only if startup reads
  // the pool.
  group->setInt("Auto Save State", 1);
  group->setInt("Auto Save Interval", 30000);
  group->setInt("Startup Action", 2);
  app->startup();
  EXPECT_TRUE(app->getAutoSave());
  EXPECT_EQ(app->getAutoSaveInterval(), 30000);
  EXPECT_EQ(app->getStartupAction(), 2);
  // Turned off again so that auto-save is not left running while the fixture takes the application
  // down.
  app->setAutoSave(false);
}

TEST(RecentDocuments, BinaryFormBoundsTheCountAndDropsMissingFiles) {
  registerFrameworkShell();
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string present = std::string(temp) + "rx_recent_bin.doc";
  writeAll(present, "x");
  GRecentDocumentPaths recent;
  // Writing stores both paths, including the one with no file behind it. Dropping the missing file
  // is up to the reading side.
  for (const std::string& p : {std::string("C:\\nowhere\\gone.doc"), present}) {
    FNPath entry(p.c_str(), FPath::kFile);
    recent.add(&entry);
  }
  FMemoryStream stream;
  {
    // The archive ends with its block, so writing is over before the stream is wound back and
    // read.
    FObjectTableArchive archive(&stream, true);
    ASSERT_TRUE(recent.writeBinary(archive));
  }
  stream.seek(0, 0);
  GRecentDocumentPaths back;
  {
    FObjectTableArchive archive(&stream, false);
    ASSERT_TRUE(back.readBinary(archive));
  }
  ASSERT_EQ(back.getCount(), 1);
  CmText shown;
  back.getPath(0)->getFullPath(shown);
  EXPECT_EQ(std::string(shown.text()), present);
  DeleteFileA(present.c_str());

  FMemoryStream huge;
  // The stream holds a count one above the limit and no entries, so the count by itself has to
  // make the read fail.
  huge.writeInt32(GRecentDocumentPaths::kMaxStoredPaths + 1);
  huge.seek(0, 0);
  FObjectTableArchive archive(&huge, false);
  EXPECT_FALSE(back.readBinary(archive));
  // The entry read before is gone too: a failed read leaves the list empty and not as it was.
  EXPECT_EQ(back.getCount(), 0);
}

// In window mode 1 each editor window's bar follows its own controller's processor.
TEST_F(Documents, UpdateEditMenusInWindowMode1FollowsEachEditor) {
  make(1);
  auto* controller = new GEditController;
  // This processor belongs to the editor's controller and not to the application, so "Undo Nudge"
  // in the bar proves that the window's own controller was asked.
  auto* processor = new GActionProcessor;
  controller->setActionProcessor(processor);
  auto* action = new GAction("Edit", "Nudge");
  action->setUndoable(true);
  action->setDescription("Nudge");
  processor->add(action);
  action->release();
  auto* bar = new UMenuBar;
  auto* edit = new UMenu("Edit");
  // The items are given the tags of the two commands, by which the update can find them in a bar
  // built by hand.
  UMenuItem* undo = edit->appendItem("Undo", UApplication::kUndo);
  UMenuItem* redo = edit->appendItem("Redo", UApplication::kRedo);
  // The bar takes over the menu's reference, so the menu is not released separately.
  bar->appendMenu(CmRef<UMenu>::adopt(edit));
  auto* window = new UWindow(URect(0, 0, 100, 100), "editor");
  window->setController(controller);
  window->setMenuBar(bar);
  // An extra reference keeps the window usable for the clean-up after it has left the desktop.
  window->addRef();
  UDesktop::get().add(window, UWindow::kDocumentPlane);

  FMessage update("UpdateEditMenus");
  app->notify(update);
  EXPECT_STREQ(undo->getTitle(), "Undo Nudge");
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_STREQ(redo->getTitle(), "Redo");
  EXPECT_FALSE(redo->isEnabled());

  // The window leaves the desktop first and is then parted from its bar and controller, so neither
  // is released while the window still refers to it.
  UDesktop::get().remove(window, UWindow::kDocumentPlane);
  window->setMenuBar(nullptr);
  window->setController(nullptr);
  window->release();
  bar->release();
  controller->release();
}

TEST_F(Documents, CanOpenDocumentsOfASimilarFileType) {
  make(0);
  FFileType* type = app->getDocumentFileType();
  FNPath song = path("a.rxd");
  EXPECT_FALSE(app->canOpenDocument(song)) << "the type has no extension yet";
  // The extension and the registration come after the first check, which needs a type without one.
  // The files do not exist: the answer depends on the extension alone.
  type->setDosType("rxd");
  registerFileType(type);
  EXPECT_TRUE(app->canOpenDocument(song));
  FNPath wave = path("a.wav");
  EXPECT_FALSE(app->canOpenDocument(wave));
}

TEST_F(Documents, CtrlQInTheOptionsDialogQuitsInWindowMode1Only) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    make(mode);
    auto* dialog = new GOpenDocumentOptions;
    // The key goes straight to the dialog, so no open window or focus is needed.
    dialog->onKeyDown(UKeyCode('q', 0, UKeyCode::kCtrl));
    EXPECT_EQ(app->getController()->isQuitting(), mode == 1);
    dialog->release();
    delete app;
    app = nullptr;
  }
}

TEST_F(Documents, DocumentProcessorBecomesCurrentWhileTheGlobalOneIs) {
  make(0);
  GActionProcessor* global = app->getCurrentActionProcessor();
  ASSERT_NE(global, nullptr);
  auto* own = new GActionProcessor;
  app->setDocumentActionProcessor(own);
  // The global processor was current until now, so the document's one takes its place. The default
  // for undo follows, and the menu updates move over as well, so that two processors do not both
  // write the item texts.
  EXPECT_EQ(app->getCurrentActionProcessor(), own);
  EXPECT_EQ(GUndoSettings::get().defaultActionProcessor, own);
  EXPECT_TRUE(own->updatesMenus());
  EXPECT_FALSE(global->updatesMenus());
  app->setCurrentActionProcessor(nullptr);
  EXPECT_EQ(app->getCurrentActionProcessor(), own) << "null stands for the document's";
  // Without a document processor the global one becomes current again, also as the default for
  // undo.
  app->setDocumentActionProcessor(nullptr);
  EXPECT_EQ(app->getCurrentActionProcessor(), global);
  EXPECT_EQ(GUndoSettings::get().defaultActionProcessor, global);
  // Released last, when the application no longer refers to it.
  own->release();
}

TEST_F(Documents, KeyCommandsAndServiceActionsReachTheDocuments) {
  make(0);
  GCommandManager& manager = GCommandManager::get();
  // The manager is shared by the process and outlives this application, so the link is cut at the
  // end, before TearDown deletes the application.
  manager.setApplication(app);
  const UKeyCode key('k', 0, UKeyCode::kCtrl | UKeyCode::kAlt);
  // The binding leads from a key to a category and a name; handleKey finds the command by it and
  // carries it out, here "New". A key without a binding answers false.
  ASSERT_TRUE(manager.addKeyCommand("File", "New", key));
  EXPECT_TRUE(app->handleKey(key));
  EXPECT_EQ(app->newCalls, 1);
  EXPECT_FALSE(app->handleKey(UKeyCode('j', 0, UKeyCode::kCtrl | UKeyCode::kAlt)));
  // Taken out again because the manager would keep the binding for later tests.
  manager.removeKeyCommand(key);

  FFileType* type = app->getDocumentFileType();
  // Set and registered only if the type does not have the extension yet, since another test uses
  // the same one.
  if (!type->getDosType().equalsText("rxd")) {
    type->setDosType("rxd");
    registerFileType(type);
  }
  auto* document = new NoteDocument("served");
  FNPath target = path("served.rxd");
  ASSERT_TRUE(app->saveDocument(document, &target));
  // Just the file is wanted; the document was not in the list, so the service request has to open
  // it from disk.
  document->release();
  FMessage service("ServiceAction");
  service.setString("Command", "OpenFile");
  service.setObject("Path", new FNPath(target), true);
  EXPECT_EQ(app->notify(service), 1);
  EXPECT_EQ(app->opens, std::vector<std::string>{text(&target)});
  EXPECT_EQ(app->getDocuments().getCount(), 2) << "the new one and the served one";
  FMessage other("ServiceAction");
  other.setString("Command", "Print");
  // A service command other than the one handled above is not answered, which 0 tells the sender.
  EXPECT_EQ(app->notify(other), 0);
  manager.setApplication(nullptr);
}

}  // namespace document_tests
