// FNode: a named tree node that owns its children and keeps sibling identifiers unique.
// FTree: the base of objects that own such a tree. FNodeID: a byte-string identifier.
#pragma once

#include "framework/base/Arrays.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/io/MemoryStream.h"

class FNode : public CmObject {
  CM_CLASS(FNode, CmObject)
 public:
  static constexpr int kMaxSuffix = 99999999;

  FNode() = default;
  // The identifier is made unique among the parent's children; the node is not added to them.
  FNode(const char* id, FNode* parent);
  // A copy of the identifier and of the subtree (children cloned), without a parent.
  FNode(const FNode& other);
  ~FNode() override;
  CmObject* clone() const override { return new FNode(*this); }

  virtual bool hasSameID(const FNode* other) const;
  virtual const CmText& getID() const { return id_; }
  // Siblings' identifiers stay unique: "text 2", "text 3" ... are tried.
  virtual void setID(const char* text);
  // Backslash-separated identifiers from below relativeTo (or the root) down to this node.
  virtual void getPath(CmTextBase& out, const FNode* relativeTo) const;
  // By identifier, then by the untranslated key whose translation is the text.
  virtual FNode* findChildByName(const char* text) const;
  virtual FNode* getParent() const { return parent_; }
  virtual int childCount() const { return children_ ? children_->getCount() : 0; }
  virtual FNode* childAt(int index) const;
  // The node takes over the caller's reference.
  virtual bool addChild(FNode* child);
  // A negative index appends.
  virtual bool insertChild(FNode* child, int index);
  // Detaches without releasing: the reference goes back to the caller.
  virtual bool removeChild(FNode* child);
  virtual int indexOfChild(const FNode* child) const;
  virtual void removeAllChildren();
  virtual int indexInParent() const;

  FNode* findChild(const char* text) const;

  // "IDString" and the object list "Children".
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  // The reverse of the translation table, which findChildByName tries after the text itself
  // (the application library installs it); null uninstalls.
  using Untranslator = const char* (*)(const char* translated);
  static void setUntranslator(Untranslator untranslator);

 private:
  void attach(FNode* child);
  bool makeChildren();

  CmText id_;
  FNode* parent_ = nullptr;       // not a reference
  CmArray* children_ = nullptr;  // owning
};

class FTree : public CmObject {
  CM_CLASS(FTree, CmObject)
 public:
  CmObject* clone() const override { return new FTree; }
  virtual FNode* getRoot() const { return nullptr; }
};

class FNodeID : public FMemoryStream {
  CM_CLASS(FNodeID, FMemoryStream)
 public:
  FNodeID() = default;
  // Rewinds the source and copies its bytes and byte order.
  FNodeID(const FNodeID& other);
  CmObject* clone() const override { return new FNodeID(*this); }
};
