// Mutated "key" and "mac" documents and legacy key command text files (long lines, stray
// quotes, odd versions, deep lists) read into a manager of 300 commands: nothing may crash, every
// key command must name a registered command and no key may be bound twice.
//   fw_shell_key_robustness [iterations [seed]] | fw_shell_key_robustness FILE (replay)
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/tests/PeakMemory.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/Mutator.h"
#include "framework/shell/KeyCommandFiles.h"
#include "framework/shell/Registration.h"

namespace key_robustness {

using robustness::Bytes;
using robustness_support::peakMemory;

// 768 shifted left by 20 is 805,306,368 bytes. The main loop compares the process peak with it
// after each round, so input that makes the reader allocate without bound ends the run even if
// nothing crashes.
constexpr size_t kPeakLimit = size_t(768) << 20;
constexpr int kCategories = 10;
constexpr int kPerCategory = 30;
// The value is also the first byte of a replay file, and the seeds array in main is laid out in
// this order. Renumbering or reordering the kinds would make kept replay files run as the wrong
// kind.
enum Kind { kKeyDocument = 0, kMacroDocument = 1, kLegacyText = 2, kKinds = 3 };

// Answers alerts in code instead of showing a box, because a modal box raised by a damaged file
// would stop an unattended run.
class Quiet : public FModalSeam {
 public:
  int alert(const char*, const char*, uint32_t) override { return kOk; }
  int askAlert(const char*, const char*, const char*, const char*, bool*) override { return 1; }
};

std::string categoryName(int c) { return "Cat" + std::to_string(c); }
std::string commandName(int i) { return "Command " + std::to_string(i); }

// 300 commands, most with a key, a few with two; three macros.
void defineCommands(GCommandManager& m) {
  // All rounds share one manager, so whatever the previous input left in it is cleared first. That
  // is what lets a replay of a single input start from the same table as the round that failed.
  m.removeAllCommands();
  m.clearKeyCommands();
  m.setMacrosEnabled(true);
  for (int c = 0; c < kCategories; ++c) {
    for (int i = 0; i < kPerCategory; ++i) {
      const std::string category = categoryName(c), name = commandName(i);
      // Numbers the commands 0 to 299 across the categories: Cat2, Command 5 is 2 * 30 + 5 = 65.
      const int n = c * kPerCategory + i;
      // Leaves 42 of the 300 commands registered but without a key, so 258 go on to get one.
      if (n % 7 == 6) {
        m.findOrCreateCommand(category.c_str(), name.c_str(), nullptr);
        continue;
      }
      // 26 letters times 16 modifier values give 416 pairs, more than the 300 commands, so no two
      // commands get the same pair here. For n = 65 the modifiers are 65 / 26 = 2 and the
      // character is 'A' + 13, which is 'N'.
      const uint8_t modifiers = uint8_t(n / 26 % 16);
      const char character = char('A' + n % 26);
      m.defineCommandKey(category.c_str(), name.c_str(), UKeyCode(character, 0, modifiers));
      // Adds a second key that has no character but a named key, numbered from 1 to kNamedKeys. It
      // is reached for 24 commands, since four multiples of 11 were skipped above as keyless.
      if (n % 11 == 0)
        m.addKeyCommand(category.c_str(), name.c_str(),
                        UKeyCode(0, uint8_t(1 + n % UKeyCode::kNamedKeys), uint8_t(n % 16)));
    }
  }
  // Each macro runs two commands from neighbouring categories: Macro 1 holds Cat1/Command 1 and
  // Cat2/Command 3.
  for (int k = 0; k < 3; ++k) {
    GMacroCommand* macro = m.findOrCreateMacro(("Macro " + std::to_string(k)).c_str(), nullptr);
    if (!macro) continue;
    macro->addCommand(categoryName(k).c_str(), commandName(k).c_str(), nullptr);
    macro->addCommand(categoryName(k + 1).c_str(), commandName(k + 2).c_str(), nullptr);
  }
}

Bytes document(const char* root, FAttributes& set) {
  FMemoryStream stream;
  {
    // The inner scope ends the archive before the stream is copied, so anything its destructor
    // still writes is part of the bytes.
    FAttributeArchive archive(&stream, true);
    archive.writeDocument(root, set);
  }
  return Bytes(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

Bytes keyDocument(GCommandManager& m) {
  auto* set = new FAttributes;
  m.storeState(*set);
  Bytes bytes = document("KeyCommands", *set);
  set->release();
  return bytes;
}

Bytes macroDocument(GCommandManager& m) {
  auto* set = new FAttributes;
  storeMacroCommands(m, *set);
  Bytes bytes = document("MacroCommands", *set);
  set->release();
  return bytes;
}

// Writes the table by hand as quoted category, command and key fields, one line per key command,
// under a version header.
Bytes legacyText(GCommandManager& m) {
  std::string text = "Quorvanix\r\n# Key Commands File\r\n# Version: 1.0\r\n# a comment\r\n";
  for (int i = 0; i < m.countKeyCommands(); ++i) {
    GKeyCommand* k = m.getKeyCommand(i);
    CmText key;
    k->getKey().toString(key, false, false);
    text += std::string("\"") + k->getCategory().text() + "\"  \"" + k->getCommandName().text() +
            "\"  \"" + key.text() + "\"\r\n";
  }
  // Two more keys for commands that already have one: a modifier with a named key containing a
  // space, and a bare "+", which is also the character that joins the parts of a key.
  text += "\"Cat1\" \"Command 3\" \"Shift+Up Arrow\"\r\n\"Cat2\" \"Command 4\" \"+\"\r\n";
  return Bytes(text.begin(), text.end());
}

void insertText(Bytes& data, size_t at, const std::string& text) {
  // The offset is clamped to the size, so text aimed past the end is appended and an empty buffer
  // is accepted.
  data.insert(data.begin() + long(std::min(at, data.size())), text.begin(), text.end());
}

// Shapes a damaged or hostile key-command file takes (a long line, stray quotes, an odd version
// line, deep lists, a many-field line), on top of the common mutations.
Bytes hostile(const Bytes& seed, std::mt19937& random) {
  Bytes data = seed;
  // The size test avoids a modulo by zero when the seed is empty.
  const size_t at = data.empty() ? 0 : random() % data.size();
  // Five of the six outcomes add a shape. The sixth leaves the data alone, so those rounds get
  // only the common mutations applied at the end.
  switch (random() % 6) {
    case 0:  // a long line
      insertText(data, at, std::string(900 + random() % 3000, char('a' + random() % 26)));
      break;
    case 1:  // stray quotes
      // Inserts one to eight quotes, each before an existing byte and at a freshly drawn position,
      // as the data grows with every insertion.
      for (int i = 0, n = 1 + int(random() % 8); i < n && !data.empty(); ++i)
        data.insert(data.begin() + long(random() % data.size()), uint8_t('"'));
      break;
    case 2: {  // an odd version line
      static const char* versions[] = {"1e30", "-1", "nan", "inf", "1.1000001", "0.0000001",
                                       "", "1.1junk", "99999999999999999999"};
      const std::string line =
          std::string("# Version: ") + versions[random() % (sizeof versions / sizeof *versions)];
      std::string text(data.begin(), data.end());
      const size_t v = text.find("# Version:");
      // Only the first version line is replaced, up to but not including its line feed. In the
      // legacy seed the carriage return before it goes too, so that line then ends in a bare line
      // feed. Data without such a line gets one inserted at the random offset.
      if (v != std::string::npos) {
        const size_t end = text.find('\n', v);
        text.replace(v, (end == std::string::npos ? text.size() : end) - v, line);
      } else {
        text.insert(std::min(at, text.size()), line + "\n");
      }
      data.assign(text.begin(), text.end());
      break;
    }
    case 3: {  // deep lists
      std::string open, close;
      // Nests 20 to 419 levels. Opening and closing tags are added in equal number, so the
      // fragment is balanced until the mutation below touches it, and the reader can follow it to
      // full depth.
      const int depth = 20 + int(random() % 400);
      for (int i = 0; i < depth; ++i) {
        open += "<list name=\"Categories\" type=\"list\"><item>";
        close += "</item></list>";
      }
      insertText(data, at, open + "<string name=\"Name\" value=\"Cat1\"/>" + close);
      break;
    }
    case 4: {  // a many-field line
      std::string line;
      // Builds 3 to 42 quoted fields, where a normal line has three.
      for (int i = 0, n = 3 + int(random() % 40); i < n; ++i) line += "\"Cat" + std::to_string(i) + "\" ";
      insertText(data, at, line + "\r\n");
      break;
    }
    default:
      break;
  }
  return robustness::mutate(data, random);
}

// Sound: every key command names a registered command, no key twice, the table sorted.
bool tableIsSound(GCommandManager& m, std::string& why) {
  // Fills in the reason only when it returns false, and stops at the first violation.
  for (int i = 0; i < m.countKeyCommands(); ++i) {
    GKeyCommand* k = m.getKeyCommand(i);
    if (!m.findCommand(k->getCategory(), k->getCommandName())) {
      why = std::string("a key for the unknown ") + k->getCategory().text() + "/" +
            k->getCommandName().text();
      return false;
    }
    // Equal neighbours pass; only a pair in descending order is an error.
    if (i > 0 && m.getKeyCommand(i - 1)->compare(k) > 0) {
      why = "the table is out of order";
      return false;
    }
    // Compares every pair rather than neighbours, so a duplicate is found wherever it sits in the
    // table. With about 280 keys that is some 39,000 comparisons a round.
    for (int j = i + 1; j < m.countKeyCommands(); ++j) {
      if (k->getPackedKey() == m.getKeyCommand(j)->getPackedKey()) {
        why = "a key bound twice";
        return false;
      }
    }
  }
  return true;
}

bool runOnce(GCommandManager& m, int kind, const Bytes& input) {
  defineCommands(m);
  // The stream takes a non-const pointer, hence the cast. It is given the input's own buffer, and
  // the input stays alive for the whole call.
  FMemoryStream stream(const_cast<uint8_t*>(input.data()), int32_t(input.size()));
  // The result is not looked at: refusing a damaged file is a proper outcome. What counts is the
  // state of the table afterwards.
  readKeyCommandStream(m, stream, kind == kMacroDocument);
  for (int k = 0; k < 3; ++k)
    if (GCommand* macro = m.findCommand("Macro", ("Macro " + std::to_string(k)).c_str()))
      macro->fire(0);
  std::string why;
  // Checked after the macros have run, so damage done by firing them is caught as well as damage
  // done by reading.
  if (!tableIsSound(m, why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
  }
  return true;
}

bool writeReplay(const char* path, int kind, const Bytes& input) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  // One byte of kind, then the raw input. The replay branch in main splits the file the same way.
  std::fputc(kind, f);
  std::fwrite(input.data(), 1, input.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace key_robustness

int main(int argc, char** argv) {
  using namespace key_robustness;
  registerFrameworkShell();
  Quiet quiet;
  // Installed before any input is read, and quiet lives until main returns.
  FModalSeam::install(&quiet);
  GCommandManager& m = GCommandManager::get();
  // A single argument that does not start with a digit is a replay file. A file whose name starts
  // with a digit has to be given with a path in front, such as ./7.bin, or it is taken as an
  // iteration count.
  if (argc == 2 && !std::isdigit(uint8_t(argv[1][0]))) {
    const Bytes data = robustness::readFile(argv[1]);
    // The first byte must be a known kind; an empty result covers a file that could not be read.
    if (data.empty() || data[0] >= kKinds) {
      std::fprintf(stderr, "cannot read the replay file %s\n", argv[1]);
      return 2;
    }
    const bool ok = runOnce(m, data[0], Bytes(data.begin() + 1, data.end()));
    std::printf("replayed %s: %s\n", argv[1], ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
  }
  const long iterations = argc > 1 ? std::atol(argv[1]) : 300;
  std::mt19937 random(argc > 2 ? unsigned(std::atol(argv[2])) : 67u);
  defineCommands(m);
  const Bytes seeds[kKinds] = {keyDocument(m), macroDocument(m), legacyText(m)};
  // Each unmutated seed must be read successfully first. Otherwise the rounds would only exercise
  // the rejection of bad files and still pass.
  for (int kind = 0; kind < kKinds; ++kind) {
    defineCommands(m);
    FMemoryStream stream(const_cast<uint8_t*>(seeds[kind].data()), int32_t(seeds[kind].size()));
    if (seeds[kind].size() < 16 ||
        readKeyCommandStream(m, stream, kind == kMacroDocument) != GKeyFileResult::kRead) {
      std::fprintf(stderr, "seed %d could not be made or read\n", kind);
      return 1;
    }
  }
  // Counts the table as the last seed, the legacy text, left it.
  if (m.countKeyCommands() < 200) {
    std::fprintf(stderr, "the manager holds only %d key commands\n", m.countKeyCommands());
    return 1;
  }
  for (long i = 0; i < iterations; ++i) {
    // The kinds take turns: iteration 4 uses kind 1, the macro document.
    const int kind = int(i % kKinds);
    const Bytes input = hostile(seeds[kind], random);
    if (!runOnce(m, kind, input) || peakMemory() > kPeakLimit) {
      // The random sequence runs on from round to round, so iteration i cannot be repeated alone
      // from the seed number. The input itself is kept instead.
      const char* kept = "rx_key_robust_failure.bin";
      writeReplay(kept, kind, input);
      std::fprintf(stderr, "iteration %ld failed (peak %zu bytes); replay with %s\n", i,
                   peakMemory(), kept);
      return 1;
    }
  }
  m.removeAllCommands();
  std::printf("%ld rounds, peak %zu bytes\n", iterations, peakMemory());
  return 0;
}
