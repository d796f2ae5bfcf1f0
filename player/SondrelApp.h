// SondrelApplication: the player program's application object. Its start-up finds and loads
// the one plug-in named like the program, opens its editor and starts either ReWire device mode
// or MIDI input with audio; it builds the File and Help menus, answers their commands, asks
// before quitting and shuts everything down in order. sondrelMain runs it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/shell/Application.h"

class GHTMLBrowser;
class KzoPlugin;
class KzoPluginManager;
class PStudio;
class SondrelAudioBridge;
class SondrelMidiIn;
class UMenu;
class UWindow;
class ZepoAudioDevice;

// The ReWire panel and the setup dialog as the application drives them. The defaults are the
// player's own; tests install others to record the calls.
struct SondrelAppParts {
  // Opens the ReWire panel: true when a mixer runs and the device description was read.
  bool (*openRewirePanel)() = nullptr;
  // Hands the plug-in to the panel, which starts its processing thread.
  void (*attachRewirePlugin)(KzoPlugin* plugin) = nullptr;
  void (*closeRewirePanel)() = nullptr;
  // Deletes the panel object when one exists.
  void (*destroyRewirePanel)() = nullptr;
  // A new setup dialog, not yet open (one reference for the caller); null when none is made.
  UWindow* (*createSetupDialog)() = nullptr;
};

class SondrelApplication : public GApplication {
  CM_CLASS(SondrelApplication, GApplication)
 public:
  // Command ids of the player's menus.
  enum Command : int32_t {
    kAboutCommand = 16,
    kPreferences = 1001,
    kSaveProgram = 1002,
    kLoadProgram = 1003,
    kSaveBank = 1004,
    kSaveDefaultBank = 1005,
    kLoadBank = 1006,
    kResetMidi = 1008,
    kHomePage = 1010,
    kUsersForum = 1011,
    kProductUpdates = 1012,
    kHelp = 1013,
  };
  static constexpr const char* kAppGroup = "sondrel";      // tempo, signature, hybrid mode
  static constexpr const char* kStartGroup = "Sondrel";    // "First Start"
  static constexpr const char* kAudioGroup = "SondrelAudio";
  static constexpr const char* kDefaultDriver = "ZEPO Multimedia Driver";
  static constexpr const char* kHomePageAddress = "https://www.quorvanix.example/";
  static constexpr const char* kForumAddress = "https://forum.quorvanix.example/";
  static constexpr const char* kUpdatesAddress = "https://www.quorvanix.example/updates/";
  static constexpr const char* kRewireSuffix = " (ReWire Slave Mode)";
  static constexpr const char* kHybridSuffix = " (Hybrid ReWire Slave Mode)";

  explicit SondrelApplication(const char* name);
  ~SondrelApplication() override;
  SondrelApplication(const SondrelApplication&) = delete;
  SondrelApplication& operator=(const SondrelApplication&) = delete;
  // One application per program: no copy is made.
  CmObject* clone() const override { return nullptr; }
  // The application when it is the player's, or null (lent).
  static SondrelApplication* get();

  // The setup dialog going (hint 2): forgotten.
  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  void startup() override;
  bool loadSettings() override;
  UMenuBar* buildMenuBar() override;
  bool canQuit() override;
  void showAboutBox(bool atStartup) override;
  // Closes the start window only once the plug-in manager exists.
  void closeStartWindow() override;

  // Null before start-up made it (lent).
  KzoPluginManager* getPluginManager() const { return manager_; }
  // The loaded plug-in, or null (lent; the manager owns it).
  KzoPlugin* getPlugin() const { return plugin_; }
  void openSetupDialog();
  // The open setup dialog, or null (lent).
  UWindow* getSetupDialog() const { return setupDialog_; }
  // The setup dialog closed: forgotten, and released once the current message is done.
  void setupDialogClosed();
  // Creates the bridge and the device and opens the stored driver, else the default one.
  // False when no driver opens or the device does not start; the bridge and the device stay so
  // that the setup dialog can pick another driver.
  bool startAudio(KzoPlugin* plugin);
  void stopAudio();
  bool isRewireMode() const { return rewireMode_; }
  bool isQuitConfirmed() const { return quitConfirmed_; }
  // The plug-in or its editor did not come up: the program quits and exits with 1.
  bool hasStartFailed() const { return startFailed_; }
  // A quit that is not the user's to confirm (the ReWire mixer's 'quit'): canQuit asks nothing.
  void confirmQuit() { quitConfirmed_ = true; }
  UMenu* getHelpMenu() const { return helpMenu_; }

  // Lent, null when absent.
  SondrelMidiIn* getMidiInput() const { return midiIn_; }
  SondrelAudioBridge* getAudioBridge() const { return bridge_; }
  ZepoAudioDevice* getAudioDevice() const { return device_; }
  PStudio* getStudio() const { return studio_; }

  // The collaborators start-up and shut-down call (see SondrelAppParts); setParts with null
  // restores the player's own.
  static void setParts(const SondrelAppParts* parts);
  static const SondrelAppParts& parts();

  // The vendor request '?Hel' and the like (opcode 50, index 'stCA'): queries go with 0.0,
  // actions with 1.0. True when the plug-in answers 1.
  bool vendorRequest(int32_t request, bool action);
  // Help items from the plug-in's answers, then the web links.
  void buildHelpMenu();
  // "Save as Default Bank" after "Save Bank..." when the plug-in answers '?ADB'.
  void addDefaultBankItem();

 private:
  bool handleCommand(int32_t tag);
  void startRewireMode();
  void startNormalMode();
  void readTransportSettings();
  int32_t readSetting(const char* key, int32_t fallback) const;
  std::string pluginFailureText() const;

  bool quitConfirmed_ = false;
  bool rewireMode_ = false;
  bool startFailed_ = false;
  CmObject* preferenceManager_ = nullptr;  // one reference
  PStudio* studio_ = nullptr;              // one reference
  GHTMLBrowser* browser_ = nullptr;        // one reference
  KzoPluginManager* manager_ = nullptr;    // owned
  KzoPlugin* plugin_ = nullptr;            // the manager's
  SondrelMidiIn* midiIn_ = nullptr;        // one reference
  SondrelAudioBridge* bridge_ = nullptr;   // one reference
  ZepoAudioDevice* device_ = nullptr;      // owned
  UWindow* setupDialog_ = nullptr;         // one reference while open
  class SetupListener;
  SetupListener* setupListener_ = nullptr;  // owned
  UMenu* helpMenu_ = nullptr;              // the bar's
};

// The application named after the program file (its name without folder and extension; empty:
// "SONDREL") with " Standalone", the program's name set to that first. The caller releases it.
SondrelApplication* createSondrelApplication(const char* programPath);
// The program: the application of this program file, run and released. Answers 0, or 1 when
// the start failed.
int sondrelMain();
