/*
 * Writes attribute sets and objects as indented XML text and reads them back. The writer walks a
 * set recursively and writes an object in full only at its first occurrence; later ones are just
 * its ID, and objects nested too deeply are queued and written after the content. The reader
 * starts a nested parse for element content, with a context telling what is being filled, and
 * turns objects into instances and IDs into placeholder references. These are linked only after
 * the whole document has been parsed, because an ID may come before its object. Root objects and
 * states must be added before an object document is written, and read before they can be fetched
 * or restored.
 */
#include "framework/io/AttributeArchive.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/base/Buffer.h"
#include "framework/base/MetaClass.h"
#include "framework/io/AttrLists.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Stream.h"
#include "framework/io/Xml.h"

namespace {

// The longest result, -9223372036854775808, has 20 characters and fits with its terminator.
std::string number(int64_t value) {
  char text[32];
  snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return text;
}

// 17 significant digits already bring back the same double, so 50 lose nothing, and %g drops
// trailing zeros: 0.5 stays 0.5. The decimal point follows the C locale, as it does in parseReal,
// so writing and reading need the same one.
std::string real(double value) {
  char text[1024];
  snprintf(text, sizeof text, "%.50g", value);
  return text;
}

// ` key="escaped value"`
void addAttribute(std::string& line, const char* key, const char* value) {
  // Only the value is escaped, so key must be a plain attribute name. A null value is written as
  // an empty one.
  line += ' ';
  line += key;
  line += "=\"";
  xmlEscapeText(line, value ? value : "");
  line += '"';
}

// Does not escape, so it is meant for numbers and the fixed names from listType. Free text goes
// through addAttribute.
void addRaw(std::string& line, const char* key, const std::string& value) {
  line += ' ';
  line += key;
  line += "=\"";
  line += value;
  line += '"';
}

// These names must match the ones startElement compares for a list element. Null makes the writer
// leave the list out.
const char* listType(CmObject* list) {
  if (list->isKindOf("FObjectList")) return "obj";
  if (list->isKindOf("FSubList")) return "list";
  if (list->isKindOf("FIntList")) return "int";
  if (list->isKindOf("FFloatList")) return "float";
  if (list->isKindOf("FStringList")) return "string";
  return nullptr;
}

// Recognises the three classes that are written as hex. False means that the object is no binary
// data and the outputs are unchanged.
bool binaryData(CmObject* object, const uint8_t** data, int64_t* size) {
  if (object->isKindOf("CmBuffer")) {
    auto* buffer = static_cast<CmBuffer*>(object);
    *data = buffer->data();
    *size = buffer->getSize();
  } else if (object->isKindOf("FAttrBuffer")) {
    auto* buffer = static_cast<FAttrBuffer*>(object);
    *data = static_cast<const uint8_t*>(buffer->getData());
    *size = buffer->getSize();
  } else if (object->isKindOf("FMemoryStream")) {
    auto* stream = static_cast<FMemoryStream*>(object);
    *data = stream->getBuffer();
    *size = stream->getSize();
  } else {
    return false;
  }
  // A null pointer forces the size to 0, so the hex loop never reads through it.
  if (!*data) *size = 0;
  return true;
}

}  // namespace

struct FAttributeArchive::WriteState {
  std::unordered_set<int64_t> written;  // by id: identity, or the placeholder's id
  std::deque<CmObject*> pending;        // one reference each
  // Releases what is still queued when writing stops early. writePending removes an object from
  // the queue before releasing it, so none is released twice.
  ~WriteState() {
    for (CmObject* object : pending) object->release();
  }
};

FAttributeArchive::FAttributeArchive(FStream* stream, bool writing)
    : stream_(stream), writing_(writing) {}

FAttributeArchive::~FAttributeArchive() = default;

// To be called before writeObjectDocument. The table is given no reference to take over.
void FAttributeArchive::addRootObject(const char* name, CmObject* object) {
  rootObjects_.setObject(name, object, kAttrBare);
}

// A root state is written as bare content, without class or ID, so on reading the caller has to
// supply the object to restore.
void FAttributeArchive::addRootState(const char* name, CmObject* object) {
  rootStates_.setObject(name, object, kAttrBare);
}

// Indents by three spaces a level, so depth 2 gives six. A short write counts as a failure, and
// writeFailed_ then stays set, which lets callers ignore the result here and check once at the
// end.
bool FAttributeArchive::writeLine(const std::string& text, int depth) {
  if (text.empty()) return true;
  std::string line(size_t(depth) * 3, ' ');
  line += text;
  line += "\r\n";
  if (!stream_ || stream_->write(line.data(), int64_t(line.size())) != int64_t(line.size()))
    writeFailed_ = true;
  return !writeFailed_;
}

// Writes the entries in table order. Integers, floats and strings take one line each; objects are
// tried as nested set, list, binary data and finally archived object.
bool FAttributeArchive::writeAttributes(FAttributes& set, WriteState& state, int depth) {
  FAttributeTable& table = set.getTable();
  for (int32_t i = 0; i < table.getCount(); ++i) {
    FStringIDAttribute* entry = table.at(i);
    if (!entry) continue;
    const char* name = entry->getName().text();
    std::string line;
    switch (entry->getKind()) {
      case FAttributeValue::kInt:
        line = "<int";
        addAttribute(line, "name", name);
        addRaw(line, "value", number(entry->getInt64()));
        writeLine(line + "/>", depth);
        continue;
      case FAttributeValue::kFloat:
        line = "<float";
        addAttribute(line, "name", name);
        addRaw(line, "value", real(entry->getDouble()));
        writeLine(line + "/>", depth);
        continue;
      case FAttributeValue::kString:
        line = "<string";
        addAttribute(line, "name", name);
        addAttribute(line, "value", entry->getString());
        writeLine(line + "/>", depth);
        continue;
      case FAttributeValue::kObject:
        break;
      default:
        continue;
    }
    CmObject* object = entry->getObject();
    if (!object) continue;
    // A nested set has no ID, so it is written in full wherever it occurs.
    if (object->isKindOf("FAttributes")) {
      line = "<member";
      addAttribute(line, "name", name);
      writeLine(line + ">", depth);
      if (!writeAttributes(*static_cast<FAttributes*>(object), state, depth + 1)) return false;
      writeLine("</member>", depth);
      continue;
    }
    if (object->isKindOf("FAttrList")) {
      auto* list = static_cast<FAttrList*>(object);
      const char* type = listType(object);
      // An empty list leaves no trace in the text, so reading gives no entry rather than an empty
      // list.
      if (list->getCount() == 0 || !type) continue;
      // Writing rewinds the list, so a queue that was read halfway starts from its first item
      // afterwards.
      list->resetCursor();
      line = "<list";
      addAttribute(line, "name", name);
      addRaw(line, "type", type);
      writeLine(line + ">", depth);
      const int itemDepth = depth + 1;
      for (int32_t k = 0; k < list->getCount(); ++k) {
        if (object->isKindOf("FObjectList")) {
          CmObject* item = static_cast<FObjectList*>(object)->at(k);
          if (!item) continue;
          bool unresolved = false;
          // A placeholder stands for its target. Without a target only its ID is known, so only
          // the ID can be written.
          if (item->isKindOf("FXmlReference")) {
            FXmlInstance* target = static_cast<FXmlReference*>(item)->getTarget();
            if (target) item = target;
            else unresolved = true;
          }
          if (unresolved || state.written.count(archiveObjectId(item))) {
            writeLine("<item value=\"" + number(archiveObjectId(item)) + "\"/>", itemDepth);
            continue;
          }
          // Marked before the content is written: a reference back to this object from inside it
          // then comes out as an ID and the recursion ends.
          state.written.insert(archiveObjectId(item));
          if (!writeObject(item, state, itemDepth, nullptr)) return false;
        } else if (object->isKindOf("FSubList")) {
          FAttributes* item = static_cast<FSubList*>(object)->at(k);
          // A null set still gets its opening and closing lines, so the later items keep their
          // positions.
          writeLine("<item>", itemDepth);
          if (item && !writeAttributes(*item, state, itemDepth + 1)) return false;
          writeLine("</item>", itemDepth);
        } else if (object->isKindOf("FIntList")) {
          writeLine("<item value=\"" + number(static_cast<FIntList*>(object)->at(k)) + "\"/>",
                    itemDepth);
        } else if (object->isKindOf("FFloatList")) {
          writeLine("<item value=\"" + real(static_cast<FFloatList*>(object)->at(k)) + "\"/>",
                    itemDepth);
        } else {
          std::string item = "<item";
          addAttribute(item, "value", static_cast<FStringList*>(object)->at(k));
          writeLine(item + "/>", itemDepth);
        }
      }
      writeLine("</list>", depth);
      continue;
    }
    const uint8_t* data = nullptr;
    int64_t size = 0;
    if (binaryData(object, &data, &size)) {
      line = "<bin";
      addAttribute(line, "name", name);
      writeLine(line + ">", depth);
      static const char kHex[] = "0123456789ABCDEF";
      // Each line holds up to 32 bytes, or 64 digits: 70 bytes give lines of 32, 32 and 6. The
      // tabs and line ends do no harm, as the reader skips characters that are not hex digits.
      for (int64_t at = 0; at < size; at += 32) {
        std::string hex(size_t(depth) + 1, '\t');
        for (int64_t b = at; b < size && b < at + 32; ++b) {
          // High digit first, the order in which characters() joins them: byte 79 becomes 4F.
          hex += kHex[data[b] >> 4];
          hex += kHex[data[b] & 15];
        }
        hex += "\r\n";
        if (stream_->write(hex.data(), int64_t(hex.size())) != int64_t(hex.size()))
          writeFailed_ = true;
      }
      writeLine("</bin>", depth);
      continue;
    }
    // An archived object: in full here, or after the content when too deep.
    bool unresolved = false;
    if (object->isKindOf("FXmlReference")) {
      FXmlInstance* target = static_cast<FXmlReference*>(object)->getTarget();
      if (target) object = target;
      else unresolved = true;
    }
    // Below kMaxInlineDepth the object goes here in full. From that depth on it is queued with its
    // own reference and only its ID is written, which limits the recursion. Marking it now keeps
    // it from being queued again.
    if (!unresolved && !state.written.count(archiveObjectId(object))) {
      state.written.insert(archiveObjectId(object));
      if (depth < kMaxInlineDepth) {
        if (!writeObject(object, state, depth, name)) return false;
        continue;
      }
      object->addRef();
      state.pending.push_back(object);
    }
    // The missing class is what tells the reader that this is a reference and not a definition.
    line = "<obj";
    addAttribute(line, "name", name);
    addRaw(line, "ID", number(archiveObjectId(object)));
    writeLine(line + "/>", depth);
  }
  return !writeFailed_;
}

// Content comes from one of two sources: an instance that still has its stored state is written
// from that state, and anything else is asked to store itself into a new set. A null name leaves
// the name attribute out, as for list items and queued objects.
bool FAttributeArchive::writeObject(CmObject* object, WriteState& state, int depth,
                                    const char* name) {
  FAttributes* content = nullptr;
  std::string className;
  int64_t id = 0;
  if (object->isKindOf("FXmlInstance")) {
    auto* instance = static_cast<FXmlInstance*>(object);
    if (FAttributes* stored = instance->getStoredState()) {
      content = stored;
      // Matches the first reference of the new set in the other branch, so the single release
      // below fits both.
      content->addRef();
      className = instance->getObjectClassName().text() ? instance->getObjectClassName().text()
                                                        : "";
      id = instance->getId();
    } else {
      // Without stored state the instance must have a live object, which then takes its place.
      // With neither, the write fails.
      object = instance->getObject();
      if (!object) return false;
    }
  }
  if (!content) {
    content = new FAttributes;
    // Runs before any line of this object is written, so an object that cannot store itself leaves
    // no half-open element.
    if (!object->storeState(*content)) {
      content->release();
      return false;
    }
    // The stored name takes precedence over the class name, which is used only when there is no
    // meta class.
    const CmMetaClass* metaClass = object->getMetaClass();
    className = metaClass ? metaClass->getStoredName() : object->getClassName();
    id = archiveObjectId(object);
  }
  std::string line = "<obj class=\"" + className + "\"";
  if (name) addAttribute(line, "name", name);
  addRaw(line, "ID", number(id));
  writeLine(line + ">", depth);
  bool ok = writeAttributes(*content, state, depth + 1);
  content->release();
  if (ok) writeLine("</obj>", depth);
  return ok && !writeFailed_;
}

// Writes the queued objects after the main content, with blank lines around them. Writing one may
// queue more, so the loop runs until the queue is empty.
bool FAttributeArchive::writePending(WriteState& state) {
  if (state.pending.empty()) return true;
  auto blank = [this] {
    if (stream_->write("\r\n", 2) != 2) writeFailed_ = true;
  };
  blank();
  while (!state.pending.empty()) {
    CmObject* object = state.pending.front();
    state.pending.pop_front();
    // Starts again at depth 1, so content that was too deep before has room to go inline.
    bool ok = writeObject(object, state, 1, nullptr);
    object->release();
    if (!ok) return false;
    blank();
  }
  return !writeFailed_;
}

// The state lasts for one document, so every document repeats its objects in full. On failure the
// text may end before the closing root line, so the result must be checked.
bool FAttributeArchive::writeDocument(const char* rootName, FAttributes& set) {
  if (!writing_ || !stream_ || !rootName) return false;
  writeFailed_ = false;
  WriteState state;
  writeLine(std::string("<") + rootName + ">", 0);
  if (!writeAttributes(set, state, 1) || !writePending(state)) return false;
  writeLine(std::string("</") + rootName + ">", 0);
  return !writeFailed_;
}

// Writes a list of root names with IDs, then the root states in full, and after that list the root
// objects themselves.
bool FAttributeArchive::writeObjectDocument(const char* rootName) {
  if (!writing_ || !stream_ || !rootName) return false;
  writeFailed_ = false;
  WriteState state;
  writeLine(std::string("<") + rootName + ">", 0);
  writeLine("<rootObjects>", 1);
  for (int32_t i = 0; i < rootObjects_.getCount(); ++i) {
    FStringIDAttribute* entry = rootObjects_.at(i);
    CmObject* object = entry ? entry->getObject() : nullptr;
    // A root without an object fails the whole document rather than being skipped.
    if (!object) return false;
    std::string line = "<root";
    addAttribute(line, "name", entry->getName().text());
    addRaw(line, "ID", number(archiveObjectId(object)));
    writeLine(line + "/>", 2);
    // An object registered under two names gets two root lines but is queued once.
    if (!state.written.count(archiveObjectId(object))) {
      state.written.insert(archiveObjectId(object));
      object->addRef();
      state.pending.push_back(object);
    }
  }
  for (int32_t i = 0; i < rootStates_.getCount(); ++i) {
    FStringIDAttribute* entry = rootStates_.at(i);
    CmObject* object = entry ? entry->getObject() : nullptr;
    if (!object) return false;
    std::string line = "<root";
    addAttribute(line, "name", entry->getName().text());
    writeLine(line + ">", 2);
    auto* content = new FAttributes;
    // Root objects are already marked at this point, so a state that holds one writes only its ID.
    bool ok = object->storeState(*content) && writeAttributes(*content, state, 3);
    content->release();
    if (!ok) return false;
    writeLine("</root>", 2);
  }
  writeLine("</rootObjects>", 1);
  if (!writePending(state)) return false;
  writeLine(std::string("</") + rootName + ">", 0);
  return !writeFailed_;
}

// ---------------------------------------------------------------- reading

namespace {

// The kind fixes the type behind Context::object: sets for kObjectState, kMember and kItemSet, a
// memory stream for kBinary, and the matching list for the item kinds. The casts rely on it, so
// kind and object must be set together.
enum ContextKind : int32_t {
  kObjectState = 0,
  kMember = 1,
  kBinary = 2,
  kIntItems = 3,
  kFloatItems = 4,
  kStringItems = 5,
  kObjectItems = 6,
  kSetItems = 7,
  kItemSet = 8,
  kDocument = 9,
};

struct Context {
  int32_t kind;
  void* object;
  int nibble = -1;  // a pending high nibble of binary data
  // The name index of a set the reader made (its entries come only from here); null for the
  // document's target, which is filled through its own operations.
  FAttributeTableFiller* filler = nullptr;
};

// Returns -1 for other characters, which lets characters() skip white space.
int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one document. startElement is entered again from the nested parses it starts, each with
// its own context on the stack. Instances and references are kept until destruction, and resolve
// must follow a successful parse to link them.
class FAttributeReader : public FXmlParser {
 public:
  FAttributeReader(FStream* stream, FAttributes* target, FAttributeTable* rootObjects,
                   FAttributeTable* rootStates)
      : FXmlParser(stream), target_(target), rootObjects_(rootObjects), rootStates_(rootStates) {}
  // Gives up only the reader's own references; sets, lists and root tables hold theirs.
  ~FAttributeReader() override {
    for (auto& entry : instances_) entry.second->release();
    for (FXmlReference* reference : references_) reference->release();
  }

  bool startElement(const char* name, CmArray& attributes, bool isEmpty,
                    void* userData) override;
  void characters(const char* data, int length, void* userData) override;

  // Links the references to their objects; false (error kSelfReference, nothing linked) when an
  // object would hold itself through what it holds.
  bool resolve() {
    if (holdsItself()) {
      setError(FObjectArchive::kSelfReference);
      return false;
    }
    // An ID without an object in the document is no error: its reference just stays without a
    // target.
    for (FXmlReference* reference : references_) {
      auto found = instances_.find(reference->getId());
      if (found != instances_.end()) reference->setTarget(found->second);
    }
    return true;
  }

 private:
  // Null for lists and binary data, so named entries inside them are refused. An object document
  // has no target_, so its top level refuses them too.
  FAttributes* targetOf(Context* context) const {
    if (!context) return nullptr;
    if (context->kind == kDocument) return target_;
    if (context->kind == kObjectState || context->kind == kMember || context->kind == kItemSet)
      return static_cast<FAttributes*>(context->object);
    return nullptr;
  }
  // Reads the element's content into a new set (an empty element has none).
  FAttributes* readContent(int32_t kind, bool isEmpty) {
    // The set comes back with its first reference, which the caller has to hand on.
    auto* set = new FAttributes;
    if (!isEmpty) {
      // The filler exists only during the nested parse, so all entries of this set must be made
      // before it ends.
      FAttributeTableFiller filler(set->getTable());
      Context inner{kind, set};
      inner.filler = &filler;
      parse(&inner);
    }
    return set;
  }
  // The entry of that name in the context's set when the reader made the set, else null (the
  // caller then goes through the target's own operations).
  static FStringIDAttribute* entryOf(Context* context, const char* name) {
    return context && context->filler ? context->filler->create(name) : nullptr;
  }
  // Hands the reference to object over to the target's entry of that name.
  static void setOwnedObject(Context* context, FAttributes* target, const char* name, CmObject* object) {
    if (!context || !context->filler) {
      target->setObject(name, object, true);
      return;
    }
    // If the filler gives no entry, nobody takes the object over, so it is released here.
    if (FStringIDAttribute* entry = context->filler->create(name))
      entry->setObject(object, FAttributeValue::kOwned);
    else
      object->release();
  }
  // Null (error kSelfReference) for a reference to an object still being read.
  FXmlReference* newReference(int64_t id) {
    if (FObjectArchive::isBeingRead(reading_, id)) {
      setError(FObjectArchive::kSelfReference);
      return nullptr;
    }
    // Notes which object holds the reference, for the search in holdsItself. A reference outside
    // of any object has no holder and is not noted.
    if (!reading_.empty()) holds_[reading_.back()].push_back(id);
    auto* reference = new FXmlReference(id);
    // With the first reference from new, which goes to the caller's set or list, the object now
    // has two.
    reference->addRef();  // kept until resolved
    references_.push_back(reference);
    return reference;
  }
  bool unknownElement() {
    // Keeps the first error, which is nearest to the cause.
    if (getError() == 0) setError(kMalformed);
    return false;
  }

  FAttributes* target_;
  FAttributeTable* rootObjects_;
  FAttributeTable* rootStates_;
  // Holds one reference to each instance, found by ID.
  std::unordered_map<int64_t, FXmlInstance*> instances_;
  std::vector<FXmlReference*> references_;
  std::vector<int64_t> reading_;  // ids of the objects being read, innermost last
  // The ids each object's references name (forward ones included).
  std::unordered_map<int64_t, std::vector<int64_t>> holds_;

  // Whether the references, once linked, would make a cycle (iterative depth-first search).
  bool holdsItself() const {
    // kOpen marks an object on the current path, kDone one whose references have been followed to
    // the end. With 1 to 2, 2 to 3 and 3 to 1, starting at 1, the last step meets 1 still open and
    // reports a cycle. With 1 to 2, 1 to 3 and 2 to 3, object 3 is already done when met again,
    // which is fine.
    enum : uint8_t { kOpen = 1, kDone = 2 };
    std::unordered_map<int64_t, uint8_t> mark;
    std::vector<std::pair<int64_t, size_t>> path;
    for (const auto& start : holds_) {
      if (mark[start.first]) continue;
      mark[start.first] = kOpen;
      path.emplace_back(start.first, 0);
      while (!path.empty()) {
        // These names refer into path. So mark[id] must be set before pop_back, and next advanced
        // before emplace_back, which may move the elements.
        auto& [id, next] = path.back();
        auto edges = holds_.find(id);
        if (edges == holds_.end() || next == edges->second.size()) {
          mark[id] = kDone;
          path.pop_back();
          continue;
        }
        const int64_t target = edges->second[next++];
        if (!instances_.count(target)) continue;  // stays unresolved
        uint8_t& state = mark[target];
        if (state == kOpen) return true;
        if (state == 0) {
          state = kOpen;
          path.emplace_back(target, 0);
        }
      }
    }
    return false;
  }

 public:
  // To be set before parsing. Only the pointer is kept, so the text must outlive the parse.
  const char* rootName = "";
  bool rootSeen = false;
};

// Text without a leading number gives 0, like a missing one, so 0 cannot serve as an object ID.
// Values out of range stop at the 64-bit limits.
int64_t parseInteger(const char* text) { return text ? strtoll(text, nullptr, 10) : 0; }

// Missing or unreadable text gives 0.0 and no error.
double parseReal(const char* text) {
  double value = 0.0;
  if (!text || sscanf(text, "%lf", &value) != 1) value = 0.0;
  return value;
}

// Picks the action by element name. The context tells where the element stands, and with it
// whether a name is needed and what the content goes into.
bool FAttributeReader::startElement(const char* name, CmArray& attributes, bool isEmpty,
                                    void* userData) {
  auto* context = static_cast<Context*>(userData);
  FAttributes* target = targetOf(context);
  const char* key = findAttribute(attributes, "name");
  const char* value = findAttribute(attributes, "value");
  if (strcmp(name, "int") == 0 || strcmp(name, "float") == 0) {
    if (!target) return false;
    // A number without a name is skipped, not refused. If a filler exists but gives no entry the
    // value is dropped, so that nothing enters the set without passing the filler's index.
    if (key) {
      FStringIDAttribute* entry = entryOf(context, key);
      if (name[0] == 'i') {
        if (entry) entry->setInt64(parseInteger(value));
        else if (!context || !context->filler) target->setInt(key, parseInteger(value));
      } else {
        if (entry) entry->setDouble(parseReal(value));
        else if (!context || !context->filler) target->setFloat(key, parseReal(value));
      }
    }
    return true;
  }
  if (strcmp(name, "string") == 0) {
    if (!target) return false;
    // A string without a value makes no entry, whereas an empty value does reach the set.
    if (key && value) {
      if (FStringIDAttribute* entry = entryOf(context, key)) entry->setString(value, false);  // a copy
      else if (!context || !context->filler) target->setString(key, value, true);
    }
    return true;
  }
  if (strcmp(name, "member") == 0) {
    if (!key || !target) return false;
    // key points into the attributes of this element, so it is copied before the nested parse
    // moves on to others.
    CmText saved(key);
    FAttributes* member = readContent(kMember, isEmpty);
    setOwnedObject(context, target, saved.text(), member);
    return true;
  }
  if (strcmp(name, "bin") == 0) {
    if (!key || !target) return false;
    CmText saved(key);
    // Binary data comes back as a memory stream, whatever class it was written from. binaryData
    // accepts that class too, so it can be written again.
    auto* stream = new FMemoryStream;
    if (!isEmpty) {
      Context inner{kBinary, stream};
      parse(&inner);
    }
    setOwnedObject(context, target, saved.text(), stream);
    return true;
  }
  if (strcmp(name, "list") == 0) {
    const char* type = findAttribute(attributes, "type");
    if (!target || !key || !type) return false;
    CmObject* list;
    int32_t kind;
    // Sets list and kind together, since the items are later cast by kind alone. An unknown type
    // returns early and the list makes no entry.
    if (strcmp(type, "obj") == 0) list = new FObjectList(true), kind = kObjectItems;
    else if (strcmp(type, "list") == 0) list = new FSubList, kind = kSetItems;
    else if (strcmp(type, "int") == 0) list = new FIntList, kind = kIntItems;
    else if (strcmp(type, "float") == 0) list = new FFloatList, kind = kFloatItems;
    else if (strcmp(type, "string") == 0) list = new FStringList(true), kind = kStringItems;
    else return true;
    CmText saved(key);
    if (!isEmpty) {
      Context inner{kind, list};
      parse(&inner);
    }
    setOwnedObject(context, target, saved.text(), list);
    return true;
  }
  if (strcmp(name, "item") == 0) {
    if (!context) return false;
    switch (context->kind) {
      case kIntItems:
        if (!isEmpty) return false;
        static_cast<FIntList*>(context->object)->add(parseInteger(value));
        return true;
      case kFloatItems:
        if (!isEmpty) return false;
        static_cast<FFloatList*>(context->object)->add(parseReal(value));
        return true;
      case kStringItems:
        if (!isEmpty) return false;
        if (value) static_cast<FStringList*>(context->object)->add(value);
        return true;
      case kObjectItems: {
        int64_t id = parseInteger(value);
        // An item with a value can only refer to an object. Full definitions inside the list are
        // obj elements, handled further down.
        if (!isEmpty || id == 0) return false;
        FXmlReference* reference = newReference(id);
        if (!reference) return false;
        static_cast<FObjectList*>(context->object)->add(reference);
        return true;
      }
      case kSetItems: {
        // An item of a sub-list must have a start and an end; the writer produces both even for a
        // null set.
        if (isEmpty) return false;
        FAttributes* set = readContent(kItemSet, false);
        static_cast<FSubList*>(context->object)->add(set);
        return true;
      }
      default:
        return true;
    }
  }
  // With a class this is a definition, without one a reference to an object defined elsewhere.
  // Either way an ID other than 0 is needed.
  if (strcmp(name, "obj") == 0) {
    if (attributes.getCount() == 0) return false;
    const char* className = findAttribute(attributes, "class");
    int64_t id = parseInteger(findAttribute(attributes, "ID"));
    if (id == 0) return false;
    auto* list = context && context->kind == kObjectItems
                     ? static_cast<FObjectList*>(context->object)
                     : nullptr;
    if (!className) {
      // A reference needs a place to go: a name if it stands in a set, otherwise an object list.
      if (target ? !key : !list) return false;
      FXmlReference* reference = newReference(id);
      if (!reference) return false;
      if (target) setOwnedObject(context, target, key, reference);
      else list->add(reference);
      return true;
    }
    CmText savedClass(className), savedName(key ? key : "");
    const bool named = key != nullptr;
    // While the content is read, newReference uses this stack to refuse references to enclosing
    // objects and to note who holds a reference.
    reading_.push_back(id);
    FAttributes* set = readContent(kObjectState, isEmpty);
    reading_.pop_back();
    auto* instance = new FXmlInstance(id, savedClass.text(), CmRef<FAttributes>::adopt(set));
    auto [at, added] = instances_.emplace(id, instance);
    // When an ID occurs twice the later definition takes the place, so references link to it. An
    // entry already made for the earlier one keeps its own reference.
    if (!added) {
      at->second->release();
      at->second = instance;
    }
    // The map keeps the first reference, and the set or list gets a second one. A definition with
    // neither name nor list, such as a queued object, is reachable only through its ID.
    if (target && named) {
      instance->addRef();
      setOwnedObject(context, target, savedName.text(), instance);
    } else if (list) {
      instance->addRef();
      list->add(instance);
    }
    return true;
  }
  // Only a bracket around the root elements, so there is nothing to store.
  if (strcmp(name, "rootObjects") == 0) return true;
  if (strcmp(name, "root") == 0) {
    // The tables are passed only for an object document, so a root element is refused elsewhere.
    if (!rootObjects_ || !rootStates_) return false;
    int64_t id = parseInteger(findAttribute(attributes, "ID"));
    if (!key) return false;
    CmText saved(key);
    // A root with content is a state and is stored at once. An empty one names a root object by
    // ID, whose definition follows later, so a reference is stored until resolve links it.
    if (!isEmpty) {
      FAttributes* set = readContent(kObjectState, false);
      rootStates_->setObject(saved.text(), set, kAttrOwned);
      return true;
    }
    if (id == 0) return false;
    FXmlReference* reference = newReference(id);
    if (!reference) return false;
    rootObjects_->setObject(saved.text(), reference, kAttrOwned);
    return true;
  }
  // Compared after the fixed element names, so a root name must not be one of them, such as list
  // or item.
  if (context && context->kind == kDocument && strcmp(name, rootName) == 0) {
    rootSeen = true;
    return true;
  }
  if (!context) return false;
  return unknownElement();
}

// Turns hex digits into bytes. The text may arrive in pieces, so a lone digit waits in the
// context: a 4 ending one piece and an F starting the next give 4 * 16 + 15 = 79.
void FAttributeReader::characters(const char* data, int length, void* userData) {
  auto* context = static_cast<Context*>(userData);
  if (!context || context->kind != kBinary) return;
  auto* stream = static_cast<FMemoryStream*>(context->object);
  // A length of 0 ends the data: the stream is trimmed and rewound so that its user reads from the
  // start.
  if (length == 0) {
    stream->shrinkToFit();
    stream->rewind();
    context->nibble = -1;
    return;
  }
  uint8_t block[256];
  int n = 0;
  for (int i = 0; i < length; ++i) {
    int v = hexValue(uint8_t(data[i]));
    if (v < 0) continue;
    if (context->nibble < 0) {
      context->nibble = v;
      continue;
    }
    block[n++] = uint8_t(context->nibble << 4 | v);
    context->nibble = -1;
    // Full blocks are written at once, and the rest follows after the loop.
    if (n == int(sizeof block)) {
      stream->write(block, n);
      n = 0;
    }
  }
  if (n) stream->write(block, n);
}

}  // namespace

// Shared by both kinds of document: a plain one fills target, an object document fills the root
// tables and passes a null target.
bool FAttributeArchive::read(const char* rootName, FAttributes* target, bool objectDocument) {
  if (!stream_ || !rootName) return false;
  FAttributeReader reader(stream_, target, objectDocument ? &rootObjects_ : nullptr,
                          objectDocument ? &rootStates_ : nullptr);
  reader.rootName = rootName;
  // The cast only makes the name fit the field; for kDocument the reader uses target_ and does not
  // touch this pointer.
  Context document{kDocument, const_cast<char*>(rootName)};
  bool ok = reader.parse(&document) && reader.resolve();
  // Copied on failure as well, because the reader is gone after the return.
  readError_ = reader.getError();
  readLine_ = reader.getLine();
  rootFound_ = reader.rootSeen;
  return ok;
}

bool FAttributeArchive::readRoot(const char* rootName, FAttributes& set) {
  return read(rootName, &set, false);
}

bool FAttributeArchive::readObjectDocument(const char* rootName) {
  return read(rootName, nullptr, true);
}

// Returns an added reference that the caller must release, or null if the name is missing or the
// class does not match. A null className accepts any class.
CmObject* FAttributeArchive::getRootObject(const char* name, const char* className) {
  CmObject* entry = rootObjects_.getObject(name);
  if (!entry) return nullptr;
  CmObject* object = entry;
  if (entry->isKindOf("FXmlObject"))
    object = static_cast<FXmlObject*>(entry)->getObjectOfKind(className);
  // Checked again here because an entry that is no FXmlObject has not been tested against
  // className yet.
  if (!object || (className && !object->isKindOf(className))) return nullptr;
  object->addRef();
  return object;
}

// Needs the states from readObjectDocument. False covers a missing name, a null object and a
// failed restore alike.
bool FAttributeArchive::restoreRootState(const char* name, CmObject* object) {
  CmObject* set = rootStates_.getObject(name, "FAttributes");
  return set && object && object->restoreState(*static_cast<FAttributes*>(set));
}

bool FAttributeArchive::loadAttributesFromStream(FStream* stream, const char* rootName,
                                                 CmObject* object) {
  FAttributeArchive archive(stream, false);
  auto* set = new FAttributes;
  // The object is touched only after the whole document has been read and linked, so a failed read
  // leaves it as it was.
  bool ok = archive.readRoot(rootName, *set) && object && object->restoreState(*set);
  set->release();
  return ok;
}
