/*
 * Keeps a tree of named nodes in which a parent owns its children and siblings do not share an
 * identifier. Children join through addChild or insertChild, which both call attach; it sets the
 * parent link and sends a clashing identifier back through setID for a numbered one. The parent
 * link is a plain pointer, so the removing methods clear it before a child leaves the array.
 * Saving and restoring walk the same child list.
 */
#include "framework/io/Node.h"

#include <cstdio>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/io/Attributes.h"

CM_REGISTER_CLASS(FNode, CmObject, 0);
CM_REGISTER_CLASS(FTree, CmObject, 0);
CM_REGISTER_CLASS(FNodeID, FMemoryStream, 0);

namespace {

FNode::Untranslator gUntranslator = nullptr;

}  // namespace

void FNode::setUntranslator(Untranslator untranslator) { gUntranslator = untranslator; }

FNode::FNode(const char* id, FNode* parent) : parent_(parent) { setID(id); }

// clone is virtual, so each child keeps its own class, and addChild takes over the new reference.
// The copy's parent_ stays null.
FNode::FNode(const FNode& other) : CmObject(), id_(other.id_) {
  for (int i = 0; i < other.childCount(); ++i)
    addChild(static_cast<FNode*>(other.childAt(i)->clone()));
}

FNode::~FNode() {
  removeAllChildren();
  if (children_) children_->release();
}

bool FNode::hasSameID(const FNode* other) const {
  return other && id_.compare(other->id_, kCaseDefault) == 0;
}

void FNode::setID(const char* text) {
  if (!text) {
    id_.assign("");
    return;
  }
  // Without a parent there are no siblings to check. An empty text leaves the identifier as it
  // was.
  if (!parent_) {
    if (*text) id_.assign(text);
    return;
  }
  FNode* holder = parent_->findChild(text);
  if (!holder || holder == this) {
    id_.assign(text);
    return;
  }
  char candidate[1024];
  // With siblings "Gain" and "Gain 2", a third node asking for "Gain" finds n = 2 taken and
  // becomes "Gain 3". If the holder of "Gain 2" itself asks for "Gain", the search meets that node
  // at n = 2 and leaves its identifier alone.
  for (int n = 2; n < kMaxSuffix; ++n) {
    snprintf(candidate, sizeof candidate, "%s %d", text, n);
    holder = parent_->findChild(candidate);
    if (holder == this) return;
    if (!holder) {
      id_.assign(candidate);
      return;
    }
  }
}

void FNode::getPath(CmTextBase& out, const FNode* relativeTo) const {
  out.assign("");
  // The node without a parent ends the recursion with an empty text, so its identifier is not part
  // of the path: B under A under the root gives "A\B", or "B" relative to A.
  if (!parent_ || this == relativeTo) return;
  CmText path;
  parent_->getPath(path, relativeTo);
  if (path.length() > 0) {
    path.append("\\");
    path.append(id_);
    out.assign(path);
  } else {
    out.assign(id_);
  }
}

FNode* FNode::findChild(const char* text) const {
  if (!text) return nullptr;
  for (int i = 0; i < childCount(); ++i) {
    FNode* child = childAt(i);
    if (child && child->id_.compare(text, kCaseDefault) == 0) return child;
  }
  return nullptr;
}

FNode* FNode::findChildByName(const char* text) const {
  if (FNode* found = findChild(text)) return found;
  const char* key = gUntranslator && text ? gUntranslator(text) : nullptr;
  return key ? findChild(key) : nullptr;
}

FNode* FNode::childAt(int index) const {
  return children_ ? static_cast<FNode*>(children_->at(index)) : nullptr;
}

bool FNode::makeChildren() {
  if (!children_) {
    children_ = new CmArray(5, 5);
    children_->setOwnership(CmContainer::kOwning);
  }
  return true;
}

void FNode::attach(FNode* child) {
  // The parent link must be set first, because setID looks for clashes among the parent's
  // children.
  child->parent_ = this;
  for (int i = 0; i < childCount(); ++i) {
    FNode* other = childAt(i);
    if (other != child && other->hasSameID(child)) {
      // The copy keeps the requested text apart from id_, which setID rewrites. One call is
      // enough, as setID checks against all siblings.
      CmText own(child->id_);
      child->setID(own.text());
      return;
    }
  }
}

bool FNode::addChild(FNode* child) {
  if (!child || !makeChildren()) return false;
  // A child already in the list is not attached or added again.
  if (children_->contains(child)) return true;
  attach(child);
  return children_->add(child);
}

bool FNode::insertChild(FNode* child, int index) {
  if (!makeChildren()) return false;
  if (child) attach(child);
  int count = children_->getCount();
  if (index < 0 || index > count) index = count;
  return children_->insertAt(index, child);
}

bool FNode::removeChild(FNode* child) {
  if (!child || !children_) return false;
  int index = children_->indexOfIdentical(child);
  if (index < 0) return false;
  child->parent_ = nullptr;
  child->addRef();  // the array releases its reference; the caller gets it back
  return children_->removeAt(index);
}

int FNode::indexOfChild(const FNode* child) const {
  if (!children_ || !child) return -1;
  // Matches with isEqual, whereas removeChild looks for the identical object.
  for (int i = 0; i < children_->getCount(); ++i) {
    CmObject* element = children_->at(i);
    if (element && element->isEqual(child)) return i;
  }
  return -1;
}

void FNode::removeAllChildren() {
  if (!children_) return;
  // Going backwards keeps the remaining indices valid. The parent link is cleared because a child
  // with other references can outlive this node.
  for (int i = children_->getCount() - 1; i >= 0; --i) {
    if (FNode* child = childAt(i)) child->parent_ = nullptr;
    children_->removeAt(i);
  }
}

int FNode::indexInParent() const { return parent_ ? parent_->indexOfChild(this) : -1; }

bool FNode::storeState(FAttributeStore& attributes) {
  attributes.setStringRef("IDString", id_.text() ? id_.text() : "");
  for (int i = 0; i < childCount(); ++i) attributes.appendObject("Children", childAt(i), false);
  return true;
}

bool FNode::restoreState(FAttributeStore& attributes) {
  while (CmObject* child = attributes.nextObject("Children", "FNode"))
    addChild(static_cast<FNode*>(child));
  CmText id;
  // Assigned directly rather than through setID, so no sibling check takes place here; addChild
  // does that when a parent adopts the node.
  if (attributes.getString("IDString", id)) id_.assign(id);
  return true;
}

FNodeID::FNodeID(const FNodeID& other) : FMemoryStream() {
  auto& source = const_cast<FNodeID&>(other);
  source.rewind();
  copyFrom(source);
  setByteSwap(other.getByteSwap());
  rewind();
}
