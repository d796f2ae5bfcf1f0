// PPresetChoiceValue: a node's chosen preset as a flat index into its preset bank.
// PBrowsePreset: one preset as an entry object of the preset browser's tree.
// PPresetInformerBase: the tree informer of a preset bank. PPresetChoiceInformer: the browser's
// informer (filter, current preset, applying on selection). PPresetChoice: the value box that
// offers the presets as a pop-up menu or a pop-up browser.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/controls/ValueBox.h"
#include "framework/lists/TreeInformer.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/Value.h"

class GTreeEntry;
class PDeviceNode;
class PPresetBank;
class PPresetChoiceInformer;
class UMenu;
class UPopupWindow;

class PPresetChoiceValue : public UValue {
  CM_CLASS(PPresetChoiceValue, UValue)
 public:
  static constexpr uint32_t kBlocked = 0x10;  // changes are not reported

  PPresetChoiceValue();
  // Node and bank are not counted; the value becomes the bank's dependent.
  PPresetChoiceValue(PDeviceNode* node, PPresetBank* bank, int32_t index);
  PPresetChoiceValue(const PPresetChoiceValue& other);
  ~PPresetChoiceValue() override;
  CmObject* clone() const override { return new PPresetChoiceValue(*this); }

  // False without a bank or a node; else depends on the new bank and reports a change.
  bool attachBank(PPresetBank* bank);
  PPresetBank* getBank() const { return bank_; }  // lent
  PDeviceNode* getNode() const { return node_; }  // lent

  int32_t getValue() const override { return index_; }
  void setValue(int32_t value) override;
  int32_t getMin() const override { return 0; }
  int32_t getMax() const override;
  int32_t getType() const override { return 1; }
  // The override text, else the name of the preset at the index, else empty.
  void getText(CmTextBase& text) override;
  // Renames the preset at the index when its bank allows it.
  void setText(const char* text) override;
  // Shown instead of the preset's name while not empty; null clears it.
  void setTextOverride(const char* text);
  const CmText& getTextOverride() const { return override_; }

  void changed(int32_t hint) override;
  // The bank's content changes move or reset the index; its going away detaches it.
  void update(CmObject* sender, int32_t hint) override;

 private:
  void detachBank();

  int32_t index_ = 0;
  PDeviceNode* node_ = nullptr;
  PPresetBank* bank_ = nullptr;
  CmText override_;
};

class PBrowsePreset : public CmObject {
  CM_CLASS(PBrowsePreset, CmObject)
 public:
  PBrowsePreset() = default;
  // The bank is not counted.
  PBrowsePreset(PPresetBank* bank, const char* name, int32_t index)
      : bank_(bank), name_(name ? name : ""), index_(index) {}
  PBrowsePreset(const PBrowsePreset& other)
      : CmObject(), bank_(other.bank_), name_(other.name_), index_(other.index_) {}
  CmObject* clone() const override { return new PBrowsePreset(*this); }

  PPresetBank* getBank() const { return bank_; }
  const CmText& getName() const { return name_; }
  int32_t getIndex() const { return index_; }
  // The index plus the bank's offset; -1 without a bank.
  int32_t getFlatIndex() const;

 private:
  PPresetBank* bank_ = nullptr;
  CmText name_;
  int32_t index_ = -1;
};

class PPresetInformerBase : public GTreeInformer {
  CM_CLASS(PPresetInformerBase, GTreeInformer)
 public:
  // Icon ids of getEntryIcon; presetIconName gives the skin bitmap of each.
  enum Icon : int32_t { kIconPreset = 1, kIconBank = 2, kIconCurrent = 3, kIconNormal = 4 };
  static const char* presetIconName(int32_t icon);

  PPresetInformerBase() : PPresetInformerBase(nullptr, 0) {}
  // A tree of its own whose root entry holds the bank (one reference kept).
  PPresetInformerBase(PPresetBank* bank, int32_t options);
  PPresetInformerBase(const PPresetInformerBase&) = delete;
  ~PPresetInformerBase() override;
  CmObject* clone() const override { return nullptr; }

  const char* getTitle(CmObject* object) override;
  int getObjectIcon(CmObject* object, bool open, int32_t& icon) override;
  bool getEntryIcon(GTreeEntry* entry, bool open, int32_t& icon) override;
  bool setupColumns(CmObject* object, UColumnList* columns, bool flag) override;
  bool canHaveChildren(CmObject* object, GTreeEntry* parent) override;
  int countChildren(CmObject* object, bool foldersOnly) override;
  bool getObjectChildren(CmObject* object, CmContainer& out, int& flags) override;
  // The nearest device node at or above the entry; null when none (lent).
  virtual PDeviceNode* getDeviceNode(GTreeEntry* entry);

  PPresetBank* getRootBank() const { return bank_; }  // lent

 protected:
  // The sub-banks, each with a reference.
  void addSubBanks(PPresetBank* bank, CmContainer& out);
  // Sub-banks (each with a reference) then one new PBrowsePreset per preset.
  void addBankChildren(PPresetBank* bank, CmContainer& out);

 private:
  PPresetBank* bank_ = nullptr;  // one reference
};

class PPresetChoiceInformer : public PPresetInformerBase {
  CM_CLASS(PPresetChoiceInformer, PPresetInformerBase)
 public:
  static constexpr uint32_t kSelectionChanged = 0x20;
  // Idle waits: after the last activity before applying, and before a bank opens.
  static constexpr uint32_t kApplyDelay = 100;
  static constexpr uint32_t kExpandDelay = 600;

  // Registers as the controller's idle receiver; the node is not counted.
  PPresetChoiceInformer(PPresetBank* bank, PDeviceNode* node);
  ~PPresetChoiceInformer() override;

  bool getEntryIcon(GTreeEntry* entry, bool open, int32_t& icon) override;
  bool canHaveChildren(CmObject* object, GTreeEntry* parent) override;
  int countChildren(CmObject* object, bool foldersOnly) override;
  bool getObjectChildren(CmObject* object, CmContainer& out, int& flags) override;
  bool canRemoveObject(CmObject* object, intptr_t flag) override;
  // Enter and double clicks open the entry.
  bool beginEdit(GTreeEntry* entry, const URect& cell, int column, GTreeViewerBase* viewer,
                 int mode) override;
  void selectionChanged(GTreeViewerBase* viewer) override;
  PDeviceNode* getDeviceNode(GTreeEntry* entry) override;
  // A change of the filter field sets the filter.
  void update(CmObject* sender, int32_t hint) override;
  // "Idle" and "WantFocus".
  int notify(FMessage& message) override;

  // Double click or Enter; flags 1 closes the browser after applying. False when it failed.
  bool openEntry(GTreeEntry* entry, int32_t flags);
  void setFilter(const char* text);
  // Expands the tree (collapses again without filter), makes the current preset's entry
  // current and selected in every viewer, and asks for the focus.
  void showCurrentPreset();
  // True when the object is a PBrowsePreset of the node's current preset.
  bool isCurrentPreset(CmObject* object);
  // The n-th preset of the bank that passes the filter (a new object), or null.
  PBrowsePreset* findPassingPreset(PPresetBank* bank, int32_t n);
  // Applies a PBrowsePreset to the entry's node; false when refused.
  bool applyEntry(GTreeEntry* entry);

  void setCloseTarget(CmObject* window) { closeTarget_ = window; }
  bool isSelectionChanged() const { return (informerFlags_ & kSelectionChanged) != 0; }
  PDeviceNode* getNode() const { return node_; }

 private:
  bool passes(PPresetBank* bank, const char* presetName);
  void collectBanks(PPresetBank* bank, CmContainer& out);
  void onIdle(uint32_t now);
  void refreshViewers(bool resize);

  PDeviceNode* node_ = nullptr;
  CmObject* closeTarget_ = nullptr;  // the box's window, not counted
  uint32_t informerFlags_ = 0;
  uint32_t selectionTime_ = 0;
};

class PPresetChoice : public UValueBox, public UHandlerBase {
  CM_CLASS(PPresetChoice, UValueBox)
 public:
  // A bank with more presets than this opens the browser instead of the menu.
  static constexpr int32_t kMenuLimit = 30;
  static constexpr int32_t kBrowserWidth = 230;

  PPresetChoice();
  // The node is not counted.
  PPresetChoice(const URect& frame, uint32_t style, PDeviceNode* node);
  PPresetChoice(const PPresetChoice&) = delete;
  ~PPresetChoice() override;

  using UValueBox::bindValue;
  // Shows the node's preset choice, or an empty text value without one.
  void bindValue();
  bool onMouseDown(const UPoint& point) override;
  // Only a box that renames in place takes the focus: focusing starts text input.
  bool wantsFocus() const override;
  void doPresetChoice();
  using UValueBox::update;
  void update(CmObject* sender, int32_t hint) override;

  // The skin template's "tree" and "filter" views.
  UValue* findValue(const char*) override { return nullptr; }
  CmObject* createView(UIDescriptionElement* element, CmObject* description) override;
  CmObject* viewCreated(CmObject* view, UIDescriptionElement* element) override;

  // The browser at a screen point; false when it could not be built.
  bool openBrowser(const UPoint& screen);
  // The browser's rectangle for a point on a screen rectangle (opens upwards when less than
  // 30 % of the screen's height is left below).
  static URect browserRect(const UPoint& screen, const URect& screenRect);
  // The preset menu of a bank (sub-banks first, ids from 1), the current flat index ticked;
  // the caller releases it.
  static UMenu* buildPresetMenu(PPresetBank* bank, int32_t current);
  // The flat index of a menu id of that menu; -1 when none.
  static int32_t presetOfMenuId(PPresetBank* bank, int32_t id);
  PPresetChoiceInformer* getInformer() const { return informer_; }
  UView* getTreeViewer() const { return treeViewer_; }
  UPopupWindow* getPopup() const { return popup_; }
  PDeviceNode* getNode() const { return node_; }

 private:
  PDeviceNode* presetNode() const;
  void dropInformer();
  void runMenu(PPresetBank* bank, const UPoint& screen);

  PDeviceNode* node_ = nullptr;
  PPresetChoiceInformer* informer_ = nullptr;  // one reference
  UView* treeViewer_ = nullptr;                // not counted
  UPopupWindow* popup_ = nullptr;              // one reference: the last browser opened
};

// The filter text shared by every preset browser of the program.
const CmText& getPresetFilterText();
// Where uses are reported ("DevicePresetChoice", name, count); by default the application's
// usage count. Null restores the default.
using PPresetUsageReporter = void (*)(const char* category, const char* name, int32_t count);
void setPresetUsageReporter(PPresetUsageReporter reporter);

// Installs the preset link of the device nodes.
void registerPresetChoice();
