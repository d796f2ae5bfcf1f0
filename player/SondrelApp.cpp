/*
 * Runs the player from process start to exit. sondrelMain registers the classes, names and creates
 * the application and runs it; startup then picks the mode, loads the plug-in, opens its editor
 * and starts whatever drives the plug-in: the ReWire panel, or the audio bridge and device. Menu
 * choices reach notify, which passes them to handleCommand and from there to the plug-in, the
 * browser or the setup dialog. The plug-in pointer is shared by nearly all of this, so the
 * destructor stops its users before the manager unloads it.
 */
#include "player/SondrelApp.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/app/CommandManager.h"
#include "framework/app/Action.h"
#include "framework/app/Menu.h"
#include "framework/app/MenuBar.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Text.h"
#include "framework/devices/MidiInterface.h"
#include "framework/devices/Studio.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/SettingsFile.h"
#include "framework/lists/Preferences.h"
#include "framework/shell/AboutDialog.h"
#include "framework/shell/Openers.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Colors.h"
#include "framework/views/Controller.h"
#include "framework/views/Window.h"
#include "player/KzoPlugEditorWind.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/Registration.h"
#include "player/ReWireIpc.h"
#include "player/ReWirePanel.h"
#include "player/SondrelAudioBridge.h"
#include "player/SondrelMidiIn.h"
#include "player/SondrelSetup.h"
#include "player/ZepoAudioDevice.h"

CM_REGISTER_ABSTRACT(SondrelApplication, GApplication, 0);

namespace sondrel_app {

// Read only while gPartsInstalled is true; otherwise parts() answers the player's own set.
SondrelAppParts gParts;
bool gPartsInstalled = false;

UWindow* makeSetupDialog() { return new SondrelSetupDialog; }

bool openRewirePanel() { return ReWirePanel::instance()->open(); }

void attachRewirePlugin(KzoPlugin* plugin) {
  ReWirePanel* panel = ReWirePanel::instance();
  SondrelApplication* application = SondrelApplication::get();
  // The MIDI input goes in first, because attaching the plug-in starts the panel's processing. In
  // plain ReWire mode there is no MIDI input and null is passed; in hybrid mode startRewireMode
  // has already connected one.
  panel->setMidiInput(application ? application->getMidiInput() : nullptr);
  panel->attachPlugin(plugin);
}

void closeRewirePanel() {
  if (ReWirePanelBase* panel = ReWirePanelBase::current()) panel->close();
}

void destroyRewirePanel() { ReWirePanel::destroyInstance(); }

// The player's own collaborators.
const SondrelAppParts& playerParts() {
  // Built once, on the first call, and then shared, so the returned reference stays valid.
  static const SondrelAppParts parts = [] {
    SondrelAppParts made;
    made.openRewirePanel = &openRewirePanel;
    made.attachRewirePlugin = &attachRewirePlugin;
    made.closeRewirePanel = &closeRewirePanel;
    made.destroyRewirePanel = &destroyRewirePanel;
    made.createSetupDialog = &makeSetupDialog;
    return made;
  }();
  return parts;
}

void setWaitCursor(bool on) {
  if (UController* controller = UController::get()) controller->setWaitCursor(on);
}

void requestQuit() {
  if (UController* controller = UController::get()) controller->requestQuit();
}

// The vendor requests of the menus.
constexpr int32_t kQueryHelp = kzo::fourCC("?Hel");
constexpr int32_t kQueryAbout = kzo::fourCC("?Abo");
constexpr int32_t kQueryDefaultBank = kzo::fourCC("?ADB");
// Actions are sent when the user picks an item. The codes starting with '?' are asked while the
// menus are built and decide whether that item appears at all.
constexpr int32_t kActionHelp = kzo::fourCC("SHel");
constexpr int32_t kActionAbout = kzo::fourCC("SAbo");
constexpr int32_t kActionDefaultBank = kzo::fourCC("SADB");

}  // namespace sondrel_app

// Passes the dialog's closing on to the application. It holds a plain reference to the
// application, which owns it and deletes it only after letting go of the dialog.
class SondrelApplication::SetupListener final : public UWindowCloseListener {
 public:
  explicit SetupListener(SondrelApplication& application) : application_(application) {}
  void FW_COMCALL windowClosed(FUnknown* /*window*/) override { application_.setupDialogClosed(); }

 private:
  SondrelApplication& application_;
};

// Makes only what can exist without a plug-in. The plug-in manager, MIDI input and audio wait for
// startup, so their pointers are null until then and the methods here test them.
SondrelApplication::SondrelApplication(const char* name)
    : GApplication(UController::kSingleFrame, name, false) {
  preferenceManager_ = new GPreferenceManager;
  auto* description = new UIDescription;
  UIWizard::instance()->setDescription(description);  // the wizard keeps its own reference
  description->release();
  beginTimerPeriod();
  studio_ = new PStudio;  // the global studio while it lives
  // The MIDI input creates the devices when it connects.
  setAutomaticMidiDeviceCreation(false);
  browser_ = new GHTMLBrowser(1);
  setupListener_ = new SetupListener(*this);
}

// The order matters: first the dialog, then whatever drives the plug-in, then MIDI and the studio,
// then the plug-in itself. The settings are saved after the parts that still write to them.
SondrelApplication::~SondrelApplication() {
  if (UWindow* dialog = setupDialog_) {
    // With the pointer already null, setupDialogClosed returns at once when the listener reports
    // this close, so the reference is released once, below.
    setupDialog_ = nullptr;  // the close below is not ours to answer
    dialog->removeDependent(this);
    dialog->close();
    dialog->release();
  }
  delete setupListener_;
  setupListener_ = nullptr;
  // Whichever side was driving the plug-in has to stop before the plug-in is unloaded further
  // down. After a failed load rewireMode_ is false and stopAudio finds nothing to stop.
  if (rewireMode_) {
    if (parts().closeRewirePanel) parts().closeRewirePanel();
  } else {
    stopAudio();
  }
  if (midiIn_) {
    // The setup code is told to forget the input before its reference is given up.
    SondrelSetup::setMidiInput(nullptr);
    midiIn_->disconnect();  // stores the port's name
    midiIn_->release();
    midiIn_ = nullptr;
  }
  if (studio_) {
    studio_->removeAllDevices();
    studio_->release();
    studio_ = nullptr;
  }
  if (manager_) {
    // The plug-in belongs to the manager, so it is unloaded through it while the manager still
    // exists.
    if (plugin_) manager_->unloadPlugin(plugin_);
    plugin_ = nullptr;
    delete manager_;
    manager_ = nullptr;
  }
  // Comes after the MIDI input's disconnect, so the port name stored there is part of what is
  // saved.
  FDefaultPool::global().save(true);
  if (browser_) browser_->release();
  browser_ = nullptr;
  if (parts().destroyRewirePanel) parts().destroyRewirePanel();
  endTimerPeriod();
  if (preferenceManager_) preferenceManager_->release();
  preferenceManager_ = nullptr;
}

SondrelApplication* SondrelApplication::get() {
  // Gives null both when there is no application and when it is of another class.
  return dynamic_cast<SondrelApplication*>(UApplication::get());
}

void SondrelApplication::setParts(const SondrelAppParts* parts) {
  sondrel_app::gPartsInstalled = parts != nullptr;
  // The struct is copied, so the caller's own may go away afterwards. Null leaves the old copy in
  // place but switches it off through the flag.
  if (parts) sondrel_app::gParts = *parts;
}

const SondrelAppParts& SondrelApplication::parts() {
  return sondrel_app::gPartsInstalled ? sondrel_app::gParts : sondrel_app::playerParts();
}

void SondrelApplication::update(CmObject* sender, int32_t hint) {
  // Only the pointer is dropped here, with no release: the dialog itself announces that it is
  // going. Closing through the listener takes the other path, setupDialogClosed.
  if (sender && sender == setupDialog_ && hint == 2) {
    setupDialog_->removeDependent(this);
    setupDialog_ = nullptr;
  }
}

void SondrelApplication::setupDialogClosed() {
  UWindow* dialog = setupDialog_;
  if (!dialog) return;
  // Cleared before anything else, so a nested or second call finds null and does not release
  // again.
  setupDialog_ = nullptr;
  dialog->removeDependent(this);
  // The call can come from inside the dialog's own close, so the release is put off through the
  // controller while the dialog is still running code. Without a controller it is released at
  // once.
  if (UController* controller = getController())
    controller->deferRelease(dialog);
  else
    dialog->release();
}

int SondrelApplication::notify(FMessage& message) {
  if (message.isName("MenuSelect")) {
    // Only the low 16 bits count, taken as signed: 1001 stays 1001, while 65535 becomes -1.
    const auto tag = int32_t(int16_t(message.getInt64("Tag")));
    // A command that handleCommand declines still reaches the base class, as About does when no
    // plug-in is loaded.
    if (handleCommand(tag)) return 1;
    return GApplication::notify(message);
  }
  if (message.isName("MenuCanSelect")) {
    const auto tag = int32_t(int16_t(message.getInt64("Tag")));
    // Covers 1001 to 1013 as a range, whether or not a plug-in is loaded. About, with id 16, lies
    // outside it and is left to the base class.
    if (tag >= kPreferences && tag <= kHelp) return 1;
    return GApplication::notify(message);
  }
  if (message.isName("Interpret")) {
    CmObject* object = message.getObject("Action");
    // The cast happens only after isKindOf has confirmed the class; a missing or different object
    // gives null and falls through to the base class.
    auto* action = object && object->isKindOf("GAction") ? static_cast<GAction*>(object) : nullptr;
    // The framework's preference editor is not run: the setup dialog is the player's.
    if (action && std::strcmp(action->getCategory().text(), "File") == 0 &&
        std::strcmp(action->getName().text(), "Preferences") == 0) {
      openSetupDialog();
      return 1;
    }
  }
  return GApplication::notify(message);
}

// True when the command's handling ends here.
bool SondrelApplication::handleCommand(int32_t tag) {
  // Two kinds of answer: the file dialogs, the MIDI reset and the web pages count as handled even
  // when their target is null, while About, Help and the default bank count only if the plug-in
  // answers the request, so the base class can take over otherwise.
  switch (tag) {
    case kAboutCommand:
      return plugin_ && vendorRequest(sondrel_app::kActionAbout, true);
    case kPreferences:
      openSetupDialog();
      return true;
    case kSaveProgram:
      if (plugin_) plugin_->saveProgramDialog();
      return true;
    case kLoadProgram:
      if (plugin_) plugin_->loadProgramDialog();
      return true;
    case kSaveBank:
      if (plugin_) plugin_->saveBankDialog();
      return true;
    case kSaveDefaultBank:
      return plugin_ && vendorRequest(sondrel_app::kActionDefaultBank, true);
    case kLoadBank:
      if (plugin_) plugin_->loadBankDialog();
      return true;
    case kResetMidi:
      if (midiIn_) midiIn_->resetMidi();
      return true;
    case kHomePage:
    case kUsersForum:
    case kProductUpdates: {
      const char* address = tag == kHomePage ? kHomePageAddress : tag == kUsersForum ? kForumAddress : kUpdatesAddress;
      if (browser_) browser_->openURL(address);
      return true;
    }
    case kHelp:
      return plugin_ && vendorRequest(sondrel_app::kActionHelp, true);
    default:
      return false;
  }
}

bool SondrelApplication::vendorRequest(int32_t request, bool action) {
  if (!plugin_) return false;
  // Stays 0 unless the dispatch returns something else, and only exactly 1 counts as yes. A call
  // that did not run to its end gives false as well, so a menu item is never added on its account.
  intptr_t answer = 0;
  KzoPlugin* plugin = plugin_;
  const bool ran = kzo_player::guardedCall([&] {
    answer = plugin->dispatch(kzo::op::VendorRequest, kzo_player::kVendorIndex, intptr_t(request), nullptr,
                              action ? 1.0f : 0.0f);
  });
  return ran && answer == 1;
}

bool SondrelApplication::loadSettings() {
  // The base class's result is what gets returned; a damaged defaults file only leads to the
  // alert.
  const bool loaded = GApplication::loadSettings();
  // A "Defaults" file that does not read whole would be replaced at quit: a copy of it stays
  // beside it, what could be read is taken, and the user is told once.
  CmText kept;
  FDefaultPool& pool = FDefaultPool::global();
  if (loadSettingsFileKeepingDamaged(FDefaultPool::kFileName, FDefaultPool::kRootName, &pool, &kept) ==
      FSettingsRead::kDamaged) {
    char damaged[256];
    std::snprintf(damaged, sizeof damaged,
                  translateFormatText("The settings file \"%s\" is damaged; what could be read of it is used."),
                  FDefaultPool::kFileName);
    std::string text = damaged;
    // An empty name means no copy was made, and the alert says so instead of naming one.
    if (*kept.text()) {
      char copy[1024];
      std::snprintf(copy, sizeof copy, translateFormatText("A copy of the damaged file was kept as \"%s\"."),
                    kept.text());
      text.append("\n").append(copy);
    } else {
      text.append("\n").append(translateText("No copy of the damaged file could be kept."));
    }
    showAlert(text.c_str());
  }
  return loaded;
}

void SondrelApplication::startup() {
  // The player has no documents: the document start-up of GApplication (its start-up action
  // shows the open-document options in this window mode) is left out. The base start-up's
  // closeStartWindow does nothing yet.
  UApplication::startup();
  FDefaultPool::global().restoreAutoSavers();
  // Tried before the plug-in is loaded, because the manager has to know the mode first. A panel
  // that opens means ReWire mode; if it does not open, or no such part is installed, normal mode
  // follows.
  rewireMode_ = parts().openRewirePanel && parts().openRewirePanel();
  KzoPluginManager::setRewireMode(rewireMode_);
  manager_ = new KzoPluginManager(nullptr, true);

  sondrel_app::setWaitCursor(true);
  plugin_ = manager_->loadPlugin(0);
  sondrel_app::setWaitCursor(false);
  if (!plugin_) {
    // hasStartFailed reports this, and sondrelMain turns it into exit code 1.
    startFailed_ = true;
    showAlert(pluginFailureText().c_str());
    // The panel may already be open from the attempt above, so it is closed here and the mode is
    // reset for the destructor.
    if (parts().closeRewirePanel) parts().closeRewirePanel();
    rewireMode_ = false;
    closeStartWindow();
    sondrel_app::requestQuit();
    return;
  }
  closeStartWindow();
  // The editor has to be up before either mode starts: both use its window, one to add to the
  // title and the other to activate it. On failure rewireMode_ stays as it is, so the destructor
  // still closes an open panel.
  if (!openPluginEditor(manager_, plugin_)) {
    startFailed_ = true;
    showAlert(translateText("Failed to open Plugin Editor!"));
    sondrel_app::requestQuit();
    return;
  }
  sondrel_app::setWaitCursor(true);
  // buildMenuBar left the Help menu empty; it is filled now because its items depend on answers
  // from the loaded plug-in.
  buildHelpMenu();
  addDefaultBankItem();
  if (rewireMode_)
    startRewireMode();
  else
    startNormalMode();
  sondrel_app::setWaitCursor(false);
}

// What kept the plug-in from loading, with the module's full path.
std::string SondrelApplication::pluginFailureText() const {
  CmText path;
  manager_->getWantedPath(path);
  // Stands for every failure without its own case below. The English text is also what gets passed
  // for translation, and the path is filled in afterwards.
  const char* format = "Plugin \"%s\" not found!";
  switch (manager_->getLastFailure()) {
    case KzoPluginManager::LoadFailure::kNotLoadable:
      format = "Plugin \"%s\" could not be loaded!";
      break;
    case KzoPluginManager::LoadFailure::kNoEntry:
      format = "Plugin \"%s\" has no plug-in entry!";
      break;
    case KzoPluginManager::LoadFailure::kNotStarted:
      format = "Plugin \"%s\" could not be started!";
      break;
    default:
      break;
  }
  char text[2048];
  std::snprintf(text, sizeof text, translateFormatText(format), path.text());
  return text;
}

void SondrelApplication::startRewireMode() {
  // Hybrid mode adds the player's own MIDI input to ReWire; without the setting, or with any value
  // but 1, only the panel serves the plug-in.
  const bool hybrid = readSetting("HybridRewireMode", 0) == 1;
  if (hybrid) {
    midiIn_ = new SondrelMidiIn;
    midiIn_->connect();
    SondrelSetup::setMidiInput(midiIn_);
  }
  // Comes after the MIDI input is connected, since attaching reads it from the application.
  if (parts().attachRewirePlugin) parts().attachRewirePlugin(plugin_);
  if (KzoPlugEditorWind* editor = plugin_->getEditorWindow()) {
    CmText title(editor->getName().text());
    title.append(hybrid ? kHybridSuffix : kRewireSuffix);
    editor->setName(title.text());
  }
}

void SondrelApplication::startNormalMode() {
  // The panel was only opened to look for a mixer. Now that audio drives the plug-in, it is closed
  // and deleted; the destructor's later request to delete it finds none.
  if (parts().closeRewirePanel) parts().closeRewirePanel();
  if (parts().destroyRewirePanel) parts().destroyRewirePanel();
  // Made before startAudio, which hands this pointer to the bridge.
  midiIn_ = new SondrelMidiIn;
  midiIn_->connect();
  SondrelSetup::setMidiInput(midiIn_);
  // A failed start is told, and the program keeps running so that Preferences can pick
  // another driver.
  if (!startAudio(plugin_)) showAlert(translateText("Audio Engine could not be started !"));
  FDefaults* start = FDefaultPool::global().getGroup(kStartGroup, 0, true);
  int32_t started = 0;
  // Only the key's absence counts, not its value. On the first run the Preferences command is
  // executed, the key is written so that it happens once, and the editor is activated again.
  if (start && !start->getInt("First Start", started)) {
    GCommandManager::get().executeCommand("File", "Preferences");
    start->setInt("First Start", 1);
    if (KzoPlugEditorWind* editor = plugin_->getEditorWindow()) editor->activate();
  }
  // Needs the bridge for its sample rate, so it follows startAudio. A driver that failed to open
  // does not prevent this, as the bridge stays.
  readTransportSettings();
}

void SondrelApplication::readTransportSettings() {
  if (!manager_ || !bridge_) return;
  // The manager takes a rate of 16000 and more and a tempo of 10 and more.
  KzoPluginManager::setTempoAndSignature(bridge_->getSampleRate(), readSetting("Tempo", 120),
                                         readSetting("SigNumerator", 4), readSetting("SigDenominator", 4));
}

int32_t SondrelApplication::readSetting(const char* key, int32_t fallback) const {
  FDefaults* group = FDefaultPool::global().getGroup(kAppGroup, 0, false);
  int32_t value = fallback;
  if (group && group->getInt(key, value)) return value;
  // Returned from the argument, so whatever a failed read left in value does not matter.
  return fallback;
}

bool SondrelApplication::startAudio(KzoPlugin* plugin) {
  if (!plugin) return false;
  // Overwrites the bridge and device pointers, so call stopAudio first when either is set. The
  // bridge gets its MIDI input before the device is built on it.
  bridge_ = new SondrelAudioBridge(plugin);
  bridge_->setMidiInput(midiIn_);
  device_ = new ZepoAudioDevice(bridge_, false);
  FDefaults* group = FDefaultPool::global().getGroup(kAudioGroup, 0, false);
  const char* stored = group ? group->getString(SondrelAudioBridge::kDriverKey) : nullptr;
  if (!stored || !*stored) stored = kDefaultDriver;
  auto indexOf = [this](const char* name) {
    const int32_t index = device_->findDriver(name);
    // An unknown name falls back to the first driver: if the stored driver is gone, findDriver
    // answers below 0 and driver 0 is tried.
    return index < 0 ? 0 : index;
  };
  // The second attempt runs only when the first fails. Once both have failed, neither routing nor
  // start is attempted.
  if (!device_->openDriver(indexOf(stored)) && !device_->openDriver(indexOf(kDefaultDriver))) return false;
  bridge_->loadRouting();
  return device_->start();
}

void SondrelApplication::stopAudio() {
  // The device is stopped before the bridge it was built on is released. Calling this again, or
  // before any start, does nothing, because the pointers are null.
  if (device_) device_->stop();
  if (bridge_) {
    bridge_->release();
    bridge_ = nullptr;
  }
  delete device_;
  device_ = nullptr;
}

// ---- Menus ----

UMenuBar* SondrelApplication::buildMenuBar() {
  struct Item {
    const char* text;  // null: a separator
    int32_t tag;
    char character;     // with Ctrl; 0: none
    uint8_t keyNumber;  // with Ctrl; 0: none
    const char* name;
  };
  // The texts stay in English here and are translated as the menu is built.
  static const Item kFile[] = {
      {"Preferences...", kPreferences, 0, 40, "preferences item"},
      {nullptr, 0, 0, 0, nullptr},
      {"Save Program...", kSaveProgram, 'S', 0, nullptr},
      {"Load Program...", kLoadProgram, 'O', 0, nullptr},
      {"Save Bank...", kSaveBank, 0, 0, nullptr},
      {"Load Bank...", kLoadBank, 0, 0, nullptr},
      {nullptr, 0, 0, 0, nullptr},
      {"Reset MIDI", kResetMidi, 'R', 0, nullptr},
      {nullptr, 0, 0, 0, nullptr},
      {"Quit", kQuit, 'Q', 0, "quit item"},
  };
  // Registers the command that startNormalMode executes on the first run; notify answers the
  // resulting action with the setup dialog.
  GCommandManager::get().findOrCreateCommand("File", "Preferences", translateText("Preferences..."));
  auto* bar = new UMenuBar;
  fileMenu_ = new UMenu(translateText("File"), 0x40);
  for (const Item& item : kFile) {
    if (!item.text) {
      fileMenu_->appendSeparator();
      continue;
    }
    UCommandMenuItem* made = fileMenu_->appendItem(translateText(item.text), item.tag, this);
    if (!made) continue;
    // Ctrl goes with either a character or a key number: 'S' gives Ctrl+S for Save Program. Save
    // Bank has neither and gets no shortcut.
    if (item.character || item.keyNumber) made->setKey(UKeyCode(item.character, item.keyNumber, UKeyCode::kCtrl));
    if (item.name) made->setItemName(item.name);
  }
  bar->appendMenu(fileMenu_);
  helpMenu_ = new UMenu(translateText("Help"));
  helpMenu_->setItemName("Help");
  bar->setHelpMenu(helpMenu_);
  return bar;
}

void SondrelApplication::buildHelpMenu() {
  if (!helpMenu_) return;
  // The Help item and its separator appear only when the plug-in says yes; the web links below are
  // added regardless.
  if (vendorRequest(sondrel_app::kQueryHelp, false)) {
    helpMenu_->appendItem(translateText("Help..."), kHelp, this);
    helpMenu_->appendSeparator();
  }
  helpMenu_->appendItem(translateText("Quorvanix Home Page"), kHomePage, this);
  helpMenu_->appendItem(translateText("Users Forum"), kUsersForum, this);
  helpMenu_->appendItem(translateText("Product Updates"), kProductUpdates, this);
  if (vendorRequest(sondrel_app::kQueryAbout, false)) {
    helpMenu_->appendSeparator();
    char title[512];
    std::snprintf(title, sizeof title, translateFormatText("About %s"), plugin_ ? plugin_->getName() : "Sondrel");
    if (UCommandMenuItem* about = helpMenu_->appendItem(title, kAboutCommand, this)) about->setItemName("about item");
  }
}

void SondrelApplication::addDefaultBankItem() {
  if (!fileMenu_ || !plugin_ || !vendorRequest(sondrel_app::kQueryDefaultBank, false)) return;
  UMenuItem* saveBank = fileMenu_->findItemByTag(kSaveBank);
  if (!saveBank) return;
  // One past Save Bank, which puts the new item between it and Load Bank.
  fileMenu_->insertCommandItem(fileMenu_->indexOfItem(saveBank) + 1, translateText("Save as Default Bank"),
                               kSaveDefaultBank, this, nullptr, 0);
}

// ---- Setup dialog, quitting, start window ----

void SondrelApplication::openSetupDialog() {
  // There is one setup dialog at a time; asking again brings the open one forward.
  if (setupDialog_) {
    setupDialog_->activate();
    return;
  }
  if (!parts().createSetupDialog) return;
  UWindow* dialog = parts().createSetupDialog();
  if (!dialog) return;
  if (rewireMode_) {
    CmText title(dialog->getName().text());
    title.append(readSetting("HybridRewireMode", 0) != 0 ? kHybridSuffix : kRewireSuffix);
    dialog->setName(title.text());
  }
  // Set before open, so that a failed open can go through setupDialogClosed and give the reference
  // back like a normal close.
  setupDialog_ = dialog;  // the maker's reference, released when the dialog closes
  dialog->addDependent(this);
  dialog->addCloseListener(setupListener_);
  if (!dialog->open()) setupDialogClosed();
}

bool SondrelApplication::canQuit() {
  // With no plug-in or no editor there is nothing to ask about, so quitting after a failed load
  // shows no question.
  if (quitConfirmed_ || !plugin_ || !plugin_->getEditorWindow()) return true;
  char question[512];
  std::snprintf(question, sizeof question, translateFormatText("Do you want to quit %s?"), getAppName().text());
  if (askAlert(question, translateText("Quit"), translateText("Cancel")) != 1) return false;
  // Remembered so that a later check during the same shut-down does not ask again.
  quitConfirmed_ = true;
  return true;
}

void SondrelApplication::showAboutBox(bool atStartup) {
  if (atStartup && getStartWindow()) return;
  auto* dialog = new UAboutDialog(atStartup, getAppName().text(), static_cast<UBitmap*>(nullptr), 0);
  if (plugin_) {
    UFont font(4, 12, UFont::kBold, 0, 1.0f);
    font.setColor(UColor::UColorPredefined(1));
    const URect bounds = dialog->getBounds();
    const int32_t height = bounds.bottom - bounds.top;
    // Places the name 25 above the bottom edge: a height of 300 gives 275, and 25 or less gives 0.
    dialog->addTextInset(plugin_->getName(), font, UAboutDialog::kInsetTop, 0, height > 25 ? height - 25 : 0);
  }
  if (atStartup) {
    dialog->show();
    setStartWindow(dialog);  // closeStartWindow releases it
    return;
  }
  dialog->show();  // runs modally and releases itself
}

void SondrelApplication::closeStartWindow() {
  if (manager_) GApplication::closeStartWindow();
}

// ---- The program ----

SondrelApplication* createSondrelApplication(const char* programPath) {
  CmText name("SONDREL");
  std::string stem(programPath ? programPath : "");
  const size_t slash = stem.find_last_of("\\/");
  // The folder goes first, so a dot in a folder name cannot be mistaken for the extension.
  // C:\Synths\Nova.exe becomes Nova.exe, then Nova, and finally "Nova Standalone".
  if (slash != std::string::npos) stem.erase(0, slash + 1);
  const size_t dot = stem.rfind('.');
  // Only the last dot cuts, so Nova.2.exe keeps "Nova.2". A name that starts with its only dot is
  // kept whole.
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  if (!stem.empty()) name.assign(stem.c_str());
  name.append(" Standalone");
  // The controller the application makes picks the settings folder and the frame's class by
  // this name, and alerts take it as their title: it is set first.
  UController::setApplicationName(name.text());
  return new SondrelApplication(name.text());
}

int sondrelMain() {
  registerPlayer();
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A length of 0 means the call failed, and one of MAX_PATH means the path was cut off. Either
  // way the empty path leads to the default name.
  SondrelApplication* application = createSondrelApplication(length > 0 && length < MAX_PATH ? path : "");
  application->run();
  // Read before the release, which may destroy the application.
  const int result = application->hasStartFailed() ? 1 : 0;
  application->release();
  return result;
}
