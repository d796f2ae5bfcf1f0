// The preference model: GPreference (a named tree model object bound to a group and key of the
// defaults store), GPreferenceValue (one UValue of kind 0..7 with its default and page copies),
// GPrefBoolValue (kept equal to an application bool), GPathPreference (an application path) and
// GPreferenceManager (the one tree "Preferences" of category folders and preferences).
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/lists/Tree.h"

class CmContainer;
class FNPath;
class UPathSelectorView;
class URect;
class UValue;
class UView;

class GPreference : public GModel {
  CM_CLASS(GPreference, GModel)
 public:
  GPreference() = default;
  explicit GPreference(const char* name) : GModel(name) {}
  GPreference(const GPreference& other);
  CmObject* clone() const override { return new GPreference(*this); }

  // The page copy takes the default copy's state.
  virtual void revertPage() {}
  // The value takes the page copy's state.
  virtual void applyPage() {}
  // The control or view editing the preference on an editor page; one reference for the caller;
  // null without one.
  virtual UView* createView(const URect& rect);
  // Forgets what createView made (the page copy, the selector).
  virtual void releaseView() {}
  // True when the preference is shown on its category's page (not as a page of its own).
  virtual bool hasView() const { return false; }
  virtual void setSortKey(const char* text) { sortKey_.assign(text); }
  virtual const CmText& getSortKey() const { return sortKey_; }
  // Stores group and key; value preferences also write the initial value when the key is absent.
  virtual void bind(const char* group, const char* key);
  // False when the key is empty, else group followed directly by key.
  virtual bool getStorageName(CmTextBase& out) const;
  // Group empty, key stored.
  virtual void setKey(const char* key);
  // Into / out of the defaults store.
  virtual void save() {}
  virtual void load() {}

  const CmText& getGroup() const { return group_; }
  const CmText& getKey() const { return key_; }
  bool isOnPage() const { return onPage_; }
  void setOnPage(bool on) { onPage_ = on; }

 private:
  CmText sortKey_;
  CmText group_;
  CmText key_;
  bool onPage_ = false;
};

// Reaches an application variable: direction 0 fills value from the application, 1 applies it.
using GPreferenceCallback = void (*)(UValue* value, int32_t direction);

class GPreferenceValue : public GPreference {
  CM_CLASS(GPreferenceValue, GPreference)
 public:
  static constexpr int32_t kDefaultTag = 10000;
  static constexpr int32_t kPageTag = 20000;
  enum Kind : int32_t {
    kCheckBox = 0,
    kTextEdit = 1,
    kOptionMenu = 2,
    kValueBox = 3,
    kSliderRange = 4,
    kSliderFrame = 5,
    kButton = 6,
    kPassword = 7,
  };

  GPreferenceValue();
  // value: taken over (null: one made after the kind).
  GPreferenceValue(int32_t kind, const char* name, UValue* value);
  // With a callback the value's target is the preference with tag, and the callback fills the
  // value (direction 0) before the default copy is cloned.
  GPreferenceValue(int32_t kind, const char* name, GPreferenceCallback callback, int32_t tag,
                   UValue* value);
  GPreferenceValue(const GPreferenceValue&) = delete;
  GPreferenceValue& operator=(const GPreferenceValue&) = delete;
  ~GPreferenceValue() override;
  CmObject* clone() const override { return nullptr; }

  // Notices of the default copy, the value and the page copy.
  void update(CmObject* sender, int32_t hint) override;
  // The page copy's state while a page is open, else the value's.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  void revertPage() override;
  void applyPage() override;
  UView* createView(const URect& rect) override;
  void releaseView() override;
  bool hasView() const override { return true; }
  void bind(const char* group, const char* key) override;
  void save() override;
  void load() override;

  // Kinds 0 and 2 without a page copy: max wraps to min, else +1; the new integer. -1 otherwise.
  virtual int32_t step();

  int32_t getKind() const { return kind_; }
  // Lent.
  UValue* getValue() const { return value_; }
  UValue* getDefaultCopy() const { return defaultCopy_; }
  UValue* getPageCopy() const { return pageCopy_; }
  GPreferenceCallback getCallback() const { return callback_; }
  void setUnitText(const char* text) { unit_.assign(text); }
  const CmText& getUnitText() const { return unit_; }
  void setCommandName(const char* text) { command_.assign(text); }
  const CmText& getCommandName() const { return command_; }

 protected:
  // Direction 0 or 1 through the callback; false without one.
  bool callBack(UValue* value, int32_t direction);
  // to takes from's state; with detach, to's target is off during the copy.
  static void copyState(UValue* to, const UValue* from, bool detach);

 private:
  void init(int32_t kind, const char* name, GPreferenceCallback callback, int32_t tag,
            UValue* value);

  UValue* defaultCopy_ = nullptr;  // owned
  UValue* value_ = nullptr;        // owned
  UValue* pageCopy_ = nullptr;     // owned, while a page shows the preference
  int32_t kind_ = 0;
  GPreferenceCallback callback_ = nullptr;
  CmText unit_;
  CmText command_;
};

class GPrefBoolValue : public GPreferenceValue {
  CM_CLASS(GPrefBoolValue, GPreferenceValue)
 public:
  GPrefBoolValue() : GPrefBoolValue(nullptr, nullptr) {}
  // flag: the application's bool (not owned; outlives the preference); may be null.
  GPrefBoolValue(const char* name, bool* flag);

  void update(CmObject* sender, int32_t hint) override;
  // The integer "State".
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  UView* createView(const URect& rect) override;
  void bind(const char* group, const char* key) override;
  void save() override;
  void load() override;

  bool* getFlag() const { return flag_; }

 private:
  bool* flag_ = nullptr;  // not owned (its own bool when none was given)
  bool ownFlag_ = false;
};

class GPathPreference : public GPreference {
  CM_CLASS(GPathPreference, GPreference)
 public:
  GPathPreference() : GPathPreference(nullptr, nullptr) {}
  // path: a reference is added (null: an empty path of its own); a copy is kept.
  GPathPreference(const char* name, FNPath* path);
  GPathPreference(const GPathPreference&) = delete;
  GPathPreference& operator=(const GPathPreference&) = delete;
  ~GPathPreference() override;
  CmObject* clone() const override { return nullptr; }

  // The path's state (the selector's path while a page is open).
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  void revertPage() override;
  void applyPage() override;
  UView* createView(const URect& rect) override;
  void releaseView() override;
  bool hasView() const override { return true; }
  void bind(const char* group, const char* key) override;
  void save() override;
  void load() override;

  // Lent.
  FNPath* getPath() const { return path_; }
  FNPath* getOriginal() const { return original_; }
  UPathSelectorView* getSelector() const { return selector_; }

 private:
  // The open selector's path (lent), or null.
  FNPath* selectorPath() const;
  // The open selector shows its path again.
  void refreshSelector();

  FNPath* path_ = nullptr;                  // counted
  FNPath* original_ = nullptr;              // owned
  UPathSelectorView* selector_ = nullptr;   // not owned
};

class GPreferenceManager : public CmObject {
  CM_CLASS(GPreferenceManager, CmObject)
 public:
  static constexpr const char* kTreeName = "Preferences";

  // The first one made becomes the instance; loadAll and saveAll join the defaults store's
  // start-up and save callbacks.
  GPreferenceManager();
  GPreferenceManager(const GPreferenceManager&) = delete;
  GPreferenceManager& operator=(const GPreferenceManager&) = delete;
  ~GPreferenceManager() override;
  CmObject* clone() const override { return nullptr; }

  // The one manager, or null (lent).
  static GPreferenceManager* get();

  // path: null-terminated category names below "Preferences" (folders made on the way). Takes
  // over the caller's reference; on failure the preference is released and the answer false.
  bool addPreference(GPreference* preference, const char* const* path, const char* sortKey);
  // The same with the category names in one text, separated by '/' (null or "": the root).
  bool addPreferenceAt(GPreference* preference, const char* path, const char* sortKey);
  // The object at the path, or null (lent).
  CmObject* findPreference(const char* const* path);
  // The objects of the category's direct children are added to container (no references);
  // true when it is not empty afterwards.
  bool collect(const char* const* path, CmContainer& container);
  // Depth first: every preference's load / save.
  void loadAll();
  void saveAll();
  // Every preference on a page applies it (editor: the open editor, or null).
  void applyAllPages(CmObject* editor);
  // Makes "GPreferenceEditor" by name, tells it kEditorSetup ("Tree": the tree, not owned;
  // "FocusIndex" (64-bit integer): findFocusIndex(path)), runs it through the modal seam and releases it. False
  // without the class.
  static constexpr const char* kEditorSetup = "Preference Editor Setup";
  bool runEditor(const char* path);
  // The position among the folder entries (depth first, root excluded) of the first one that
  // holds an object or has children and whose path (names below the root joined by "-")
  // equals path, case aside; -1 for none or an empty path.
  int32_t findFocusIndex(const char* path) const;

  // The category entry at the path; create makes missing folders. Null when none.
  GTreeEntry* findCategory(const char* const* path, bool create);
  GTree* getTree() const { return tree_; }  // lent

 private:
  GTree* tree_ = nullptr;  // owned
};
