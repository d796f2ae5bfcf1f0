/*
 * Keeps named sets of modifier-key bits, so other code can ask by set and entry name which keys an
 * editing gesture needs. One shared pool, built on first use, owns the registered sets, and
 * getEditModifiers reads from it. State is stored as key-name texts, and restoring only changes
 * entries that already exist, so sets must be registered with their defaults before state is
 * restored. The drag filter takes its bits from one set and compares them with the keys held. The
 * popup toolbox flag at the end is independent of the pool.
 */
#include "framework/editing/EditModifiers.h"

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/io/Attributes.h"
#include "framework/views/Controller.h"

CM_REGISTER_CLASS(GEditModifiers, CmObject, 0);
CM_REGISTER_CLASS(GEditModifierPool, CmObject, 0);

namespace {

bool gPageEnabled = false;
GEditModifierPool::PageRegistrar gPageRegistrar = nullptr;

// The stored text of modifier bits: their names joined by "+", "none" for 0.
const char* modifierText(int32_t bits) {
  // Only the low four bits reach the text: a value of 20 is stored like 4, and the higher bit does
  // not come back on restore.
  const char* text = UController::getModifierText(bits & 15);
  return text[0] ? text : "none";
}

}  // namespace

// GEditModifiers

GEditModifiers::GEditModifiers(const char* name) : name_(name ? name : "") {}

GEditModifiers::GEditModifiers(const GEditModifiers& other) : CmObject(other), name_(other.name_) {
  entries_.copyFrom(other.entries_);
}

bool GEditModifiers::setModifiers(const char* entry, int32_t bits) {
  return entries_.setInt(entry ? entry : "", bits);
}

// An unknown entry gives 0, the same answer as an entry without keys, so callers cannot tell the
// two apart.
int32_t GEditModifiers::getModifiers(const char* entry) const {
  const FStringIDAttribute* found = entry ? entries_.find(entry) : nullptr;
  return found ? int32_t(found->getInt64()) : 0;
}

const char* GEditModifiers::getEntryName(int32_t index) const {
  if (index < 0 || index >= entries_.getCount()) return nullptr;
  const FStringIDAttribute* entry = entries_.at(index);
  if (!entry) return nullptr;
  const char* name = entry->getName().text();
  return name ? name : "";
}

int32_t GEditModifiers::getEntryModifiers(int32_t index) const {
  if (index < 0 || index >= entries_.getCount()) return 0;
  const FStringIDAttribute* entry = entries_.at(index);
  return entry ? int32_t(entry->getInt64()) : 0;
}

bool GEditModifiers::setEntryModifiers(int32_t index, int32_t bits) {
  if (index < 0 || index >= entries_.getCount()) return false;
  FStringIDAttribute* entry = entries_.at(index);
  if (!entry) return false;
  entry->setInt64(bits);
  return true;
}

bool GEditModifiers::storeState(FAttributeStore& attributes) {
  for (int32_t i = 0; i < entries_.getCount(); ++i)
    attributes.setStringRef(getEntryName(i), modifierText(getEntryModifiers(i)), false);
  return true;
}

// Walks the set's own entries, not the stored ones: stored names the set lacks are ignored, and
// entries without a stored text keep their current bits.
bool GEditModifiers::restoreState(FAttributeStore& attributes) {
  for (int32_t i = 0; i < entries_.getCount(); ++i) {
    CmText text;
    if (attributes.getString(getEntryName(i), text))
      setEntryModifiers(i, UController::parseModifierText(text.text()));
  }
  return true;
}

// GEditModifierPool

GEditModifierPool::GEditModifierPool() : sets_(0, 10) { sets_.setOwnership(CmContainer::kOwning); }

GEditModifierPool::GEditModifierPool(const GEditModifierPool& other)
    : CmObject(other), sets_(0, 10) {
  sets_.setOwnership(CmContainer::kOwning);
  // Each set is cloned because both pools own their sets; addSet takes over the clone's reference.
  for (int32_t i = 0; i < other.getCount(); ++i) {
    if (GEditModifiers* set = other.getSet(i)) addSet(static_cast<GEditModifiers*>(set->clone()));
  }
}

// Takes over the caller's reference even on failure, so the caller must not release the set after
// a false result.
bool GEditModifierPool::addSet(GEditModifiers* set) {
  if (!set) return false;
  // Runs only just before the first set enters the shared pool, so enabling and registrar must be
  // in place by then. Other pools, such as copies, never trigger it.
  if (this == &get() && sets_.getCount() == 0 && gPageEnabled && gPageRegistrar) {
    const PageRegistrar registrar = gPageRegistrar;
    // Cleared before the call because the pool is still empty then: a registrar that adds a set
    // itself would otherwise be called again from here.
    gPageRegistrar = nullptr;  // once
    registrar();
  }
  if (sets_.add(set)) return true;
  set->release();
  return false;
}

GEditModifiers* GEditModifierPool::findSet(const char* name) const {
  if (!name) return nullptr;
  for (int32_t i = 0; i < sets_.getCount(); ++i) {
    GEditModifiers* set = getSet(i);
    if (set && cmNameEquals(set->getName(), name)) return set;
  }
  return nullptr;
}

int32_t GEditModifierPool::getModifiers(const char* set, const char* entry) const {
  const GEditModifiers* found = findSet(set);
  return found ? found->getModifiers(entry) : 0;
}

GEditModifiers* GEditModifierPool::getSet(int32_t index) const {
  if (index < 0 || index >= sets_.getCount()) return nullptr;
  return static_cast<GEditModifiers*>(sets_.at(index));
}

// Takes over values by name through a temporary store; sets that only the other pool has are not
// added.
void GEditModifierPool::copyValuesFrom(GEditModifierPool& other) {
  FAttributes state;
  other.storeState(state);
  restoreState(state);
}

bool GEditModifierPool::storeState(FAttributeStore& attributes) {
  // The cast below is valid only for an FAttributes, so other stores are refused.
  if (!attributes.isKindOf("FAttributes")) return false;
  auto& set = static_cast<FAttributes&>(attributes);
  for (int32_t i = 0; i < getCount(); ++i) {
    GEditModifiers* modifiers = getSet(i);
    if (modifiers) set.storeObject(modifiers->getName(), modifiers);
  }
  return true;
}

bool GEditModifierPool::restoreState(FAttributeStore& attributes) {
  if (!attributes.isKindOf("FAttributes")) return false;
  auto& set = static_cast<FAttributes&>(attributes);
  for (int32_t i = 0; i < getCount(); ++i) {
    GEditModifiers* modifiers = getSet(i);
    if (modifiers && set.getMember(modifiers->getName()))
      set.restoreObject(modifiers->getName(), modifiers);
  }
  return true;
}

void GEditModifierPool::enablePreferencePage(bool on) { gPageEnabled = on; }

void GEditModifierPool::setPageRegistrar(PageRegistrar registrar) { gPageRegistrar = registrar; }

GEditModifierPool& GEditModifierPool::get() {
  static GEditModifierPool pool;
  return pool;
}

int32_t getEditModifiers(const char* set, const char* entry) {
  return GEditModifierPool::get().getModifiers(set, entry);
}

bool registerControlEditModifiers() {
  GEditModifierPool& pool = GEditModifierPool::get();
  // Repeated calls keep the existing set and any bits changed since.
  if (pool.findSet("Controls")) return true;
  auto* set = new GEditModifiers("Controls");
  set->setModifiers("Reset to Default Value", 4);
  return pool.addSet(set);
}

// GDragModifierFilter

GDragModifierFilter::GDragModifierFilter(const GEditModifiers* set) {
  if (!set) return;
  copy_ = set->getModifiers("Copy");
  sharedCopy_ = set->getModifiers("Shared Copy");
  constraint_ = set->getModifiers("Constraint Direction");
}

// The keys must match exactly: with copy_ 2, held keys 3 are no copy. An entry of 0 is skipped, or
// a drag without keys would count as a copy.
bool GDragModifierFilter::isCopy(int modifiers) {
  return (copy_ != 0 && copy_ == modifiers) || (sharedCopy_ != 0 && sharedCopy_ == modifiers);
}

// Extra keys are allowed here, so constraining combines with copying: with constraint_ 4, held
// keys 6 give 6 & 4 = 4, true. Without the zero test an unassigned entry would always constrain.
bool GDragModifierFilter::isConstrained(int modifiers) {
  return constraint_ != 0 && (modifiers & constraint_) == constraint_;
}

namespace {
GFlagPreferenceRegistrar gPopupToolboxRegistrar = nullptr;
}  // namespace

bool& popupToolboxSetting() {
  static bool on = false;
  return on;
}

void setPopupToolboxRegistrar(GFlagPreferenceRegistrar registrar) { gPopupToolboxRegistrar = registrar; }

bool registerPopupToolbox() {
  const GFlagPreferenceRegistrar registrar = gPopupToolboxRegistrar;
  gPopupToolboxRegistrar = nullptr;  // once
  // The registrar gets the flag's address, which stays valid because the flag is a function-local
  // static.
  if (registrar) registrar(&popupToolboxSetting());
  return true;
}
