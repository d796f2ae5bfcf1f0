/*
 * Covers the XML documents that carry attribute sets and stored objects, both as exact text and as
 * what a reader makes of it. A typical test fills a set, writes it to a memory stream, rewinds and
 * reads into a fresh set. An object is written in full once, with class and ID, and other places
 * name it by ID; much of the checking concerns where the full form stands and how IDs are
 * resolved. Every test begins with registerAll, because a reader needs the registry to build an
 * object from a class name. Other tests feed hand-written documents and check the outcome.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/base/MetaClass.h"
#include "framework/io/AttrLists.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Registration.h"

namespace attribute_archive_test {

// A stored object with a value and an optional link to another.
class Item : public CmObject {
  CM_CLASS(Item, CmObject)
 public:
  CmObject* clone() const override { return new Item; }
  bool storeState(FAttributeStore& a) override {
    a.setInt("v", value);
    if (link) a.setObject("link", link, false);
    return !refuse;
  }
  bool restoreState(FAttributeStore& a) override {
    // link is not read back, so a restored item has none and the checks for cycles rest on the
    // reader.
    a.getInt32("v", value);
    return true;
  }
  int32_t value = 0;
  CmObject* link = nullptr;
  bool refuse = false;
};
CM_REGISTER_CLASS(Item, CmObject, 0);

// Counts the objects of it that were made from a document.
class Counted : public CmObject {
  CM_CLASS(Counted, CmObject)
 public:
  CmObject* clone() const override { return new Counted; }
  bool storeState(FAttributeStore& a) override { return a.setInt("v", 1); }
  // Counts restores and not constructions, so a Counted made by a test itself does not show.
  bool restoreState(FAttributeStore&) override {
    ++made;
    return true;
  }
  static int made;
};
int Counted::made = 0;
CM_REGISTER_CLASS(Counted, CmObject, 0);

void registerAll() {
  registerFrameworkIo();
  // The local static runs the registration once, however many tests call in; registerFrameworkIo
  // runs each time and has to stand that.
  static const bool done =
      CmClassRegistry::registerClasses({&Item::kMetaClass, &Counted::kMetaClass});
  (void)done;
}

std::string text(FMemoryStream& stream) {
  return std::string(reinterpret_cast<char*>(stream.getBuffer()), size_t(stream.getSize()));
}

// Three spaces a level and CR LF line ends, with the hex row set off by two tabs instead.
const char kWorkedExample[] =
    "<Settings>\r\n"
    "   <int name=\"Width\" value=\"640\"/>\r\n"
    "   <float name=\"Gain\" value=\"0.5\"/>\r\n"
    "   <string name=\"Title\" value=\"A &amp; B\"/>\r\n"
    "   <member name=\"Window\">\r\n"
    "      <int name=\"X\" value=\"10\"/>\r\n"
    "   </member>\r\n"
    "   <list name=\"Sizes\" type=\"int\">\r\n"
    "      <item value=\"1\"/>\r\n"
    "      <item value=\"2\"/>\r\n"
    "   </list>\r\n"
    "   <bin name=\"Data\">\r\n"
    "\t\t01AB\r\n"
    "   </bin>\r\n"
    "</Settings>\r\n";

TEST(FAttributeArchive, WorkedExampleIsByteExactBothWays) {
  registerAll();
  FAttributes set;
  // Entries come out in the order they were set, Width first and Data last, so swapping these
  // lines changes the text.
  set.setInt("Width", 640);
  set.setFloat("Gain", 0.5);
  set.setString("Title", "A & B");
  auto* window = new FAttributes;
  window->setInt("X", 10);
  set.setObject("Window", window, true);
  set.appendInt("Sizes", 1);
  set.appendInt("Sizes", 2);
  const uint8_t data[] = {0x01, 0xAB};
  set.setBinary("Data", data, 2, true);
  set.appendInt("Empty", 0);
  set.getTable().remove("Empty");
  FMemoryStream out;
  FAttributeArchive writer(&out, true);
  ASSERT_TRUE(writer.writeDocument("Settings", set));
  EXPECT_EQ(text(out), kWorkedExample);

  FMemoryStream in;
  in.write(kWorkedExample, sizeof kWorkedExample - 1);
  in.rewind();
  FAttributeArchive reader(&in, false);
  FAttributes back;
  ASSERT_TRUE(reader.readRoot("Settings", back));
  EXPECT_EQ(back.getInt64("Width"), 640);
  EXPECT_EQ(back.getDouble("Gain"), 0.5);
  EXPECT_STREQ(back.getStringPointer("Title"), "A & B");
  ASSERT_NE(back.getMember("Window"), nullptr);
  EXPECT_EQ(back.getMember("Window")->getInt64("X"), 10);
  EXPECT_EQ(back.getListCount("Sizes"), 2);
  ASSERT_EQ(back.getBinarySize("Data"), 2);
  EXPECT_EQ(static_cast<const uint8_t*>(back.getBinaryData("Data"))[1], 0xAB);
  // Writing the set just read shows that order and kinds survived too, which the single value
  // checks do not cover.
  FMemoryStream again;
  FAttributeArchive rewriter(&again, true);
  ASSERT_TRUE(rewriter.writeDocument("Settings", back));
  EXPECT_EQ(text(again), kWorkedExample);
}

TEST(FAttributeArchive, BinaryLinesAndLenientHex) {
  registerAll();
  FAttributes set;
  // One byte more than a row holds: 32 bytes make the 64 digits of the first row, and the 33rd
  // leaves two digits for the second.
  uint8_t bytes[33];
  for (int i = 0; i < 33; ++i) bytes[i] = uint8_t(i * 7);
  set.setBinary("b", bytes, 33, true);
  FIntList* empty = new FIntList;
  set.setObject("none", empty, true);
  FMemoryStream out;
  FAttributeArchive(&out, true).writeDocument("r", set);
  std::string s = text(out);
  size_t first = s.find("\t\t");
  ASSERT_NE(first, std::string::npos);
  size_t end = s.find("\r\n", first);
  EXPECT_EQ(end - first - 2, 64u);
  EXPECT_EQ(s.find("\r\n", end + 2) - (end + 2), 4u);  // two tabs and two digits
  EXPECT_EQ(s.find("none"), std::string::npos);

  // White space between digits is skipped and case does not matter: 0a and Bc give two bytes, and
  // the single 1 at the end is dropped.
  const char lenient[] = "<r><bin name=\"b\">0a B\r\n\tc 1</bin></r>";
  FMemoryStream in;
  in.write(lenient, sizeof lenient - 1);
  in.rewind();
  FAttributes back;
  ASSERT_TRUE(FAttributeArchive(&in, false).readRoot("r", back));
  ASSERT_EQ(back.getBinarySize("b"), 2);
  EXPECT_EQ(static_cast<const uint8_t*>(back.getBinaryData("b"))[0], 0x0A);
  EXPECT_EQ(static_cast<const uint8_t*>(back.getBinaryData("b"))[1], 0xBC);
}

TEST(FAttributeArchive, SharedObjectsAreWrittenOnceAndDeepOnesAfterTheContent) {
  registerAll();
  auto* shared = new Item;
  shared->value = 5;
  FAttributes set;
  // Both entries below take over a reference, so the shared item needs two; with one it would be
  // released twice.
  shared->addRef();
  set.setObject("one", shared, true);
  set.setObject("two", shared, true);
  // Nine members deep, the innermost holding an object.
  FAttributes* level = &set;
  for (int i = 0; i < 9; ++i) {
    auto* member = new FAttributes;
    level->setObject("m", member, true);
    level = member;
  }
  auto* deep = new Item;
  deep->value = 9;
  // This far down the writer gives just a name and ID in place and puts the full object after the
  // content.
  level->setObject("deep", deep, true);

  FMemoryStream out;
  ASSERT_TRUE(FAttributeArchive(&out, true).writeDocument("Doc", set));
  std::string s = text(out);
  EXPECT_EQ(s.find("<Doc>\r\n   <obj class=\"Item\" name=\"one\" ID="), 0u) << s;
  EXPECT_NE(s.find("   <obj name=\"two\" ID="), std::string::npos);
  EXPECT_NE(s.find("<obj name=\"deep\" ID="), std::string::npos);
  const size_t after = s.find("\r\n\r\n   <obj class=\"Item\" ID=");
  ASSERT_NE(after, std::string::npos) << s;
  // The difference is unsigned: a closing tag before the object would wrap to a huge number and
  // fail, so this also proves that the object stands inside the root.
  EXPECT_LT(s.find("</Doc>") - after, 200u);

  out.rewind();
  FAttributes back;
  // The reader is a temporary and gone after this line, so the set itself must keep what getObject
  // needs later to build the objects.
  ASSERT_TRUE(FAttributeArchive(&out, false).readRoot("Doc", back));
  CmObject* one = back.getObject("one", "Item");
  CmObject* two = back.getObject("two", "Item");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one, two);
  EXPECT_EQ(static_cast<Item*>(one)->value, 5);
  FAttributes* inner = &back;
  for (int i = 0; i < 9 && inner; ++i) inner = inner->getMember("m");
  ASSERT_NE(inner, nullptr);
  CmObject* deepBack = inner->getObject("deep", "Item");
  ASSERT_NE(deepBack, nullptr);
  EXPECT_EQ(static_cast<Item*>(deepBack)->value, 9);
  for (CmObject* o : {one, two, deepBack}) o->release();
}

// A reader asking for one kind makes nothing of another kind that the document names.
TEST(FAttributeArchive, ObjectsOfAnotherKindThanAskedAreNotMade) {
  registerAll();
  Counted counted;
  FMemoryStream out;
  {
    FAttributeArchive writer(&out, true);
    writer.addRootObject("a", &counted);
    ASSERT_TRUE(writer.writeObjectDocument("Project"));
  }
  out.rewind();
  // Reset after writing, so what is counted from here on comes from reading.
  Counted::made = 0;
  FAttributeArchive reader(&out, false);
  ASSERT_TRUE(reader.readObjectDocument("Project"));
  EXPECT_EQ(reader.getRootObject("a", "Item"), nullptr);
  EXPECT_EQ(Counted::made, 0);
  CmObject* made = reader.getRootObject("a", "Counted");
  ASSERT_NE(made, nullptr) << "asked for its own kind, it is made";
  made->release();

  FAttributes set;
  set.setObject("member", new Counted, true);
  FMemoryStream document;
  FAttributeArchive(&document, true).writeDocument("Doc", set);
  document.rewind();
  FAttributes back;
  ASSERT_TRUE(FAttributeArchive(&document, false).readRoot("Doc", back));
  Counted::made = 0;
  EXPECT_EQ(back.getObject("member", "Item"), nullptr);
  EXPECT_EQ(Counted::made, 0);
}

TEST(FAttributeArchive, ObjectDocumentWritesRootObjectsAfterTheContent) {
  registerAll();
  Item item;
  item.value = 3;
  Item state;
  state.value = 4;
  FMemoryStream out;
  {
    FAttributeArchive writer(&out, true);
    writer.addRootObject("a", &item);
    writer.addRootObject("b", &item);
    // addRootObject lists an ID and leaves the body for later, while addRootState writes the
    // values straight into its root element, without an ID.
    writer.addRootState("s", &state);
    ASSERT_TRUE(writer.writeObjectDocument("Project"));
  }
  std::string s = text(out);
  EXPECT_EQ(s.find("<Project>\r\n   <rootObjects>\r\n      <root name=\"a\" ID="), 0u) << s;
  EXPECT_NE(s.find("      <root name=\"s\">\r\n         <int name=\"v\" value=\"4\"/>\r\n"
                   "      </root>\r\n   </rootObjects>\r\n\r\n   <obj class=\"Item\" ID="),
            std::string::npos)
      << s;
  size_t firstObj = s.find("<obj class");
  EXPECT_EQ(s.find("<obj class", firstObj + 1), std::string::npos);  // written once

  out.rewind();
  FAttributeArchive reader(&out, false);
  ASSERT_TRUE(reader.readObjectDocument("Project"));
  CmObject* a = reader.getRootObject("a", "Item");
  CmObject* b = reader.getRootObject("b", nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(static_cast<Item*>(a)->value, 3);
  EXPECT_EQ(reader.getRootObject("a", "CmString"), nullptr);
  Item restored;
  EXPECT_TRUE(reader.restoreRootState("s", &restored));
  EXPECT_EQ(restored.value, 4);
  EXPECT_FALSE(reader.restoreRootState("nope", &restored));
  a->release();
  b->release();
}

TEST(FAttributeArchive, ReaderErrorTable) {
  registerAll();
  // In this table 1 goes with an element name that is not expected, and 2 with a known element
  // that is incomplete or out of place. An unknown list type and an ID without an object are let
  // through.
  struct Case {
    const char* document;
    bool ok;
    int error;
  };
  const Case cases[] = {
      {"<r><list name=\"l\" type=\"list\"><item/></list></r>", false, 2},
      {"<r><list name=\"l\" type=\"int\"><item value=\"1\">x</item></list></r>", false, 2},
      {"<r><list name=\"l\" type=\"odd\"><item value=\"1\"/></list></r>", true, 0},
      {"<r><obj name=\"o\" ID=\"0\"/></r>", false, 2},
      {"<r><obj name=\"o\" ID=\"7\"/></r>", true, 0},
      {"<q></q>", false, 1},
      {"<r><unknown/></r>", false, 1},
      {"<r><member/></r>", false, 2},
      {"<r><root name=\"x\"/></r>", false, 2},
  };
  for (const Case& c : cases) {
    FMemoryStream in;
    in.write(c.document, int64_t(strlen(c.document)));
    in.rewind();
    FAttributeArchive reader(&in, false);
    FAttributes set;
    EXPECT_EQ(reader.readRoot("r", set), c.ok) << c.document;
    EXPECT_EQ(reader.getReadError(), c.error) << c.document;
  }
  // An unresolved reference reads as a placeholder that gives null.
  FMemoryStream in;
  const char doc[] = "<r><obj name=\"o\" ID=\"7\"/></r>";
  in.write(doc, sizeof doc - 1);
  in.rewind();
  FAttributes set;
  ASSERT_TRUE(FAttributeArchive(&in, false).readRoot("r", set));
  EXPECT_TRUE(set.contains("o"));
  // Null as class name takes any kind, so the null result comes from the missing object and not
  // from a mismatch.
  EXPECT_EQ(set.getObject("o", nullptr), nullptr);
}

TEST(FAttributeArchive, AnObjectThatWouldHoldItselfIsRefused) {
  registerAll();
  struct Case {
    const char* document;
    bool ok;
  };
  // Reading the IDs as arrows, the fourth case runs from 5 to 6 and back to 5 through a member,
  // and the fifth closes the loop when 6 names 5. The last has 5 and the set both pointing at 6,
  // and nothing leads back.
  const Case cases[] = {
      // A list item naming the object still being read.
      {"<r><obj class=\"Item\" name=\"o\" ID=\"5\"><list name=\"l\" type=\"obj\">"
       "<item value=\"5\"/></list></obj></r>", false},
      // The same left open, as the fuzzer found it.
      {"<r><obj class=\"Item\" name=\"o\" ID=\"5\"><list name=\"l\" type=\"obj\">"
       "<item value=\"5\"/></list>", false},
      // A named reference, and one from an object inside it.
      {"<r><obj class=\"Item\" name=\"o\" ID=\"5\"><obj name=\"link\" ID=\"5\"/></obj></r>",
       false},
      {"<r><obj class=\"Item\" name=\"o\" ID=\"5\"><member name=\"m\"><obj class=\"Item\" "
       "name=\"p\" ID=\"6\"><obj name=\"link\" ID=\"5\"/></obj></member></obj></r>", false},
      // Two objects naming each other ahead of time.
      {"<r><obj class=\"Item\" name=\"a\" ID=\"5\"><obj name=\"link\" ID=\"6\"/></obj>"
       "<obj class=\"Item\" name=\"b\" ID=\"6\"><obj name=\"link\" ID=\"5\"/></obj></r>", false},
      // Forward and shared references without a cycle stay good.
      {"<r><obj class=\"Item\" name=\"a\" ID=\"5\"><obj name=\"link\" ID=\"6\"/></obj>"
       "<obj class=\"Item\" name=\"b\" ID=\"6\"/><obj name=\"c\" ID=\"6\"/></r>", true},
  };
  for (const Case& c : cases) {
    FMemoryStream in;
    in.write(c.document, int64_t(strlen(c.document)));
    in.rewind();
    FAttributeArchive reader(&in, false);
    FAttributes set;
    EXPECT_EQ(reader.readRoot("r", set), c.ok) << c.document;
    EXPECT_EQ(reader.getReadError(), c.ok ? 0 : FObjectArchive::kSelfReference) << c.document;
  }
}

TEST(FAttributeArchive, EscapesFloatsAndRefusals) {
  registerAll();
  FAttributes set;
  // The space after \xE9 ends the hex escape, which would otherwise take in further hex digits.
  // Names need the same escaping as values, so the name has the special characters as well.
  set.setString("q\"<&>", "\xE9 \"x\" & <y>");
  set.setFloat("third", 1.0 / 3.0);
  FMemoryStream out;
  ASSERT_TRUE(FAttributeArchive(&out, true).writeDocument("r", set));
  EXPECT_NE(text(out).find("name=\"q&quot;&lt;&amp;&gt;\" value=\"&eacute; &quot;x&quot;"),
            std::string::npos);
  out.rewind();
  FAttributes back;
  ASSERT_TRUE(FAttributeArchive(&out, false).readRoot("r", back));
  EXPECT_STREQ(back.getStringPointer("q\"<&>"), "\xE9 \"x\" & <y>");
  // One third has no finite decimal form, so exact equality holds only if the writer gives enough
  // digits to bring back the same double.
  EXPECT_EQ(back.getDouble("third"), 1.0 / 3.0);

  auto* refusing = new Item;
  refusing->refuse = true;
  FAttributes bad;
  bad.setObject("o", refusing, true);
  FMemoryStream sink;
  EXPECT_FALSE(FAttributeArchive(&sink, true).writeDocument("r", bad));
}

// A stream whose writes fail after a number of bytes.
class FullStream : public FMemoryStream {
 public:
  int64_t write(const void* buffer, int64_t count) override {
    // A refused write leaves the size alone: at 35 bytes one of 30 fails, yet one of 5 would still
    // pass. A writer that looked at its last write alone could miss the failure.
    if (getSize() + count > 40) return -1;
    return FMemoryStream::write(buffer, count);
  }
};

TEST(FAttributeArchive, AFailedWriteFailsTheDocument) {
  registerAll();
  FAttributes set;
  // The opening line takes 5 bytes and each entry 30, so the limit of 40 is passed at the second
  // entry.
  for (int i = 0; i < 5; ++i) set.setInt(std::to_string(i).c_str(), i);
  FullStream stream;
  EXPECT_FALSE(FAttributeArchive(&stream, true).writeDocument("r", set));
}

TEST(FAttributeArchive, TellsWhetherTheRootWasMet) {
  registerAll();
  const struct {
    const char* document;
    bool found;
  } cases[] = {{"<r/>", true}, {"<?xml version=\"1.0\"?>\n<r></r>", true},
               {"a text\r\n# without elements\r\n", false}, {"", false}};
  for (const auto& c : cases) {
    FMemoryStream in;
    in.write(c.document, int64_t(strlen(c.document)));
    in.rewind();
    FAttributeArchive reader(&in, false);
    FAttributes set;
    // The result is left aside, since the question is whether a root element was met, not whether
    // the document is good.
    reader.readRoot("r", set);
    EXPECT_EQ(reader.foundRoot(), c.found) << c.document;
  }
}

}  // namespace attribute_archive_test
