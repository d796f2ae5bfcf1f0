/*
 * Builds handlers out of other handlers and exposes a controller's values to components. One class
 * passes each call to a single target, one asks a list in order until an answer settles the
 * question, and one keeps named, retained sub-controllers that are found by name or by dotted
 * path. Messages run through the same tree, and the answer codes decide whether the next handler
 * still sees them. The value owner has no count of its own: it borrows the lifetime of the object
 * its handler names.
 */
#include "framework/views/values/Handler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/base/MetaClass.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(FControllerEntry, CmObject, 0);

const FUID IValueOwner::kIid(0xB08C9B01, 0xB808459F, 0x8916F3C8, 0x44E358B1);

// ---- UForwardingHandler

void UForwardingHandler::retainHandler() {
  // References land on the target itself, so a retain and its release must happen under the same
  // target.
  if (target_) target_->retainHandler();
}
void UForwardingHandler::releaseHandler() {
  if (target_) target_->releaseHandler();
}
CmObject* UForwardingHandler::getObject() { return target_ ? target_->getObject() : nullptr; }
int UForwardingHandler::handleMessage(FMessage& message) {
  return target_ ? target_->handleMessage(message) : kNotHandled;
}
UValue* UForwardingHandler::findValue(const char* name) {
  return target_ ? target_->findValue(name) : nullptr;
}
bool UForwardingHandler::testCondition(const char* condition) {
  return target_ && target_->testCondition(condition);
}
UHandlerBase* UForwardingHandler::getSubController(const char* name) {
  return target_ ? target_->getSubController(name) : nullptr;
}
CmObject* UForwardingHandler::createView(UIDescriptionElement* element, CmObject* description) {
  return target_ ? target_->createView(element, description) : nullptr;
}
CmObject* UForwardingHandler::viewCreated(CmObject* view, UIDescriptionElement* element) {
  // Without a target the view itself comes back, not null, because callers take the answer as the
  // view to use.
  return target_ ? target_->viewCreated(view, element) : view;
}
void UForwardingHandler::templateViewCreated(CmObject* view,
                                             UIDescriptionElement* templateElement) {
  if (target_) target_->templateViewCreated(view, templateElement);
}

// ---- UHandlerBroadcaster

UHandlerBroadcaster::UHandlerBroadcaster(UHandlerBase* first, bool retain) : retain_(retain) {
  // Reads retain_, which the initializer list has already set; a null first handler leaves the
  // list empty.
  addHandler(first);
}

UHandlerBroadcaster::~UHandlerBroadcaster() {
  // Gives back the one reference that addHandler took for each list position.
  if (retain_)
    for (UHandlerBase* handler : handlers_) handler->releaseHandler();
}

void UHandlerBroadcaster::addHandler(UHandlerBase* handler) {
  if (!handler) return;
  // Duplicates are kept: a handler added twice is asked twice and, with retain_, holds two
  // references.
  handlers_.push_back(handler);
  if (retain_) handler->retainHandler();
}

void UHandlerBroadcaster::removeHandler(UHandlerBase* handler) {
  // Takes out the first occurrence only, with one release, which matches one addHandler call.
  auto at = std::find(handlers_.begin(), handlers_.end(), handler);
  if (at == handlers_.end()) return;
  handlers_.erase(at);
  if (retain_) handler->releaseHandler();
}

void UHandlerBroadcaster::releaseHandler() {
  // The count starts at 1 for the creator, so a counted broadcaster must come from new, and the
  // creator's own release is what finally deletes it.
  if (--refCount_ == 0) delete this;
}

CmObject* UHandlerBroadcaster::getObject() {
  return handlers_.empty() ? nullptr : handlers_.front()->getObject();
}

int UHandlerBroadcaster::handleMessage(FMessage& message) {
  // Any non-zero answer ends the walk, so kHandledShared stops here too, unlike in
  // UControllerCollection.
  for (UHandlerBase* handler : handlers_)
    if (int answer = handler->handleMessage(message)) return answer;
  return kNotHandled;
}

UValue* UHandlerBroadcaster::findValue(const char* name) {
  for (UHandlerBase* handler : handlers_)
    if (UValue* value = handler->findValue(name)) return value;
  return nullptr;
}

bool UHandlerBroadcaster::testCondition(const char* condition) {
  for (UHandlerBase* handler : handlers_)
    if (handler->testCondition(condition)) return true;
  return false;
}

UHandlerBase* UHandlerBroadcaster::getSubController(const char* name) {
  for (UHandlerBase* handler : handlers_)
    if (UHandlerBase* sub = handler->getSubController(name)) return sub;
  return nullptr;
}

CmObject* UHandlerBroadcaster::createView(UIDescriptionElement* element, CmObject* description) {
  for (UHandlerBase* handler : handlers_)
    if (CmObject* view = handler->createView(element, description)) return view;
  return nullptr;
}

CmObject* UHandlerBroadcaster::viewCreated(CmObject* view, UIDescriptionElement* element) {
  for (UHandlerBase* handler : handlers_) {
    CmObject* answer = handler->viewCreated(view, element);
    // A null answer also differs from the view, so it ends the walk and is returned.
    if (answer != view) return answer;
  }
  return view;
}

void UHandlerBroadcaster::templateViewCreated(CmObject* view,
                                              UIDescriptionElement* templateElement) {
  // There is no answer to stop on, so each handler is told.
  for (UHandlerBase* handler : handlers_) handler->templateViewCreated(view, templateElement);
}

// ---- FControllerEntry

FControllerEntry::FControllerEntry(const char* name, UHandlerBase* handler)
    : name_(name), handler_(handler) {
  if (handler_) handler_->retainHandler();
}

FControllerEntry::FControllerEntry(const FControllerEntry& other)
    : CmObject(), name_(other.name_), handler_(other.handler_) {
  // The copy shares the handler and needs a reference of its own, since both destructors release
  // it.
  if (handler_) handler_->retainHandler();
}

FControllerEntry::~FControllerEntry() {
  if (handler_) handler_->releaseHandler();
}

// ---- UControllerCollection

UControllerCollection::~UControllerCollection() {
  for (FControllerEntry* entry : entries_) entry->release();
}

UHandlerBase* UControllerCollection::addController(const char* name, UHandlerBase* handler) {
  // The collection owns the entry's first reference, and the entry retains the handler. A null
  // handler is stored as well, which is why the dispatch below tests for it.
  entries_.push_back(new FControllerEntry(name, handler));
  return handler;
}

void UControllerCollection::removeController(UHandlerBase* handler) {
  for (auto at = entries_.begin(); at != entries_.end(); ++at) {
    if ((*at)->getHandler() == handler) {
      // The pointer is saved because erase invalidates the iterator. The release comes last, so if
      // it destroys the handler, the list no longer holds the entry. Further entries with the same
      // handler stay.
      FControllerEntry* entry = *at;
      entries_.erase(at);
      entry->release();
      return;
    }
  }
}

UHandlerBase* UControllerCollection::getSubController(const char* name) {
  if (!name || !*name) return nullptr;
  // For "a.b" this collection is asked for "a", and the handler it finds is asked for "b". An
  // empty part, as in "a..b", finds nothing in a collection and ends the path.
  if (dottedNames_ && std::strchr(name, '.')) {
    UHandlerBase* found = this;
    std::string path(name);
    size_t start = 0;
    while (found) {
      size_t point = path.find('.', start);
      std::string part = path.substr(start, point == std::string::npos ? std::string::npos
                                                                        : point - start);
      // A part holds no point, so the collection answers it by whole entry name.
      found = found->getSubController(part.c_str());
      if (point == std::string::npos) break;
      start = point + 1;
    }
    // A failed path falls through to the whole name, so an entry that is itself called "a.b" can
    // still be found.
    if (found) return found;
  }
  // With duplicate names the entry added first wins.
  for (FControllerEntry* entry : entries_)
    if (entry->getName().compare(name) == 0) return entry->getHandler();
  return nullptr;
}

int UControllerCollection::handleMessage(FMessage& message) {
  // A message sent back here by a handler during dispatch is answered as not handled, which breaks
  // endless recursion.
  if (busy_) return kNotHandled;
  busy_ = true;
  bool shared = false;
  int answer = kNotHandled;
  // A handler may remove entries while it runs: walk a copy.
  std::vector<FControllerEntry*> entries(entries_);
  // The extra references keep the copied entries, and through them their handlers, alive until the
  // walk ends. An entry removed meanwhile still gets this message.
  for (FControllerEntry* entry : entries) entry->addRef();
  for (FControllerEntry* entry : entries) {
    UHandlerBase* handler = entry->getHandler();
    int result = handler ? handler->handleMessage(message) : kNotHandled;
    if (result == kHandled) {
      answer = kHandled;
      break;
    }
    // Remembered while the walk goes on: answers 0, 2, 0 give 2, but 2 followed by 1 gives 1.
    if (result == kHandledShared) shared = true;
  }
  for (FControllerEntry* entry : entries) entry->release();
  busy_ = false;
  if (answer == kHandled) return kHandled;
  return shared ? kHandledShared : kNotHandled;
}

// ---- UValueOwnerAccess

FResult FW_COMCALL UValueOwnerAccess::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == IValueOwner::kIid) {
    // The reference for the caller is counted on the controller's object, so holding this
    // interface keeps the controller alive.
    addRefThunk();
    *object = static_cast<IValueOwner*>(this);
    return kResultOk;
  }
  // Other ids go to the object, so a component can get from the value owner back to the
  // controller's other interfaces.
  CmObject* owner = handler_->getObject();
  return owner ? owner->queryInterface(id, object) : kNoInterface;
}

uint32_t FW_COMCALL UValueOwnerAccess::addRefThunk() {
  CmObject* owner = handler_->getObject();
  // A handler without an object is not counted; the constant 1 only tells the caller that it still
  // exists.
  return owner ? uint32_t(owner->addRef()) : 1;
}

uint32_t FW_COMCALL UValueOwnerAccess::releaseThunk() {
  CmObject* owner = handler_->getObject();
  return owner ? uint32_t(owner->release()) : 1;
}

IValue* FW_COMCALL UValueOwnerAccess::getValueByName(const char* name) {
  UValue* value = handler_->findValue(name);
  return value ? getValueInterface(value) : nullptr;
}
