// Runs fw_shell_end_to_end_app as a process of its own: finds its windows by class and title,
// posts keys and a menu command to them, waits with bounded polling, and reads back the document
// it saved, its Defaults.xml and its report.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/controls/ModalDialog.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/shell/Document.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/EndToEndDocument.h"
#include "framework/shell/tests/ProgramWindows.h"
#include "framework/views/Controller.h"

namespace end_to_end_tests {

using namespace end_to_end;
using namespace program_windows;

// Cuts the path of the running test executable after its last backslash, so the result ends with
// one. A failed call, or a path that fills the buffer, gives an empty string: find_last_of then
// returns npos, and npos + 1 wraps to 0.
std::string programFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string text(path, n < MAX_PATH ? n : 0);
  return text.substr(0, text.find_last_of('\\') + 1);
}

// True for a folder as well, since any attributes at all count.
bool fileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file that can't be opened reads as an empty string, so readReport and readMenus then return
// nothing instead of failing.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The report's lines; a key given more than once keeps its last value.
std::map<std::string, std::string> readReport(const std::string& path, std::vector<std::string>& alerts) {
  std::map<std::string, std::string> values;
  std::istringstream lines(readText(path));
  std::string line;
  while (std::getline(lines, line)) {
    // Splits at the first '=', so a value may hold more of them: "alert=a=b" gives the key "alert"
    // and the value "a=b".
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    // Alerts can repeat and the map would keep just the last one, so they are also collected in
    // order.
    if (key == "alert") alerts.push_back(value);
    values[key] = value;
  }
  return values;
}

// Each key of the table reads its value in the report.
void expectReport(const std::map<std::string, std::string>& report,
                  const std::vector<std::pair<const char*, const char*>>& expected) {
  // Goes on after a mismatch, so one run shows each wrong key. Values are compared as exact text,
  // "1" and not a number.
  for (const auto& entry : expected) {
    const auto found = report.find(entry.first);
    EXPECT_TRUE(found != report.end() && found->second == entry.second)
        << entry.first << " is " << (found == report.end() ? "missing" : found->second);
  }
}

// One command of the listing. The menu is the title line above it, both texts are in their plain
// form, and the id is what a WM_COMMAND message carries.
struct MenuItem {
  std::string menu, text;
  int id;
};

// The program's menu listing: menu lines, each followed by "\tid\titem" lines. Texts lose
// their mnemonic marks and their key text after a tab.
std::string plainMenuText(const std::string& text) {
  std::string plain;
  // Without a tab, find answers npos and substr keeps the whole text. "&New\tCtrl+N" becomes
  // "New".
  for (char c : text.substr(0, text.find('\t')))
    if (c != '&') plain += c;
  return plain;
}

// Remembers the latest menu line and gives it to the items below it. "&File" followed by
// "\t101\t&New\tCtrl+N" results in {"File", "New", 101}.
std::vector<MenuItem> readMenus(const std::string& path) {
  std::vector<MenuItem> items;
  std::istringstream lines(readText(path));
  std::string line, menu;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != '\t') {
      menu = plainMenuText(line);
      continue;
    }
    // Starts behind the leading tab to find the one that ends the id; an item line without it is
    // skipped.
    const size_t tab = line.find('\t', 1);
    if (tab == std::string::npos) continue;
    items.push_back({menu, plainMenuText(line.substr(tab + 1)), std::atoi(line.c_str() + 1)});
  }
  return items;
}

// The id of the first item whose text starts with the text; -1 when none.
int findMenuCommand(const std::vector<MenuItem>& items, const char* text) {
  // rfind from position 0 can match at the start alone, which makes this a prefix test. "New"
  // would also find "New Project", so the order of the listing decides between such items.
  for (const MenuItem& item : items)
    if (item.text.rfind(text, 0) == 0) return item.id;
  return -1;
}

// The application run as a process with its own environment; ended by id if still running.
class ApplicationRun : public ProgramRun {
 public:
  // setEnvironment runs while the base class argument is being built, so the variables are set
  // before ProgramRun receives the program's path. It has to be static and take the folder as a
  // parameter, because folder_ isn't initialised until the base class is done.
  ApplicationRun(const std::string& name, const std::string& folder, bool failInit)
      : ProgramRun(setEnvironment(name, folder, failInit) + "fw_shell_end_to_end_app.exe", folder), folder_(folder) {}

  // These four names are spelled again in setEnvironment and must stay equal to them, or the test
  // looks for files in places the application was never told about.
  std::string skinPath() const { return folder_ + "EndToEndSkin.xml"; }
  std::string savePath() const { return folder_ + "Saved.e2e"; }
  std::string reportPath() const { return folder_ + "report.txt"; }
  std::string menuPath() const { return folder_ + "menus.txt"; }

 private:
  // Sets the variables the application reads; answers the folder of the programs.
  static std::string setEnvironment(const std::string& name, const std::string& folder, bool failInit) {
    // Changes the environment of the test process itself, where the values remain after the run.
    // Each run therefore sets all six variables, including "0" for no failure, so nothing carries
    // over from the run before.
    SetEnvironmentVariableA(kNameVariable, name.c_str());
    SetEnvironmentVariableA(kSkinVariable, (folder + "EndToEndSkin.xml").c_str());
    SetEnvironmentVariableA(kSaveVariable, (folder + "Saved.e2e").c_str());
    SetEnvironmentVariableA(kReportVariable, (folder + "report.txt").c_str());
    SetEnvironmentVariableA(kMenuVariable, (folder + "menus.txt").c_str());
    SetEnvironmentVariableA(kFailVariable, failInit ? "1" : "0");
    return programFolder();
  }

  std::string folder_;
};

// The template's name spells out the value of kSkinTemplate, so the two have to change together.
const char* const kSkin =
    "<skin><templates>"
    "<template name=\"EndToEndWindow\" size=\"0,0,240,120\">"
    "<text name=\"greeting\" size=\"8,8,200,20\"/>"
    "</template></templates></skin>";

// Gives the tests a temporary folder and names that contain the process id, which keeps test
// processes running side by side apart. Tests in one process use the same folder name one after
// the other, and TearDown clears it between them.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "ShellEndToEnd" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    name_ = "ShellEndToEnd" + std::to_string(GetCurrentProcessId());
  }
  // Runs once the test body has returned and its ApplicationRun is destroyed, so the program no
  // longer holds the files deleted here.
  void TearDown() override {
    removeFolder(folder_);
    // The programs' settings folders (Defaults.xml, Key Commands.xml, ...), then the company's.
    CmText appData;
    if (!UController::getShellFolder("AppData", appData)) return;
    const std::string company = std::string(appData.text()) + "\\" + kCompanyName + "\\";
    for (const std::string& name : runNames_) removeFolder(company + name + "\\");
    // RemoveDirectoryA deletes an empty folder only, so a company folder that still holds another
    // run's settings stays.
    RemoveDirectoryA(company.c_str());
  }
  // Deletes the files of a flat folder, then the folder.
  static void removeFolder(const std::string& folder) {
    // The pattern "*" also lists "." and "..", which the directory test skips along with real
    // subfolders. A subfolder would make the final RemoveDirectoryA fail, hence the demand for a
    // flat folder.
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          DeleteFileA((folder + entry.cFileName).c_str());
      } while (FindNextFileA(search, &entry));
      // An open search keeps the folder in use, so it must be closed before the folder is removed.
      FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
  }
  // Keeps each name it hands out, because TearDown finds the settings folders to delete through
  // this list. A run named in another way would leave its folder behind.
  std::string runName(const char* suffix) {
    runNames_.push_back(name_ + suffix);
    return runNames_.back();
  }
  void writeSkin(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << kSkin;
  }

  std::string folder_, name_;
  std::vector<std::string> runNames_;
};

// Drives a whole session from outside: start dialog, frame, Ctrl+N, Save As by its menu id,
// Ctrl+Q. Each wait has a time limit, so a program that hangs fails the test instead of blocking
// it. The report, the document and the settings are read only after the process has ended with
// code 0.
TEST_F(EndToEnd, NewSaveAsAndQuitSaveTheDocumentAndTheDefaults) {
  const std::string name = runName("Run");
  ApplicationRun run(name, folder_, false);
  writeSkin(run.skinPath());
  ASSERT_TRUE(run.started());

  // The start window: the name dialog of 300 x 200, shown while the program starts.
  HWND start = nullptr;
  // A missed start window is recorded without ending the test; the later steps still run and just
  // the size check is skipped.
  EXPECT_TRUE(run.waitFor(
      [&] { return (start = findWindow(run.id(), UModalDialog::kClassName, name)) != nullptr; }, 20000));
  if (start) {
    RECT client{};
    GetClientRect(start, &client);
    EXPECT_EQ(client.right - client.left, 300);
    EXPECT_EQ(client.bottom - client.top, 200);
  }

  // The frame with its menus and the skin's window, the start window gone.
  const std::string frameClass = name + "FrameWindowClass";
  HWND frame = nullptr;
  ASSERT_TRUE(run.waitFor(
      [&] {
        // The conditions have to hold in the same poll. The frame is looked up anew each time, so
        // the handle used below comes from the poll that succeeded.
        frame = findWindow(run.id(), frameClass, "");
        return frame && fileExists(run.menuPath()) && !findWindow(run.id(), UModalDialog::kClassName, name) &&
               findWindow(run.id(), "", kSkinWindowTitle);
      },
      30000));
  // File and Edit, as the frame shows them.
  const std::vector<MenuItem> items = readMenus(run.menuPath());
  std::string listing;
  for (const MenuItem& item : items) listing += item.menu + "/" + item.text + " ";
  // Adds the listing to each later failure in this test, so a command that isn't found is reported
  // along with what the menus held.
  SCOPED_TRACE(listing);
  EXPECT_GE(findMenuCommand(items, "New"), 0);
  EXPECT_GE(findMenuCommand(items, "Undo"), 0);
  EXPECT_GE(findMenuCommand(items, "Quit"), 0);
  const int saveAs = findMenuCommand(items, "Save As...");
  // Stops here because -1 for a missing item, or 0 for an unreadable id, must not be posted as a
  // command.
  ASSERT_GT(saveAs, 0);

  postCtrlKey(frame, 'N');
  // Posting returns at once, so each effect is awaited before the next input; otherwise Save As
  // could arrive before there is a document to save.
  EXPECT_TRUE(run.waitFor([&] { return findWindow(run.id(), "", EndToEndDocument::kWindowTitle) != nullptr; },
                          10000));
  PostMessageA(frame, WM_COMMAND, WPARAM(saveAs), 0);
  // Existence doesn't prove that writing has finished; the content is read after the program's
  // exit.
  EXPECT_TRUE(run.waitFor([&] { return fileExists(run.savePath()); }, 10000));
  postCtrlKey(frame, 'Q');
  ASSERT_EQ(run.waitForExit(30000), 0);

  std::vector<std::string> alerts;
  auto report = readReport(run.reportPath(), alerts);
  expectReport(report, {{"startAborted", "0"},
                        {"startWindowMade", "1"},
                        {"loopStarted", "1"},
                        {"startClosedInStartup", "1"},
                        {"menuBar", "1"},
                        {"skinLoaded", "1"},
                        {"skinWindowOpened", "1"},
                        {"documentsMade", "1"},
                        {"saves", "1"},
                        {"defaultsSaved", "1"},
                        {"alerts", "0"}});
  // Turns each alert into a failure of its own, so its text is shown and not just the count
  // checked above.
  for (const std::string& alert : alerts) ADD_FAILURE() << "alert: " << alert;

  // The document as the program wrote it.
  registerFrameworkShell();
  registerEndToEndDocument();
  {
    FNPath path(run.savePath().c_str(), FPath::kFile);
    FNFileSystem& files = FNFileSystem::instance();
    FStream* stream = files.openFile(&path, FFileStream::kRead, nullptr);
    ASSERT_NE(stream, nullptr);
    CmObject* object = nullptr;
    {
      // The inner block ends the archive before the stream it reads from is closed.
      FObjectTableArchive archive(stream, false);
      object = archive.readObject("GDocument", false);
    }
    // Closed before the object is examined, so a failing assertion below doesn't leave the file
    // open.
    files.closeStream(stream);
    ASSERT_NE(object, nullptr);
    // The static_cast that follows checks nothing by itself, so the class has to be confirmed
    // first.
    ASSERT_TRUE(object->isEqualClass("EndToEndDocument"));
    auto* document = static_cast<EndToEndDocument*>(object);
    EXPECT_TRUE(document->hasMarker());
    EXPECT_EQ(document->getNumber(), kDocumentNumber);
    document->release();
  }

  // Its Defaults.xml, through a controller of the same names (the program has ended).
  UController::setCompanyName(kCompanyName);
  UController::setApplicationName(name.c_str());
  auto controller = std::make_unique<UController>(UController::kSingleFrame, nullptr);
  const std::string settingsFolder = controller->getUserSettingsFolder();
  ASSERT_TRUE(fileExists(settingsFolder + "Defaults.xml"));
  FDefaultPool pool;
  GRecentDocumentPaths recent;
  // Attached ahead of load and restoreAutoSavers so that the restore can fill it; the count and
  // path checked at the end come from there.
  pool.addAutoSaver(&recent);
  ASSERT_TRUE(pool.load());
  pool.restoreAutoSavers();
  CmObject* last = pool.getObject("UApplication", "LastSkinfile", "FNPath");
  ASSERT_NE(last, nullptr);
  CmText lastText;
  static_cast<FNPath*>(last)->getFullPath(lastText);
  // Compared without regard to case, as Windows file names are.
  EXPECT_EQ(lstrcmpiA(lastText.text(), run.skinPath().c_str()), 0) << lastText.text();
  FDefaults* settings = pool.getGroup("GApplication", 0, false);
  ASSERT_NE(settings, nullptr);
  // Starts at -1 so that a call which leaves it untouched can't pass for the expected 0.
  int32_t value = -1;
  EXPECT_TRUE(settings->getInt("Startup Action", value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(settings->getInt("Auto Save Interval", value));
  EXPECT_EQ(value, 600000);
  ASSERT_EQ(recent.getCount(), 1);
  CmText recentText;
  recent.getPath(0)->getFullPath(recentText);
  EXPECT_EQ(lstrcmpiA(recentText.text(), run.savePath().c_str()), 0) << recentText.text();
  const std::string xml = readText(settingsFolder + "Defaults.xml");
  EXPECT_NE(xml.find("Paths"), std::string::npos);
  // recent is declared after pool and so destroyed before it; the pool has to give up the pointer
  // first.
  pool.removeAutoSaver(&recent);
  controller.reset();
}

// Starts the program with its failure variable at "1". The start window still has to appear, and
// the exit code still has to be 0: an aborted start is an orderly end. "startWindowMade" 1
// together with "startWindowOpen" 0 shows that the window was made and closed again.
TEST_F(EndToEnd, AFailingInitialiserEndsWithoutMenuBarOrLoopAndClosesTheStartWindow) {
  const std::string name = runName("Fail");
  ApplicationRun run(name, folder_, true);
  ASSERT_TRUE(run.started());
  HWND start = nullptr;
  EXPECT_TRUE(run.waitFor(
      [&] { return (start = findWindow(run.id(), UModalDialog::kClassName, name)) != nullptr; }, 20000));
  ASSERT_EQ(run.waitForExit(30000), 0);
  std::vector<std::string> alerts;
  auto report = readReport(run.reportPath(), alerts);
  expectReport(report, {{"startAborted", "1"},
                        {"startWindowMade", "1"},
                        {"startWindowOpen", "0"},
                        {"loopStarted", "0"},
                        {"menuBar", "0"},
                        {"defaultsSaved", "0"}});
}

}  // namespace end_to_end_tests
