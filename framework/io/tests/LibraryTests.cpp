/*
 * Tests four parts of the framework side by side: loading a library and its symbols, the converter
 * with its object and file filters, the node tree, and the byte stream used as a node identifier.
 * The converter tests register small filters that count or mark their calls, so the order in which
 * filters are tried becomes visible. The node tests build trees by hand, check names and paths,
 * and send a tree through an attribute set and back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/Attributes.h"
#include "framework/io/Converter.h"
#include "framework/io/Library.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Node.h"
#include "framework/io/Registration.h"

namespace library_test {

TEST(FLibrary, LoadsFindsAndUnloads) {
  FLibrary library("fw_io_testlib", true);
  ASSERT_TRUE(library.isLoaded());
  using Answer = int (*)();
  // The symbol comes back without a type, so the cast must match the function in the library. The
  // pointer must not be called after the unload below.
  auto answer = reinterpret_cast<Answer>(library.getSymbol("testLibraryAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(library.getSymbol("noSuchSymbol"), nullptr);
  // An overlong symbol name gives null, just like an unknown one.
  EXPECT_EQ(library.getSymbol(std::string(5000, 'x').c_str()), nullptr);
  library.unload();
  EXPECT_FALSE(library.isLoaded());
  EXPECT_EQ(library.getSymbol("testLibraryAnswer"), nullptr);
  // A repeated unload is allowed and has nothing left to do.
  library.unload();

  FLibrary withExtension("fw_io_testlib.DLL", true);
  EXPECT_TRUE(withExtension.isLoaded());
  withExtension.unload();
}

// A name that cannot be found and one too long for a path end alike: nothing loaded, null for any
// symbol, and an unload that is still allowed.
TEST(FLibrary, MissingOrOverlongNamesLoadNothing) {
  for (const std::string& name : {std::string("no_such_library_here"), std::string(3000, 'a')}) {
    FLibrary library(name.c_str(), true);
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(library.getSymbol("testLibraryAnswer"), nullptr);
    library.unload();
  }
}

// Converts a CmString into a CmBuffer, or refuses to.
class StringToBuffer : public UObjectFilter {
 public:
  // With false the filter accepts every object in canConvert but returns null from convert, which
  // makes the converter go on to the next one.
  explicit StringToBuffer(bool gives) : UObjectFilter("CmString", "CmBuffer"), gives_(gives) {}
  bool canConvert(CmObject*) override { return true; }
  CmObject* convert(CmObject*) override {
    ++calls;
    return gives_ ? CmClassRegistry::createObject("CmBuffer") : nullptr;
  }
  int calls = 0;

 private:
  bool gives_;
};

class Marked : public UFileFilter {
 public:
  Marked(const FFileType& type, int mark) : UFileFilter(type, "CmString"), mark(mark) {}
  bool canWrite() const override { return true; }
  bool write(CmObject*) override {
    written = mark;
    return true;
  }
  int mark;
  // Shared by all instances, so it tells which filter wrote last without asking the converter for
  // it.
  static int written;
};
int Marked::written = 0;

TEST(UConverter, FiltersInRegistrationOrder) {
  registerFrameworkIo();
  UConverter converter;
  // The counters are read through these pointers later, so the converter must use these very
  // objects and keep them alive.
  auto* refusing = new StringToBuffer(false);
  auto* giving = new StringToBuffer(true);
  converter.addObjectFilter(refusing);
  converter.addObjectFilter(giving);
  CmString text("abc");
  EXPECT_TRUE(converter.canConvert(&text, "CmObject"));
  // The text already is a CmString, yet the answer is no: what counts is whether a filter produces
  // the class, and none here does.
  EXPECT_FALSE(converter.canConvert(&text, "CmString"));
  // The refusing filter is asked first and gives null, then the second one makes the buffer. Both
  // counters therefore end at 1, and the caller has to release the result.
  CmObject* made = converter.convert(&text, "CmBuffer");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->getClassName(), "CmBuffer");
  EXPECT_EQ(refusing->calls, 1);
  EXPECT_EQ(giving->calls, 1);
  made->release();

  FFileType type("Mine", "MINE", "mne", "mne");
  converter.addFileFilter(new Marked(type, 1));
  converter.addFileFilter(new Marked(type, 2));
  // Both filters fit, and the one registered first wins. A null type sets no condition, while a
  // null class name finds nothing.
  EXPECT_EQ(static_cast<Marked*>(converter.findFileFilter("CmString", nullptr))->mark, 1);
  EXPECT_EQ(converter.findFileFilter(nullptr, nullptr), nullptr);
  EXPECT_EQ(converter.findFileFilter("CmBuffer", &type), nullptr);
  FMemoryStream stream;
  stream.setFileType(type);
  EXPECT_TRUE(converter.writeObject(&text, stream));
  EXPECT_EQ(Marked::written, 1);
  FMemoryStream derived;  // derives from FStream, not handled by a CmString filter
  EXPECT_FALSE(converter.canWrite(&derived, type));
  EXPECT_EQ(converter.readObject(stream, "CmString"), nullptr);  // the filters cannot read
}

TEST(UTextFilter, MovesStringsToAndFromTextStreams) {
  registerFrameworkIo();
  UConverter& converter = UConverter::instance();
  FMemoryStream stream;
  stream.setFileType(UTextFilter::textFileType());
  std::string long_(600, 'x');
  // An odd letter off the middle makes pieces that were lost, shifted or swapped show up; with x
  // alone only the length could differ.
  long_[300] = 'y';
  CmString text(long_.c_str());
  EXPECT_TRUE(converter.canWrite(&text, UTextFilter::textFileType()));
  EXPECT_TRUE(converter.writeObject(&text, stream));
  // Exactly the characters: no terminating NUL is written.
  EXPECT_EQ(stream.getSize(), 600);
  stream.rewind();
  CmObject* read = converter.readObject(stream, "CmString");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::string(static_cast<CmString*>(read)->text()), long_);
  read->release();

  FMemoryStream empty;
  CmString kept("kept");
  UTextFilter filter;
  filter.setStream(&empty);
  // Reading from an empty stream succeeds and leaves the string as it was.
  EXPECT_TRUE(filter.read(&kept));
  EXPECT_STREQ(kept.text(), "kept");
  FMemoryStream other;
  other.setFileType(FFileType("Other", "OTHR", "oth", "oth"));
  EXPECT_EQ(converter.readObject(other, "CmString"), nullptr);
}

// A node's identifier is unique among its siblings: a clash gets a number, starting with 2. Paths
// join identifiers with a backslash and leave out the node they are relative to; with null they
// leave out the topmost node.
TEST(FNode, UniqueIdentifiersAndPaths) {
  FNode root("root", nullptr);
  for (int i = 0; i < 3; ++i) root.addChild(new FNode("Port", &root));
  ASSERT_EQ(root.childCount(), 3);
  EXPECT_STREQ(root.childAt(0)->getID().text(), "Port");
  EXPECT_STREQ(root.childAt(1)->getID().text(), "Port 2");
  EXPECT_STREQ(root.childAt(2)->getID().text(), "Port 3");
  FNode* second = root.childAt(1);
  // The first child already has this name, so the node is numbered again. Its own current name
  // does not count as taken, so it gets Port 2 back and not Port 4.
  second->setID("Port");
  EXPECT_STREQ(second->getID().text(), "Port 2");
  second->setID("Port 2");
  EXPECT_STREQ(second->getID().text(), "Port 2");
  // Adding a node that is already a child succeeds without listing it twice.
  EXPECT_TRUE(root.addChild(second));
  EXPECT_EQ(root.childCount(), 3);

  FNode* a = new FNode("a", &root);
  root.addChild(a);
  // The constructor only records the parent; the node becomes a child through addChild.
  FNode* b = new FNode("b", a);
  a->addChild(b);
  CmText path;
  b->getPath(path, &root);
  EXPECT_STREQ(path.text(), "a\\b");
  b->getPath(path, nullptr);
  EXPECT_STREQ(path.text(), "a\\b");
  b->getPath(path, a);
  EXPECT_STREQ(path.text(), "b");
  b->getPath(path, b);
  EXPECT_STREQ(path.text(), "");
  EXPECT_EQ(root.indexInParent(), -1);
  EXPECT_EQ(a->indexInParent(), 3);
  EXPECT_TRUE(root.removeChild(a));
  EXPECT_EQ(a->getParent(), nullptr);
  EXPECT_EQ(root.childCount(), 3);
  a->release();  // the caller's reference came back
}

TEST(FNode, FindsAChildByItsDisplayedNameThroughTheUntranslator) {
  FNode root("root", nullptr);
  root.addChild(new FNode("Output", &root));
  EXPECT_EQ(root.findChildByName("Ausgang"), nullptr) << "no untranslator installed";
  // The function is asked only after the shown text itself has matched no child. Null means that
  // it knows no original for the text.
  FNode::setUntranslator([](const char* shown) -> const char* {
    return std::strcmp(shown, "Ausgang") == 0 ? "Output" : nullptr;
  });
  EXPECT_EQ(root.findChildByName("Ausgang"), root.childAt(0));
  EXPECT_EQ(root.findChildByName("Output"), root.childAt(0)) << "the text itself first";
  EXPECT_EQ(root.findChildByName("Eingang"), nullptr);
  // The untranslator is shared by all nodes, so it is removed here to keep it out of later tests.
  FNode::setUntranslator(nullptr);
  EXPECT_EQ(root.findChildByName("Ausgang"), nullptr);
}

TEST(FNode, StoresAndRestoresSubtrees) {
  registerFrameworkIo();
  FNode root("root", nullptr);
  root.addChild(new FNode("x", &root));
  root.addChild(new FNode("y", &root));
  root.childAt(1)->addChild(new FNode("z", root.childAt(1)));
  FAttributes set;
  // The order matters: the object is stored, the set archives what it holds, and only then is the
  // tree restored into a fresh node.
  ASSERT_TRUE(set.storeObject("tree", &root));
  ASSERT_TRUE(set.archiveObjects());
  FNode back;
  ASSERT_TRUE(set.restoreObject("tree", &back));
  EXPECT_STREQ(back.getID().text(), "root");
  ASSERT_EQ(back.childCount(), 2);
  EXPECT_STREQ(back.childAt(1)->getID().text(), "y");
  ASSERT_EQ(back.childAt(1)->childCount(), 1);
  CmText path;
  back.childAt(1)->childAt(0)->getPath(path, nullptr);
  EXPECT_STREQ(path.text(), "y\\z");

  // Clashing archived identifiers are renamed while they are added.
  FAttributes stored;
  // These two names must match the ones the node reads in restoreState.
  stored.setString("IDString", "c");
  stored.appendObject("Children", new FNode("dup", nullptr), true);
  stored.appendObject("Children", new FNode("dup", nullptr), true);
  ASSERT_TRUE(stored.archiveObjects());
  FNode restored;
  restored.restoreState(stored);
  ASSERT_EQ(restored.childCount(), 2);
  EXPECT_STREQ(restored.childAt(0)->getID().text(), "dup");
  EXPECT_STREQ(restored.childAt(1)->getID().text(), "dup 2");
}

TEST(FNodeID, CopiesBytesAndByteOrder) {
  FNodeID id;
  id.setByteSwap(1);
  // Swapped, the value is stored with its high byte first, so byte 0 is 1; in the order of a
  // little-endian machine it would be 4.
  id.writeInt32(0x01020304);
  FNodeID copy(id);
  EXPECT_EQ(copy.getByteSwap(), 1);
  ASSERT_EQ(copy.getSize(), 4);
  EXPECT_EQ(copy.getBuffer()[0], 1);
  EXPECT_TRUE(copy.isKindOf("FMemoryStream"));
}

}  // namespace library_test
