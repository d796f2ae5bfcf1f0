/*
 * Wraps the XML parser and writer as reference-counted components that a host can create by class
 * id. For parsing, the host calls init with a stream and a client, then parse; the parser's
 * virtual handlers pass what they find on to that client. For writing, the component methods
 * convert their arguments and call the writer's own methods, turning bool results into kResultOk
 * or kResultFalse. Registration of the class ids and of the XML file type sits in two separate
 * functions.
 */
#include "framework/io/XmlComponents.h"

#include <new>
#include <vector>

#include "framework/base/Hooks.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/Text.h"
#include "framework/io/FileType.h"
#include "framework/io/Stream.h"
#include "framework/io/Xml.h"

const FUID FXmlParserInterface::kClassId(0x1E918FA1, 0x96E911D5, 0xBECC00A0, 0xC9A636BC);
const FUID FXmlParserInterface::kSecondClassId(0x2537E8B9, 0xF40C4885, 0x8FFD8E5D, 0x5FE6C312);
const FUID FXmlWriterInterface::kClassId(0xB17ED555, 0xCA824F33, 0xAF3AE93C, 0x6B7260B7);

namespace {

constexpr FResult kUnexpected = int32_t(0x8000FFFFu);  // E_UNEXPECTED
constexpr int kMaxClientAttributes = 50;

// The parser base is private, so callers reach it just through the interface. Both bases have
// methods of the same name, which is why the forwarding calls are qualified with FXmlParser::;
// unqualified, parse would call itself.
class FXmlParserComponent : public FXmlParserInterface, private FXmlParser {
 public:
  FXmlParserComponent() : FXmlParser(nullptr, true) {}
  virtual ~FXmlParserComponent() = default;

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (!object) return kNoInterface;
    if (id == kClassId || id == kSecondClassId || id == kIUnknownId) {
      *object = static_cast<FXmlParserInterface*>(this);
      ++references_;
      return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return ++references_; }
  uint32_t FW_COMCALL releaseThunk() override {
    if (--references_ > 0) return references_;
    // Nothing may touch a member after this, so the zero is returned as a constant.
    delete this;
    return 0;
  }

  FResult FW_COMCALL init(FUnknown* stream, FXmlParserClient* client) override {
    // The client is set once and never replaced, so a second init leaves the first client and
    // stream in place.
    if (client_) return kResultFalse;
    client_ = client;
    void* object = nullptr;
    // The query hands back an untyped pointer that is read as a CmObject; the class name check
    // must pass before the downcast to FStream.
    if (!stream || stream->queryInterface(FUID(), &object) != kResultOk || !object ||
        !static_cast<CmObject*>(object)->isKindOf("FStream"))
      return kInvalidArgument;
    setStream(static_cast<FStream*>(static_cast<CmObject*>(object)));
    return kResultOk;
  }
  FResult FW_COMCALL parse(void* userData) override {
    if (!client_) return kUnexpected;
    return FXmlParser::parse(userData) ? kResultOk : kResultFalse;
  }
  FResult FW_COMCALL abort(int32_t reason) override {
    if (!client_) return kUnexpected;
    // parse succeeds only when no error is set, so an abort from a client callback makes it return
    // kResultFalse.
    setError(reason == 1 ? kUnexpectedTag : kMalformed);
    return kResultOk;
  }
  FResult FW_COMCALL getCurrentElement(CmTextBase* name) override {
    if (name) name->assign(currentElement());
    return kResultOk;
  }
  void FW_COMCALL setKeepBlanks(bool on) override { FXmlParser::setKeepBlanks(on); }
  void FW_COMCALL setStopAfterRoot() override { FXmlParser::setStopAfterRoot(true); }
  FResult FW_COMCALL syncStreamPosition() override {
    FXmlParser::syncStreamPosition();
    return kResultOk;
  }

 private:
  bool startElement(const char* name, CmArray& attributes, bool isEmpty,
                    void* userData) override {
    const int count = attributes.getCount();
    // Must come before the copy loop, which fills fixed arrays: 50 attributes pass, 51 return
    // false without reaching the client.
    if (!client_ || count > kMaxClientAttributes) return false;
    const char* names[kMaxClientAttributes];
    const char* values[kMaxClientAttributes];
    for (int i = 0; i < count; ++i) {
      auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
      // The arrays borrow the attributes' text, so a client must copy what it keeps beyond the
      // callback. A null text is passed as "".
      names[i] = attribute->getName().text() ? attribute->getName().text() : "";
      values[i] = attribute->getValue().text() ? attribute->getValue().text() : "";
    }
    return client_->startElement(this, name, count, names, values, isEmpty, userData);
  }
  bool endElement(const char* name, void* userData) override {
    return client_ && client_->endElement(this, name, userData);
  }
  void characters(const char* data, int length, void* userData) override {
    if (client_) client_->characters(this, data, length, userData);
  }

  FXmlParserClient* client_ = nullptr;
  // Starts at 1 for the creator, so createParser adds no reference.
  uint32_t references_ = 1;
};

FUnknown* createParser() {
  auto* parser = new (std::nothrow) FXmlParserComponent;
  return parser ? static_cast<FXmlParserInterface*>(parser) : nullptr;
}

FUnknown* createWriter() {
  auto* writer = new (std::nothrow) FXmlWriter(nullptr, FXmlWriter::kEscapeAttributeValues);
  // FXmlWriter has two bases; the cast selects the interface part, whose address can differ from
  // that of the object.
  return writer ? static_cast<FXmlWriterInterface*>(writer) : nullptr;
}

bool registerXmlFileType() {
  // Static because its address is registered and must outlive this call.
  static const FFileType type("XML File", nullptr, "xml", "xml", "text/xml");
  registerFileType(&type);
  return true;
}

}  // namespace

void registerXmlHostClasses() {
  registerClass(FXmlParserInterface::kClassId, &createParser);
  // Both ids create the same component, matching the ids its queryInterface accepts.
  registerClass(FXmlParserInterface::kSecondClassId, &createParser);
  registerClass(FXmlWriterInterface::kClassId, &createWriter);
}

void installXmlHooks() {
  static FPreInitializer hook(&registerXmlFileType, "FXmlParser");
  (void)hook;
}

// ---- the writer's component operations

FResult FW_COMCALL FXmlWriter::queryInterface(const FUID& id, void** object) {
  if (object && id == FXmlWriterInterface::kClassId) {
    *object = static_cast<FXmlWriterInterface*>(this);
    addRef();
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

FResult FW_COMCALL FXmlWriter::setStreamObject(FUnknown* stream) {
  void* object = nullptr;
  FStream* target = nullptr;
  // Unlike the parser's init, a null or unsuitable stream is no error here: target stays null and
  // the writer is left without a stream.
  if (stream && stream->queryInterface(FUID(), &object) == kResultOk && object &&
      static_cast<CmObject*>(object)->isKindOf("FStream"))
    target = static_cast<FStream*>(static_cast<CmObject*>(object));
  setStream(target);
  return kResultOk;
}

FResult FW_COMCALL FXmlWriter::startElementPairs(const char* name, int32_t count,
                                                 const char* const* names,
                                                 const char* const* values, bool isEmpty) {
  CmArray attributes(0, 10);
  // The array owns the attributes created below, so they go away with it once the element is
  // written.
  attributes.setOwnership(CmContainer::kOwning);
  // With names or values null, or count zero or less, the element is written with no attributes.
  for (int32_t i = 0; names && values && i < count; ++i)
    attributes.add(new FXmlAttribute(names[i], values[i]));
  return startElement(name, &attributes, isEmpty) ? kResultOk : kResultFalse;
}

FResult FW_COMCALL FXmlWriter::endElementNamed(const char* name) {
  return endElement(name) ? kResultOk : kResultFalse;
}

FResult FW_COMCALL FXmlWriter::writeTextBlock(const char* text, int32_t length) {
  return writeTextLines(text, int(length)) ? kResultOk : kResultFalse;
}
