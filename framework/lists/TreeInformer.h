// GTreeInformer: the delegate between one GTree and the viewers that show it (titles, folders,
// loading, sorting, data-side vetoes, the change broadcast and the shared look).
// GTreeObjectsInformer asks a list of member informers in turn. GTreeViewerBase: what the
// informer needs of a tree viewer.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/controls/ValueProxy.h"
#include "framework/editing/Viewer.h"
#include "framework/lists/Selection.h"
#include "framework/views/Colors.h"
#include "framework/views/View.h"

class CmContainer;
class GSelection;
class GTree;
class GTreeEntry;
class GTreeInformer;
class GTreeSelection;
class UBrush;
class UColumnList;
class UDrawPort;
class UFont;
class URect;
class UDragPack;
class UScheme;
class UTextDisplay;
class UValue;

// A viewer that shows rows of a tree through an informer. It registers with the informer for
// its life; its selection is a tree selection. The viewer flags add kEntrySelectedNotice and
// kFillSelectedRows to GViewer's.
class GTreeViewerBase : public GViewer, public UTypeAheadSource {
  CM_CLASS(GTreeViewerBase, GViewer)
 public:
  static constexpr int32_t kFillSelectedRows = 0x8;     // folder viewers fill whole rows
  static constexpr int32_t kEntrySelectedNotice = 0x10;  // a selected row sends "Entry Selected"

  GTreeViewerBase() : GTreeViewerBase(URect(), nullptr) {}
  GTreeViewerBase(const URect& frame, GTreeInformer* informer);
  GTreeViewerBase(const GTreeViewerBase&) = delete;
  GTreeViewerBase& operator=(const GTreeViewerBase&) = delete;
  ~GTreeViewerBase() override;

  GTreeInformer* getInformer() const { return informer_; }
  // Lent; a tree selection of this viewer.
  GTreeSelection* getSelection() override;
  // A new tree selection of this viewer, owned by the caller.
  GSelection* createSelection() override { return new GTreeSelection(this); }
  // Makes the entries the selection; true when something was selected.
  virtual bool selectEntries(CmContainer& entries);
  // Reports a temporary value with the tag and value 1 to the window as changed.
  void pressWindowDefault(int32_t tag);

  // The type-ahead walks the rows by index (none here; concrete viewers answer).
  const char* firstTypeAheadText(int32_t&, void*&) override { return nullptr; }
  const char* nextTypeAheadText(int32_t&, void*) override { return nullptr; }
  void selectTypeAheadRow(int32_t, void*) override {}

  // Edit states.
  static constexpr int32_t kNotEditing = -1;
  static constexpr int32_t kRenaming = -1000;

  // Row geometry the shared interaction asks of each viewer.
  // The label (icon and title) of the entry's row; false when the entry has no row.
  virtual bool entryLabelRect(GTreeEntry*, URect&) { return false; }
  virtual int32_t iconWidth(GTreeEntry*) { return 0; }
  // The right edge a rename control reaches at least, given where the title ends.
  virtual int32_t renameRight(int32_t titleEnd) { return titleEnd; }
  // Refits the viewer after an entry changed its name.
  virtual void refit() {}
  // Shift, Ctrl and plain presses on rows; true when the press needs nothing more.
  virtual bool handleSelectClick(const UPoint&) { return false; }

  // Renaming in place: an edit control over the entry's title.
  bool beginRename(GTreeEntry* entry);
  void setEditTarget(GTreeEntry* entry, int32_t column);
  // Ends the current edit (committing unless its value is disabled) and installs the control
  // (the viewer takes its own reference), or none.
  void setEditControl(UTextDisplay* control);
  bool beginEditWith(UTextDisplay* control, const URect& rect, int32_t state);
  UTextDisplay* getEditControl() const { return editControl_; }
  GTreeEntry* getEditEntry() const { return editEntry_; }
  int32_t getEditColumn() const { return editColumn_; }
  int32_t getEditState() const { return editState_; }

  // Drags the selection; false when nothing is selected.
  bool startDrag();

  int notify(FMessage& message) override;

 protected:
  // The edit control's own notices (post its reset unless noReset) and its value's (renames);
  // true when the sender was one of them.
  bool editControlChanged(CmObject* sender, int32_t hint, bool noReset);
  // The objects a package brings: this viewer's own selection, else the package's first
  // selection, else its items last first.
  void collectDragged(UDragPack* pack, CmContainer& out);
  // The own selection as dragged (owned by the caller): objects here, entries in flat viewers.
  virtual CmIterator* newDraggedIterator();

  UTextDisplay* editControl_ = nullptr;  // counted; also a sub-view
  GTreeEntry* editEntry_ = nullptr;
  int32_t editColumn_ = 0;
  int32_t editState_ = kNotEditing;
  int32_t pendingEditRow_ = -1;
  URect editRect_;

 private:
  bool renameFromValue(UValue* value);

  GTreeInformer* informer_;  // one reference
};

// The informer's look; reset from the application scheme.
struct GTreeLook {
  UColor focusColor;
  UColor selectionColor;
  UColor expanderFillColor;
  UColor dropTargetColor;
  UColor folderFillColor;
  UColor lineColor;
  UColor spareColor;
  UColor gridColor;
  UColor highlightTextColor;
  int32_t closedFolderIcon = 0;
  int32_t openFolderIcon = 0;
  UBrush* backgroundBrush = nullptr;  // owned
  UFont* font = nullptr;              // owned
  UScheme* scheme = nullptr;  // one reference: it outlives a change of the application scheme

  explicit GTreeLook(UScheme* fromScheme);
  GTreeLook(const GTreeLook& other);
  GTreeLook& operator=(const GTreeLook&) = delete;
  ~GTreeLook();
  void reset();
};

class GTreeInformer : public CmObject {
  CM_CLASS(GTreeInformer, CmObject)
 public:
  enum Options : int32_t {
    kNoRename = 0x1,
    kNoMoves = 0x2,  // also: entries are never dragged out of a viewer
    kNoOpen = 0x4,
    kCopyPaste = 0x8,
    kMixedParents = 0x10,
  };
  // The hint bits of the viewers' update.
  static constexpr int32_t kRedrawHint = 0x100;
  static constexpr int32_t kReloadHint = 0x200;

  GTreeInformer() : GTreeInformer(nullptr, 0) {}
  // Becomes the tree's informer when it has none; holds one reference on the tree.
  GTreeInformer(GTree* tree, int32_t options);
  GTreeInformer(const GTreeInformer& other);
  GTreeInformer& operator=(const GTreeInformer&) = delete;
  ~GTreeInformer() override;
  CmObject* clone() const override { return new GTreeInformer(*this); }

  virtual const char* getTitle(CmObject* object);
  virtual bool renameObject(GTreeEntry* entry, const char* text);
  virtual int getObjectIcon(CmObject* object, bool open, int32_t& icon);
  virtual bool getEntryIcon(GTreeEntry* entry, bool open, int32_t& icon);
  virtual bool drawCell(GTreeEntry* entry, UDrawPort& port, const URect& cell, int column, int row);
  virtual bool setupColumns(CmObject* object, UColumnList* columns, bool flag);
  virtual bool isColumnSelectable(int column);
  virtual bool beginEdit(GTreeEntry* entry, const URect& cell, int column,
                         GTreeViewerBase* viewer, int mode);
  virtual bool endEdit(GTreeEntry* entry, int column, UValue* value, const URect* cell);
  // Whether the object is a folder below the parent.
  virtual bool canHaveChildren(CmObject* object, GTreeEntry* parent);
  virtual bool isEntryVisible(GTreeEntry* entry);
  // Out flags: 0x1 inverts the tree's default sorting, 0x2 keeps the given order.
  virtual bool getObjectChildren(CmObject* object, CmContainer& out, int& flags);
  virtual bool getEntryChildren(GTreeEntry* entry, CmContainer& out, int& flags);
  // -1: not known.
  virtual int countChildren(CmObject* object, bool foldersOnly);
  // The tree's data-side checks and changes.
  virtual bool canAddObjects(CmContainer* objects, GTreeEntry* parent);
  virtual bool canRemoveObject(CmObject* object, intptr_t flag);
  virtual bool moveObjects(CmContainer* objects, CmObject* from, CmObject* to);
  virtual int removeEntries(CmContainer& entries);
  virtual bool acceptDrop(CmContainer& objects, GTreeEntry* target);
  virtual bool convertDropped(CmContainer& in, CmContainer& out);
  // object null: does the target take drops at all.
  virtual bool canDrop(CmObject* object, CmObject* target);
  virtual bool removeObjects(CmContainer* objects, CmObject* parent);
  virtual bool canRename(CmObject* object);
  virtual int getNameColumn();
  virtual bool expanderClicked(GTreeEntry* entry);
  virtual int compareEntries(GTreeEntry* a, GTreeEntry* b);
  virtual void saveSelection(GSelection* selection, CmContainer& keys);
  virtual int getEntryKey(GTreeEntry* entry);
  virtual GTreeEntry* findEntryByKey(GTreeEntry* folder, int key);
  virtual void restoreSelection(GSelection* selection, GTreeEntry* folder, CmContainer& keys);
  virtual void hover(GTreeEntry* entry, int row, int column);
  virtual CmObject* objectForSelection(CmObject* object);
  virtual GTree* getTree() const { return tree_; }
  virtual void selectionChanged(GTreeViewerBase* viewer);

  // Tells every viewer (hint 0x100 redraw, 0x200 reload); x is an entry or a data object.
  int entryChanged(CmObject* x, bool redraw, bool reload);
  // Adds the viewers' selections (data objects or entries) that out lacks; true when out grew.
  bool collectSelection(CmContainer& out, bool objectsOnly, GTreeViewerBase* viewer = nullptr);
  // Asks each viewer to select the entries; true when one did.
  bool selectEntries(CmContainer& entries);
  GTreeViewerBase* getViewer(int index) const;
  int countViewers() const { return viewers_.getCount(); }
  void addViewer(GTreeViewerBase* viewer) { viewers_.append(viewer); }
  void removeViewer(GTreeViewerBase* viewer) { viewers_.remove(viewer); }
  CmObject* findDataObject(const CmObject* object, const char* className) const;

  int32_t getOptions() const { return options_; }
  // Sets (on) or clears the option bits.
  void setOption(int32_t bits, bool on);
  GTreeEntry* getDropTarget() const { return dropTarget_; }
  void setDropTarget(GTreeEntry* entry) { dropTarget_ = entry; }  // lent
  GTreeLook& getLook() { return look_; }
  const UBrush& getBackgroundBrush() const;
  // A shared copy, valid until the next call; highlighted drawing takes the highlight colour.
  const UFont& getFont() const;
  void setBackgroundBrush(const UBrush& brush);
  void setBackgroundColor(const UColor& colour);
  void setFont(const UFont& font);
  void setFolderIcons(int32_t closed, int32_t open);
  // Set by viewers around each selected or drop-target label.
  static void setHighlightedDrawing(bool on);

 private:
  GTree* tree_ = nullptr;  // one reference
  GTreeEntry* dropTarget_ = nullptr;
  int32_t options_ = 0;
  CmLinkedList viewers_;
  GTreeLook look_;
};

// The first entry data object at or above the entry that is of the class.
CmObject* findDataObjectAbove(const GTreeEntry* entry, const char* className);

class GTreeObjectsInformer : public GTreeInformer {
  CM_CLASS(GTreeObjectsInformer, GTreeInformer)
 public:
  GTreeObjectsInformer() : GTreeObjectsInformer(nullptr, 0) {}
  GTreeObjectsInformer(GTree* tree, int32_t options);
  GTreeObjectsInformer(const GTreeObjectsInformer& other);
  ~GTreeObjectsInformer() override;
  CmObject* clone() const override { return new GTreeObjectsInformer(*this); }

  const char* getTitle(CmObject* object) override;
  bool renameObject(GTreeEntry* entry, const char* text) override;
  int getObjectIcon(CmObject* object, bool open, int32_t& icon) override;
  bool getEntryIcon(GTreeEntry* entry, bool open, int32_t& icon) override;
  bool drawCell(GTreeEntry* entry, UDrawPort& port, const URect& cell, int column, int row) override;
  bool setupColumns(CmObject* object, UColumnList* columns, bool flag) override;
  bool beginEdit(GTreeEntry* entry, const URect& cell, int column, GTreeViewerBase* viewer,
                 int mode) override;
  bool endEdit(GTreeEntry* entry, int column, UValue* value, const URect* cell) override;
  bool canHaveChildren(CmObject* object, GTreeEntry* parent) override;
  bool isEntryVisible(GTreeEntry* entry) override;
  bool getObjectChildren(CmObject* object, CmContainer& out, int& flags) override;
  int countChildren(CmObject* object, bool foldersOnly) override;
  bool canRename(CmObject* object) override;

  // Takes over the caller's reference; false for null.
  virtual bool addInformer(GTreeInformer* member);

 private:
  template <class Ask>
  bool anyMember(Ask ask) const;

  CmLinkedList members_;  // owning
};
