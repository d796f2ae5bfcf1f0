// Edit modifiers: the user-assignable modifier keys of editing gestures (Shift 1, Alt 2, Ctrl 4,
// Meta 8; 0 no key). GEditModifiers: one named set of entries (entry name -> bits).
// GEditModifierPool: the program-wide sets, stored in the settings file "Edit Modifiers".
// GDragModifierFilter: the drag package's copy and constraint keys from a "Drag & Drop" set.
#pragma once

#include <cstdint>

#include "framework/base/Arrays.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/editing/DropTarget.h"
#include "framework/io/AttributeValue.h"

class GEditModifiers : public CmObject {
  CM_CLASS(GEditModifiers, CmObject)
 public:
  GEditModifiers() = default;
  explicit GEditModifiers(const char* name);
  // The name and a copy of the entries.
  GEditModifiers(const GEditModifiers& other);
  GEditModifiers& operator=(const GEditModifiers&) = delete;
  CmObject* clone() const override { return new GEditModifiers(*this); }

  const char* getName() const { return name_.text() ? name_.text() : ""; }

  // Sets the entry's bits, appending the entry when missing; false when memory runs out.
  bool setModifiers(const char* entry, int32_t bits);
  // The entry's bits; 0 when missing.
  int32_t getModifiers(const char* entry) const;

  int32_t getCount() const { return entries_.getCount(); }
  // The entry's name ("" when it has none); null for a bad index.
  const char* getEntryName(int32_t index) const;
  // 0 for a bad index.
  int32_t getEntryModifiers(int32_t index) const;
  // False for a bad index.
  bool setEntryModifiers(int32_t index, int32_t bits);

  // Every entry as a string attribute of its modifier text ("none" for 0).
  bool storeState(FAttributeStore& attributes) override;
  // Entries named in the attributes take the bits of their text; the others keep theirs.
  bool restoreState(FAttributeStore& attributes) override;

 private:
  CmText name_;
  FAttributeTable entries_;
};

class GEditModifierPool : public CmObject {
  CM_CLASS(GEditModifierPool, CmObject)
 public:
  GEditModifierPool();
  // Clones of the other's sets.
  GEditModifierPool(const GEditModifierPool& other);
  GEditModifierPool& operator=(const GEditModifierPool&) = delete;
  CmObject* clone() const override { return new GEditModifierPool(*this); }

  // Appends the set; the pool takes over the caller's reference (released when refused). The
  // first set added to the program-wide pool registers the preference page when it was
  // enabled and a page registrar is installed. Null is refused.
  bool addSet(GEditModifiers* set);
  // The first set of that name (no reference added); null when none.
  GEditModifiers* findSet(const char* name) const;
  // The bits of set/entry; 0 when either is missing.
  int32_t getModifiers(const char* set, const char* entry) const;
  int32_t getCount() const { return sets_.getCount(); }
  // No reference added; null for a bad index.
  GEditModifiers* getSet(int32_t index) const;
  // Releases every set.
  void removeAll() { sets_.removeAll(); }
  // Takes the entry bits of the other pool's sets of the same names.
  void copyValuesFrom(GEditModifierPool& other);

  // Every set as a member set named by the set's name.
  bool storeState(FAttributeStore& attributes) override;
  // Every set from the member set of its name; sets not in the attributes keep their values,
  // member sets of no held set are ignored.
  bool restoreState(FAttributeStore& attributes) override;

  // Whether the page "Tool Modifiers" is offered; off at start.
  static void enablePreferencePage(bool on);
  // Installed by the preference model: registers the page; called once, with the first set.
  using PageRegistrar = void (*)();
  static void setPageRegistrar(PageRegistrar registrar);

  // The program-wide pool (static, lives for the whole run).
  static GEditModifierPool& get();
  // The settings file and its root element.
  static constexpr const char* kFileName = "Edit Modifiers";
  static constexpr const char* kRootName = "EditModifiers";

 private:
  CmArray sets_;
};

// The bits of set/entry in the program-wide pool; 0 when missing.
int32_t getEditModifiers(const char* set, const char* entry);

// Registers the set "Controls" with "Reset to Default Value" = Ctrl (4) in the program-wide pool
// unless it holds a set of that name; the start-up hook of registerFrameworkEditing calls it.
bool registerControlEditModifiers();

// "Popup Toolbox" ("GEditor"): whether a right click without modifier keys opens the tool box.
// Off until its preference sets it.
bool& popupToolboxSetting();
// Installed by the preference model: registers the preference "Popup Toolbox" on the flag.
using GFlagPreferenceRegistrar = void (*)(bool* flag);
void setPopupToolboxRegistrar(GFlagPreferenceRegistrar registrar);
// The start-up hook of registerFrameworkEditing: calls the registrar once when one is installed.
bool registerPopupToolbox();

// Copy and constraint keys of a "Drag & Drop" set, taken when made: "Copy", "Shared Copy" and
// "Constraint Direction". A null set gives no keys.
class GDragModifierFilter : public UDragModifierFilter {
 public:
  explicit GDragModifierFilter(const GEditModifiers* set);
  // The copy keys or the shared-copy keys, when not 0, equal the modifiers.
  bool isCopy(int modifiers) override;
  // The constraint keys are not 0 and all held.
  bool isConstrained(int modifiers) override;

  int32_t getCopyKeys() const { return copy_; }
  int32_t getSharedCopyKeys() const { return sharedCopy_; }
  int32_t getConstraintKeys() const { return constraint_; }

 private:
  int32_t copy_ = 0;
  int32_t sharedCopy_ = 0;
  int32_t constraint_ = 0;
};
