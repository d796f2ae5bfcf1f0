// Mutated size texts through the expression evaluator (with chains of view references) and
// mutated font descriptor binary forms through UFontDesc. Seeded, a fixed number of rounds, or
// one kept input replayed. Nothing may crash, hang or trap on arithmetic.
//   fw_skin_expression_robustness ROUNDS [SEED]    ... --replay FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/Mutator.h"
#include "framework/skin/FontTable.h"
#include "framework/skin/SizeExpression.h"

namespace expression_robustness {

// Two views whose texts refer to each other ("a..." names the first, "x..." nothing, any other
// name the second); a view being resolved is read as it stands, as the element model does.
struct PairContext : USizeExpression::Context {
  std::string texts[2];
  int32_t fields[2][4] = {};
  bool resolving[2] = {false, false};
  int current = 0;
  long lookups = 0;
  void getOwnSize(int32_t& x, int32_t& y, int32_t& w, int32_t& h) override {
    x = fields[current][0];
    y = fields[current][1];
    w = fields[current][2];
    h = fields[current][3];
  }
  bool getSchemeMetric(const char*, int32_t& value) override {
    value = -1;
    return true;
  }
  bool getDefinition(const char* name, int32_t& value) override {
    value = strlen(name) % 2 ? INT32_MIN : -1;
    return true;
  }
  bool resolveView(int index, int depth) {
    if (resolving[index] || texts[index].empty()) return true;
    const int caller = current;
    current = index;
    resolving[index] = true;
    int32_t rect[4];
    bool resolved = false;
    const bool ok = USizeExpression::resolve(texts[index].c_str(), *this, depth, rect, resolved);
    resolving[index] = false;
    current = caller;
    if (resolved) {
      fields[index][0] = rect[0];
      fields[index][1] = rect[1];
      fields[index][2] = USizeExpression::saturate(int64_t(rect[2]) - rect[0]);
      fields[index][3] = USizeExpression::saturate(int64_t(rect[3]) - rect[1]);
      texts[index].clear();
    }
    return ok;
  }
  Lookup getViewField(const char* view, const char* field, int depth, int32_t& value) override {
    ++lookups;
    if (*view == 'x') return kMissing;
    const int index = *view == 'a' ? 0 : 1;
    if (index != current && !resolveView(index, depth + 1)) return kFailed;
    const int32_t* f = fields[index];
    value = USizeExpression::fieldOf(field, f[0], f[1], f[2], f[3]);
    return kFound;
  }
};

bool evaluateOnce(const std::string& text) {
  PairContext context;
  const size_t half = text.size() / 2;
  context.texts[0] = text.substr(0, half);
  context.texts[1] = text.substr(half);
  context.resolveView(0, 0);
  context.resolveView(1, 0);
  // Each reference is looked up once per evaluation, and each view evaluates at most twice.
  return context.lookups <= long(text.size()) * 4 + 8;
}

void readFontOnce(const robustness::Bytes& bytes) {
  FMemoryStream io;
  io.write(bytes.data(), int64_t(bytes.size()));
  io.seek(0, FBinaryIO::seekFromStart);
  FBinaryArchive archive(&io, false);
  UFontDesc font;
  font.readBinary(archive);
  (void)strlen(font.getFaceName());
}

std::string sizeSeed(std::mt19937& random) {
  static const char* const kItems[] = {
      "1+2*2", "100/0", "-5", "def.W", "scheme.margin", "b.left", "a.width*b.height",
      "2147483647*2147483647", "0-2147483647-1/def.M", "x.bottom", "right", "", " ",
      "width/def.M", "99999999999999999999", "b.right+a.bottom-b.top/def.X"};
  std::string text;
  for (int i = int(random() % 6); i >= 0; --i) {
    text += kItems[random() % (sizeof kItems / sizeof *kItems)];
    if (i) text += random() % 4 ? "," : "+";
  }
  return text;
}

}  // namespace expression_robustness

int main(int argc, char** argv) {
  using namespace expression_robustness;
  if (argc == 3 && std::string(argv[1]) == "--replay") {
    FILE* file = std::fopen(argv[2], "rb");
    if (!file) return 2;
    robustness::Bytes bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(file);
    readFontOnce(bytes);
    return evaluateOnce(std::string(bytes.begin(), bytes.end())) ? 0 : 1;
  }
  if (argc < 2) {
    std::fputs("usage: fw_skin_expression_robustness ROUNDS [SEED] | --replay FILE\n", stderr);
    return 2;
  }
  const long rounds = std::atol(argv[1]);
  std::mt19937 random(argc > 2 ? uint32_t(std::atol(argv[2])) : 4747u);
  for (long round = 0; round < rounds; ++round) {
    std::string text = sizeSeed(random);
    robustness::Bytes bytes = robustness::mutate(robustness::Bytes(text.begin(), text.end()), random);
    text.assign(bytes.begin(), bytes.end());
    if (!evaluateOnce(text)) {
      char name[64];
      std::snprintf(name, sizeof name, "expression-failure-%ld.txt", round);
      if (FILE* file = std::fopen(name, "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
      }
      std::fprintf(stderr, "round %ld did not end; kept as %s\n", round, name);
      return 1;
    }
    // A font record: family word, length, face; mutated.
    robustness::Bytes font = {0x22, 0x00, 0x00, 0x00, 6, 0, 0, 0, 'A', 'r', 'i', 'a', 'l', 0};
    readFontOnce(robustness::mutate(font, random));
  }
  std::printf("%ld rounds\n", rounds);
  return 0;
}
