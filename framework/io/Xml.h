// FXmlAttribute: one name/value pair of a tag. FXmlParser: the forward-only, lenient XML
// parser with virtual handlers. FXmlWriter: indented element lines with CR LF.
// xmlEscapeText / xmlLookupEntity: the named-character table shared by both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/base/Arrays.h"
#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/io/XmlComponents.h"

class FStream;

class FXmlAttribute : public CmObject {
  CM_CLASS(FXmlAttribute, CmObject)
 public:
  FXmlAttribute() = default;
  FXmlAttribute(const char* name, const char* value) : name_(name), value_(value) {}
  FXmlAttribute(const FXmlAttribute& other)
      : CmObject(), name_(other.name_), value_(other.value_) {}
  CmObject* clone() const override { return new FXmlAttribute(*this); }

  const CmText& getName() const { return name_; }
  const CmText& getValue() const { return value_; }
  void setName(const char* name, int n = -1) { name_.assign(name, n); }
  void setValue(const char* value, int n = -1) { value_.assign(value, n); }

 private:
  CmText name_;
  CmText value_;
};

// Appends text to out: characters with a written row of the named-character table become
// "&name;", other bytes >= 0x80 "&#x%x;", the rest is copied.
void xmlEscapeText(std::string& out, const char* text);
// "#n", "#xh" (low 8 bits) or a table name (exact case); 0 for none.
uint8_t xmlLookupEntity(const char* name, int length);
// Replaces every decodable "&...;" in place; returns the new length.
int xmlDecodeEntities(char* text, int length);

class FXmlParser {
 public:
  enum Error : int32_t {
    kNoError = 0,
    kMalformed = 1,
    kUnexpectedTag = 2,
    kUnexpectedEnd = 3,
    kMissingAttributes = 4,
    kUnexpectedTagName = 5,
  };
  static constexpr int kTokenSize = 4096;
  static constexpr int kBufferSize = 2048;
  static constexpr int kMaxNameBytes = 48;
  static constexpr int kMaxValueBytes = 2048;
  // Deeper element nesting ends the parse with error 1.
  static constexpr int kMaxDepth = 256;

  // Takes a reference to the stream (which may be null until setStream).
  explicit FXmlParser(FStream* stream, bool buffered = true);
  FXmlParser(const FXmlParser&) = delete;
  FXmlParser& operator=(const FXmlParser&) = delete;
  virtual ~FXmlParser();

  virtual bool startElement(const char* name, CmArray& attributes, bool isEmpty,
                            void* userData);
  virtual bool endElement(const char* name, void* userData);
  // data is not terminated; a final call with length 0 ends each text.
  virtual void characters(const char* data, int length, void* userData);
  virtual void comment(const char* text, void* userData, bool isComplete);

  // Parses until the end of input, an error or the end of the element that was innermost on
  // entry; true when no error is set.
  bool parse(void* userData = nullptr);
  void setStream(FStream* stream);
  FStream* getStream() const { return stream_; }
  // Moves the stream to the parser's logical position (the bytes not yet consumed given back).
  void syncStreamPosition();

  int32_t getError() const { return error_; }
  void setError(int32_t error) { error_ = error; }
  const char* getErrorText() const;
  void getLineText(CmTextBase& out) const;
  int32_t getLine() const { return line_; }
  // The innermost open element, or "".
  const char* currentElement() const;
  int getDepth() const { return int(stack_.size()); }

  void setReportComments(bool on) { reportComments_ = on; }
  void setKeepBlanks(bool on) { keepBlanks_ = on; }
  void setStopAfterRoot(bool on) { stopAfterRoot_ = on; }
  // Called from a handler: every parse level returns without an error and without reading on.
  void stopParsing() { stopped_ = true; }

  // The value of the first attribute of that name (default text comparison), or null.
  static const char* findAttribute(const CmArray& attributes, const char* name);

 private:
  enum Token {
    kEnd, kError, kBlanks, kLineEnd, kEmptyEnd, kPIEnd, kTagEnd, kAttribute, kText, kEndTag,
    kPIStart, kCommentStart, kCDataStart, kDoctypeStart, kStartTag,
  };

  int peekChar();
  int nextChar();
  void ungetChar(int c);
  void countLineEnd(int c);
  Token nextToken(char* buffer, int& size, bool tagMode);
  Token readText(char* buffer, int& size, int first);
  Token readName(char* buffer, int& size, const char* prefix, bool stopAtSlash);
  void handleStartTag(const char* name);
  void handleEndTag(const char* token);
  void handleText(const char* text, int length, void* userData);
  bool parseAttribute(const char* token, int length, CmArray& list);
  void walkComment(void* userData, bool keep);
  void skipCData();
  void skipDoctype();
  void skipProcessingInstruction();
  void recycle(CmArray& list);

  FStream* stream_ = nullptr;
  int32_t line_ = 0;
  int32_t position_ = 0;
  int32_t count_ = 0;
  int lookahead_ = 0;
  int32_t error_ = 0;
  std::vector<uint8_t> buffer_;
  // One token at a time: every handler copies what it keeps before a nested parse.
  std::vector<char> token_;
  std::vector<std::string> stack_;
  std::vector<FXmlAttribute*> pool_;  // one reference each
  void* userData_ = nullptr;
  bool reportComments_ = false;
  bool keepBlanks_ = false;
  bool stopAfterRoot_ = false;
  bool stopped_ = false;
};

class FXmlWriter : public CmObject, public FXmlWriterInterface {
  CM_CLASS(FXmlWriter, CmObject)
 public:
  enum Flags : int { kOmitEmptyAttributes = 1, kEscapeAttributeValues = 2 };

  explicit FXmlWriter(FStream* stream = nullptr, int flags = kEscapeAttributeValues);
  FXmlWriter(const FXmlWriter& other);
  ~FXmlWriter() override;
  CmObject* clone() const override { return new FXmlWriter(*this); }

  void setStream(FStream* stream);
  FStream* getStream() const { return stream_; }
  int getFlags() const { return flags_; }
  int getDepth() const { return int(stack_.size()); }

  // attributes: a container of FXmlAttribute (null entries skipped); may be null.
  bool startElement(const char* name, const CmContainer* attributes, bool isEmpty);
  bool endElement(const char* name);
  bool writeComment(const char* text);
  // depth tabs, the text, CR LF; an empty text writes nothing.
  virtual bool writeLine(const char* text, int depth);
  // Each LF-separated line at the current depth, unescaped; false for an empty text.
  bool writeTextLines(const char* text, int length);

  // The component interface (kClassId) and CmObject's.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  FResult FW_COMCALL setStreamObject(FUnknown* stream) override;
  FResult FW_COMCALL startElementPairs(const char* name, int32_t count, const char* const* names,
                                       const char* const* values, bool isEmpty) override;
  FResult FW_COMCALL endElementNamed(const char* name) override;
  FResult FW_COMCALL writeTextBlock(const char* text, int32_t length) override;

 private:
  FStream* stream_ = nullptr;
  std::vector<std::string> stack_;
  int flags_;
};
