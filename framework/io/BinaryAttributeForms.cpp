// The value record and the kind-coded set form of attribute data in binary archives.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/base/Buffer.h"
#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/AttrLists.h"
#include "framework/io/AttributeValue.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"

namespace {

// These numbers are stored in the data right after an entry of kind kObject, so changing one makes
// existing data unreadable. SetWriter emits the list kinds 2 to 5 and 201, kMemberForm, kBytes,
// kRecord and kReference. The four kLegacy values are handled in SetReader alone.
enum SubKind : uint16_t {
  kLegacyObjectList = 1,
  kIntList = 2,
  kFloatList = 3,
  kStringList = 4,
  kSubList = 5,
  kMemberForm = 6,
  kBytes = 7,
  kLegacyObject = 8,
  kRecord = 20,
  kReference = 21,
  kLegacyStateList = 101,
  kLegacyState = 108,
  kObjectList = 201,
};

// Applies to plain string entries in readEntries; strings inside a string list go through
// readBlock instead, where the bytes left in the stream are the bound.
constexpr int32_t kMaxStringCharacters = 10000;
// Blocks are read this much at a time, so memory grows only with data that arrived.
constexpr int64_t kChunk = 64 << 10;

// length bytes (checked against what the stream may hold) appended to out, a chunk at a time.
bool readBlock(FBinaryIO& stream, int64_t length, std::string& out) {
  // A negative length, or one larger than what the stream still offers, fails before anything is
  // allocated. Length 0 succeeds and leaves out empty.
  if (length < 0 || length > stream.bytesAvailable()) return false;
  out.clear();
  for (int64_t done = 0; done < length;) {
    // A length of 150000 is read in steps of 65536, 65536 and 18928, and out grows by one step at
    // a time. A short read ends the block as a failure.
    const int64_t step = length - done < kChunk ? length - done : kChunk;
    out.resize(size_t(done + step));
    if (stream.read(&out[size_t(done)], step) != step) return false;
    done += step;
  }
  return true;
}

// Writes one top-level set and everything nested in it. A set is a count followed by that many
// entries, each a name, a kind and a value whose form depends on the kind. written_ spans the
// whole nesting, so an object met twice anywhere below the top set is stored once.
class SetWriter {
 public:
  explicit SetWriter(FBinaryIO& stream) : stream_(stream) {}

  bool writeSet(FAttributes& set) {
    FAttributeTable& table = set.getTable();
    int32_t count = 0;
    // The count goes out ahead of the entries, so it has to come from the same isWritten test as
    // the loop below. With five entries of which one is a null object, 4 is written and four
    // entries follow; a mismatch would put the reader out of step.
    for (int32_t i = 0; i < table.getCount(); ++i)
      if (isWritten(table.at(i))) ++count;
    if (!stream_.writeInt32(count)) return false;
    for (int32_t i = 0; i < table.getCount(); ++i) {
      FStringIDAttribute* entry = table.at(i);
      if (!isWritten(entry)) continue;
      uint16_t kind = entry->getKind();
      if (!writeStreamString(stream_, entry->getName().text()) || !stream_.writeUInt16(kind))
        return false;
      bool ok = true;
      switch (kind) {
        case FAttributeValue::kInt:
          ok = stream_.writeInt64(entry->getInt64());
          break;
        case FAttributeValue::kFloat:
          ok = stream_.writeDouble(entry->getDouble());
          break;
        case FAttributeValue::kString: {
          const char* text = entry->getString();
          // The length counts bytes without the terminating NUL: "abc" gives 3 and three bytes. A
          // null text is written as length 0 with no bytes.
          int32_t n = text ? int32_t(strlen(text)) : 0;
          ok = stream_.writeInt32(n) && (n == 0 || stream_.write(text, n) == n);
          break;
        }
        case FAttributeValue::kObject:
          ok = writeObjectValue(entry->getObject());
          break;
        // Other kinds consist of the name and kind alone, and readEntries likewise reads no value
        // for a kind it does not handle.
        default:
          break;
      }
      if (!ok) return false;
    }
    return true;
  }

 private:
  // Object entries holding null are left out (a reader could not follow them).
  static bool isWritten(FStringIDAttribute* entry) {
    return entry && (entry->getKind() != FAttributeValue::kObject || entry->getObject());
  }

  // Chooses the stored form by class, and each branch writes its own sub-kind first. Whatever
  // matches none of the tests is stored through its state by writeArchived.
  bool writeObjectValue(CmObject* object) {
    if (object->isKindOf("FAttributes"))
      return stream_.writeUInt16(kMemberForm) && writeSet(*static_cast<FAttributes*>(object));
    if (object->isKindOf("FAttrList")) {
      static_cast<FAttrList*>(object)->resetCursor();
      return writeList(object);
    }
    // CmBuffer, FAttrBuffer and FMemoryStream share the kBytes form, which does not record the
    // source class. SetReader gives all three back as an FMemoryStream.
    if (object->isKindOf("CmBuffer")) {
      auto* buffer = static_cast<CmBuffer*>(object);
      return writeBytes(buffer->data(), int32_t(buffer->getSize()));
    }
    if (object->isKindOf("FAttrBuffer")) {
      auto* buffer = static_cast<FAttrBuffer*>(object);
      return writeBytes(buffer->getData(), buffer->getSize());
    }
    if (object->isKindOf("FMemoryStream")) {
      auto* stream = static_cast<FMemoryStream*>(object);
      return writeBytes(stream->getBuffer(), int32_t(stream->getSize()));
    }
    return writeArchived(object);
  }

  bool writeBytes(const void* data, int32_t size) {
    // Without data the size is forced to 0, so the stored size agrees with the bytes that follow.
    if (!data) size = 0;
    return stream_.writeUInt16(kBytes) && stream_.writeInt32(size) &&
           (size == 0 || stream_.write(data, size) == size);
  }

  bool writeList(CmObject* object) {
    if (object->isKindOf("FObjectList")) {
      auto* list = static_cast<FObjectList*>(object);
      int32_t count = 0;
      // Null items are left out and not counted, so positions can move: a list of A, null, B is
      // written with count 2 and comes back as A, B.
      for (int32_t i = 0; i < list->getCount(); ++i)
        if (list->at(i)) ++count;
      if (!stream_.writeUInt16(kObjectList) || !stream_.writeInt32(count)) return false;
      for (int32_t i = 0; i < list->getCount(); ++i)
        if (list->at(i) && !writeArchived(list->at(i))) return false;
      return true;
    }
    if (object->isKindOf("FSubList")) {
      auto* list = static_cast<FSubList*>(object);
      if (!stream_.writeUInt16(kSubList) || !stream_.writeInt32(list->getCount())) return false;
      for (int32_t i = 0; i < list->getCount(); ++i) {
        FAttributes* set = list->at(i);
        if (set) {
          if (!writeSet(*set)) return false;
        } else if (!stream_.writeInt32(0)) {
          return false;
        }
      }
      return true;
    }
    if (object->isKindOf("FIntList")) {
      auto* list = static_cast<FIntList*>(object);
      bool ok = stream_.writeUInt16(kIntList) && stream_.writeInt32(list->getCount());
      for (int32_t i = 0; ok && i < list->getCount(); ++i) ok = stream_.writeInt64(list->at(i));
      return ok;
    }
    if (object->isKindOf("FFloatList")) {
      auto* list = static_cast<FFloatList*>(object);
      bool ok = stream_.writeUInt16(kFloatList) && stream_.writeInt32(list->getCount());
      for (int32_t i = 0; ok && i < list->getCount(); ++i) ok = stream_.writeDouble(list->at(i));
      return ok;
    }
    if (object->isKindOf("FStringList")) {
      auto* list = static_cast<FStringList*>(object);
      bool ok = stream_.writeUInt16(kStringList) && stream_.writeInt32(list->getCount());
      for (int32_t i = 0; ok && i < list->getCount(); ++i)
        ok = writeStreamString(stream_, list->at(i));
      return ok;
    }
    // A list class with no form here gets sub-kind 0 and no data. The reader's default case
    // consumes nothing more for it and leaves the attribute unset.
    return stream_.writeUInt16(0);
  }

  // Sub-kind 20 with the object record the first time, 21 with the id after that.
  bool writeArchived(CmObject* object) {
    if (object->isKindOf("FXmlReference")) {
      auto* reference = static_cast<FXmlReference*>(object);
      // A reference whose target is not known can only pass on its id. One with a target is
      // treated as the target itself, so the record is written here if it has not been written
      // yet.
      if (!reference->getTarget())
        return stream_.writeUInt16(kReference) && stream_.writeInt64(reference->getId());
      object = reference->getTarget();
    }
    if (written_.count(object))
      return stream_.writeUInt16(kReference) && stream_.writeInt64(archiveObjectId(object));
    // Entered before the state is written. If the object's own state leads back to it, the inner
    // occurrence becomes a kReference and the recursion ends.
    written_.insert(object);
    if (!stream_.writeUInt16(kRecord)) return false;
    if (object->isKindOf("FXmlInstance")) {
      auto* instance = static_cast<FXmlInstance*>(object);
      // An instance that still holds its stored state is written from that state under its
      // recorded class name and id, without an object being made. Otherwise the object behind it
      // supplies the state; having neither fails the whole set.
      if (FAttributes* state = instance->getStoredState()) {
        return writeStreamString(stream_, instance->getObjectClassName().text()) &&
               stream_.writeInt64(instance->getId()) && writeSet(*state);
      }
      object = instance->getObject();
      if (!object) return false;
    }
    // The object stores itself into a temporary set, which then goes through writeSet like any
    // other, so objects nested in it share written_. The set is released whether or not storing
    // worked.
    FAttributes* state = new FAttributes;
    bool ok = object->storeState(*state);
    if (ok) {
      const CmMetaClass* metaClass = object->getMetaClass();
      // The meta class's stored name is preferred over the class name, and it is the name the
      // reader later passes to allowsClass.
      const char* className = metaClass ? metaClass->getStoredName() : object->getClassName();
      ok = writeStreamString(stream_, className) && stream_.writeInt64(archiveObjectId(object)) &&
           writeSet(*state);
    }
    state->release();
    return ok;
  }

  FBinaryIO& stream_;
  // Holds bare addresses without references.
  std::unordered_set<CmObject*> written_;
};

// Rebuilds what SetWriter produces and also the legacy sub-kinds. Current records become
// FXmlInstance objects holding class name, id and state, not live objects; the legacy forms create
// objects while reading. One reader serves one top-level set, and references are resolved within
// it.
class SetReader {
 public:
  // Nesting is counted on the archive, so sets inside records inside sets share one limit.
  SetReader(FBinaryIO& stream, FObjectArchive& objects) : stream_(stream), objects_(&objects) {}
  // Releases the table's own reference to each instance. Those placed in a set or list have a
  // separate reference there and outlive the reader.
  ~SetReader() {
    for (auto& entry : instances_) entry.second->release();
  }

  bool readSet(FAttributes& set) {
    // Once the limit is hit, tooDeep_ stays set and later readSet calls on this reader fail at
    // once. leaveNested runs only after an enterNested that succeeded, which keeps the archive's
    // counter balanced.
    if (tooDeep_ || !objects_->enterNested()) {
      tooDeep_ = true;
      return false;
    }
    const bool ok = readEntries(set);
    objects_->leaveNested();
    return ok;
  }

 private:
  bool readEntries(FAttributes& set) {
    int32_t count = 0;
    // A count of zero or less gives an empty set. A count larger than the data fails when a name
    // or kind can no longer be read, and entries set before that point stay in the set.
    if (!stream_.readInt32(count)) return false;
    for (int32_t i = 0; i < count; ++i) {
      CmText name;
      uint16_t kind = 0;
      if (!name.readFromStream(stream_) || !stream_.readUInt16(kind)) return false;
      const char* key = name.text() ? name.text() : "";
      switch (kind) {
        case FAttributeValue::kInt: {
          int64_t value;
          if (!stream_.readInt64(value)) return false;
          set.setInt(key, value);
          break;
        }
        case FAttributeValue::kFloat: {
          double value;
          if (!stream_.readDouble(value)) return false;
          set.setFloat(key, value);
          break;
        }
        case FAttributeValue::kString: {
          int32_t n = 0;
          // The range is checked before the buffer is made, so one string asks for at most 10001
          // bytes, the last of them the terminator.
          if (!stream_.readInt32(n) || n > kMaxStringCharacters || n < 0) return false;
          // A zero length has no bytes to consume and leaves the attribute unset.
          if (n < 1) break;
          std::vector<char> text(size_t(n) + 1, 0);
          if (stream_.read(text.data(), n) != n) return false;
          set.setString(key, text.data(), true);
          break;
        }
        case FAttributeValue::kObject:
          if (!readObjectValue(set, key)) return false;
          break;
        default:
          break;
      }
    }
    return true;
  }

  // Returning true means the stream is in step, not that the key was set: an unknown sub-kind also
  // returns true. Passing true to setObject hands the new object's reference to the set, so no
  // release follows it.
  bool readObjectValue(FAttributes& set, const char* key) {
    uint16_t subKind = 0;
    if (!stream_.readUInt16(subKind)) return false;
    int32_t n = 0;
    switch (subKind) {
      case kMemberForm: {
        auto* member = new FAttributes;
        if (readSet(*member)) set.setObject(key, member, true);
        else member->release();
        return !tooDeep_;
      }
      case kObjectList: {
        if (!stream_.readInt32(n)) return false;
        auto* list = new FObjectList(true);
        // The list joins the set before its items are read. Each early return below can then leave
        // without cleanup, because the set already owns the list and the items read so far.
        set.setObject(key, list, true);
        for (int32_t i = 0; i < n; ++i) {
          uint16_t item = 0;
          if (!stream_.readUInt16(item)) return false;
          if (item == kRecord) {
            FXmlInstance* instance = readRecord();
            if (!instance) return false;
            list->add(instance);
          } else if (item == kReference) {
            FXmlReference* reference = readReference();
            if (!reference) return false;
            list->add(reference);
          }
        }
        return true;
      }
      case kSubList: {
        if (!stream_.readInt32(n)) return false;
        auto* list = new FSubList;
        set.setObject(key, list, true);
        for (int32_t i = 0; i < n; ++i) {
          // The item belongs to this loop until it is added, so a failed read has to release it
          // here, unlike the list itself.
          auto* item = new FAttributes;
          if (!readSet(*item)) {
            item->release();
            return false;
          }
          list->add(item);
        }
        return true;
      }
      case kIntList:
      case kFloatList: {
        if (!stream_.readInt32(n)) return false;
        // Values are appended one by one under the key, and no list is made up front. A stored
        // count of 0 therefore makes no append call at all.
        for (int32_t i = 0; i < n; ++i) {
          if (subKind == kIntList) {
            int64_t value;
            if (!stream_.readInt64(value)) return false;
            set.appendInt(key, value);
          } else {
            double value;
            if (!stream_.readDouble(value)) return false;
            set.appendFloat(key, value);
          }
        }
        return true;
      }
      case kStringList: {
        if (!stream_.readInt32(n)) return false;
        auto* list = new FStringList(true);
        set.setObject(key, list, true);
        for (int32_t i = 0; i < n; ++i) {
          int32_t length = 0;
          if (!stream_.readInt32(length)) return false;
          // An entry of length 0 has no bytes and is dropped, so later strings move up: "a", null,
          // "b" is read back as "a", "b".
          if (length <= 0) continue;
          std::string text;
          if (!readBlock(stream_, length, text)) return false;
          list->add(text.c_str());
        }
        return true;
      }
      case kBytes: {
        std::string bytes;
        if (!stream_.readInt32(n) || !readBlock(stream_, n, bytes)) return false;
        auto* memory = new FMemoryStream;
        memory->write(bytes.data(), n);
        // Writing leaves the position at the end of the data; rewinding lets whoever takes the
        // attribute read from the first byte.
        memory->rewind();
        set.setObject(key, memory, true);
        return true;
      }
      case kRecord: {
        FXmlInstance* instance = readRecord();
        if (!instance) return false;
        set.setObject(key, instance, true);
        return true;
      }
      case kReference: {
        FXmlReference* reference = readReference();
        if (!reference) return false;
        set.setObject(key, reference, true);
        return true;
      }
      case kLegacyObjectList: {
        if (!objects_ || !stream_.readInt32(n)) return false;
        auto* list = new FObjectList(true);
        set.setObject(key, list, true);
        for (int32_t done = 0; done < n;) {
          const int64_t before = stream_.tell();
          CmObject* object = objects_->readObject(nullptr, true);
          const int32_t status = objects_->getStatus();
          if (status == 0) {
            list->add(object);
            ++done;
            continue;
          }
          if (object) object->release();  // a failed read may still have handed one out
          if (status != FObjectArchive::kReadFailed && status != FObjectArchive::kNoObject)
            return false;
          // A record that could not be read is skipped; one that took no bytes ends the list.
          if (!stream_.isGood() || before < 0 || stream_.tell() <= before) return false;
          // The failure has been dealt with by skipping the record. The status is cleared so that
          // the next pass judges its own read and not this one.
          objects_->setStatus(0);
        }
        return true;
      }
      case kLegacyObject: {
        if (!objects_) return false;
        CmObject* object = objects_->readObject(nullptr, true);
        const int32_t status = objects_->getStatus();
        if (status != 0 && object) {
          object->release();
          object = nullptr;
        }
        // An unreadable or absent object costs just this attribute: the status is cleared and the
        // set goes on. Other statuses, or a stream that is no longer good, fail the set.
        if (status == FObjectArchive::kReadFailed || status == FObjectArchive::kNoObject) {
          if (!stream_.isGood()) return false;
          objects_->setStatus(0);
          return true;
        }
        if (status != 0) return false;
        if (object) set.setObject(key, object, true);
        return true;
      }
      case kLegacyStateList: {
        if (!stream_.readInt32(n)) return false;
        auto* list = new FObjectList(true);
        set.setObject(key, list, true);
        for (int32_t i = 0; i < n; ++i) {
          CmObject* object = nullptr;
          if (!readStoredObject(&object)) return false;
          list->add(object);
        }
        return true;
      }
      case kLegacyState: {
        CmObject* object = nullptr;
        if (!readStoredObject(&object)) return false;
        if (object) set.setObject(key, object, true);
        return true;
      }
      default:
        return true;
    }
  }

  // Class name and a set; the object made by name and restored from it (null when refused).
  bool readStoredObject(CmObject** object) {
    CmText className;
    if (!className.readFromStream(stream_)) return false;
    auto* state = new FAttributes;
    if (readSet(*state)) {
      // A class the reader does not allow is treated as unknown.
      CmObject* made = objects_->allowsClass(className.text())
                           ? CmClassRegistry::createObject(className.text())
                           : nullptr;
      // An object that refuses its state is released and reported as null, the same result as for
      // a class that is not allowed.
      if (made && !made->restoreState(*state)) {
        made->release();
        made = nullptr;
      }
      *object = made;
    }
    state->release();
    return true;
  }

  FXmlInstance* readRecord() {
    CmText className;
    int64_t id = 0;
    if (!className.readFromStream(stream_) || !stream_.readInt64(id)) return nullptr;
    // A record of a class the reader does not allow fails the set.
    if (!objects_->allowsClass(className.text())) return nullptr;
    auto* state = new FAttributes;
    // While the record's set is being read its id stays on reading_, where readReference looks for
    // it. It is popped on success and failure alike, before the result is examined.
    reading_.push_back(id);
    const bool ok = readSet(*state);
    reading_.pop_back();
    if (!ok) {
      state->release();
      return nullptr;
    }
    auto* instance = new FXmlInstance(id, className.text(), CmRef<FAttributes>::adopt(state));
    // The creation reference goes to the caller, which puts the instance into a set or list. The
    // table needs one more, which the destructor or a later record with the same id releases.
    instance->addRef();  // the table's reference
    auto [at, added] = instances_.emplace(id, instance);
    // When an id occurs twice the later record takes the place in the table, and references read
    // after it point to the newer instance.
    if (!added) {
      at->second->release();
      at->second = instance;
    }
    return instance;
  }

  // A reference names a record read completely before it. One to a record still being read, or
  // not read yet, would let a record hold itself: it is refused (null).
  FXmlReference* readReference() {
    int64_t id = 0;
    if (!stream_.readInt64(id)) return nullptr;
    // The table lookup alone would not catch this case: if record 5 was read whole and a second
    // record 5 is now being read, a reference to 5 inside it finds the first one in instances_.
    // The check on reading_ refuses it.
    if (std::find(reading_.begin(), reading_.end(), id) != reading_.end()) return nullptr;
    auto found = instances_.find(id);
    if (found == instances_.end()) return nullptr;
    auto* reference = new FXmlReference(id);
    reference->setTarget(found->second);
    return reference;
  }

  FBinaryIO& stream_;
  FObjectArchive* objects_;
  std::unordered_map<int64_t, FXmlInstance*> instances_;  // records read whole, by id
  std::vector<int64_t> reading_;                          // ids of the records being read
  bool tooDeep_ = false;
};

// Connects the archive with the forms above. It keeps no state: each writeSet or readSet call
// makes its own writer or reader, so kReference ids hold within one call and do not reach into
// another set of the same archive.
class BinaryForms : public FAttributeBinaryForm {
 public:
  bool writeValue(FObjectArchive& archive, FAttributeValue& value) override {
    FBinaryIO* stream = archive.getStream();
    if (!stream) return false;
    // The flags word comes first in the record and contains the kind, which readValue extracts
    // with kKindMask to choose what to read next.
    uint16_t flags = value.getFlags();
    // A borrowed string goes out as a copied one.
    if (value.isString()) flags = uint16_t(flags & ~FAttributeValue::kShared);
    if (!stream->writeUInt16(flags)) return false;
    bool ok = false;
    switch (value.getKind()) {
      case FAttributeValue::kInt:
        ok = stream->writeInt64(value.getInt64());
        break;
      case FAttributeValue::kFloat:
        ok = stream->writeDouble(value.getDouble());
        break;
      case FAttributeValue::kObject:
        ok = archive.writeObject(value.getObject(), true);
        break;
      case FAttributeValue::kString: {
        auto* copy = new CmString(value.getString() ? value.getString() : "");
        // The temporary string is written with remembering off. It is freed straight afterwards,
        // and its address could be reused by another object that would then be taken for a repeat.
        ok = archive.writeObject(copy, false);
        copy->release();
        break;
      }
      case FAttributeValue::kInterface:
        ok = archive.writeObject(value.getObject(), true);
        break;
      default:
        return false;
    }
    return ok && archive.getStatus() == 0;
  }

  bool readValue(FObjectArchive& archive, FAttributeValue& value) override {
    FBinaryIO* stream = archive.getStream();
    uint16_t flags = 0;
    if (!stream || !stream->readUInt16(flags)) return false;
    switch (flags & FAttributeValue::kKindMask) {
      case FAttributeValue::kInt: {
        int64_t number;
        if (!stream->readInt64(number)) return false;
        value.setInt64(number);
        break;
      }
      case FAttributeValue::kFloat: {
        double number;
        if (!stream->readDouble(number)) return false;
        value.setDouble(number);
        break;
      }
      case FAttributeValue::kObject: {
        CmObject* object = archive.readObject("CmObject", true);
        // A nested read may fail after handing out its object: the object is still ours.
        if (archive.getStatus() != 0) {
          if (object) object->release();
          return false;
        }
        // A null object with good status is a valid value, and value is left as it was. The string
        // case below differs: there a null object is a failure.
        if (object) value.setObject(object, FAttributeValue::kOwned);
        break;
      }
      case FAttributeValue::kString: {
        CmObject* object = archive.readObject("CmString", true);
        if (archive.getStatus() != 0 || !object) {
          if (object) object->release();
          return false;
        }
        value.setString(static_cast<CmString*>(object)->text(), false);
        object->release();
        break;
      }
      default:
        return false;
    }
    return archive.getStatus() == 0;
  }

  bool writeSet(FObjectArchive& archive, FAttributes& set) override {
    FBinaryIO* stream = archive.getStream();
    if (!stream) return false;
    SetWriter writer(*stream);
    return writer.writeSet(set);
  }

  bool readSet(FObjectArchive& archive, FAttributes& set) override {
    FBinaryIO* stream = archive.getStream();
    if (!stream) return false;
    SetReader reader(*stream, archive);
    return reader.readSet(set);
  }
};

}  // namespace

void installBinaryAttributeForms() {
  // The form is installed by address, so it needs static lifetime to outlast this call.
  static BinaryForms forms;
  FAttributeBinaryForm::install(&forms);
}
