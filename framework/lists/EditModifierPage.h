// The page "Tool Modifiers" that reassigns the edit modifiers: GEditModifierView (the sets, the
// entries of the selected set, the keys held now and "Assign"), GEditModifierMatrixDef (the
// entries matrix of one set) and GEditModifierPreference (the page's preference: an edited copy
// of the program-wide pool, applied, reverted and stored in the settings file "Edit Modifiers").
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/Preferences.h"
#include "framework/views/View.h"

class CmTextBase;
class GEditModifierPool;
class GEditModifiers;
class UStringList;
class UMatrixView;
class UTextDisplay;
class UTextButton;

// Shows one set in a two-column matrix: the entry's translated name, its keys or "(none)".
class GEditModifierMatrixDef : public UMatrixDef {
 public:
  GEditModifierMatrixDef() = default;
  GEditModifierMatrixDef(const GEditModifierMatrixDef& other);
  GEditModifierMatrixDef& operator=(const GEditModifierMatrixDef&) = delete;
  ~GEditModifierMatrixDef() override;
  CmObject* clone() const override { return new GEditModifierMatrixDef(*this); }

  // Shows the set (a reference is held; null shows none): one row an entry, row 0 selected.
  void showSet(GEditModifiers* set);
  GEditModifiers* getSet() const { return set_; }
  // Gives the selected row's entry the bits. Another entry with the same bits (not 0) is a
  // conflict: the user is asked once; "Overwrite" (answer 1) takes its bits away first, any
  // other answer changes nothing and is returned. 0 without a shown set or a selected row;
  // 1 when assigned.
  int32_t assign(int32_t bits);

  bool drawCell(UDrawPort& port, const URect& cellRect, int column, int row) override;
  // The entry's translated name.
  const char* getRowText(int row) override;
  // The text of a cell: column 0 the translated name, column 1 the keys or "(none)".
  bool getCellText(int column, int row, CmTextBase& out) const;

 private:
  GEditModifiers* set_ = nullptr;  // counted
};

class GEditModifierView : public UView {
  CM_CLASS(GEditModifierView, UView)
 public:
  static constexpr int32_t kSetListTag = 1000;
  static constexpr int32_t kAssignTag = 1001;

  GEditModifierView();
  // Builds the page on the pool (a reference is held; null: an empty pool of its own).
  GEditModifierView(const URect& rect, GEditModifierPool* pool);
  GEditModifierView(const GEditModifierView&) = delete;
  GEditModifierView& operator=(const GEditModifierView&) = delete;
  ~GEditModifierView() override;
  CmObject* clone() const override { return nullptr; }

  bool attachedToWindow(UView* parent) override;
  bool detachedFromWindow(UView* parent) override;
  // Shows the keys held now when they changed.
  void onIdle(uint32_t ticks) override;
  // The set list's selection shows its set; "Assign" assigns the keys seen last; the pool
  // redraws the entries.
  void update(CmObject* sender, int32_t hint) override;

  // The set names in pool order; row 0 selected.
  void fillSetList();
  // Takes bits as the keys held now (what the idle tick does with the keyboard's).
  void setCurrentModifiers(int32_t bits);
  int32_t getCurrentModifiers() const { return current_; }

  // Lent.
  GEditModifierPool* getPool() const { return pool_; }
  UStringList* getSetList() const { return setList_; }
  UMatrixView* getEntries() const { return entries_; }
  GEditModifierMatrixDef* getMatrixDef() const { return definition_; }
  UTextDisplay* getModifierDisplay() const { return display_; }
  UTextButton* getAssignButton() const { return assign_; }

 private:
  GEditModifierPool* pool_ = nullptr;  // counted
  UStringList* setList_ = nullptr;
  UMatrixView* entries_ = nullptr;
  GEditModifierMatrixDef* definition_ = nullptr;  // owned by the matrix view
  UTextDisplay* display_ = nullptr;
  UTextButton* assign_ = nullptr;
  int32_t current_ = 0;
};

// The page's preference, named with the translated "Tool Modifiers"; its page operations are
// the editor-value operations below, save and load the settings file.
class GEditModifierPreference : public GPreference {
  CM_CLASS(GEditModifierPreference, GPreference)
 public:
  static constexpr int32_t kMinWidth = 350;

  GEditModifierPreference();
  // The copy holds its own reference to the edited copy and shares the view pointer.
  GEditModifierPreference(const GEditModifierPreference& other);
  GEditModifierPreference& operator=(const GEditModifierPreference&) = delete;
  ~GEditModifierPreference() override;
  CmObject* clone() const override { return new GEditModifierPreference(*this); }

  // The edited copy's state, else the program-wide pool's.
  bool storeState(FAttributeStore& attributes) override;
  // The first call keeps a snapshot of the program-wide pool; restores the edited copy, else
  // the program-wide pool, and redraws the page when shown.
  bool restoreState(FAttributeStore& attributes) override;

  // The edited copy takes the snapshot's values.
  virtual void resetEditorValues();
  // The edited copy's values go into the program-wide pool.
  virtual void applyEditorValues();
  // The page on the edited copy (made when missing), at least kMinWidth wide; one reference for
  // the caller.
  virtual UView* createEditorView(const URect& rect);
  // Releases the edited copy and forgets the page.
  virtual void releaseEditorCopy();
  virtual bool hasEditorView() const { return true; }

  void revertPage() override { resetEditorValues(); }
  void applyPage() override { applyEditorValues(); }
  UView* createView(const URect& rect) override { return createEditorView(rect); }
  void releaseView() override;
  bool hasView() const override { return hasEditorView(); }
  void save() override { saveDefaults(); }
  void load() override { loadDefaults(); }

  // "Edit Modifiers".
  virtual bool getPath(CmTextBase& out) const;
  // Writes / reads the settings file "Edit Modifiers" (root "EditModifiers").
  virtual bool saveDefaults();
  virtual bool loadDefaults();
  // The translated "Tool Modifiers".
  const char* getTitle() const;

  GEditModifierPool* getEditedCopy() const { return copy_; }  // lent
  GEditModifierView* getView() const { return view_; }

  // The snapshot of the pool made by the first restore (lent; null before).
  static GEditModifierPool* getSnapshot();
  // Releases the snapshot (its shut-down hook does this).
  static bool releaseSnapshot();

 private:
  GEditModifierPool* copy_ = nullptr;  // counted
  GEditModifierView* view_ = nullptr;  // not counted
};
