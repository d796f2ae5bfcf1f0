// Randomised robustness run for the stored forms of trees (libFuzzer does not run under Wine):
// from a fixed seed, binary and XML attribute forms of sample trees (deep nesting, loaded
// folders, data objects) are mutated and read back, through the archive and into an existing
// tree. It passes when nothing crashes or hangs, every tree keeps a root, every child points
// back to its parent and no stored nesting beyond 256 levels is accepted.
//   fw_lists_tree_robustness [iterations [seed]]
//   fw_lists_tree_robustness FILE   (replays one input)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/Mutator.h"
#include "framework/lists/Registration.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeIterator.h"

namespace {

using robustness::Bytes;
using robustness::mutate;

int failures = 0;

void fail(const char* what) {
  if (++failures <= 20) fprintf(stderr, "broken rule: %s\n", what);
}

Bytes contentOf(FMemoryStream& stream) {
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

std::vector<GTree*> sampleTrees() {
  std::vector<GTree*> trees;
  auto* plain = new GTree("Root", nullptr, GTree::kSortNewEntries);
  GTreeEntry* a = plain->addNamedEntry(plain->getRoot(), "a", -1);
  plain->addNamedEntry(a, "a1", -1);
  plain->addNamedEntry(plain->getRoot(), "b", -1)->setSortKey(-1);
  auto* model = new GModel("model");
  plain->addEntry(a, model, nullptr, -1);
  model->release();
  a->setFlag(GTreeEntry::kLoaded, true);
  trees.push_back(plain);
  for (int depth : {250, 300}) {
    auto* deep = new GTree("Deep", nullptr, GTree::kStoreLoaded);
    GTreeEntry* e = deep->getRoot();
    for (int i = 0; i < depth; ++i) e = deep->addNamedEntry(e, "level", -1);
    trees.push_back(deep);
  }
  return trees;
}

std::vector<Bytes> makeSeeds() {
  std::vector<Bytes> seeds;
  for (GTree* tree : sampleTrees()) {
    FMemoryStream binary;
    {
      FBinaryArchive out(&binary, true);
      out.writeObject(tree);
    }
    seeds.push_back(contentOf(binary));
    FAttributes set;
    set.storeObject("Tree", tree);
    FMemoryStream xml;
    FAttributeArchive(&xml, true).writeDocument("Trees", set);
    seeds.push_back(contentOf(xml));
    tree->release();
  }
  return seeds;
}

// What every tree must hold after any read.
void check(const GTree& tree) {
  if (!tree.getRoot()) {
    fail("a tree without a root");
    return;
  }
  if (tree.getRoot()->getTree() != &tree) fail("the root does not lead back to its tree");
  int count = 0;
  for (GTreeIterator it(&tree, 9); !it.done(); it.next()) {
    GTreeEntry* e = it.current();
    if (it.depth() > 256) fail("nesting beyond 256 levels accepted");
    for (GTreeEntry* c = e->firstChild(); c; c = c->nextSibling())
      if (c->getParentEntry() != e) fail("a child that does not point back to its parent");
    if (++count > 1000000) {
      fail("a walk that does not end");
      break;
    }
  }
  if (tree.highestId() > tree.getLastId()) fail("a new entry's ID could repeat a stored one");
}

void readAll(const Bytes& data) {
  {
    FMemoryStream stream;
    stream.write(data.data(), int64_t(data.size()));
    stream.rewind();
    FBinaryArchive archive(&stream, false);
    for (int i = 0; i < 8 && stream.tell() < stream.getSize(); ++i) {
      CmObject* object = archive.readObject(nullptr);
      if (object) {
        if (auto* tree = dynamic_cast<GTree*>(object)) check(*tree);
        object->release();
      }
      if (archive.getStatus() != 0) break;
    }
  }
  {
    // The tree's own reader on the bytes, as a containing record calls it.
    GTree tree("Kept", nullptr, 0);
    tree.addNamedEntry(tree.getRoot(), "child", -1);
    FMemoryStream stream;
    stream.write(data.data(), int64_t(data.size()));
    stream.rewind();
    FBinaryArchive archive(&stream, false);
    tree.readBinary(archive);
    check(tree);
  }
  FMemoryStream xml;
  xml.write(data.data(), int64_t(data.size()));
  xml.rewind();
  FAttributes set;
  FAttributeArchive(&xml, false).readRoot("Trees", set);
  GTree tree("Kept", nullptr, 0);
  set.restoreObject("Tree", &tree);
  check(tree);
  FDependencies::instance()->flushDeferred(nullptr);
}

Bytes readFile(const char* path) {
  Bytes data;
  if (FILE* f = fopen(path, "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    fclose(f);
  }
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  registerFrameworkLists();
  if (argc > 1 && (argv[1][0] < '0' || argv[1][0] > '9')) {
    readAll(readFile(argv[1]));
    printf("%s replayed, %d broken rules\n", argv[1], failures);
    return failures ? 1 : 0;
  }
  const int iterations = argc > 1 ? atoi(argv[1]) : 2000;
  const unsigned seed = argc > 2 ? unsigned(strtoul(argv[2], nullptr, 10)) : 44u;
  std::mt19937 random(seed);
  const std::vector<Bytes> seeds = makeSeeds();
  for (const Bytes& s : seeds) readAll(s);
  if (failures) {
    fprintf(stderr, "the unmutated forms break a rule\n");
    return 1;
  }
  for (int i = 0; i < iterations; ++i) readAll(mutate(seeds[random() % seeds.size()], random));
  printf("%d mutated stored forms read (seed %u), %d broken rules\n", iterations, seed, failures);
  return failures ? 1 : 0;
}
