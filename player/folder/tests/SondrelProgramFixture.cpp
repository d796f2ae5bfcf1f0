/*
 * Runs a copied program under test and observes it from outside through its windows, log files,
 * WAV and exit code. SetUp takes two named mutexes and then redirects registry values; TearDown
 * undoes this in reverse. For a case, prepare builds the folder and steer puts the set-up file
 * paths into this process's environment, so both must come before the program is started. While it
 * runs, watch polls its windows into a Shown that accumulates across calls, and quitThroughTheMenu
 * uses that polling to end the program. Afterwards readWav and loadDefaults read what it left
 * behind.
 */
#include "player/folder/tests/SondrelProgramFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "framework/controls/ModalDialog.h"
#include "framework/editing/DocWindow.h"
#include "framework/shell/Registration.h"
#include "framework/views/Controller.h"
#include "framework/views/WindowKinds.h"
#include "tools/window-pilot/WindowPilot.h"

namespace sondrel_program_fixture {

using namespace program_windows;

const char* const kApplicationName = "Rhyvex3 Standalone";
const char* const kDocumentClass = UDocWindow::kClassName;
const char* const kDriverName = "Sondrel Program Test Driver";

namespace {

constexpr const char* kDriverKey = "Sondrel Program Test";
constexpr const char* kDriverId = "{5a1e0c01-7d2b-4c11-9e55-0123456789b7}";
constexpr const char* kDirectMusicServerKey =
    "Software\\Classes\\CLSID\\{636B9F10-0C7D-11D1-95B2-0020AFDC7421}\\InprocServer32";
constexpr const char* kRhyvexKey = "SOFTWARE\\Quorvanix\\Rhyvex 3";

// The caller must make sure that at + count lies within bytes, and count may be at most 4. The
// bytes 44 AC 00 00 give 0xAC44, which is 44100.
uint32_t littleEndian(const std::string& bytes, size_t at, size_t count) {
  uint32_t value = 0;
  // The step through uint8_t keeps a byte of 0x80 or more from being sign-extended over the higher
  // bits.
  for (size_t i = 0; i < count; ++i) value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return value;
}

}  // namespace

std::string windowsPath(const std::string& path) {
  // Only a path that starts with a slash gets the drive; a relative path just has its slashes
  // turned.
  std::string out = path.rfind('/', 0) == 0 ? "Z:" + path : path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string folderProgram() { return windowsPath(std::string(RX_SONDREL_FOLDER) + "/Rhyvex3.exe"); }
std::string folderLibrary() { return windowsPath(std::string(RX_SONDREL_FOLDER) + "/Rhyvex3.dll"); }
std::string folderDescription() { return windowsPath(std::string(RX_SONDREL_FOLDER) + "/Rhyvex3ReWire.rwdef"); }
std::string buildProgram() { return windowsPath(RX_SONDREL_PROGRAM); }
std::string buildLibrary() { return windowsPath(RX_RHYVEX_DLL); }
std::string testPluginLibrary(bool withEntry) {
  return windowsPath(withEntry ? RX_TEST_PLUGIN_DLL : RX_TEST_PLUGIN_NOENTRY_DLL);
}
std::string programOut() { return windowsPath(RX_PROGRAM_OUT) + "\\"; }

std::string readFile(const std::string& path) {
  // Binary mode keeps line ends and 0x1A bytes as they are, which WAV data and the comparison of
  // whole executables need.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

// True for directories too, which settingsFolders relies on.
bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// ---- registry

RegistryValue::RegistryValue(HKEY root, const std::string& key, const char* name, const std::string& value)
    : name_(name ? name : "") {
  // Creates the key when it is absent and opens it otherwise. On failure key_ stays null, so
  // isSet() is false and the destructor touches nothing.
  if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) !=
      ERROR_SUCCESS) {
    key_ = nullptr;
    return;
  }
  char old[1024] = {};
  // One byte is held back so that the zero-filled buffer still ends in a null when the stored
  // string came without one.
  DWORD size = sizeof old - 1;
  hadOld_ =
      RegQueryValueExA(key_, valueName(), nullptr, &oldType_, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS;
  old_.assign(old);
  // The size counts the terminating null, as REG_SZ data requires.
  set_ = RegSetValueExA(key_, valueName(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        DWORD(value.size() + 1)) == ERROR_SUCCESS;
}

RegistryValue::~RegistryValue() {
  if (!key_) return;
  // The old value goes back with its old type, so an expandable string stays one. Where there was
  // no value, the new one is deleted rather than left empty.
  if (hadOld_)
    RegSetValueExA(key_, valueName(), 0, oldType_, reinterpret_cast<const BYTE*>(old_.c_str()), DWORD(old_.size() + 1));
  else
    RegDeleteValueA(key_, valueName());
  RegCloseKey(key_);
}

DriverRegistration::DriverRegistration() {
  const std::string server = std::string("clsid\\") + kDriverId + "\\InprocServer32";
  const std::string entry = std::string("software\\zepo\\") + kDriverKey;
  // A null name means the key's default value, where COM looks up the path of the server DLL.
  values_.emplace_back(new RegistryValue(HKEY_CLASSES_ROOT, server, nullptr, windowsPath(RX_ZEPO_TEST_DRIVER)));
  values_.emplace_back(new RegistryValue(HKEY_CLASSES_ROOT, server, "ThreadingModel", "Both"));
  values_.emplace_back(new RegistryValue(HKEY_LOCAL_MACHINE, entry, "clsid", kDriverId));
  values_.emplace_back(new RegistryValue(HKEY_LOCAL_MACHINE, entry, "description", kDriverName));
}

DriverRegistration::~DriverRegistration() {
  // The values go first because each holds its key open and writes to it on destruction. They
  // remove only values, so the two keys created for the driver are then deleted as whole trees.
  values_.clear();
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string("software\\zepo\\") + kDriverKey).c_str());
  RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("clsid\\") + kDriverId).c_str());
}

bool DriverRegistration::isSet() const {
  for (const auto& value : values_)
    if (!value->isSet()) return false;
  return true;
}

// ---- settings

std::string appDataFolder() {
  CmText appData;
  if (!UController::getShellFolder("AppData", appData) || appData.length() == 0) return "";
  return std::string(appData.text()) + "\\";
}

// When companies is given, it gets one name for each folder returned, at the same index. Both stay
// empty when the application data folder is unknown.
std::vector<std::string> settingsFolders(std::vector<std::string>* companies) {
  std::vector<std::string> folders;
  const std::string root = appDataFolder();
  if (root.empty()) return folders;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((root + "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return folders;
  do {
    const std::string name = entry.cFileName;
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == "..") continue;
    const std::string folder = root + name + "\\" + kApplicationName + "\\";
    // Most folders here belong to other programs; only those with a subfolder of the application's
    // name count.
    if (!fileExists(folder)) continue;
    folders.push_back(folder);
    if (companies) companies->push_back(name);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return folders;
}

void forgetSettings() {
  for (const std::string& folder : settingsFolders()) DeleteFileA((folder + "Defaults.xml").c_str());
}

// ---- WAV

double Wav::peakDb(int channel) const {
  if (channel < 1 || channel > channels) return -200.0;
  int peak = 0;
  // Samples are interleaved, so channel 2 of a stereo WAV is read at indexes 1, 3, 5 and so on.
  // Widening to int lets -32768 have the magnitude 32768, which int16_t cannot hold.
  for (size_t i = size_t(channel - 1); i < samples.size(); i += size_t(channels)) peak = std::max(peak, std::abs(int(samples[i])));
  // A peak of 16384 gives 20 * log10(0.5), about -6.02 dB. Zero is handled apart because its
  // logarithm is minus infinity.
  return peak == 0 ? -200.0 : 20.0 * std::log10(peak / 32768.0);
}

// Walks the RIFF chunks until it has a usable "fmt " chunk followed by a "data" chunk, and only
// then sets ok. Channels and sampleRate may already be filled in when ok is false, so callers must
// check ok first.
Wav readWav(const std::string& path) {
  Wav wav;
  const std::string bytes = readFile(path);
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return wav;
  bool format = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const size_t size = littleEndian(bytes, at + 4, 4);
    const size_t body = at + 8;
    const size_t available = bytes.size() - body;
    if (id == "fmt " && size >= 16 && size <= available) {
      const uint32_t tag = littleEndian(bytes, body, 2);
      wav.channels = int(littleEndian(bytes, body + 2, 2));
      wav.sampleRate = int(littleEndian(bytes, body + 4, 4));
      // Accepts only PCM (tag 1) with 16 bits a sample. With another format the data chunk is
      // passed over like an unknown one, and ok stays false.
      format = tag == 1 && littleEndian(bytes, body + 14, 2) == 16 && wav.channels > 0 && wav.channels <= 256;
    } else if (id == "data" && format) {
      // A driver still writing may not have set the size yet: what is there counts.
      const size_t count = std::min(size, available) / 2;
      // The count is in samples over all channels; halving the byte count drops an odd last byte.
      wav.samples.resize(count);
      std::memcpy(wav.samples.data(), bytes.data() + body, count * 2);
      wav.ok = true;
      return wav;
    }
    // Stops at a chunk that claims more bytes than the file has, which also keeps the next
    // position from running past the end.
    if (size > available) break;
    // RIFF pads chunks to an even length. A 5-byte chunk with its header at 12 has its body at 20,
    // and the next header is at 26, not 25.
    at = body + size + (size & 1);
  }
  return wav;
}

int peakBetween(const Wav& wav, long from, long to) {
  int peak = 0;
  // The range is half-open: frame `to` is not read. An empty or reversed range gives 0.
  const long end = std::min<long>(to, long(wav.frames()));
  for (long f = std::max<long>(from, 0); f < end; ++f)
    for (int c = 0; c < wav.channels; ++c)
      peak = std::max(peak, std::abs(int(wav.samples[size_t(f) * size_t(wav.channels) + size_t(c)])));
  return peak;
}

// ---- windows

namespace {

// Called by EnumChildWindows for child windows at every depth. Returning FALSE ends the search at
// the first match, and the LPARAM carries the address of the caller's result.
BOOL CALLBACK findPluginWindow(HWND child, LPARAM out) {
  char name[64] = {};
  GetClassNameA(child, name, sizeof name);
  if (std::string(name).compare(0, 6, "Plugin") != 0) return TRUE;
  *reinterpret_cast<HWND*>(out) = child;
  return FALSE;
}

}  // namespace

HWND pluginWindow(HWND document) {
  HWND found = nullptr;
  EnumChildWindows(document, findPluginWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Returns nothing about why it stopped, so callers must check their own condition afterwards. The
// windows are noted before `until` is asked, which lets `until` test `shown` itself.
void watch(ProgramRun& run, Shown& shown, DWORD milliseconds, const std::function<bool()>& until) {
  auto note = [&] {
    for (HWND w : findWindows(run.id(), UPanel::kClassName))
      if (windowTitle(w).rfind("Preferences", 0) == 0) shown.preferences.insert(w);
    for (HWND w : findWindows(run.id(), kDocumentClass)) shown.editors.insert(w);
    if (HWND alert = topAlert(run)) shown.alerts.insert(alert);
  };
  run.waitFor(
      [&] {
        note();
        const bool done = until();
        // A window that came while `until` looked (and that it may have seen) is noted too.
        note();
        return done;
      },
      milliseconds);
}

HWND topAlert(const ProgramRun& run) {
  // WS_CAPTION is two style bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask keeps a
  // window with just one of them from passing as titled.
  for (HWND w : findWindows(run.id(), UModalDialog::kClassName))
    if ((GetWindowLongPtrA(w, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) return w;
  return nullptr;
}

std::string windowTitle(HWND window) {
  char title[256] = {};
  GetWindowTextA(window, title, sizeof title);
  return title;
}

std::vector<std::string> buttonTexts(HWND window) {
  // Child windows come in Z order, not by position, so each text is kept with its left edge and
  // sorted by it; equal edges fall back to the text.
  std::vector<std::pair<LONG, std::string>> found;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Button") != 0 || !IsWindowVisible(child)) continue;
    RECT rect{};
    GetWindowRect(child, &rect);
    found.emplace_back(rect.left, windowTitle(child));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> texts;
  for (const auto& button : found) texts.push_back(button.second);
  return texts;
}

std::string alertText(HWND alert) {
  std::string text = windowTitle(alert) + " [";
  const std::vector<std::string> buttons = buttonTexts(alert);
  for (size_t i = 0; i < buttons.size(); ++i) text += (i ? "/" : "") + buttons[i];
  return text + "]";
}

long quitThroughTheMenu(ProgramRun& run, Shown& shown, int& questions) {
  // The window with the program's menu bar: the frame, or the editor when the frame is hidden.
  HWND bar = nullptr;
  watch(run, shown, 30000, [&] {
    // Cleared at each look, so a window that has gone since the last look is not kept.
    bar = nullptr;
    // GetMenu is meaningful only for windows that are not children, hence the style test before
    // it.
    for (HWND w : findWindows(run.id(), ""))
      if (!(GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD) && GetMenu(w)) bar = w;
    return bar != nullptr && !topAlert(run);
  });
  // On this early return and the next one `questions` is left as the caller had it.
  if (!bar) return -1;
  // The key command Ctrl+Q cannot be posted (the program reads the modifiers' state, not the
  // messages): the menu is opened and its last item picked from the keyboard.
  std::string error;
  if (!window_pilot::pickMenuItem(bar, -1, 10000, error)) {
    ADD_FAILURE() << "File -> Quit: " << error;
    return -1;
  }
  std::set<HWND> asked;
  watch(run, shown, 30000, [&] {
    if (HWND alert = topAlert(run)) {
      // A disabled alert is left for a later look and is not yet recorded. Once answered, its
      // handle is in `asked`, so an alert that takes several looks to close gets Return once and
      // counts once.
      if (IsWindowEnabled(alert) && asked.insert(alert).second) {
        // The text is read before the key is posted, while the alert still exists.
        shown.answered.push_back(alertText(alert));
        postKeyPress(alert, VK_RETURN);
      }
    }
    return !run.running();
  });
  questions = int(asked.size());
  return run.waitForExit(5000);
}

// ---- fixture

std::string SondrelProgramFixture::work_;

void SondrelProgramFixture::SetUpTestSuite() {
  registerFrameworkShell();
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps test processes running at the same time out of each other's folders.
  // GetTempPathA already ends its path with a backslash.
  work_ = std::string(temp) + "sondrel_program_tests_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(work_.c_str(), nullptr);
}

void SondrelProgramFixture::TearDownTestSuite() {
  // steer sets these in the test process itself, so without this they would reach programs started
  // by later suites.
  for (const char* variable : {"ZEPO_TEST_SETUP", "RX_ZEPO_TEST_BLOCK_LOG", "RX_DMUSIC_STANDIN_SETUP",
                               "RX_DMUSIC_STANDIN_SCRIPT", "RX_DMUSIC_STANDIN_LOG", "RX_TEST_PLUGIN_SETTINGS"})
    SetEnvironmentVariableA(variable, nullptr);
}

// A turn left abandoned by a program that ended holding it is a fault of that program's run:
// not taken.
bool takeTurn(HANDLE turn) { return WaitForSingleObject(turn, 120000) == WAIT_OBJECT_0; }

void SondrelProgramFixture::SetUp() {
  // The folder is a build step of the program: without it the case fails, never skips.
  ASSERT_TRUE(fileExists(folderProgram())) << "no program folder: " << folderProgram();
  // Programs of one Wine session share the DirectMusic class registration: one redirect at a
  // time, held for one case.
  redirectTurn_ = CreateMutexA(nullptr, FALSE, "rx_dmusic_class_redirect");
  ASSERT_NE(redirectTurn_, nullptr);
  ASSERT_TRUE(takeTurn(redirectTurn_));
  // The ZEPO driver entries likewise (other programs register and remove theirs).
  driverTurn_ = CreateMutexA(nullptr, FALSE, "rx-zepo-test-driver-registry");
  ASSERT_NE(driverTurn_, nullptr);
  ASSERT_TRUE(takeTurn(driverTurn_));
  // Written only once both turns are held, since the constructor reads the old value to put back.
  // Reading it during another holder's redirect would restore the wrong one.
  directMusic_ =
      std::make_unique<RegistryValue>(HKEY_LOCAL_MACHINE, kDirectMusicServerKey, nullptr, windowsPath(RX_DMUSIC_STANDIN));
  installDir_ =
      std::make_unique<RegistryValue>(HKEY_CURRENT_USER, kRhyvexKey, "InstallDir", windowsPath(RX_CONTENT_DIR));
  ASSERT_TRUE(directMusic_->isSet());
  ASSERT_TRUE(installDir_->isSet());
}

void SondrelProgramFixture::TearDown() {
  // The registry is put back before the mutexes are released, so the next holder finds the
  // original values. GoogleTest calls TearDown even after a fatal failure in SetUp, so each member
  // may still be null here.
  installDir_.reset();
  directMusic_.reset();
  for (HANDLE* turn : {&driverTurn_, &redirectTurn_}) {
    if (!*turn) continue;
    ReleaseMutex(*turn);
    CloseHandle(*turn);
    *turn = nullptr;
  }
}

std::string SondrelProgramFixture::makeCase(const std::string& name, const std::string& library,
                                            const std::string& program) {
  const std::string folder = work_ + name + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  EXPECT_TRUE(CopyFileA(folderProgram().c_str(), (folder + program + ".exe").c_str(), FALSE));
  // A DLL left in the folder by an earlier run would otherwise be loaded in a case that asks for
  // none.
  DeleteFileA((folder + program + ".dll").c_str());
  if (!library.empty()) {
    EXPECT_TRUE(CopyFileA(library.c_str(), (folder + program + ".dll").c_str(), FALSE));
  }
  return folder;
}

std::string SondrelProgramFixture::prepare(const std::string& name, const std::string& library, bool firstStart,
                                           const std::string& program) {
  if (firstStart) forgetSettings();
  const std::string folder = makeCase(name, library, program);
  // Comes after makeCase because steer writes into the folder which that call creates.
  steer(folder, "");
  return folder;
}

void SondrelProgramFixture::steer(const std::string& folder, const std::string& script) {
  const std::string zepo = folder + "zepo.txt";
  // The logs are appended to: a case folder left by an earlier run starts them anew.
  DeleteFileA((folder + "blocks.txt").c_str());
  DeleteFileA((folder + "notes.txt").c_str());
  writeFile(zepo, "outputs 8\nblockSize 512\nsampleRate 48000\nperiodMs 10\nwav " + folder + "driver.wav\n");
  writeFile(folder + "dmusic.txt", "# direction type flags audio guid name\nin 2 0 0 - Stand-in MIDI In\n");
  writeFile(folder + "script.txt", script);
  // A process gets its environment when it is created, so these reach only programs started
  // afterwards. To change the script for a second run, call steer again before starting it.
  SetEnvironmentVariableA("ZEPO_TEST_SETUP", zepo.c_str());
  SetEnvironmentVariableA("RX_ZEPO_TEST_BLOCK_LOG", (folder + "blocks.txt").c_str());
  SetEnvironmentVariableA("RX_DMUSIC_STANDIN_SETUP", (folder + "dmusic.txt").c_str());
  SetEnvironmentVariableA("RX_DMUSIC_STANDIN_SCRIPT", (folder + "script.txt").c_str());
  SetEnvironmentVariableA("RX_DMUSIC_STANDIN_LOG", (folder + "notes.txt").c_str());
}

bool SondrelProgramFixture::loadDefaults(FDefaultPool& pool) {
  std::vector<std::string> companies;
  const std::vector<std::string> folders = settingsFolders(&companies);
  // With several company folders it would be unclear which one the program wrote, so anything but
  // exactly one counts as failure.
  if (folders.size() != 1) return false;
  // The names are static state of UController and stay set after the return. They are set before
  // the controller is made, and the controller lives until load has finished.
  UController::setCompanyName(companies.front().c_str());
  UController::setApplicationName(kApplicationName);
  auto controller = std::make_unique<UController>(UController::kSingleFrame, nullptr);
  return pool.load();
}

}  // namespace sondrel_program_fixture
