// Drops from other programs: UDataPackage, the dragged items; UDropTarget, the OLE drop target
// each framework window registers, which builds a package from the other program's data
// (files, else text) and hands enter, over, leave and drop to the views under the mouse.
#pragma once

#include <vector>

#include "framework/views/Window.h"

struct IDataObject;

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

  // The files of the data's file list as path objects (folders flagged as folders), else its
  // text as one CmString; an empty package when it offers neither.
  static UDataPackage* fromDataObject(IDataObject* data);

 private:
  std::vector<CmObject*> items_;
};

// A new drop target (an IDropTarget, one reference for the caller) for the window, or for the
// desktop on the frame window. Points reach the views in their own coordinates (the desktop's
// are screen coordinates); a view whose acceptDrag answers true becomes the target before its
// sub-views, its dragOver decides whether a drop is possible, and its drop what happened.
FUnknown* createDropTarget(UView* window);
// The package of the drag now over a drop target, or null.
UDataPackage* getCurrentDropPackage();
