// PSoloableItem: the mixin of objects that take part in solo and mute. ISoloManager: the
// manager for components. PSoloManager: solo and mute over the items, the "Edit" commands
// "Deactivate All Solo" and "Unmute All", their two state values and the preference
// "Mute Group Sources".
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

class UValue;

class PSoloableItem {
 public:
  enum State : uint32_t {
    kSoloed = 0x01,
    kMuted = 0x02,
    kRememberedMute = 0x04,  // the mute state before the first solo
    kSoloSafe = 0x08,        // exempt from solo muting
  };
  using List = std::vector<PSoloableItem*>;  // not owned

  virtual ~PSoloableItem() = default;
  // The object mutes (solos) or unmutes (unsolos) itself; the state it now has.
  virtual bool applyMute(bool on) = 0;
  virtual bool applySolo(bool on) = 0;

  uint32_t getSoloState() const { return soloState_; }
  bool isSoloed() const { return (soloState_ & kSoloed) != 0; }
  bool isMuted() const { return (soloState_ & kMuted) != 0; }
  bool isSoloSafe() const { return (soloState_ & kSoloSafe) != 0; }
  bool hasRememberedMute() const { return (soloState_ & kRememberedMute) != 0; }
  void setSoloStateBit(uint32_t bit, bool on) {
    soloState_ = on ? (soloState_ | bit) : (soloState_ & ~bit);
  }

  // Items switched together with this one (may hold the item itself), items muted with it when
  // "Mute Group Sources" is on, and its neighbours along the signal path in directions 0 and 1.
  List group;
  List groupSources;
  List links[2];

  // Bit 0x04 takes bit 0x02.
  void rememberMute() { setSoloStateBit(kRememberedMute, isMuted()); }
  // When the remembered mute differs, it is applied again.
  void restoreMute();

 private:
  uint32_t soloState_ = 0;
};

// The solo manager's component interface (id kIid). Its reference counting does nothing.
class ISoloManager : public FUnknown {
 public:
  static const FUID kIid;
  virtual void FW_COMCALL setDefaultSoloMode(int32_t mode) = 0;
  virtual int32_t FW_COMCALL getDefaultSoloMode() = 0;

 protected:
  ~ISoloManager() = default;
};

class PSoloManager : public CmObject, public ISoloManager {
  CM_CLASS_NAME(PSoloManager, CmObject)
 public:
  enum Mode : int32_t { kDefault = 0, kAdditive = 1, kExclusive = 2, kSoloSafe = 3 };
  static constexpr int32_t kMuteStateTag = 100;
  static constexpr int32_t kSoloStateTag = 101;
  static constexpr const char* kCategory = "Edit";
  static constexpr const char* kDeactivateAllSolo = "Deactivate All Solo";
  static constexpr const char* kUnmuteAll = "Unmute All";
  static constexpr const char* kPreferenceGroup = "KZO";
  static constexpr const char* kPreferenceKey = "Mute Group Sources";
  static constexpr const char* kPreferenceTitle = "Group Channels: Mute Sources as well";

  PSoloManager();
  PSoloManager(const PSoloManager&) = delete;
  PSoloManager& operator=(const PSoloManager&) = delete;
  ~PSoloManager() override;
  CmObject* clone() const override { return nullptr; }

  // The program's manager (lives for the whole run).
  static PSoloManager& instance();

  // Counting is not used.
  int addRef() override { return 1; }
  int release() override { return 1; }
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  void FW_COMCALL setDefaultSoloMode(int32_t mode) override { defaultMode_ = mode; }
  int32_t FW_COMCALL getDefaultSoloMode() override { return defaultMode_; }

  // The lists of items (not owned; an item leaves before it dies).
  void addItem(PSoloableItem* item);
  void addMuteOnlyItem(PSoloableItem* item);
  void removeItem(PSoloableItem* item);
  bool containsItem(const PSoloableItem* item) const;

  bool setMute(PSoloableItem* item, bool mute);
  // 0 when the item is not in the items list, else 1.
  int32_t setSolo(PSoloableItem* item, bool on, int32_t mode);
  void setListen(PSoloableItem* item, bool on);
  void deactivateAllSolo();
  void unmuteAll();
  void updateMuteState();
  void updateSoloState();
  int32_t getSoloCount() const { return soloCount_; }
  // Lent; enabled while any item is muted / soloed.
  UValue* getMuteStateValue() const { return muteState_; }
  UValue* getSoloStateValue() const { return soloState_; }

  // The commands (an "Interpret" runs them).
  int notify(FMessage& message) override;
  // A press of a state value runs its command.
  void update(CmObject* changed, int32_t hint) override;

  // The program-wide preference "Mute Group Sources".
  static bool isMuteGroupSources();
  static void setMuteGroupSources(bool on);
  // Start-up: the preference (when there is a preference manager), the two commands and the
  // manager as a command handler. Exit: the handler leaves.
  static bool startUp();
  static bool shutDown();
  // Enters ISoloManager with the host classes.
  static void registerHostClasses();

 private:
  void propagateSolo(PSoloableItem* item, bool on);
  void processSolo(PSoloableItem* item, bool on);
  void soloItem(PSoloableItem* item, bool on, PSoloableItem::List& list);
  void soloAlongLinks(PSoloableItem* item, bool on, int direction);
  void applyMutes();
  void muteGroup(PSoloableItem* item, bool mute);
  void muteGroupSources(PSoloableItem* item, bool mute);
  void countSolo(bool on);
  void updateStates();

  int32_t defaultMode_ = kAdditive;
  PSoloableItem::List items_;
  PSoloableItem::List muteOnlyItems_;
  PSoloableItem::List workList_;
  PSoloableItem::List laterQueue_;  // calls made while the work list is processed
  PSoloableItem* currentItem_ = nullptr;
  PSoloableItem::List soloStack_;
  int32_t soloCount_ = 0;
  UValue* muteState_;  // owned
  UValue* soloState_;  // owned
  bool nested_ = false;
};
