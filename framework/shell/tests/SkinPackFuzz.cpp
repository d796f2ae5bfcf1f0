/*
 * Turns skin texts into loose files, subfolders and archives on disk, then drives a skin manager
 * over them. The first byte of an input picks its form on disk and the rest is the skin text. The
 * scan has to come first, because the later steps compare validation, lookup, selection, the menu
 * and a clone with what it listed. A mismatch aborts the process instead of returning, so a caller
 * that saved its round beforehand still has it to replay.
 */
#include "framework/shell/tests/SkinPackFuzz.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "framework/app/Menu.h"
#include "framework/io/tests/Mutator.h"
#include "framework/shell/SkinManager.h"
#include "framework/shell/tests/SkinPackFixtures.h"
#include "framework/views/values/StringListValue.h"

namespace skin_pack_fuzz {

// Starting texts for the mutations: a bare header, one naming another application, one with
// includes, translations and templates, and one with its name inside a variant.
const char* const kSeedSkins[] = {
    "<skin><header><info name=\"Skin-Name\" value=\"Plain\"/></header></skin>",
    "<skin><header><info name=\"Skin-Name\" value=\"Other\"/>"
    "<info name=\"Application\" value=\"Another Program\"/></header><resources/></skin>",
    "<skin><header><info name=\"Skin-Name\" value=\"Full\"/><info name=\"Author\" value=\"a\"/>"
    "<info name=\"Contact\" value=\"c\"/><info name=\"Comment\" value=\"x &amp; y\"/>"
    "<bitmap name=\"Preview-Bitmap\" path=\"preview.bmp\"/><include file=\"more.xml\"/>"
    "<translations file=\"t.xml\"/></header><resources><info name=\"late\"/></resources>"
    "<templates><template name=\"t\"><view/></template></templates></skin>",
    "<skin><header><variant condition=\"x\"><info name=\"Skin-Name\" value=\"V\"/></variant>"
    "</header><!-- c --><scheme><color name=\"c\" rgb=\"#102030\"/></scheme></skin>",
};

// FNV-1a: xor, then multiply, wrapping at 32 bits. It gives a kind 3 archive a mutation seed that
// depends on its input alone.
uint32_t hashBytes(const Input& bytes) {
  uint32_t hash = 2166136261u;
  for (uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
  return hash;
}

// The size is passed on, so zero bytes inside a mutated text or archive are written and do not end
// it.
void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
  skin_pack_fixtures::writeSkinFile(path, std::string(reinterpret_cast<const char*>(data), size));
}

// One generator serves all draws in a fixed order, so adding or moving a draw changes what a saved
// seed replays.
std::vector<Input> makeMutatedSkins(uint32_t seed, int count) {
  std::mt19937 random(seed);
  std::vector<Input> inputs;
  for (int i = 0; i < count; ++i) {
    const char* text = kSeedSkins[random() % (sizeof kSeedSkins / sizeof kSeedSkins[0])];
    robustness::Bytes bytes(text, text + std::strlen(text));
    // A draw divisible by 4 leaves the seed text whole, so about one skin in four stays well
    // formed.
    if (random() % 4) bytes = robustness::mutate(bytes, random);
    Input input(1, uint8_t(random() % 4));
    input.insert(input.end(), bytes.begin(), bytes.end());
    inputs.push_back(input);
  }
  return inputs;
}

ScanResult scanSkinInputs(const std::string& parent, const std::vector<Input>& inputs) {
  ScanResult result;
  const std::string skins = parent + "Skins\\";
  skin_fixtures::removeTree(skins);
  CreateDirectoryA(parent.c_str(), nullptr);
  CreateDirectoryA(skins.c_str(), nullptr);
  std::vector<std::string> paths;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // The index counts on past an empty input: with input 1 empty, inputs 0 and 2 still become s0
    // and s2.
    if (inputs[i].empty()) continue;
    const uint8_t kind = inputs[i][0] % 4;
    const uint8_t* text = inputs[i].data() + 1;
    const size_t size = inputs[i].size() - 1;
    const std::string name = "s" + std::to_string(i);
    std::string path;
    if (kind == 0) {
      path = skins + name + ".xml";
      writeBytes(path, text, size);
    } else if (kind == 1) {
      path = skins + name + "\\skin.xml";
      writeBytes(path, text, size);
    } else {
      // The source folder lies beside "Skins", not in it, so the scan cannot meet it.
      const std::string source = parent + "source" + std::to_string(i) + "\\";
      writeBytes(source + "skin.xml", text, size);
      // Gives an include of "more.xml" a file to find; holding the same text, it can include
      // itself again.
      writeBytes(source + "more.xml", text, size);
      path = skins + name + ".qrf";
      skin_pack_fixtures::buildArchive(path, source);
      skin_fixtures::removeTree(source);
      if (kind == 3) {
        std::mt19937 random(hashBytes(inputs[i]));
        const std::string archive = skin_fixtures::readFileText(path);
        robustness::Bytes bytes = robustness::mutate(robustness::Bytes(archive.begin(), archive.end()), random);
        writeBytes(path, bytes.data(), bytes.size());
      }
    }
    paths.push_back(path);
    ++result.written;
  }

  skin_pack_fixtures::AlertSeam seam;
  auto* manager = new FSkinManager;
  FNPath folder(skins.c_str(), FPath::kFolder);
  result.listed = manager->scanFolder(folder, "s0.xml");
  if (manager->scanFolder(folder, "s1") != result.listed) std::abort();  // nothing listed twice
  for (const std::string& path : paths) {
    FNPath file(path.c_str(), FPath::kFile);
    const bool valid = manager->validate(file, true);
    if (valid) ++result.validated;
    // A listed pack validates; a skin that validates was listed (the files did not change).
    if (manager->contains(file) != valid) std::abort();
  }
  if (result.listed > 0) {
    // The middle pack, such as index 2 of 5; an empty list has no index to ask for.
    FSkinPack* pack = manager->getPack(result.listed / 2);
    manager->select(*pack->getPath(), nullptr);
    if (manager->getSelected() != pack) std::abort();
  }
  UStringListValue* titles = manager->buildMenu();
  UMenu* menu = manager->createMenu(manager);
  if (titles->getCount() != result.listed || menu->countOwnItems() != result.listed) std::abort();
  menu->release();
  titles->release();
  auto* copy = static_cast<FSkinManager*>(manager->clone());
  if (copy->countPacks() != result.listed) std::abort();
  copy->release();
  manager->release();
  // Only "Skins" goes; the parent stays, as the caller may keep its replay file there.
  skin_fixtures::removeTree(skins);
  return result;
}

ScanResult scanMutatedSkins(const std::string& parent, uint32_t seed, int count) {
  return scanSkinInputs(parent, makeMutatedSkins(seed, count));
}

}  // namespace skin_pack_fuzz
