// rxcipher: enciphers or deciphers an effect file with the engine's key.
#include "engine/content/EffectCipher.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const char kUsage[] = "usage: rxcipher encipher|decipher INPUT OUTPUT\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "rxcipher: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail(std::string("wrong arguments\n") + kUsage);
  const std::string mode = argv[1];
  if (mode != "encipher" && mode != "decipher") return fail("unknown mode " + mode + "\n" + kUsage);
  // The whole input is read and transformed in memory before the output is opened, because opening
  // with trunc empties the file at once.
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) return fail(std::string("cannot read ") + argv[2]);
  const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string result = mode == "encipher" ? encipherEffect(input) : decipherEffect(input);
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(result.data(), static_cast<std::streamsize>(result.size()));
  out.close();
  // Closing flushes the buffered bytes, so a full disk may show only now. This one test after
  // close covers a failed open, write or flush, and a partial output is removed before the error
  // is reported.
  if (!out) {
    std::remove(argv[3]);
    return fail(std::string("cannot write ") + argv[3]);
  }
  return 0;
}
