// Drag and drop: UDataPackage, the dragged items; UDragPack, the one drag of the process (an
// internal drag made by its source view, or a package built from another program's data);
// the OLE objects around it (drop source, data object, format enumerator) and UDropTarget,
// which each framework window registers and which hands enter, over, leave and drop to the
// views under the mouse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/views/ScrollView.h"
#include "framework/views/Window.h"

struct IDataObject;
struct IDropSource;
struct IEnumFORMATETC;
struct IUnknown;
class UDragPack;

// An ordered list of items, one reference each.
class UDataPackage : public CmObject {
  CM_CLASS(UDataPackage, CmObject)
 public:
  UDataPackage() = default;
  UDataPackage(const UDataPackage& other);
  ~UDataPackage() override;
  UDataPackage& operator=(const UDataPackage&) = delete;
  CmObject* clone() const override { return new UDataPackage(*this); }

  virtual void removeAll();
  // Null is not added.
  virtual bool add(CmObject* item);
  virtual int32_t getCount() const { return int32_t(items_.size()); }
  // The item at the index when it is of the class (any class when null); null otherwise.
  virtual CmObject* getItem(int32_t index, const char* className = nullptr) const;

  // Dropped paths are kept as they are.
  void convertPaths() {}

  // A package of another program's data, made the current drag (one reference for the caller,
  // which the drag's leave releases): the files of its file list as path objects (folders
  // flagged as folders, shortcuts resolved), else its text as one CmString; no items when it
  // offers neither.
  static UDragPack* fromDataObject(IDataObject* data);

 private:
  std::vector<CmObject*> items_;
};

// The names of a DROPFILES block of size bytes, read no further than the block: a record whose
// file-list offset lies outside it gives none; the list ends at an empty name, at a name not
// ended inside the block, or after maxNames. Wide names are converted to the ANSI code page;
// names of kMaxPath characters or more, or that do not convert, are left out.
std::vector<std::string> readDropFileNames(const void* block, size_t size, size_t maxNames = 16384);
// A DROPFILES block of the ANSI paths: the 20-byte record, each path with its zero, one more.
std::string makeDropFilesBlock(const std::vector<std::string>& paths);

// Decides copy and constraint from modifier bits (Shift 1, Alt 2, Ctrl 4).
class UDragModifierFilter {
 public:
  virtual ~UDragModifierFilter() = default;
  virtual bool isCopy(int modifiers) = 0;
  virtual bool isConstrained(int modifiers) = 0;
};
using UDragFilter = UDragModifierFilter;

// Draws what is dragged over a target view (target may be null).
class UDragFeedback {
 public:
  virtual ~UDragFeedback() = default;
  virtual void show(UDragPack* pack, UView* target) = 0;
  virtual void hide(UDragPack* pack, UView* target) = 0;
  virtual void move(UDragPack* pack, UView* target, const UPoint& point) = 0;
};

// Feedback of text: the lines (separated by line feeds) drawn bottom-up from the mouse plus an
// offset of (2, -2), each in a box of its size filled with the application scheme's brush 30,
// framed with its pen 31, in its font 2.
class UDragTextFeedback : public UDragFeedback {
 public:
  explicit UDragTextFeedback(const char* text) : text_(text ? text : "") {}
  void show(UDragPack* pack, UView* target) override;
  // Invalidates the last drawn rectangle in the target and forgets it.
  void hide(UDragPack* pack, UView* target) override;
  // Repaints what was drawn last at once, calls beforeDraw, then draws at the point (screen).
  void move(UDragPack* pack, UView* target, const UPoint& point) override;
  // The last drawn rectangle in the target's coordinates (empty when none is shown).
  const URect& getLastRect() const { return last_; }

 protected:
  // Called before drawing; mode 1 for a move.
  virtual void beforeDraw(int /*mode*/, UView* /*view*/, const UPoint& /*point*/) {}

 private:
  std::string text_;
  UPoint offset_{2, -2};
  URect last_;
};

class UDragPack : public UDataPackage {
  CM_CLASS(UDragPack, UDataPackage)
 public:
  enum Options : int32_t { kConstrain = 1, kConstrainToo = 2, kAlwaysConstrain = 4, kCopy = 8 };
  enum Flags : uint32_t {
    kFromOutside = 0x1,
    kConstrainAllowed = 0x2,
    kLockHorizontal = 0x4,  // vertical drag
    kConstrainAllowedToo = 0x8,
    kLockVertical = 0x10,  // horizontal drag
    kTargetAccepts = 0x20,
    kFeedbackShown = 0x40,
    kCopyAllowed = 0x80,
    kConstrainAlways = 0x100,
    kCopyMode = 0x200,
  };
  enum DropResult : int32_t { kNotDropped = 0, kMoved = 1, kCopied = 2 };
  // Modifier bits.
  enum : int { kShift = 1, kAlt = 2, kCtrl = 4 };
  // The view flag of targets that do not scroll while a drag rests over them.
  static constexpr uint32_t kNoAutoScroll = 0x2000;

  // An internal drag from the source view (may be null; the package holds a reference to it),
  // with the first item when given: it becomes the current drag, with a new drop source and
  // data object for the system. The source owns it (one reference) and releases it after
  // doDragDrop.
  UDragPack(CmObject* first, UView* source, int32_t options);
  // A copy of the items, points, rectangle, flags and source (a reference of its own); it owns
  // no feedback, filter, medium or system objects, is not the current drag and has no target.
  UDragPack(const UDragPack& other);
  ~UDragPack() override;
  UDragPack& operator=(const UDragPack&) = delete;
  CmObject* clone() const override { return new UDragPack(*this); }

  int notify(FMessage& message) override;
  // Forgets a target view that goes (hint 2).
  void update(CmObject* changed, int32_t hint) override;
  bool add(CmObject* item) override;

  // The drag now running, or null (not counted).
  static UDragPack* getCurrent();
  // The system objects of the current internal drag, or null (not counted).
  static IDropSource* getDropSource();
  static IDataObject* getDataObject();
  // Off by default; with it on, dropped paths pass convertPaths.
  static void setConvertDroppedPaths(bool on);

  void setDragRect(const URect& rect);
  const URect& getDragRect() const { return dragRect_; }
  // The system drag loop with move and copy allowed; the target view's drop result.
  int32_t doDragDrop();
  bool isSourceView(const UView* view) const { return view == source_; }
  bool isCopy(int modifiers) const;
  bool isConstrained(int modifiers) const;
  // The package owns the object (null: the default frame); a shown feedback switches over.
  void setFeedback(UDragFeedback* feedback);
  UDragFeedback* getFeedback() const { return feedback_; }
  void setFilter(UDragModifierFilter* filter);
  const UPoint& getCurrentPoint() const { return currentPoint_; }
  const UPoint& getStartPoint() const { return startPoint_; }
  uint32_t getFlags() const { return flags_; }
  int getLastModifiers() const { return lastModifiers_; }
  int32_t getDropResult() const { return dropResult_; }
  UView* getTarget() const { return target_; }
  UView* getWindow() const { return window_; }
  IDataObject* getOutsideData() const { return dataObject_; }

  // The drop target's side. enterDrag: window and data object of a drag over a framework
  // window; moveTo tracks the mouse (screen point); dropAt: the target's drop as a DROPEFFECT;
  // leave: the target told, feedback hidden, target and window forgotten.
  void enterDrag(UView* window, IDataObject* data);
  void moveTo(const UPoint& screen);
  // The DROPEFFECT of a drag-over with the system's key state (MK_ bits).
  uint32_t dragOverEffect(uint32_t keyState);
  uint32_t dropAt(const UPoint& screen);
  void leave();

  // The item of name i of the outside file list, else of the outside text; null for none
  // (one reference for the caller).
  CmObject* makeItem(int32_t index);
  // The dotted frame of the drag rectangle around the point, on the whole screen; a second
  // call erases it.
  void drawDragFrame(const UPoint& point);
  void showDefaultFeedback();
  void hideDefaultFeedback();

 private:
  friend class UDataPackage;  // builds outside drags
  UDragPack();
  void setTarget(UView* view);
  bool findTarget(UView* view, const UPoint& screen);
  void forgetTarget();
  void autoScroll(const UPoint& screen);
  UPoint local(const UView* view, const UPoint& screen) const;
  void takeOutsideFiles(IDataObject* data);
  void releaseMedium();

  uint32_t reserved_ = 0;
  int lastModifiers_ = 0;
  UDragFeedback* feedback_ = nullptr;  // owned
  UDragModifierFilter* filter_ = nullptr;  // owned
  uint32_t reserved2_ = 0;
  URect dragRect_{0, 0, 20, 20};
  UPoint currentPoint_;
  UPoint downPoint_;
  UPoint grabOffset_;
  UPoint startPoint_;
  UView* target_ = nullptr;  // a dependant of it while set
  UView* source_ = nullptr;  // one reference
  UView* window_ = nullptr;
  IDataObject* dataObject_ = nullptr;  // not counted: the system holds it through the drag
  UScroller scroller_{20};
  uint32_t flags_ = 0;
  int32_t dropResult_ = kNotDropped;
  void* hdrop_ = nullptr;
  IUnknown* mediumOwner_ = nullptr;
  size_t hdropSize_ = 0;
  std::vector<std::string> dropNames_;
  bool ownsDrag_ = false;  // the process-wide drag belongs to this package
  UPoint framePoint_;      // where the default frame was drawn
};

// The drop source's answers: cancel on Esc, drop when neither the left nor the right button
// is down, else go on; the system's cursors.
int32_t dropSourceContinue(bool escapePressed, uint32_t keyState);
int32_t dropSourceFeedback();
// A new format enumerator over the formats (one reference for the caller).
IEnumFORMATETC* createFormatEnumerator(const std::vector<uint16_t>& formats);
// The formats the current drag can give: CF_TEXT when an item writes as text, CF_HDROP when
// an item is a path.
std::vector<uint16_t> dragFormats(const UDataPackage& package);

// A new drop target (an IDropTarget, one reference for the caller) for the window, or for the
// desktop on the frame window. Points reach the views in their own coordinates (the desktop's
// are screen coordinates); a view whose acceptDrag answers true becomes the target before its
// sub-views, its dragOver decides whether a drop is possible, and its drop what happened.
FUnknown* createDropTarget(UView* window);
// The package of the drag now over a drop target, or null.
UDataPackage* getCurrentDropPackage();
