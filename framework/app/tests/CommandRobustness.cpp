// Mutated translation texts, "Key Commands" documents and legacy "Key Commands.bin" records fed
// to the translation parser, the key-command restore and the legacy reader: seeded, a fixed
// number of rounds, or one file replayed. Nothing may crash or hang, and the table must stay
// sorted with every key bound once.
//   fw_app_command_robustness ROUNDS [SEED]
//   fw_app_command_robustness --replay translation|keys|bin FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "framework/app/CommandManager.h"
#include "framework/app/Registration.h"
#include "framework/app/Translation.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/Mutator.h"

namespace command_robustness {

using robustness::Bytes;

// Error boxes are answered, not shown.
class Quiet : public FModalSeam {
 public:
  int alert(const char*, const char*, uint32_t) override { return kOk; }
  int askAlert(const char*, const char*, const char*, const char*, bool*) override { return 1; }
};

// The escaped quotes, the "=" value and the \n and \t escapes give the mutator something to break.
// The first key reads as Open "%s" once unescaped, the text that feed() formats after parsing.
const char kTranslation[] =
    "<?xml version=\"1.0\"?><!-- c -->\n<LanguageTable><language key=\"us\">English</language>"
    "<language key=\"de\">Deutsch</language><language key=\"jp\">J\\\"p</language></LanguageTable>\n"
    "<StringTable><String Key=\"Open \\\"%s\\\"\"><de>%s \\\"offnen\\\"\\n</de><us>=</us>"
    "<jp>a\\tb</jp></String><String Key=\"Quit\"><de>Ende</de></String></StringTable>\n";

// Starts from an empty registry, so that each round restores over the same commands and keys,
// whatever the round before left behind. Macros are switched on before findOrCreateMacro(), which
// answers null while they are off, and the result is used here without a check.
void defineCommands(GCommandManager& m) {
  m.removeAllCommands();
  m.setMacrosEnabled(true);
  m.defineCommandKey("File", "Save", UKeyCode('s', 0, UKeyCode::kCtrl));
  m.defineCommandKey("File", "Open", UKeyCode('o', 0, UKeyCode::kCtrl));
  // A second key for the same command, this one with character 0, so that the seed documents hold
  // both forms of key.
  m.addKeyCommand("File", "Open", UKeyCode(0, 5, UKeyCode::kAlt | UKeyCode::kShift));
  m.defineCommandKey("Edit", "Undo", UKeyCode('z', 0, UKeyCode::kCtrl));
  m.findOrCreateCommand("Edit", "Keyless", nullptr);
  GMacroCommand* macro = m.findOrCreateMacro("Both", nullptr);
  macro->addCommand("File", "Save", nullptr);
  macro->addCommand("File", "Open", nullptr);
}

// Saves the manager's present state as a "KeyCommands" document. The inner block ends the archive
// before the stream is read, and the bytes are copied out because the buffer goes with the local
// stream.
Bytes keysDocument(GCommandManager& m) {
  FMemoryStream stream;
  auto* set = new FAttributes;
  m.storeState(*set);
  {
    FAttributeArchive archive(&stream, true);
    archive.writeDocument("KeyCommands", *set);
  }
  set->release();
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// The same commands as legacy binary records, again with the archive ended before the buffer is
// copied.
Bytes binaryRecords(GCommandManager& m) {
  FMemoryStream stream;
  {
    FBinaryArchive archive(&stream, true);
    m.writeBinary(archive);
  }
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// The table is sorted and no key is bound twice.
bool tableIsSound(GCommandManager& m) {
  // Neighbours are compared for order, and equal ones pass, since one command may hold several
  // keys. The packed keys are compared pair by pair, because two equal keys can stand far apart in
  // a table sorted by command.
  for (int i = 0; i < m.countKeyCommands(); ++i) {
    GKeyCommand* k = m.getKeyCommand(i);
    if (i > 0 && m.getKeyCommand(i - 1)->compare(k) > 0) return false;
    for (int j = i + 1; j < m.countKeyCommands(); ++j)
      if (k->getPackedKey() == m.getKeyCommand(j)->getPackedKey()) return false;
  }
  return true;
}

// Runs one input through the reader chosen by kind: 0 translation, 1 key document, anything else
// binary records. Kind 0 has no table to check and answers true, so there a failure shows only as
// a crash or a hang.
bool feed(int kind, const Bytes& bytes) {
  GCommandManager& m = GCommandManager::get();
  switch (kind) {
    case 0: {
      UTranslationTable& table = UTranslationTable::get();
      // Clears the table first, so that a result does not depend on entries from earlier rounds.
      table.reset();
      table.parseTranslationText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), true);
      table.selectLanguage();
      // The result is dropped; the call is there to run the formatting over an entry the mutation
      // may have changed.
      translateFormat("Open \"%s\"");
      return true;
    }
    case 1: {
      defineCommands(m);
      // The stream takes a non-const pointer, hence the cast; the archive on it is opened for
      // reading.
      FMemoryStream stream(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()));
      auto* set = new FAttributes;
      {
        FAttributeArchive archive(&stream, false);
        archive.readRoot("KeyCommands", *set);
      }
      m.restoreState(*set);
      set->release();
      // The null check covers a restore that leaves no such macro; otherwise it is fired to walk
      // the steps it has now.
      if (GCommand* macro = m.findCommand("Macro", "Both")) macro->fire(0);
      return tableIsSound(m);
    }
    default: {
      defineCommands(m);
      FMemoryStream stream(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()));
      FBinaryArchive archive(&stream, false);
      m.readBinary(archive);
      return tableIsSound(m);
    }
  }
}

// A path that cannot be opened gives the same empty buffer as an empty file.
Bytes readFile(const char* path) {
  Bytes bytes;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
  std::fclose(f);
  return bytes;
}

}  // namespace command_robustness

int main(int argc, char** argv) {
  using namespace command_robustness;
  registerFrameworkApp();
  Quiet quiet;
  FModalSeam::install(&quiet);
  // The order must match the kind numbers in feed() and the order of the seeds below, as one index
  // serves all three.
  const char* kinds[] = {"translation", "keys", "bin"};
  // The exit code is 0 when the input passes, 1 when the key table broke and 2 for an unknown
  // kind.
  if (argc == 4 && std::strcmp(argv[1], "--replay") == 0) {
    for (int kind = 0; kind < 3; ++kind)
      if (std::strcmp(argv[2], kinds[kind]) == 0) return feed(kind, readFile(argv[3])) ? 0 : 1;
    return 2;
  }
  if (argc < 2) {
    std::fputs("usage: fw_app_command_robustness ROUNDS [SEED] | --replay KIND FILE\n", stderr);
    return 2;
  }
  GCommandManager& m = GCommandManager::get();
  defineCommands(m);
  // The minus 1 leaves out the literal's closing zero byte. The other two seeds are written from
  // the commands defined just above, so defineCommands() has to come first.
  const Bytes seeds[] = {Bytes(kTranslation, kTranslation + sizeof kTranslation - 1),
                         keysDocument(m), binaryRecords(m)};
  const long rounds = std::atol(argv[1]);
  // One generator runs through all rounds, so a round's input depends on the rounds before it; to
  // get round 7 again, run from round 0 with the same seed.
  std::mt19937 random(argc > 2 ? uint32_t(std::atol(argv[2])) : 43u);
  for (long round = 0; round < rounds; ++round) {
    // The kinds take turns: rounds 0, 1 and 2 are translation, keys and bin, and round 7 is keys
    // again (7 % 3 = 1).
    const int kind = int(round % 3);
    const Bytes bytes = robustness::mutate(seeds[kind], random);
    if (!feed(kind, bytes)) {
      std::fprintf(stderr, "round %ld (%s): the key table broke\n", round, kinds[kind]);
      return 1;
    }
  }
  std::printf("%ld rounds\n", rounds);
  m.removeAllCommands();
  return 0;
}
