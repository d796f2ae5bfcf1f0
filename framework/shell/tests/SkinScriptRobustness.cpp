// Randomised robustness run of skin packs and script objects: from a fixed seed, each round
// scans a "Skins" folder of mutated skin headers and archives, then calls every script object
// with random argument lists. It passes when nothing crashes, the scan lists no more packs than
// it was given and every script wrapper and timer is released.
//   fw_shell_skin_script_robustness [rounds [seed]] | fw_shell_skin_script_robustness FILE
// Each round is written to a replay file before it runs and removed after it passed: one line
// "skins SEED COUNT" or "script SEED CALLS".
#include <windows.h>
// after windows.h

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "framework/base/ModalSeam.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/shell/Registration.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/shell/tests/ScriptObjectFuzz.h"
#include "framework/shell/tests/SkinPackFuzz.h"

namespace skin_script_robustness {

constexpr int kSkinEntries = 12;
constexpr int kScriptCalls = 300;

// Alerts and dialogs answered at once; nothing is shown.
class QuietSeam : public FModalSeam {
 public:
  int alert(const char*, const char*, uint32_t) override {
    ++shown;
    return kOk;
  }
  int askAlert(const char*, const char*, const char*, const char*, bool*) override {
    ++shown;
    return 1;
  }
  int runModal(CmObject*) override { return kCancel; }
  int shown = 0;
};

struct Round {
  std::string kind;  // "skins" or "script"
  uint32_t seed = 0;
  int size = 0;  // entries or calls
};

// "<temp>fw_shell_skin_script_robustness_<pid>\" (made when missing).
std::string scratchFolder() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "fw_shell_skin_script_robustness_" +
                       std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// Empty when the round held every rule; else what went wrong.
std::string runRound(const Round& round, const std::string& scratch) {
  if (round.kind == "skins") {
    const skin_pack_fuzz::ScanResult result =
        skin_pack_fuzz::scanMutatedSkins(scratch, round.seed, round.size);
    if (result.written > round.size) return "more entries written than asked";
    if (result.listed > result.written) return "the scan listed more packs than were written";
    if (result.validated > result.written) return "more entries validated than written";
    return "";
  }
  if (round.kind == "script") {
    const script_object_fuzz::Outcome outcome =
        script_object_fuzz::runScriptObjectRound(round.seed, round.size);
    if (!outcome.problem.empty()) return outcome.problem;
    if (outcome.leftWrappers != 0) return std::to_string(outcome.leftWrappers) + " bitmap wrappers left";
    if (outcome.leftTimers != 0) return std::to_string(outcome.leftTimers) + " timers left";
    if (outcome.calls <= 0 && round.size > 0) return "no call was made";
    return "";
  }
  return "unknown round kind \"" + round.kind + "\"";
}

bool readRound(const std::string& text, Round& round) {
  char kind[16] = {};
  unsigned long seed = 0;
  int size = 0;
  if (std::sscanf(text.c_str(), "%15s %lu %d", kind, &seed, &size) != 3) return false;
  if (size < 0 || size > 100000) return false;
  round.kind = kind;
  round.seed = uint32_t(seed);
  round.size = size;
  return true;
}

std::string writeRound(const Round& round) {
  return round.kind + " " + std::to_string(round.seed) + " " + std::to_string(round.size) + "\n";
}

}  // namespace skin_script_robustness

int main(int argc, char** argv) {
  using namespace skin_script_robustness;
  registerFrameworkShell();
  QuietSeam seam;
  FModalSeam::install(&seam);
  auto controller = window_test_support::makeController();
  const std::string scratch = scratchFolder();
  int status = 0;
  if (argc == 2 && !std::isdigit(uint8_t(argv[1][0]))) {
    Round round;
    if (!readRound(test_files::readAll(argv[1]), round)) {
      std::fprintf(stderr, "cannot read the replay file %s\n", argv[1]);
      status = 2;
    } else {
      const std::string problem = runRound(round, scratch);
      std::printf("replayed %s: %s %s\n", argv[1], problem.empty() ? "ok" : "FAILED", problem.c_str());
      status = problem.empty() ? 0 : 1;
    }
  } else {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 20;
    std::mt19937 random(argc > 2 ? unsigned(std::atol(argv[2])) : 69u);
    const std::string replay = scratch + "round.txt";
    std::printf("a crashing round is left in %s\n", replay.c_str());
    int skinRounds = 0, scriptRounds = 0;
    for (long i = 0; i < rounds && status == 0; ++i) {
      Round pair[2];
      pair[0] = {"skins", uint32_t(random()), kSkinEntries};
      pair[1] = {"script", uint32_t(random()), kScriptCalls};
      for (const Round& round : pair) {
        // Written first, so that a round that crashes leaves it behind too.
        test_files::writeAll(replay, writeRound(round));
        const std::string problem = runRound(round, scratch);
        (round.kind == "skins" ? skinRounds : scriptRounds) += 1;
        if (!problem.empty()) {
          std::fprintf(stderr, "round %ld (%s) failed: %s; replay with %s\n", i, round.kind.c_str(),
                       problem.c_str(), replay.c_str());
          status = 1;
          break;
        }
        DeleteFileA(replay.c_str());
      }
    }
    if (status == 0) {
      std::printf("%d skin-folder rounds, %d script-object rounds, %d alerts answered\n",
                  skinRounds, scriptRounds, seam.shown);
    }
  }
  controller.reset();
  FModalSeam::install(nullptr);
  if (status != 1) RemoveDirectoryA(scratch.c_str());
  return status;
}
