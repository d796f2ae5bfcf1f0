/*
 * Keeps the mute and solo states of registered items consistent with each other. A solo spreads
 * from one item through its group and its links by way of a work list, and applyMutes then derives
 * the mutes from the solo flags, or restores the remembered mutes once no solo is left. Two values
 * mirror whether anything is muted or soloed, and a change of either, like the two commands,
 * clears that state for all items. Items are held as bare pointers, so removeItem has to be called
 * before one is destroyed.
 */
#include "framework/devices/SoloManager.h"

#include <algorithm>

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/lists/Preferences.h"
#include "framework/views/values/Value.h"

// The same id answers queryInterface and names the host class in registerHostClasses.
const FUID ISoloManager::kIid(0x9CA540D4, 0xF5D54822, 0xA7CD4CEC, 0x32EB4212);

namespace solo_manager {

// The preference object made in startUp keeps this variable's address, so it needs static storage.
bool gMuteGroupSources = false;

bool contains(const PSoloableItem::List& list, const PSoloableItem* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

void eraseFirst(PSoloableItem::List& list, const PSoloableItem* item) {
  auto found = std::find(list.begin(), list.end(), item);
  if (found != list.end()) list.erase(found);
}

FUnknown* createSoloManagerInterface() {
  return static_cast<ISoloManager*>(&PSoloManager::instance());
}

}  // namespace solo_manager

// ---- PSoloableItem

void PSoloableItem::restoreMute() {
  // The bit takes applyMute's answer, not the requested state, so an item that refuses the switch
  // keeps a truthful flag.
  const bool remembered = hasRememberedMute();
  if (remembered != isMuted()) setSoloStateBit(kMuted, applyMute(remembered));
}

// ---- PSoloManager

PSoloManager::PSoloManager() : muteState_(new UValue), soloState_(new UValue) {
  muteState_->setTarget(this, kMuteStateTag, false);
  soloState_->setTarget(this, kSoloStateTag, false);
  // Both start disabled because nothing is muted or soloed yet; updateStates enables them later.
  muteState_->setEnabled(false);
  soloState_->setEnabled(false);
}

PSoloManager::~PSoloManager() {
  // The targets are cleared before the release, so a value that someone else still holds no longer
  // points at this manager.
  muteState_->setTarget(nullptr, 0, false);
  soloState_->setTarget(nullptr, 0, false);
  muteState_->release();
  soloState_->release();
}

PSoloManager& PSoloManager::instance() {
  // Built on first use and kept for the whole run (its values outlive every dependent).
  static PSoloManager* manager = new PSoloManager;
  return *manager;
}

FResult FW_COMCALL PSoloManager::queryInterface(const FUID& id, void** object) {
  // The cast precedes the conversion to void*, so the caller receives the address of the
  // ISoloManager part and not that of the whole object.
  if (object && id == ISoloManager::kIid) {
    *object = static_cast<ISoloManager*>(this);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

void PSoloManager::addItem(PSoloableItem* item) {
  if (item && !solo_manager::contains(items_, item)) items_.push_back(item);
}

void PSoloManager::addMuteOnlyItem(PSoloableItem* item) {
  if (item && !solo_manager::contains(muteOnlyItems_, item)) muteOnlyItems_.push_back(item);
}

// The work lists are cleaned as well as the registrations, because an item may go away while a
// solo is spreading. The group and link lists of other items are left as they are.
void PSoloManager::removeItem(PSoloableItem* item) {
  for (PSoloableItem::List* list :
       {&items_, &muteOnlyItems_, &workList_, &laterQueue_, &soloStack_}) {
    list->erase(std::remove(list->begin(), list->end(), item), list->end());
  }
  if (currentItem_ == item) currentItem_ = nullptr;
}

bool PSoloManager::containsItem(const PSoloableItem* item) const {
  return solo_manager::contains(items_, item);
}

// Returns true also when nothing had to change. The outermost call sets nested_, so a whole group
// is switched with one updateStates at the end instead of one per member.
bool PSoloManager::setMute(PSoloableItem* item, bool mute) {
  if (!item || item->isMuted() == mute) return true;
  const bool wasNested = nested_;
  nested_ = true;
  // Solo-safe items are muted directly even during a solo, since applyMutes passes over them. The
  // new state is remembered at once, so the end of a later solo restores it.
  if (soloCount_ == 0 || item->isSoloSafe()) {
    item->setSoloStateBit(PSoloableItem::kMuted, item->applyMute(mute));
    item->rememberMute();
    muteGroup(item, mute);
    if (isMuteGroupSources()) muteGroupSources(item, mute);
  } else {
    // While a solo is active, unmuting an item solos it and muting unsolos it.
    setSolo(item, !mute, kAdditive);
  }
  if (!wasNested) {
    nested_ = false;
    updateStates();
  }
  return true;
}

void PSoloManager::muteGroup(PSoloableItem* item, bool mute) {
  // A copy, so the loop survives a change of the group while its members are switched. Groups that
  // contain each other end by themselves: A switches B, and B finds A already in the wanted state.
  const PSoloableItem::List members(item->group);
  for (PSoloableItem* member : members)
    if (member && member != item && member->isMuted() != mute) setMute(member, mute);
}

void PSoloManager::muteGroupSources(PSoloableItem* item, bool mute) {
  const PSoloableItem::List sources(item->groupSources);
  for (PSoloableItem* source : sources)
    if (source) setMute(source, mute);
}

// Returns 0 for null or for an unregistered item that would have to change, else 1. An item
// already in the wanted state counts as success, and kSoloSafe is passed on to setListen.
int32_t PSoloManager::setSolo(PSoloableItem* item, bool on, int32_t mode) {
  if (!item) return 0;
  if (mode == kDefault) mode = defaultMode_;
  if (mode == kSoloSafe) {
    setListen(item, on);
    return 1;
  }
  if (item->isSoloed() == on) return 1;
  if (!containsItem(item)) return 0;
  // soloItem lets this item, and the members of its group, be soloed even when they were muted
  // before.
  currentItem_ = item;
  if (on) {
    // The front of the stack marks the item soloed last; soloItem appends what is switched along
    // with it, including this item a second time.
    soloStack_.clear();
    soloStack_.push_back(item);
    // Only the first solo remembers the mutes. With a solo running, the current mutes come from
    // applyMutes and would overwrite the user's own.
    if (soloCount_ == 0)
      for (PSoloableItem* each : items_) each->rememberMute();
    if (mode == kExclusive) {
      const PSoloableItem::List others(items_);
      for (PSoloableItem* other : others)
        if (other != item) propagateSolo(other, false);
      soloCount_ = 0;
    }
    propagateSolo(item, true);
    applyMutes();
  } else if (!soloStack_.empty() && soloStack_.front() == item) {
    // Undoing the latest solo switches off what it brought in, without walking the links again. If
    // A pulled in B, the stack is A, A, B and the count 2: A lowers it to 1, the second A is
    // skipped as no longer soloed, and B brings it to 0.
    const PSoloableItem::List stacked(soloStack_);
    for (PSoloableItem* each : stacked) {
      if (!each->isSoloed()) continue;
      each->setSoloStateBit(PSoloableItem::kSoloed, each->applySolo(false));
      countSolo(false);
    }
    applyMutes();
    soloStack_.clear();
  } else {
    soloStack_.clear();
    propagateSolo(item, false);
    applyMutes();
  }
  currentItem_ = nullptr;
  return 1;
}

void PSoloManager::countSolo(bool on) {
  if (on)
    ++soloCount_;
  else if (soloCount_ > 0)
    --soloCount_;
}

void PSoloManager::propagateSolo(PSoloableItem* item, bool on) {
  if (!item || item->isSoloed() == on) return;
  if (!workList_.empty()) {
    // A call made while the work list is processed waits for its turn.
    if (containsItem(item)) laterQueue_.push_back(item);
    return;
  }
  // The item stays in the list while it is processed, because a non-empty list is what tells a
  // call from inside that a propagation is running.
  workList_.push_back(item);
  // Each item is processed once per propagation, so items that refuse the switch (and stay
  // different) cannot keep one another in the list for ever.
  PSoloableItem::List processed;
  auto processOnce = [&](PSoloableItem* x) {
    if (solo_manager::contains(processed, x)) return;
    processed.push_back(x);
    processSolo(x, on);
  };
  while (!workList_.empty()) {
    PSoloableItem* x = workList_.front();
    processOnce(x);
    while (!laterQueue_.empty()) {
      PSoloableItem* later = laterQueue_.front();
      laterQueue_.erase(laterQueue_.begin());
      processOnce(later);
    }
    // Erased by value, not by position, since removeItem may have taken the item out in the
    // meantime.
    solo_manager::eraseFirst(workList_, x);
  }
}

void PSoloManager::processSolo(PSoloableItem* item, bool on) {
  if (item->isSoloed() == on) return;
  // Group members go to the shared work list, so each gets a turn of its own with its links. The
  // item must be switched before the links are walked, or it would count as a soloed neighbour
  // when unsoloing.
  soloItem(item, on, workList_);
  soloAlongLinks(item, on, 0);
  soloAlongLinks(item, on, 1);
}

// Group members still to be switched are appended to the caller's list, which is either the work
// list or the queue of a link walk.
void PSoloManager::soloItem(PSoloableItem* item, bool on, PSoloableItem::List& list) {
  if (on && item != currentItem_) {
    // An item muted before the solo started stays out unless it is in the soloed item's group.
    const bool inGroup = currentItem_ && solo_manager::contains(currentItem_->group, item);
    if (!inGroup && item->hasRememberedMute()) return;
  }
  item->setSoloStateBit(PSoloableItem::kSoloed, item->applySolo(on));
  soloStack_.push_back(item);
  countSolo(on);
  for (PSoloableItem* member : item->group)
    if (member && member != item && member->isSoloed() != on) list.push_back(member);
}

// Walks one direction only and does not turn back. If A and B both lead to C, soloing A reaches C
// but not B.
void PSoloManager::soloAlongLinks(PSoloableItem* item, bool on, int direction) {
  PSoloableItem::List queue;
  for (PSoloableItem* linked : item->links[direction])
    if (linked && linked->isSoloed() != on) queue.push_back(linked);
  // Items taken once are not taken again: a loop of links ends.
  PSoloableItem::List taken;
  while (!queue.empty()) {
    PSoloableItem* next = queue.front();
    queue.erase(queue.begin());
    if (next->isSoloed() == on || solo_manager::contains(taken, next)) continue;
    taken.push_back(next);
    // With A and B both soloed and leading to C, unsoloing A leaves C soloed because of B, and the
    // walk does not go beyond C.
    if (!on && next->isSoloed()) {
      // Another soloed neighbour still feeds it.
      const PSoloableItem::List& other = next->links[1 - direction];
      if (std::any_of(other.begin(), other.end(),
                      [](PSoloableItem* x) { return x && x->isSoloed(); }))
        continue;
    }
    soloItem(next, on, queue);
    // The walk goes on even when soloItem kept the item out for its remembered mute, so items
    // behind it are still reached.
    for (PSoloableItem* linked : next->links[direction])
      if (linked && linked->isSoloed() != on) queue.push_back(linked);
  }
}

void PSoloManager::applyMutes() {
  if (soloCount_ != 0) {
    for (PSoloableItem* item : items_) {
      // During a solo, muted must be the opposite of soloed. Flags that differ are already right;
      // both false means the item gets muted, both true means it gets unmuted.
      if (item->isSoloSafe() || item->isSoloed() != item->isMuted()) continue;
      item->setSoloStateBit(PSoloableItem::kMuted, item->applyMute(!item->isSoloed()));
    }
  } else {
    for (PSoloableItem* item : items_)
      if (!item->isSoloSafe()) item->restoreMute();
  }
  updateStates();
}

void PSoloManager::setListen(PSoloableItem* item, bool on) {
  if (!item) return;
  if (on) {
    // The solo is ended first, so the item leaves the count before it becomes solo safe.
    if (item->isSoloed()) setSolo(item, false, kAdditive);
    auto makeSafe = [](PSoloableItem* x) {
      x->setSoloStateBit(PSoloableItem::kSoloSafe, true);
      x->setSoloStateBit(PSoloableItem::kMuted, x->applyMute(false));
    };
    makeSafe(item);
    for (PSoloableItem* member : item->group)
      if (member && member != item) makeSafe(member);
  } else {
    // The bits go before the setSolo call below, as applyMutes would otherwise pass over these
    // items.
    item->setSoloStateBit(PSoloableItem::kSoloSafe, false);
    for (PSoloableItem* member : item->group)
      if (member) member->setSoloStateBit(PSoloableItem::kSoloSafe, false);
    // For an item without soloed neighbours and a count of 1, the count goes to 2 and back to 1,
    // and applyMutes then mutes the item like the other unsoloed ones.
    if (soloCount_ > 0) {
      // Counted as soloed, so that unsoloing it leaves the running solo's count as it was.
      item->setSoloStateBit(PSoloableItem::kSoloed, true);
      countSolo(true);
      setSolo(item, false, kAdditive);
    }
  }
  updateStates();
}

void PSoloManager::deactivateAllSolo() {
  const PSoloableItem::List items(items_);
  // An item that a link walk leaves soloed for the sake of another neighbour is switched off in
  // its own turn here.
  for (PSoloableItem* item : items) propagateSolo(item, false);
  applyMutes();
  soloCount_ = 0;
  soloStack_.clear();
  updateStates();
}

void PSoloManager::unmuteAll() {
  const bool anySoloed =
      std::any_of(items_.begin(), items_.end(), [](PSoloableItem* x) { return x->isSoloed(); });
  // Skipped while an item is soloed, because setMute would then turn each unmute into a solo.
  if (!anySoloed) {
    const PSoloableItem::List items(items_);
    for (PSoloableItem* item : items) setMute(item, false);
    const PSoloableItem::List muteOnly(muteOnlyItems_);
    for (PSoloableItem* item : muteOnly) setMute(item, false);
  }
  updateStates();
}

void PSoloManager::updateMuteState() {
  auto muted = [](PSoloableItem* x) { return x->isMuted(); };
  // Mute-only items count here although they take no part in solos.
  const bool any = std::any_of(items_.begin(), items_.end(), muted) ||
                   std::any_of(muteOnlyItems_.begin(), muteOnlyItems_.end(), muted);
  muteState_->setTarget(this, kMuteStateTag, false);
  muteState_->setEnabled(any);
}

void PSoloManager::updateSoloState() {
  soloState_->setTarget(this, kSoloStateTag, false);
  soloState_->setEnabled(soloCount_ != 0);
}

void PSoloManager::updateStates() {
  updateSoloState();
  updateMuteState();
}

// Returns 0 for messages and actions that belong to others, -1 when "Action" holds no GAction, and
// 1 for the two commands. "CanInterpret" gets the same answer without running anything.
int PSoloManager::notify(FMessage& message) {
  const bool interpreting = message.isName("Interpret");
  if (!interpreting && !message.isName("CanInterpret")) return 0;
  CmObject* object = message.getObject("Action");
  if (!object || !object->isKindOf("GAction")) return -1;
  auto* action = static_cast<GAction*>(object);
  if (!action->getCategory().equalsText(kCategory)) return 0;
  const bool deactivate = action->getName().equalsText(kDeactivateAllSolo);
  if (!deactivate && !action->getName().equalsText(kUnmuteAll)) return 0;
  if (interpreting) {
    if (deactivate)
      deactivateAllSolo();
    else
      unmuteAll();
  }
  return 1;
}

// The values act as push buttons: their content is not read, the change alone triggers the action.
void PSoloManager::update(CmObject* changed, int32_t hint) {
  if (hint != UValue::kHintChanged) return;
  if (changed == muteState_)
    unmuteAll();
  else if (changed == soloState_)
    deactivateAllSolo();
}

bool PSoloManager::isMuteGroupSources() { return solo_manager::gMuteGroupSources; }

void PSoloManager::setMuteGroupSources(bool on) { solo_manager::gMuteGroupSources = on; }

bool PSoloManager::startUp() {
  // False unless the defaults store holds another value.
  int32_t stored = 0;
  // A missing entry gives false, as does a stored 0.
  solo_manager::gMuteGroupSources =
      FDefaultPool::global().getInt(kPreferenceGroup, kPreferenceKey, stored) && stored != 0;
  // Without a preference manager the stored setting still applies; it just gets no entry in the
  // preferences.
  if (GPreferenceManager* preferences = GPreferenceManager::get()) {
    auto* preference =
        new GPrefBoolValue(translateText(kPreferenceTitle), &solo_manager::gMuteGroupSources);
    preference->bind(kPreferenceGroup, kPreferenceKey);
    const char* path[] = {kPreferenceGroup, nullptr};
    preferences->addPreference(preference, path, nullptr);
  }
  GCommandManager& commands = GCommandManager::get();
  commands.registerCommand(kCategory, kDeactivateAllSolo);
  commands.registerCommand(kCategory, kUnmuteAll);
  // notify compares against the same category and name constants, so a command added here needs a
  // branch there.
  commands.addHandler(&instance());
  return true;
}

bool PSoloManager::shutDown() {
  // Does nothing when no command manager exists at this point.
  if (GCommandManager* commands = GCommandManager::instance()) commands->removeHandler(&instance());
  return true;
}

void PSoloManager::registerHostClasses() {
  registerClass(ISoloManager::kIid, &solo_manager::createSoloManagerInterface);
}
