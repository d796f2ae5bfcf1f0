/*
 * Reads XML from a stream as a series of calls and writes it back as indented lines. The parser
 * takes characters through a buffer with pushback, nextToken groups them into tokens, and parse
 * passes each token to a handler that calls startElement, endElement, characters or comment. The
 * stack of open element names links these steps: it checks end tags, tells readText where text
 * ends and limits the depth. Handlers report trouble by setting error_, which ends the parse loop.
 * The writer has its own stack, for indentation and for checking end tags.
 */
#include "framework/io/Xml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/io/Stream.h"

CM_REGISTER_CLASS(FXmlAttribute, CmObject, 0);
CM_REGISTER_CLASS(FXmlWriter, CmObject, 0);

namespace {

// One name for one byte. Reading accepts each row, while written marks those the escaper may use:
// "&apos;" decodes to an apostrophe, but an apostrophe is written as it is.
struct NamedChar {
  uint8_t code;
  const char* name;
  bool written;
};

// ASCII rows first, then Latin-1 0xA0..0xFF (no row for 0xAD, two for 0xBD).
const NamedChar kNamedChars[] = {
    {0x22, "quot", true}, {0x26, "amp", true}, {0x3C, "lt", true}, {0x3E, "gt", true},
    {0x5C, "bsol", false}, {0x27, "apos", false}, {0x21, "excl", false}, {0x23, "num", false},
    {0x24, "dollar", true}, {0x25, "percnt", false}, {0x28, "lpar", false},
    {0x29, "rpar", false}, {0x2A, "ast", false}, {0x2B, "plus", false}, {0x2C, "comma", false},
    {0x2D, "hyphen", false}, {0x2E, "period", false}, {0x2F, "sol", false},
    {0x3A, "colon", false}, {0x3B, "semi", false}, {0x3D, "equals", false},
    {0x3F, "quest", false}, {0x40, "commat", false}, {0x5B, "lsqb", false},
    {0x5D, "rsqb", false}, {0x5E, "circ", true}, {0x5F, "horbar", false},
    {0x60, "grave", true}, {0x7B, "lcub", false}, {0x7C, "verbar", false},
    {0x7D, "rcub", false}, {0x7E, "tilde", false}, {0x0A, "nl", true}, {0x0D, "cr", true},
    {0xA0, "nbsp", true}, {0xA1, "iexcl", true}, {0xA2, "cent", true}, {0xA3, "pound", true},
    {0xA4, "curren", true}, {0xA5, "yen", true}, {0xA6, "brvbar", true}, {0xA7, "sect", true},
    {0xA8, "uml", true}, {0xA9, "copy", true}, {0xAA, "ordf", true}, {0xAB, "laquo", true},
    {0xAC, "not", true}, {0xAE, "reg", true}, {0xAF, "macr", true}, {0xB0, "deg", true},
    {0xB1, "plusmn", true}, {0xB2, "sup2", true}, {0xB3, "sup3", true}, {0xB4, "acute", true},
    {0xB5, "micro", true}, {0xB6, "para", true}, {0xB7, "middot", true},
    {0xB8, "cedil", true}, {0xB9, "sup1", true}, {0xBA, "ordm", true}, {0xBB, "raquo", true},
    {0xBC, "frac14", true}, {0xBD, "frac12", true}, {0xBD, "half", true},
    {0xBE, "frac34", true}, {0xBF, "iquest", true}, {0xC0, "Agrave", true},
    {0xC1, "Aacute", true}, {0xC2, "Acirc", true}, {0xC3, "Atilde", true},
    {0xC4, "Auml", true}, {0xC5, "Aring", true}, {0xC6, "AElig", true},
    {0xC7, "Ccedil", true}, {0xC8, "Egrave", true}, {0xC9, "Eacute", true},
    {0xCA, "Ecirc", true}, {0xCB, "Euml", true}, {0xCC, "Igrave", true},
    {0xCD, "Iacute", true}, {0xCE, "Icirc", true}, {0xCF, "Iuml", true}, {0xD0, "ETH", true},
    {0xD1, "Ntilde", true}, {0xD2, "Ograve", true}, {0xD3, "Oacute", true},
    {0xD4, "Ocirc", true}, {0xD5, "Otilde", true}, {0xD6, "Ouml", true},
    {0xD7, "times", true}, {0xD8, "Oslash", true}, {0xD9, "Ugrave", true},
    {0xDA, "Uacute", true}, {0xDB, "Ucirc", true}, {0xDC, "Uuml", true},
    {0xDD, "Yacute", true}, {0xDE, "THORN", true}, {0xDF, "szlig", true},
    {0xE0, "agrave", true}, {0xE1, "aacute", true}, {0xE2, "acirc", true},
    {0xE3, "atilde", true}, {0xE4, "auml", true}, {0xE5, "aring", true},
    {0xE6, "aelig", true}, {0xE7, "ccedil", true}, {0xE8, "egrave", true},
    {0xE9, "eacute", true}, {0xEA, "ecirc", true}, {0xEB, "euml", true},
    {0xEC, "igrave", true}, {0xED, "iacute", true}, {0xEE, "icirc", true},
    {0xEF, "iuml", true}, {0xF0, "eth", true}, {0xF1, "ntilde", true},
    {0xF2, "ograve", true}, {0xF3, "oacute", true}, {0xF4, "ocirc", true},
    {0xF5, "otilde", true}, {0xF6, "ouml", true}, {0xF7, "divide", true},
    {0xF8, "oslash", true}, {0xF9, "ugrave", true}, {0xFA, "uacute", true},
    {0xFB, "ucirc", true}, {0xFC, "uuml", true}, {0xFD, "yacute", true},
    {0xFE, "thorn", true}, {0xFF, "yuml", true},
};
// Adding or removing a row means changing this count too.
static_assert(sizeof(kNamedChars) / sizeof(kNamedChars[0]) == 130, "named-character rows");

// The written name of each byte, or null.
struct EscapeIndex {
  const char* names[256] = {};
  EscapeIndex() {
    // The first written row of a code wins, so 0xBD is written as "frac12" though "half" is read
    // as well.
    for (const NamedChar& row : kNamedChars)
      if (row.written && !names[row.code]) names[row.code] = row.name;
  }
};

const EscapeIndex& escapeIndex() {
  static const EscapeIndex index;
  return index;
}

bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Indexed by error_, so the order must match the error codes; 0 means no error.
const char* const kErrorTexts[] = {
    "", "Xml data malformed!", "Unexpected tag or invalid attributes!",
    "Unexpected end of file!", "Not enough actual attributes in tag!", "Unexpected Tag!",
};

}  // namespace

// Appends to out. Named bytes become "&name;", other bytes from 0x80 up become hex references, and
// the rest pass through: "a<b" gives "a&lt;b" and 0xAD gives "&#xad;". An ampersand is escaped
// too, so escaping twice turns "&lt;" into "&amp;lt;".
void xmlEscapeText(std::string& out, const char* text) {
  if (!text) return;
  const EscapeIndex& index = escapeIndex();
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    if (const char* name = index.names[*p]) {
      out += '&';
      out += name;
      out += ';';
    } else if (*p >= 0x80) {
      char number[16];
      snprintf(number, sizeof number, "&#x%x;", unsigned(*p));
      out += number;
    } else {
      out += char(*p);
    }
  }
}

// Takes the text between "&" and ";" and returns its byte, or 0 when it is unknown. "#x41" gives 4
// * 16 + 1 = 65, the letter A.
uint8_t xmlLookupEntity(const char* name, int length) {
  if (length <= 0) return 0;
  if (name[0] == '#') {
    bool hex = length > 1 && (name[1] == 'x' || name[1] == 'X');
    int start = hex ? 2 : 1;
    if (start >= length) return 0;
    uint32_t value = 0;
    for (int i = start; i < length; ++i) {
      int c = uint8_t(name[i]), digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return 0;
      value = value * (hex ? 16 : 10) + uint32_t(digit);
    }
    // Only the low byte is kept: "#321" gives 321 - 256 = 65. A value whose low byte is 0, such as
    // "#256", looks unknown to the caller.
    return uint8_t(value & 0xFF);
  }
  // Case matters here, since "Agrave" and "agrave" are different bytes.
  for (const NamedChar& row : kNamedChars)
    if (int(strlen(row.name)) == length && memcmp(row.name, name, size_t(length)) == 0)
      return row.code;
  return 0;
}

// Works in place, which is possible because a reference is longer than the one byte it becomes.
// "a&lt;b" shrinks from 6 to 3 bytes, "a<b". An unknown reference stays as it stands.
int xmlDecodeEntities(char* text, int length) {
  int out = 0;
  for (int i = 0; i < length;) {
    if (text[i] == '&') {
      const void* semi = memchr(text + i + 1, ';', size_t(length - i - 1));
      if (semi) {
        int end = int(static_cast<const char*>(semi) - text);
        uint8_t c = xmlLookupEntity(text + i + 1, end - i - 1);
        if (c) {
          text[out++] = char(c);
          i = end + 1;
          continue;
        }
      }
    }
    text[out++] = text[i++];
  }
  // A terminator is written only when the text shrank; otherwise there may be no room for it, so
  // callers must use the returned length.
  if (out < length) text[out] = 0;
  return out;
}

// --- parser ---

FXmlParser::FXmlParser(FStream* stream, bool buffered)
    : buffer_(buffered ? kBufferSize : 1), token_(kTokenSize + 1) {
  // The buffer holds one byte when buffering is off, so the stream then runs ahead of the parser
  // by the lookahead byte at most.
  setStream(stream);
}

FXmlParser::~FXmlParser() {
  for (FXmlAttribute* attribute : pool_) attribute->release();
  if (stream_) stream_->release();
}

void FXmlParser::setStream(FStream* stream) {
  // Referenced before the old stream is released, so setting the same stream again can't free it
  // in between.
  if (stream) stream->addRef();
  if (stream_) stream_->release();
  stream_ = stream;
  // Buffered bytes belong to the previous stream and must not be parsed as part of the new one.
  position_ = count_ = 0;
  lookahead_ = 0;
}

bool FXmlParser::startElement(const char*, CmArray&, bool, void*) { return true; }
bool FXmlParser::endElement(const char*, void*) { return true; }
void FXmlParser::characters(const char*, int, void*) {}
void FXmlParser::comment(const char*, void*, bool) {}

const char* FXmlParser::getErrorText() const {
  return error_ >= 1 && error_ <= 5 ? kErrorTexts[error_] : "";
}

void FXmlParser::getLineText(CmTextBase& out) const {
  char text[32];
  // line_ counts from 0, the message from 1.
  snprintf(text, sizeof text, "Line %d", int(line_ + 1));
  out.assign(text);
}

const char* FXmlParser::currentElement() const {
  return stack_.empty() ? "" : stack_.back().c_str();
}

// Null means the attribute is absent, unlike an empty value. The text belongs to an attribute that
// is reused for later tags, so copy it to keep it beyond startElement.
const char* FXmlParser::findAttribute(const CmArray& attributes, const char* name) {
  for (int i = 0; i < attributes.getCount(); ++i) {
    auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
    if (attribute && attribute->getName().compare(name, kCaseDefault) == 0)
      return attribute->getValue().text();
  }
  return nullptr;
}

// Moves the stream back to the first byte not yet parsed, so other code can read on from there.
// With the stream at 1000, 500 bytes buffered, 420 of them used and no lookahead, it seeks to 1000
// - 80 = 920.
void FXmlParser::syncStreamPosition() {
  if (!stream_) return;
  int64_t position = stream_->tell();
  if (position < 0) return;
  position -= (count_ - position_) + (lookahead_ ? 1 : 0);
  if (position >= 0) stream_->seek(position, FBinaryIO::seekFromStart);
  position_ = count_ = 0;
  lookahead_ = 0;
}

// At the end of the buffer the next byte goes to lookahead_ and not into the buffer, so ungetChar
// can still step back over what was read before.
int FXmlParser::peekChar() {
  if (position_ < count_) return buffer_[size_t(position_)];
  if (lookahead_) return lookahead_;
  uint8_t c = 0;
  if (stream_ && stream_->read(&c, 1) == 1) lookahead_ = c;
  return lookahead_;
}

// Returns 0 at the end of input, on a failed read and for a zero byte, so a zero byte in the data
// counts as the end.
int FXmlParser::nextChar() {
  if (position_ >= count_) {
    if (!stream_) return 0;
    int capacity = int(buffer_.size());
    int64_t n;
    if (lookahead_) {
      // The peeked byte has already left the stream, so it must come first in the refilled buffer.
      // A one-byte buffer is then full, and no read follows.
      buffer_[0] = uint8_t(lookahead_);
      lookahead_ = 0;
      n = capacity > 1 ? stream_->read(buffer_.data() + 1, capacity - 1) : 0;
      n = (n < 0 ? 0 : n) + 1;
    } else {
      n = stream_->read(buffer_.data(), capacity);
    }
    position_ = 0;
    count_ = n > 0 ? int32_t(n) : 0;
    if (count_ == 0) return 0;
  }
  return buffer_[size_t(position_++)];
}

// Steps back one position; the value of c matters only in that 0, the end, is not put back.
void FXmlParser::ungetChar(int c) {
  if (c == 0) return;
  if (position_ > 0) {
    --position_;
    return;
  }
  if (!stream_) return;
  int64_t position = stream_->tell();
  if (position > 0 && position - count_ - 1 >= 0) {
    // The wanted byte lies just before the buffer. With the stream at 300 and 100 bytes buffered,
    // the buffer covers 200 to 299, and reading resumes at 199. This needs a stream that can seek.
    stream_->seek(position - count_ - 1, FBinaryIO::seekFromStart);
    int64_t n = stream_->read(buffer_.data(), int64_t(buffer_.size()));
    count_ = n > 0 ? int32_t(n) : 0;
    position_ = 0;
  }
}

// c has been consumed already. A mixed pair such as "\r\n" counts as one line end, "\n\n" as two.
void FXmlParser::countLineEnd(int c) {
  int d = peekChar();
  if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')) nextChar();
  ++line_;
}

// size brings in the buffer's capacity and takes out the token's length. The token keeps its
// prefix: "<a/>" gives "<a" and leaves "/>" for the attribute loop.
FXmlParser::Token FXmlParser::readName(char* buffer, int& size, const char* prefix,
                                       bool stopAtSlash) {
  int n = int(strlen(prefix));
  memcpy(buffer, prefix, size_t(n));
  for (;;) {
    int c = nextChar();
    if (c == 0) return kEnd;
    if (isSpace(c) || (stopAtSlash && (c == '/' || c == '>'))) {
      // Put back because the "/" or ">" still has to tell the caller how the tag ends.
      ungetChar(c);
      break;
    }
    if (n >= size - 1) return kError;
    buffer[n++] = char(c);
  }
  buffer[n] = 0;
  size = n;
  return stopAtSlash ? kStartTag : kPIStart;
}

// Starts with a character already taken and runs to the end tag of the innermost open element, or
// until size bytes are stored; handleText reads on from there. Inside b, "x<i>y</b>" gives the
// text "x<i>y". The result has no terminator, so size must be used.
FXmlParser::Token FXmlParser::readText(char* buffer, int& size, int first) {
  int n = 0;
  buffer[n++] = char(first);
  const std::string* open = stack_.empty() ? nullptr : &stack_.back();
  while (n < size) {
    int c = nextChar();
    if (c == 0) return kEnd;
    if (c != '<') {
      buffer[n++] = char(c);
      continue;
    }
    // With no element open there is no end tag to look for, so any "<" ends the text.
    if (!open) {
      ungetChar(c);
      break;
    }
    int d = nextChar();
    if (d != '/') {
      ungetChar(d);
      buffer[n++] = '<';
      continue;
    }
    // "</" and the innermost name end the text; anything else stays in it.
    size_t matched = 0;
    int e = 0;
    while (matched < open->size()) {
      e = nextChar();
      if (e != uint8_t((*open)[matched])) break;
      ++matched;
    }
    bool closes = matched == open->size();
    // The bytes go back in reverse order of reading: the one that differed, the matched ones, the
    // slash. On a match the "<" follows, so that nextToken sees the whole end tag.
    if (!closes) ungetChar(e);
    // The 1 is a placeholder; ungetChar only checks that it isn't 0.
    for (size_t i = 0; i < matched; ++i) ungetChar(1);
    ungetChar('/');
    if (closes) {
      ungetChar('<');
      break;
    }
    buffer[n++] = '<';
  }
  size = n;
  return kText;
}

// tagMode is true between a tag's name and its end, where the input is read as attributes and
// closing marks. Otherwise it is read as text and markup.
FXmlParser::Token FXmlParser::nextToken(char* buffer, int& size, bool tagMode) {
  int c = nextChar();
  if (c == 0) return kEnd;
  if (isBlank(c) && !keepBlanks_) {
    int d;
    do d = nextChar();
    while (isBlank(d));
    // The first character after the blanks belongs to the next token.
    ungetChar(d);
    return kBlanks;
  }
  if (c == '\r' || c == '\n') {
    countLineEnd(c);
    return kLineEnd;
  }
  if (tagMode) {
    if (c == '/' || c == '?') {
      int d = nextChar();
      if (d == '>') return c == '/' ? kEmptyEnd : kPIEnd;
      return d == 0 ? kEnd : kError;
    }
    if (c == '>') return kTagEnd;
    int n = 0;
    buffer[n++] = char(c);
    // Collects everything up to "=", spaces included; parseAttribute separates the name from them.
    while (c != '=') {
      c = nextChar();
      if (c == 0) return kEnd;
      if (n >= size - 1) return kError;
      buffer[n++] = char(c);
    }
    // Spaces between "=" and the quote are dropped: id= "a" is stored as id="a".
    do c = nextChar();
    while (isSpace(c));
    if (c == 0) return kEnd;
    if (c != '"' && c != '\'') return kError;
    int quote = c;
    if (n >= size - 1) return kError;
    buffer[n++] = char(c);
    // Only the opening kind of quote ends the value, so the other kind may appear inside it. The
    // limit of size - 1 leaves room for the terminator.
    do {
      c = nextChar();
      if (c == 0) return kEnd;
      if (n >= size - 1) return kError;
      buffer[n++] = char(c);
    } while (c != quote);
    buffer[n] = 0;
    size = n;
    return kAttribute;
  }
  if (c != '<') return readText(buffer, size, c);
  c = nextChar();
  if (c == '/') {
    int n = 0;
    buffer[n++] = '<';
    buffer[n++] = '/';
    do {
      c = nextChar();
      if (c == 0) return kEnd;
      // No space is accepted within an end tag, and the token keeps its closing ">".
      if (isSpace(c) || n >= size - 1) return kError;
      buffer[n++] = char(c);
    } while (c != '>');
    buffer[n] = 0;
    size = n;
    return kEndTag;
  }
  if (c == '?') return readName(buffer, size, "<?", false);
  if (c == '!') {
    int d = peekChar();
    // The first character after "<!" decides the kind. The rest of the opener is then skipped by
    // length: 2 for "--", 7 for "[CDATA[" or "DOCTYPE".
    int skip = d == '-' ? 2 : (d == '[' || d == 'D' || d == 'd') ? 7 : 0;
    if (!skip) return kError;
    for (int i = 0; i < skip; ++i) nextChar();
    return d == '-' ? kCommentStart : d == '[' ? kCDataStart : kDoctypeStart;
  }
  if (c == 0) return kEnd;
  ungetChar(c);
  return readName(buffer, size, "<", true);
}

// May be called again from within startElement. The inner call returns once the element open at
// its entry has closed: entered at depth 3, it ends when an end tag brings the stack down to 2,
// and the outer loop goes on after that element.
bool FXmlParser::parse(void* userData) {
  error_ = 0;
  userData_ = userData;
  const size_t entryDepth = stack_.size();
  char* token = token_.data();
  while (error_ == 0 && !stopped_) {
    int size = kTokenSize;
    Token kind = nextToken(token, size, false);
    switch (kind) {
      case kEnd:
        return error_ == 0;
      case kStartTag:
        handleStartTag(token + 1);
        break;
      case kEndTag:
        handleEndTag(token);
        if (error_ || (stopAfterRoot_ && stack_.empty()) || stack_.size() + 1 == entryDepth)
          return error_ == 0;
        break;
      case kText:
        handleText(token, size, userData);
        break;
      case kLineEnd:
      case kBlanks:
        break;
      case kPIStart:
        skipProcessingInstruction();
        break;
      case kCommentStart:
        walkComment(userData, reportComments_);
        break;
      case kCDataStart:
        skipCData();
        break;
      case kDoctypeStart:
        skipDoctype();
        break;
      default:
        error_ = kMalformed;
        break;
    }
    // A nested parse replaces userData_, so it is restored for the next handler.
    userData_ = userData;
  }
  return error_ == 0;
}

// The list holds no references, so clearing it simply leaves the attributes to the pool.
void FXmlParser::recycle(CmArray& list) {
  for (int i = 0; i < list.getCount(); ++i)
    pool_.push_back(static_cast<FXmlAttribute*>(list.at(i)));
  list.removeAll();
}

void FXmlParser::handleStartTag(const char* tagName) {
  // Copied because tagName points into token_, which the attribute tokens below overwrite.
  std::string name(tagName);
  CmArray list(0, 10);  // not owning: the pool holds the references
  bool isEmpty = false;
  char* token = token_.data();
  bool done = false;
  while (error_ == 0 && !done) {
    int size = kTokenSize;
    switch (nextToken(token, size, true)) {
      case kAttribute:
        if (!parseAttribute(token, size, list)) error_ = kMalformed;
        break;
      case kBlanks:
      case kLineEnd:
        break;
      case kEmptyEnd:
        isEmpty = true;
        done = true;
        break;
      case kTagEnd:
        done = true;
        break;
      default:
        error_ = kMalformed;
        break;
    }
  }
  // An empty element doesn't stay open, so it is allowed even at the depth limit.
  if (error_ == 0 && !isEmpty && int(stack_.size()) >= kMaxDepth) error_ = kMalformed;
  if (error_ == 0) {
    // Pushed before the call, so that currentElement names this element inside startElement and a
    // nested parse sees the right depth. An empty element is not pushed and gets no endElement
    // call.
    if (!isEmpty) stack_.push_back(name);
    if (!startElement(name.c_str(), list, isEmpty, userData_) && error_ == 0)
      error_ = kUnexpectedTag;
  }
  // Done on errors too, so the attributes gathered so far return to the pool.
  recycle(list);
}

// Splits a token such as id ="a" into name and value, allowing spaces around "=". False makes the
// caller report malformed data.
bool FXmlParser::parseAttribute(const char* token, int length, CmArray& list) {
  int i = 0;
  while (i < length && token[i] != '=' && !isSpace(token[i])) ++i;
  int nameLength = i;
  if (nameLength >= kMaxNameBytes) return false;
  while (i < length && isSpace(token[i])) ++i;
  if (i >= length || token[i] != '=') return false;
  ++i;
  while (i < length && isSpace(token[i])) ++i;
  if (i >= length || (token[i] != '"' && token[i] != '\'')) return false;
  char quote = token[i++];
  int start = i;
  while (i < length && token[i] != quote) ++i;
  int valueLength = i - start;
  // The limit applies to the value before decoding, which can only shorten it, so the local array
  // is large enough.
  if (valueLength >= kMaxValueBytes) return false;
  char value[kMaxValueBytes];
  memcpy(value, token + start, size_t(valueLength));
  valueLength = xmlDecodeEntities(value, valueLength);
  FXmlAttribute* attribute;
  // An attribute from an earlier tag is reused when there is one; both its name and its value are
  // set again below.
  if (!pool_.empty()) {
    attribute = pool_.back();
    pool_.pop_back();
  } else {
    attribute = new FXmlAttribute;
  }
  attribute->setName(token, nameLength);
  attribute->setValue(value, valueLength);
  list.add(attribute);
  return true;
}

void FXmlParser::handleEndTag(const char* token) {
  if (stack_.empty()) {
    error_ = kMalformed;
    return;
  }
  std::string name = std::move(stack_.back());
  // Popped before the call, so currentElement names the parent during endElement.
  stack_.pop_back();
  CmText tail(token + 2);
  // tail skips "</" but still ends in ">", so only as many bytes as the open name has are
  // compared.
  if (tail.compareN(name.c_str(), int(name.size()), kCaseDefault) != 0) {
    error_ = kMalformed;
    return;
  }
  if (!endElement(name.c_str(), userData_)) error_ = kUnexpectedTag;
}

// Delivers one text in several calls: the first token, then blocks of up to kTokenSize bytes, then
// a call of length 0 to mark the end. Entities arrive undecoded.
void FXmlParser::handleText(const char* text, int length, void* userData) {
  characters(text, length, userData);
  char block[kTokenSize];
  int n = 0;
  while (error_ == 0) {
    int c = nextChar();
    if (c == 0) {
      error_ = kUnexpectedEnd;
      return;
    }
    if (c == '<') {
      int d = peekChar();
      // Only a "<" followed by a possible start of markup ends the text; in "a < b" it is followed
      // by a space and stays.
      if (d == '/' || d == '?' || d == '!' || d == '_' || isLetter(d)) {
        ungetChar(c);
        break;
      }
    }
    block[n++] = char(c);
    if (n == kTokenSize) {
      characters(block, n, userData);
      n = 0;
    }
  }
  // Sends what the last full block left over; block has no terminator, so the length counts.
  if (n > 0 && error_ == 0) characters(block, n, userData);
  if (error_ == 0) characters(block, 0, userData);
}

// Reads on from behind the opening "<!--". Comments may nest: in "<!-- a <!-- b --> c -->" the
// inner opener raises depth to 1, the first "-->" lowers it to 0 and the second ends the comment.
// Dashes and "<" are left out of the text handed on.
void FXmlParser::walkComment(void* userData, bool keep) {
  char block[kTokenSize];
  int n = 0;
  int depth = 0;
  bool sentPiece = false;
  for (;;) {
    int c = nextChar();
    if (c == 0) {
      error_ = kUnexpectedEnd;
      return;
    }
    if (c == '\r' || c == '\n') {
      countLineEnd(c);
    } else if (c == '-') {
      if (peekChar() != '-') continue;
      nextChar();
      if (peekChar() == '>') {
        nextChar();
        if (depth == 0) {
          // A comment handed over in pieces always ends with a complete one.
          if (keep && (n > 0 || sentPiece)) {
            block[n] = 0;
            comment(block, userData, true);
          }
          return;
        }
        --depth;
      } else {
        // The second dash may itself begin the end mark: in "--->" it pairs with the third.
        ungetChar('-');
      }
      continue;
    } else if (c == '<') {
      if (peekChar() == '!') {
        nextChar();
        if (peekChar() == '-') {
          nextChar();
          if (peekChar() == '-') ++depth;
        }
      }
      continue;
    }
    if (!keep) continue;
    block[n++] = char(c);
    // Long comments go out in pieces marked false; stopping short of kTokenSize leaves room for
    // the terminator.
    if (n == kTokenSize - 2) {
      block[n] = 0;
      comment(block, userData, false);
      sentPiece = true;
      n = 0;
    }
  }
}

void FXmlParser::skipCData() {
  int brackets = 0;
  for (;;) {
    int c = nextChar();
    if (c == 0) {
      error_ = kUnexpectedEnd;
      return;
    }
    // A ">" ends the section after two or more "]" in a row, so "]]]>" ends it too, while "]>"
    // doesn't.
    if (c == '>' && brackets >= 2) return;
    if (c == '\r' || c == '\n') countLineEnd(c);
    brackets = c == ']' ? brackets + 1 : 0;
  }
}

// A ">" counts only outside quotes and square brackets: in "<!DOCTYPE a [<!ELEMENT b ANY>]>" the
// first one is passed over and the second ends the declaration.
void FXmlParser::skipDoctype() {
  bool quoted = false, bracketed = false;
  for (;;) {
    int c = nextChar();
    if (c == 0) {
      error_ = kUnexpectedEnd;
      return;
    }
    if (c == '\r' || c == '\n') countLineEnd(c);
    else if (c == '"') quoted = !quoted;
    else if (!quoted && c == '[') bracketed = true;
    else if (!quoted && c == ']') bracketed = false;
    else if (!quoted && !bracketed && c == '>') return;
  }
}

// Reads the content as attributes and discards them; "?>" ends it.
void FXmlParser::skipProcessingInstruction() {
  char* token = token_.data();
  while (error_ == 0) {
    int size = kTokenSize;
    Token kind = nextToken(token, size, true);
    if (kind == kPIEnd) return;
    if (kind != kAttribute && kind != kBlanks) error_ = kMalformed;
  }
}

// --- writer ---

FXmlWriter::FXmlWriter(FStream* stream, int flags) : flags_(flags) { setStream(stream); }

// The copy shares the stream through a reference of its own but continues with a separate stack of
// open elements.
FXmlWriter::FXmlWriter(const FXmlWriter& other)
    : CmObject(), stack_(other.stack_), flags_(other.flags_) {
  setStream(other.stream_);
}

FXmlWriter::~FXmlWriter() { setStream(nullptr); }

void FXmlWriter::setStream(FStream* stream) {
  if (stream) stream->addRef();
  if (stream_) stream_->release();
  stream_ = stream;
}

// name must not be null, while attributes may be. Without kEscapeAttributeValues the values go out
// as given, so the caller must have escaped them.
bool FXmlWriter::startElement(const char* name, const CmContainer* attributes, bool isEmpty) {
  std::string line = "<";
  line += name;
  for (int i = 0; attributes && i < attributes->getCount(); ++i) {
    auto* attribute = static_cast<FXmlAttribute*>(attributes->at(i));
    if (!attribute) continue;
    const char* value = attribute->getValue().text();
    if ((flags_ & kOmitEmptyAttributes) && (!value || !*value)) continue;
    line += ' ';
    line += attribute->getName().text() ? attribute->getName().text() : "";
    line += "=\"";
    if (flags_ & kEscapeAttributeValues) xmlEscapeText(line, value);
    else if (value) line += value;
    line += '"';
  }
  line += isEmpty ? "/>" : ">";
  // Taken before the push, so a start tag and its end tag get the same indentation: with one
  // element open, a child's tags both get one tab.
  int depth = getDepth();
  if (!isEmpty) stack_.push_back(name);
  return writeLine(line.c_str(), depth);
}

bool FXmlWriter::endElement(const char* name) {
  // An element can be closed only when it is the innermost open one; otherwise neither the stack
  // nor the output changes.
  if (stack_.empty() || stack_.back() != name) return false;
  stack_.pop_back();
  std::string line = "</";
  line += name;
  line += '>';
  return writeLine(line.c_str(), getDepth());
}

bool FXmlWriter::writeComment(const char* text) {
  if (!text) return true;
  const char* start = text;
  while (*start && isSpace(uint8_t(*start))) ++start;
  const char* end = start + strlen(start);
  while (end > start && isSpace(uint8_t(end[-1]))) --end;
  // Text of nothing but white space writes no comment and still counts as success.
  if (end == start) return true;
  std::string line = "<!-- ";
  line.append(start, end);
  line += " -->";
  writeLine(line.c_str(), getDepth());
  return true;
}

// Writes tabs, text and line end in a single write; fewer bytes written than asked gives false.
// Empty text succeeds without needing a stream.
bool FXmlWriter::writeLine(const char* text, int depth) {
  if (!text || !*text) return true;
  if (!stream_) return false;
  std::string line(size_t(depth > 0 ? depth : 0), '\t');
  line += text;
  line += "\r\n";
  return stream_->write(line.data(), int64_t(line.size())) == int64_t(line.size());
}

// Writes each line at the current depth. length is only tested for 0, so the text must end in a
// zero byte. Empty lines vanish, because writeLine skips them: "a\n\nb" gives two lines.
bool FXmlWriter::writeTextLines(const char* text, int length) {
  if (length == 0 || !text) return false;
  const char* p = text;
  while (*p) {
    const char* end = strchr(p, '\n');
    std::string line = end ? std::string(p, end) : std::string(p);
    writeLine(line.c_str(), getDepth());
    if (!end) break;
    p = end + 1;
  }
  return true;
}
