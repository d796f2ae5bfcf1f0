/*
 * Loads the XML description of a ReWire device into a record of names, counts and a channel table,
 * and builds the path of that file from the program's own name. The record takes the stream into
 * memory and runs a reader over the text in one forward pass. The work is recursive: the tokenizer
 * calls onElement for a start tag, and onElement calls parse again for the content. Names,
 * attribute values and text share one working buffer, so a pointer handed to a callback holds only
 * until more is read. Values reach the record as they are met, so a failed read can leave some
 * changed; the loaded flag tells how the last load ended.
 */
#include "player/ReWireDescription.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Path.h"
#include "framework/io/Stream.h"
#include "framework/views/Controller.h"

namespace rewire_description {

// At most size - 1 characters of text (null: none), always terminated.
void copyText(char* target, const char* text, int size) {
  int n = 0;
  if (text) {
    // One place is kept for the terminator: with size 4, "abcdef" becomes "abc". The size must be
    // at least 1, because the terminator is written even when nothing is copied.
    while (n < size - 1 && text[n]) {
      target[n] = text[n];
      ++n;
    }
  }
  target[n] = 0;
}

bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// The argument is unsigned so that the bytes of a UTF-8 sequence, 128 and up, pass as name
// characters where char is signed. Digits may start a name here.
bool startsName(unsigned char c) {
  return isLetter(c) || isDigit(c) || c == '_' || c == ':' || c >= 128;
}
bool continuesName(unsigned char c) { return startsName(c) || c == '-' || c == '.'; }
// The digit's value from 0 to 15, or -1, which ends the digit loop in readReference.
int hexValue(unsigned char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct NamedReference {
  const char* name;
  char character;
};
// The names known between '&' and ';'. The comparison is exact, so case counts.
const NamedReference kNamedReferences[] = {
    {"excl", '!'},   {"quot", '"'},    {"num", '#'},    {"dollar", '$'}, {"percnt", '%'},
    {"amp", '&'},    {"apos", '\''},   {"lpar", '('},   {"rpar", ')'},   {"ast", '*'},
    {"plus", '+'},   {"comma", ','},   {"hyphen", '-'}, {"period", '.'}, {"sol", '/'},
    {"colon", ':'},  {"semi", ';'},    {"lt", '<'},     {"equals", '='}, {"gt", '>'},
    {"quest", '?'},  {"commat", '@'},  {"lsqb", '['},   {"bsol", '\\'},  {"rsqb", ']'},
    {"circ", '^'},   {"horbar", '_'},  {"grave", '`'},  {"lcub", '{'},   {"verbar", '|'},
    {"rcub", '}'},   {"tilde", '~'},
};

// The value of the attribute called name, or null.
const char* findAttribute(const char* name, int count, const char* const* names,
                          const char* const* values) {
  // The first match wins when an attribute is given twice.
  for (int i = 0; i < count; ++i)
    if (std::strcmp(names[i], name) == 0) return values[i];
  return nullptr;
}

}  // namespace rewire_description

namespace rwdesc = rewire_description;

// ---- ReWireDeviceDescription

ReWireDeviceDescription::ReWireDeviceDescription() { clear(); }

// The one shared record, made and cleared on the first call.
ReWireDeviceDescription& ReWireDeviceDescription::global() {
  static ReWireDeviceDescription record;
  return record;
}

void ReWireDeviceDescription::clear() {
  deviceName_[0] = deviceDLLName_[0] = deviceIPCName_[0] = deviceSignature_[0] = 0;
  midiChannelPrefix_[0] = 0;
  numMidiChannels_ = numStereoOutputs_ = numMonoOutputs_ = num51Outputs_ = 0;
  // Also drops the table and sets channelCount_ to 0, so the two stay in step.
  resizeChannels(0);
  loaded_ = false;
}

bool ReWireDeviceDescription::read(FStream& stream) {
  const int64_t size = stream.bytesLeft();
  // The size is checked before the buffer is allocated, so an empty or oversized file costs no
  // memory.
  if (size <= 0 || size > kMaxFileSize) return false;
  std::vector<char> buffer(size_t(size), 0);
  const int64_t got = std::min(stream.read(buffer.data(), size), size);
  // A length of 0 would tell setText to measure the text itself, so a read that gave nothing, or
  // failed with a negative count, ends here.
  if (got < 1) return false;
  return readText(buffer.data(), int32_t(got));
}

// The record is not cleared first: what the text does not mention keeps its earlier value.
bool ReWireDeviceDescription::readText(const char* text, int32_t length) {
  ReWireDescriptionReader reader(*this, nullptr, 0);
  const bool ok = readXmlFile(reader, text, length);
  // Text that is empty or holds only white space and comments parses without error, so the root
  // element must have been seen as well.
  return ok && reader.sawRoot();
}

bool ReWireDeviceDescription::setInfo(const char* name, const char* value) {
  // A missing or unknown name is passed over and still answers true, so a description with
  // additional entries can be read.
  if (!name || !value) return true;
  struct TextField {
    const char* key;
    char* target;
  };
  // The keys are paired with this object's own fields, so the table is built anew in each call.
  const TextField texts[] = {{"deviceName", deviceName_},
                             {"deviceDLLName", deviceDLLName_},
                             {"deviceIPCName", deviceIPCName_},
                             {"deviceSignature", deviceSignature_},
                             {"midiChannelPrefix", midiChannelPrefix_}};
  for (const TextField& field : texts) {
    if (std::strcmp(name, field.key) == 0) {
      rwdesc::copyText(field.target, value, kTextSize);
      return true;
    }
  }
  struct NumberField {
    const char* key;
    int32_t* target;
  };
  const NumberField numbers[] = {{"numMidiChannels", &numMidiChannels_},
                                 {"numStereoOutputs", &numStereoOutputs_},
                                 {"numMonoOutputs", &numMonoOutputs_},
                                 {"num51Outputs", &num51Outputs_}};
  for (const NumberField& field : numbers) {
    if (std::strcmp(name, field.key) == 0) {
      *field.target = rewireScanInt(value);
      return true;
    }
  }
  return true;
}

bool ReWireDeviceDescription::setChannelName(int32_t index, const char* name, bool stereo) {
  // channelCount_ guards the table: channels beyond the announced number are refused and the table
  // does not grow.
  if (index < 0 || index >= channelCount_) return false;
  ReWireChannelEntry& entry = channels_[size_t(index)];
  rwdesc::copyText(entry.name, name, kTextSize);
  entry.stereo = stereo ? 1 : 0;
  return true;
}

bool ReWireDeviceDescription::resizeChannels(int32_t count) {
  // Checked before anything changes, so a refused count leaves the earlier table in place.
  if (count < 0 || count > kMaxChannels) return false;
  if (count == 0) {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<ReWireChannelEntry>().swap(channels_);
  } else {
    // Assigning resets each entry, so no name or stereo flag of an earlier table survives.
    channels_.assign(size_t(count), ReWireChannelEntry{});
  }
  channelCount_ = count;
  return true;
}

const ReWireChannelEntry* ReWireDeviceDescription::getChannel(int32_t index) const {
  if (index < 0 || index >= channelCount_) return nullptr;
  return &channels_[size_t(index)];
}

// Reads leading white space, one sign and then digits up to the first other character: " 12ab"
// gives 12, and null or text without digits gives 0. Values out of range are held at the nearest
// limit.
int32_t rewireScanInt(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // The sum is capped at 2147483648, one above INT32_MAX, after each digit. That keeps the 64-bit
  // product from overflowing however long the number is, and still lets "-2147483648" come out
  // exactly; without the minus sign the last line brings it down to 2147483647.
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = std::min<int64_t>(value * 10 + (*text - '0'), int64_t(INT32_MAX) + 1);
  if (negative) value = -value;
  return int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, value)));
}

// ---- XmlTokenizer

XmlTokenizer::XmlTokenizer(const char* text, int32_t length) { setText(text, length); }

// The text is not copied and must outlive the parsing. A length of 0 means a terminated string to
// be measured; null or a negative length gives an empty text.
void XmlTokenizer::setText(const char* text, int32_t length) {
  if (!text || length < 0) {
    text = "";
    length = 0;
  } else if (length == 0) {
    length = int32_t(std::min<size_t>(std::strlen(text), INT32_MAX));
  }
  start_ = position_ = text;
  end_ = text + length;
  lastError_ = "";
  depth_ = 0;
  used_ = 0;
  work_[0] = 0;
}

// Returns false so that a caller can record the message and give up in one statement.
bool XmlTokenizer::fail(const char* text) {
  lastError_ = text;
  return false;
}

// Past the end it gives 0, which matches none of the markup characters, so callers can look ahead
// without checking the length first.
char XmlTokenizer::peek(int ahead) const {
  return ahead < end_ - position_ ? position_[ahead] : 0;
}

// Stops at the end of the text, so position_ never passes end_.
void XmlTokenizer::advance(int steps) {
  position_ += std::min<ptrdiff_t>(steps, end_ - position_);
}

void XmlTokenizer::skipWhite() {
  while (!atEnd() && rwdesc::isWhite(*position_)) advance();
}

bool XmlTokenizer::storeByte(char c, const char* error) {
  if (used_ >= kWorkSize) return fail(error);
  work_[used_++] = c;
  return true;
}

// Reads content up to the matching end tag, or up to the end of the text when endTag is null. Each
// open element adds a level of recursion through onElement, and the depth limit bounds the stack
// this takes.
bool XmlTokenizer::parse(const char* endTag) {
  if (depth_ >= kMaxDepth) return fail("Elements nested too deep");
  // The name may lie in the working buffer, which the content overwrites.
  std::string expected(endTag ? endTag : "");
  ++depth_;
  const bool ok = parseItems(endTag ? &expected : nullptr);
  --depth_;
  return ok;
}

bool XmlTokenizer::parseItems(const std::string* expected) {
  for (;;) {
    // White space is skipped only to see what follows. Before a tag it is dropped; before text the
    // position goes back, so the text keeps its leading blanks.
    const char* before = position_;
    skipWhite();
    // Running out of text is right only at the outermost level; inside an element the end tag is
    // still owed.
    if (atEnd()) return expected == nullptr;
    if (*position_ != '<') {
      position_ = before;
      int length = 0;
      // A long text arrives in several onText calls, each with at most kMaxTextPiece characters.
      if (!readCharData(length)) return false;
      // Stopped at "]]>" with nothing taken: it would stop there again.
      if (length == 0) return fail("Non expected ']]>' in text");
      if (!onText(work_)) return false;
      continue;
    }
    if (peek(1) == '!') {
      if (peek(2) != '-' || peek(3) != '-') return fail("Non supported '<!' tag");
      advance(4);
      if (!readEnclosed("-->", true)) return false;
    } else if (peek(1) == '?') {
      advance(2);
      if (!readEnclosed("?>", false)) return false;
    } else if (peek(1) == '/') {
      advance(2);
      // An end tag closes this level, so its result is the result of the whole content.
      return readEndTag(expected);
    } else {
      advance();
      if (!readElement()) return false;
    }
  }
}

const char* XmlTokenizer::readName() {
  if (atEnd()) return nullptr;
  if (!rwdesc::startsName(uint8_t(*position_))) {
    fail("Name is not legal");
    return nullptr;
  }
  // The name is appended to the working buffer with its own terminator, so names and values read
  // earlier for the same tag stay intact.
  const char* name = work_ + used_;
  while (!atEnd() && rwdesc::continuesName(uint8_t(*position_))) {
    if (!storeByte(*position_, "Name too longDONT")) return nullptr;
    advance();
  }
  if (!storeByte(0, "Name too longDONT")) return nullptr;
  return name;
}

// Called after the '&' has been consumed; takes everything through the ';'.
bool XmlTokenizer::readReference(char& value) {
  if (peek(0) == '#') {
    advance();
    unsigned code = 0;  // kept modulo 256 as it grows
    if (peek(0) == 'x') {
      advance();
      while (!atEnd() && rwdesc::hexValue(uint8_t(*position_)) >= 0) {
        // Masking at each digit gives the same low byte as masking at the end and cannot overflow:
        // "&#x141;" runs through 0x01 and 0x14 to 0x141, kept as 0x41, which is 'A'.
        code = (code * 16 + unsigned(rwdesc::hexValue(uint8_t(*position_)))) & 0xFF;
        advance();
      }
    } else {
      while (!atEnd() && rwdesc::isDigit(uint8_t(*position_))) {
        code = (code * 10 + unsigned(*position_ - '0')) & 0xFF;
        advance();
      }
    }
    value = char(code);
  } else {
    char name[64];  // the first 63 characters count
    int n = 0;
    while (!atEnd() &&
           (rwdesc::isLetter(uint8_t(*position_)) || rwdesc::isDigit(uint8_t(*position_)))) {
      if (n < 63) name[n++] = *position_;
      advance();
    }
    name[n] = 0;
    // An unknown name is not an error; it becomes a question mark.
    value = '?';
    for (const rwdesc::NamedReference& reference : rwdesc::kNamedReferences)
      if (std::strcmp(reference.name, name) == 0) value = reference.character;
  }
  if (atEnd() || *position_ != ';') return fail("Bad token encountered");
  advance();
  return true;
}

bool XmlTokenizer::readCharData(int& length) {
  int n = 0;
  while (!atEnd() && n < kMaxTextPiece) {
    char c = *position_;
    // The test sees only raw characters: a '<' written as "&lt;" is decoded further down and stays
    // in the text.
    if (c == '<' || (c == ']' && peek(1) == ']' && peek(2) == '>')) break;
    advance();
    if (c == '&' && !readReference(c)) return false;
    // Text is written from the start of the buffer, over the names and values of the enclosing
    // tag.
    work_[n++] = c;
  }
  work_[n] = 0;
  length = n;
  return true;
}

const char* XmlTokenizer::readAttributeValue() {
  if (atEnd()) return nullptr;
  const char quote = *position_;
  if (quote != '"' && quote != '\'') {
    fail("Attribute value invalid");
    return nullptr;
  }
  advance();
  const char* value = work_ + used_;
  while (!atEnd()) {
    char c = *position_;
    advance();
    // Only a raw quote ends the value; one that came from a reference such as "&quot;" is stored,
    // because decoding follows this test.
    if (c == quote || c == '<') break;
    if (c == '&' && !readReference(c)) return nullptr;
    if (!storeByte(c, "Attribute value too longDONT")) return nullptr;
  }
  if (!storeByte(0, "Attribute value too longDONT")) return nullptr;
  return value;
}

bool XmlTokenizer::readEnclosed(const char* closing, bool comment) {
  const ptrdiff_t closeLength = ptrdiff_t(std::strlen(closing));
  const char* found = nullptr;
  // The condition keeps the comparison within the text, which need not be terminated.
  for (const char* p = position_; end_ - p >= closeLength; ++p) {
    if (std::memcmp(p, closing, size_t(closeLength)) == 0) {
      found = p;
      break;
    }
  }
  if (!found)
    return fail(comment ? "Non closed comment" : "Non closed processing instruction ( '<? ... ?>')");
  const ptrdiff_t length = found - position_;
  // One byte must remain for the terminator.
  if (length >= kWorkSize)
    return fail(comment ? "Too longDONT comment" : "Too longDONT processing instruction");
  std::memcpy(work_, position_, size_t(length));
  work_[length] = 0;
  position_ = found + closeLength;
  // Their answers are not consulted.
  if (comment) {
    onComment(work_);
  } else {
    onProcessingInstruction(work_);
  }
  return true;
}

bool XmlTokenizer::readEndTag(const std::string* expected) {
  // The buffer can be reused because the expected name is held in a string of its own.
  used_ = 0;
  const char* name = readName();
  if (!name) return false;
  if (!expected || *expected != name) return fail("Non expected end tag");
  skipWhite();
  if (atEnd() || *position_ != '>') return fail("syntax error at end tag");
  advance();
  return true;
}

bool XmlTokenizer::readElement() {
  // Each tag starts the buffer afresh and packs its strings one after another: for <info name="a">
  // it holds "info", "name" and "a" at offsets 0, 5 and 10, each terminated. The pointers
  // collected below refer to these places.
  used_ = 0;
  const char* name = readName();
  if (!name) return false;
  const char* names[kMaxAttributes];
  const char* values[kMaxAttributes];
  int count = 0;
  bool empty = false;
  for (;;) {
    skipWhite();
    if (atEnd()) return false;
    if (*position_ == '>') {
      advance();
      break;
    }
    if (*position_ == '/' && peek(1) == '>') {
      advance(2);
      empty = true;
      break;
    }
    // Tested before the next name is read, so exactly kMaxAttributes pairs are accepted and the
    // arrays are not overrun.
    if (count == kMaxAttributes) return fail("Too many attribute/value pairs");
    const char* attribute = readName();
    if (!attribute) return false;
    skipWhite();
    if (atEnd()) return false;
    if (*position_ != '=') return fail("Attribute field not valid");
    advance();
    skipWhite();
    const char* value = readAttributeValue();
    if (!value) return false;
    names[count] = attribute;
    values[count] = value;
    ++count;
  }
  // For an element that is not empty, the callback must itself call parse(name). Otherwise the
  // content would be read as part of the parent and its end tag refused.
  return onElement(name, empty, count, names, values);
}

bool readXmlFile(XmlTokenizer& reader, const char* text, int32_t length) {
  reader.setText(text, length);
  return reader.parse(nullptr);
}

// ---- ReWireDescriptionReader

ReWireDescriptionReader::ReWireDescriptionReader(ReWireDeviceDescription& record,
                                                 const char* text, int32_t length)
    : XmlTokenizer(text, length), record_(record) {}

// section_ says which part of the description encloses the element. A name that is not recognised
// leaves it as it is, so children of such an element are treated as if they stood directly in the
// parent.
bool ReWireDescriptionReader::onElement(const char* name, bool empty, int count,
                                        const char* const* names, const char* const* values) {
  // Kept on the stack, so each nesting level gets its own section back.
  const int outer = section_;
  switch (section_) {
    case kOutside:
      if (std::strcmp(name, "ReWireDeviceDescription") != 0)
        return fail("Not a ReWire device description");
      sawRoot_ = true;
      section_ = kRoot;
      break;
    case kRoot:
      if (std::strcmp(name, "ReWireDeviceInfos") == 0) {
        section_ = kDeviceInfos;
      } else if (std::strcmp(name, "KZOOutputInfos") == 0) {
        section_ = kOutputInfos;
      } else if (std::strcmp(name, "ReWireChannels") == 0) {
        const int32_t channels =
            rewireScanInt(rwdesc::findAttribute("numChannels", count, names, values));
        // It sizes the table: a count the record cannot hold fails the read.
        if (channels > ReWireDeviceDescription::kMaxChannels) return fail("Too many channels");
        // A missing, zero or negative count leaves the table as it was. Sizing must come before
        // the channels are read, since setChannelName refuses an index outside the table.
        if (channels > 0) record_.resizeChannels(channels);
        section_ = kChannels;
        channelIndex_ = 0;
      }
      break;
    case kDeviceInfos:
    case kOutputInfos:
      if (std::strcmp(name, "info") == 0) {
        const char* key = rwdesc::findAttribute("name", count, names, values);
        const char* value = rwdesc::findAttribute("value", count, names, values);
        if (key && value) record_.setInfo(key, value);
      }
      break;
    case kChannels:
      if (std::strcmp(name, "channel") == 0) {
        // A channel without a name keeps an empty one.
        const char* stereo = rwdesc::findAttribute("stereo", count, names, values);
        const char* channel = rwdesc::findAttribute("name", count, names, values);
        // The n-th channel element fills the n-th entry. Without a stereo attribute the scan gives
        // 0, so the channel is mono. The answer for surplus channels is ignored, and they do not
        // fail the read.
        record_.setChannelName(channelIndex_, channel, rewireScanInt(stereo) != 0);
        if (channelIndex_ < INT32_MAX) ++channelIndex_;
      }
      break;
    default:
      break;
  }
  // The attributes must have been used by now, because parsing the content overwrites them. A
  // self-closed element has no end tag, so parse is not called for it.
  const bool ok = empty || parse(name);
  section_ = outer;
  return ok;
}

// ---- The file

FNPath* createReWireDescriptionPath(const char* programFolder, const char* programFileName) {
  std::string text(programFolder ? programFolder : "");
  if (!text.empty() && text.back() != '\\' && text.back() != '/') text += '\\';
  std::string name(programFileName ? programFileName : "");
  // Only the last extension is cut: folder "C:\Apps" and file "Player.exe" give
  // "C:\Apps\PlayerReWire.rwdef". An empty folder gets no backslash, which leaves a relative name.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  text += name + "ReWire.rwdef";
  // The caller owns the returned path.
  auto* path = new FNPath(text.c_str(), FPath::kFile);
  path->setFileType(FFileType("", "rwdef", "rwdef", "rwdef"));
  return path;
}

FNPath* createReWireDescriptionPath() {
  UController* controller = UController::get();
  // Without a controller there is no program location, so the caller must be ready for null.
  if (!controller) return nullptr;
  return createReWireDescriptionPath(controller->getProgramFolder(),
                                     controller->getProgramFileName());
}

bool loadReWireDeviceDescription(FNPath& path, ReWireDeviceDescription& record) {
  FNFileSystem& files = FNFileSystem::instance();
  uint32_t error = 0;
  bool loaded = false;
  if (FStream* stream = files.openFile(&path, FFileStream::kRead | FFileStream::kShareRead, &error)) {
    loaded = record.read(*stream);
    files.closeStream(stream);
  }
  // Set on failure too, so a record loaded earlier does not still count as loaded after a file
  // that could not be opened or read.
  record.setLoaded(loaded);
  return loaded;
}
