/*
 * Feeds short XML texts through an in-memory stream and compares what comes out with exact
 * strings. On the parsing side a handler turns each callback into a piece of one log, so a single
 * string comparison checks the order, content and splitting of the calls together with the error
 * code. On the writing side the bytes left in the stream are compared, and round trips join both
 * sides. The last part repeats this through component interfaces created by class id, where result
 * codes and reference counts matter too. A stream that has been written must be rewound before it
 * is parsed.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/base/Arrays.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Xml.h"

namespace xml_test {

// Writes every handler call into one log line.
class Recorder : public FXmlParser {
 public:
  explicit Recorder(FStream* stream) : FXmlParser(stream) {}
  // The element is logged before the answer is given, so a refused element still shows up in the
  // log. An empty refuse accepts every name.
  bool startElement(const char* name, CmArray& attributes, bool isEmpty, void*) override {
    log += "<";
    log += name;
    for (int i = 0; i < attributes.getCount(); ++i) {
      auto* a = static_cast<FXmlAttribute*>(attributes.at(i));
      log += " " + std::string(a->getName().text()) + "=" + a->getValue().text();
    }
    log += isEmpty ? "/>" : ">";
    return refuse.empty() || refuse != name;
  }
  bool endElement(const char* name, void*) override {
    log += "</" + std::string(name) + ">";
    return true;
  }
  // The text is taken by its length, so a zero-length call still leaves "[]" in the log and can be
  // checked.
  void characters(const char* data, int length, void*) override {
    log += "[" + std::string(data, size_t(length)) + "]";
  }
  // A piece that is not the last of its comment ends in "+}", which makes the splitting of long
  // comments visible.
  void comment(const char* text, void*, bool complete) override {
    log += "{" + std::string(text) + (complete ? "}" : "+}");
  }
  std::string log;
  std::string refuse;
};

struct Parsed {
  std::string log;
  int error;
  std::string line;
};

// Runs one text through a fresh parser and collects the log, the error code and the line text. The
// position is read after parse(), so it tells where parsing ended, with or without an error.
Parsed parseText(const std::string& text, bool comments = false, bool stopAfterRoot = false) {
  auto* stream = new FMemoryStream;
  stream->write(text.data(), int64_t(text.size()));
  stream->rewind();
  Recorder parser(stream);
  // The parser keeps its own reference, so the test can give up its one here and has nothing to
  // free later.
  stream->release();
  parser.setReportComments(comments);
  parser.setStopAfterRoot(stopAfterRoot);
  parser.parse();
  CmText line;
  parser.getLineText(line);
  return {parser.log, parser.getError(), line.text()};
}

struct SyntaxCase {
  const char* input;
  const char* log;
  int error;
};

TEST(XmlParser, SyntaxTable) {
  // Character references are cut to one byte: 321 is 256 + 65, so it gives "A" just as 65 does.
  // Entities are decoded once, so "&amp;lt;" ends as "&lt;", while unknown names and "&#0;" stay
  // as written. Elements still open at the end of input are no error, but an unfinished comment,
  // CDATA section or DOCTYPE is error 3.
  const SyntaxCase cases[] = {
      // Text swallows child tags; one zero-length call ends it.
      {"<a>x<b>y z</b></a>", "<a>[x<b>y z</b>][]</a>", 0},
      {"<a>\r\n  <b/>\r\n</a>", "<a><b/></a>", 0},
      {"<a>x</abc>", "<a>[x][]</a>", 0},  // a longer end tag that begins with the name
      {"<a></a >", "<a>", 1},
      {"<a n = 'v' m=\"w\"/>", "<a n=v m=w/>", 0},
      {"<a v=\"&#65;&#x41;&#321;&bogus;&amp;lt;\"/>", "<a v=AAA&bogus;&lt;/>", 0},
      {"<a v=\"&quot;&lt;&gt;&Agrave;&half;&#0;\"/>", "<a v=\"<>\xC0\xBD&#0;/>", 0},
      {"<?xml version=\"1.0\"?><a/>", "<a/>", 0},
      {"<?xml version=\"1.0\"\r\n?><a/>", "", 1},
      {"<a><b>", "<a><b>", 0},
      {"<!-- x <!-- nested --> still --><a/>", "<a/>", 0},
      {"<a><![CDATA[ <b> ]]></a>", "<a></a>", 0},
      {"<!DOCTYPE a [ <!ELEMENT a \">\"> ]><a/>", "<a/>", 0},
      {"<a></b>", "<a>", 1},
      {"</a>", "", 1},
      {"<!x>", "", 1},
      {"<a x/>", "", 1},
      {"<a>x", "<a>", 0},                  // text at the end of input is dropped
      {"<!-- open", "", 3},
      {"<a><![CDATA[ open", "<a>", 3},
      {"<!DOCTYPE a [ > ", "", 3},
      {"<a/><b/>", "<a/><b/>", 0},
  };
  for (const SyntaxCase& c : cases) {
    Parsed p = parseText(c.input);
    EXPECT_EQ(p.log, c.log) << c.input;
    EXPECT_EQ(p.error, c.error) << c.input;
  }
}

// Dashes and "<" are removed while ">" stays, so "a - b <c>" arrives as "a  b c>". The markers of
// a nested comment vanish whole, and its text becomes part of the outer comment.
TEST(XmlParser, CommentsAreDeliveredWithoutDashesAndTagStarts) {
  EXPECT_EQ(parseText("<!--a - b <c>--><r/>", true).log, "{a  b c>}<r/>");
  EXPECT_EQ(parseText("<!-- x <!-- y --> z --><r/>", true).log, "{ x  y  z }<r/>");
  // 5000 characters exceed one piece: 4094 come first, marked incomplete, and the remaining 906
  // close the comment.
  std::string big = "<!--" + std::string(5000, 'q') + "-->";
  Parsed p = parseText(big, true);
  EXPECT_EQ(p.log, "{" + std::string(4094, 'q') + "+}{" + std::string(906, 'q') + "}");
}

TEST(XmlParser, ErrorTextsAndLines) {
  struct Case {
    const char* input;
    int error;
    const char* line;
  };
  const Case cases[] = {
      {"<a>\n</b>", 1, "Line 2"},
      {"<a>\r\n\r\n<!-- x\r\ny", 3, "Line 4"},
      {"<a/>", 0, "Line 1"},
  };
  for (const Case& c : cases) {
    Parsed p = parseText(c.input);
    EXPECT_EQ(p.error, c.error) << c.input;
    EXPECT_EQ(p.line, c.line) << c.input;
  }
  const char* texts[] = {"", "Xml data malformed!", "Unexpected tag or invalid attributes!",
                         "Unexpected end of file!", "Not enough actual attributes in tag!",
                         "Unexpected Tag!", ""};
  // No stream is needed here, because only the error code is set and read back. Codes 0 and 6 both
  // give an empty text.
  FXmlParser parser(nullptr);
  for (int code = 0; code <= 6; ++code) {
    parser.setError(code);
    EXPECT_STREQ(parser.getErrorText(), texts[code]);
  }
}

TEST(XmlParser, HandlerRefusalIsErrorTwo) {
  auto* stream = new FMemoryStream;
  const char text[] = "<a><b/><c/></a>";
  // The array includes the terminating zero, which must not reach the parser as input, hence the
  // minus one.
  stream->write(text, sizeof text - 1);
  stream->rewind();
  Recorder parser(stream);
  stream->release();
  parser.refuse = "b";
  // Refusing "b" stops the parse at once: "b" is in the log because the handler had already
  // recorded it, but "c" and the end tag of "a" never arrive.
  EXPECT_FALSE(parser.parse());
  EXPECT_EQ(parser.getError(), 2);
  EXPECT_EQ(parser.log, "<a><b/>");
}

// With the stop flag set, parsing ends without error after "</a>", so "<b/>" is not reported.
// Without the flag a second root is accepted, as the syntax table shows.
TEST(XmlParser, StopAfterRootLeavesTheRest) {
  Parsed p = parseText("<a></a><b/>", false, true);
  EXPECT_EQ(p.log, "<a></a>");
  EXPECT_EQ(p.error, 0);
}

// Text is delivered in pieces of up to 4096 characters: 10000 is 4096 + 4096 + 1808. The
// zero-length call after them marks the end of the text.
TEST(XmlParser, LongTextComesInPieces) {
  std::string body(10000, 't');
  Parsed p = parseText("<a>" + body + "</a>");
  EXPECT_EQ(p.error, 0);
  EXPECT_EQ(p.log, "<a>[" + std::string(4096, 't') + "][" + std::string(4096, 't') + "][" +
                       std::string(1808, 't') + "][]</a>");
  // The end of input inside the rest of a long text.
  EXPECT_EQ(parseText("<a>" + body).error, 3);
}

// Unclosed elements alone give no error, so the failure at 300 levels comes from the depth. 200
// levels must still parse; the exact limit between the two is left open.
TEST(XmlParser, DeepNestingEndsWithErrorOne) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<e>";
  Parsed p = parseText(deep);
  EXPECT_EQ(p.error, 1);
  std::string fine;
  for (int i = 0; i < 200; ++i) fine += "<e>";
  for (int i = 0; i < 200; ++i) fine += "</e>";
  EXPECT_EQ(parseText(fine).error, 0);
}

TEST(XmlEscape, WrittenRowsAndHighBytes) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Some bytes have more than one spelling: the parser also reads "&half;" as 0xBD, but the writer
  // picks "&frac12;". Bytes written without a name, such as 0xAD, become hexadecimal references.
  const Case cases[] = {
      {"\"", "&quot;"}, {"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"$", "&dollar;"},
      {"^", "&circ;"}, {"`", "&grave;"}, {"\n", "&nl;"}, {"\r", "&cr;"}, {"_", "_"},
      {"'", "'"}, {"\\", "\\"}, {"\xA0", "&nbsp;"}, {"\xC0", "&Agrave;"},
      {"\xBD", "&frac12;"}, {"\xAD", "&#xad;"}, {"\x85", "&#x85;"}, {"\xFF", "&yuml;"},
      {"\xD7", "&times;"}, {"a b", "a b"},
  };
  for (const Case& c : cases) {
    std::string out;
    xmlEscapeText(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
  // Every escaped byte decodes back.
  for (int b = 1; b < 256; ++b) {
    char in[2] = {char(b), 0};
    std::string out;
    xmlEscapeText(out, in);
    // Decoding overwrites its buffer and returns the new length, so it gets a writable copy. Each
    // escaped byte must shrink back to exactly one.
    std::vector<char> text(out.begin(), out.end());
    int n = xmlDecodeEntities(text.data(), int(text.size()));
    ASSERT_EQ(n, 1) << b;
    // The cast keeps bytes above 127 from comparing as negative numbers where char is signed.
    EXPECT_EQ(uint8_t(text[0]), b);
  }
}

// Takes the whole buffer by its size, so the current stream position does not matter.
std::string written(FMemoryStream& stream) {
  return std::string(reinterpret_cast<char*>(stream.getBuffer()), size_t(stream.getSize()));
}

TEST(XmlWriter, OmitsEmptyAttributesAndIndentsWithTabs) {
  auto* stream = new FMemoryStream;
  FXmlWriter writer(stream, FXmlWriter::kOmitEmptyAttributes | FXmlWriter::kEscapeAttributeValues);
  CmArray attributes(0, 10);
  // The test never frees the attributes itself; it leaves them to the array.
  attributes.setOwnership(1);
  attributes.add(new FXmlAttribute("name", "a"));
  attributes.add(new FXmlAttribute("path", ""));
  EXPECT_TRUE(writer.startElement("skin", nullptr, false));
  EXPECT_TRUE(writer.startElement("bitmap", &attributes, true));
  // A name that does not match the open element is refused and writes nothing, so the correct end
  // tag can still follow. "bitmap" was written as an empty element and needs no end call. The last
  // call fails because nothing is open any more.
  EXPECT_FALSE(writer.endElement("skins"));
  EXPECT_TRUE(writer.endElement("skin"));
  EXPECT_FALSE(writer.endElement("skin"));
  EXPECT_EQ(written(*stream), "<skin>\r\n\t<bitmap name=\"a\"/>\r\n</skin>\r\n");
  stream->release();
}

TEST(XmlWriter, EscapesValuesOnlyWhenAskedAndWritesComments) {
  auto* stream = new FMemoryStream;
  FXmlWriter plain(stream, 0);
  CmArray attributes(0, 10);
  attributes.setOwnership(1);
  attributes.add(new FXmlAttribute("v", "a&b"));
  // A null entry is skipped by the writer and leaves no trace in the output.
  attributes.add(nullptr);
  plain.startElement("x", &attributes, true);
  // The second writer uses the same stream, so its output follows that of the first and one
  // comparison covers both.
  FXmlWriter escaping(stream, FXmlWriter::kEscapeAttributeValues);
  escaping.startElement("x", &attributes, true);
  // A comment of nothing but white space is not written at all; the next one is trimmed and gets a
  // single space on each side.
  escaping.writeComment("  \t ");
  escaping.writeComment("  note \r\n");
  EXPECT_EQ(written(*stream),
            "<x v=\"a&b\"/>\r\n<x v=\"a&amp;b\"/>\r\n<!-- note -->\r\n");
  stream->release();
}

TEST(XmlRoundTrip, WriterOutputParsesBack) {
  auto* stream = new FMemoryStream;
  FXmlWriter writer(stream);
  CmArray attributes(0, 10);
  attributes.setOwnership(1);
  std::string all;
  // The value holds every byte a C string can carry, including quotes, "<" and line breaks. They
  // survive only because the default writer flags escape them and the parser decodes them again.
  for (int b = 1; b < 256; ++b) all += char(b);
  attributes.add(new FXmlAttribute("v", all.c_str()));
  writer.startElement("r", &attributes, true);
  stream->rewind();
  Recorder parser(stream);
  stream->release();
  EXPECT_TRUE(parser.parse());
  EXPECT_EQ(parser.log, "<r v=" + all + "/>");
}

}  // namespace xml_test

#include "framework/base/HostClassRegistry.h"
#include "framework/io/XmlComponents.h"

namespace xml_component_test {

class Client : public FXmlParserClient {
 public:
  bool FW_COMCALL startElement(FXmlParserInterface*, const char* name, int32_t count,
                               const char* const* names, const char* const* values, bool,
                               void*) override {
    log += std::string("<") + name;
    // Names and values are parallel arrays of count entries, so the same index gives one
    // attribute.
    for (int i = 0; i < count; ++i) log += std::string(" ") + names[i] + "=" + values[i];
    log += ">";
    return true;
  }
  bool FW_COMCALL endElement(FXmlParserInterface*, const char* name, void*) override {
    log += std::string("</") + name + ">";
    return true;
  }
  void FW_COMCALL characters(FXmlParserInterface*, const char* data, int32_t length,
                             void*) override {
    // Pieces are joined without brackets, so splits and the closing zero-length call do not show
    // in this log.
    log += std::string(data, size_t(length));
  }
  std::string log;
};

// Writes a small document through the writer interface, then reads the same bytes back through a
// parser made from each of its two class ids.
TEST(XmlComponents, ParserAndWriterByClassId) {
  registerXmlHostClasses();
  auto* stream = new FMemoryStream;
  FUnknown* made = createHostObject(FXmlWriterInterface::kClassId);
  ASSERT_NE(made, nullptr);
  auto* writer = static_cast<FXmlWriterInterface*>(made);
  EXPECT_EQ(writer->setStreamObject(static_cast<CmObject*>(stream)), kResultOk);
  const char* names[] = {"n"};
  const char* values[] = {"a&b"};
  EXPECT_EQ(writer->startElementPairs("r", 1, names, values, false), kResultOk);
  // The block is split at "\n", and each line gets the indentation of the open element and a
  // "\r\n" of its own. An empty block writes nothing and reports kResultFalse.
  EXPECT_EQ(writer->writeTextBlock("x\ny", 3), kResultOk);
  EXPECT_EQ(writer->writeTextBlock("", 0), kResultFalse);
  EXPECT_EQ(writer->endElementNamed("q"), kResultFalse);
  EXPECT_EQ(writer->endElementNamed("r"), kResultOk);
  // The writer can go before the buffer is read, because the test still holds its own reference to
  // the stream.
  writer->releaseThunk();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stream->getBuffer()), size_t(stream->getSize())),
            "<r n=\"a&amp;b\">\r\n\tx\r\n\ty\r\n</r>\r\n");

  for (const FUID& id : {FXmlParserInterface::kClassId, FXmlParserInterface::kSecondClassId}) {
    // Both the writer and the previous round leave the position at the end, so each round has to
    // start over.
    stream->rewind();
    auto* parser = static_cast<FXmlParserInterface*>(createHostObject(id));
    ASSERT_NE(parser, nullptr);
    // Parsing before init has supplied a stream must fail rather than crash.
    EXPECT_EQ(parser->parse(nullptr), int32_t(0x8000FFFFu));
    Client client;
    // The failed init still keeps the client, so the next init on this parser is turned down. That
    // is why a new parser is created for the real run.
    EXPECT_EQ(parser->init(nullptr, &client), kInvalidArgument);
    EXPECT_EQ(parser->init(static_cast<CmObject*>(stream), &client), kResultFalse);  // a client is set already
    parser->releaseThunk();
    parser = static_cast<FXmlParserInterface*>(createHostObject(id));
    EXPECT_EQ(parser->init(static_cast<CmObject*>(stream), &client), kResultOk);
    EXPECT_EQ(parser->parse(nullptr), kResultOk);
    // White space before the text is dropped, but the line break and tab inside it and the break
    // after it are delivered unchanged.
    EXPECT_EQ(client.log, "<r n=a&b>x\r\n\ty\r\n</r>");
    void* same = nullptr;
    // A successful query adds a reference, which the second release below pays back.
    EXPECT_EQ(parser->queryInterface(kIUnknownId, &same), kResultOk);
    parser->releaseThunk();
    parser->releaseThunk();
  }
  stream->release();
}

}  // namespace xml_component_test
