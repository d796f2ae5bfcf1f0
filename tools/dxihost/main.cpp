// dxihost: loads a DirectX-instrument library, creates its filter and runs a list of
// commands against it.
#include "tools/dxihost/DxiHost.h"

#include "dxi/DxInterfaces.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: dxihost [--registered] [--script FILE] LIBRARY.dll [COMMAND ...]\n"
    "Loads LIBRARY.dll, creates its DirectX-instrument filter through DllGetClassObject\n"
    "(--registered: CoCreateInstance of the registered class) and runs the commands in\n"
    "order (after those of the script file; '#' starts a comment there).\n"
    "  source CHANNELS RATE [BLOCK] [ext]  connect a float source to the input pin\n"
    "                           (ext: its samples offer the host's sample extension)\n"
    "  sinks                    connect one sink per output pin\n"
    "  pause | run | stop       graph state\n"
    "  push FRAMES [VALUE]      one timed block from the source\n"
    "  eos | flush              end of stream, flush from the source\n"
    "  save FILE | load FILE    the filter's state through IPersistStream\n"
    "  pump MS                  deliver this thread's messages for MS milliseconds\n"
    "  info                     state, pins, samples and notifications so far\n"
    "  release                  release the filter and print DllCanUnloadNow\n"
    "Exit codes: 0 done, 1 usage, 2 library not loaded, 3 filter not created, 4 command failed.\n";

class Runner {
 public:
  Runner(DxiHost& host, std::vector<std::string> words) : host_(host), words_(std::move(words)) {}

  int run() {
    while (pos_ < words_.size()) {
      const std::string command = words_[pos_++];
      HRESULT result = runOne(command);
      if (result == E_INVALIDARG) {
        std::fprintf(stderr, "dxihost: bad command or arguments at \"%s\"\n", command.c_str());
        return 1;
      }
      if (FAILED(result)) {
        std::fprintf(stderr, "dxihost: %s failed: 0x%08lx\n", command.c_str(), static_cast<unsigned long>(result));
        return 4;
      }
    }
    return 0;
  }

 private:
  bool number(double& out) {
    if (pos_ >= words_.size()) return false;
    const char* s = words_[pos_].c_str();
    char* end = nullptr;
    out = std::strtod(s, &end);
    if (end == s || *end) return false;
    ++pos_;
    return true;
  }

  bool word(std::string& out) {
    if (pos_ >= words_.size()) return false;
    out = words_[pos_++];
    return true;
  }

  HRESULT runOne(const std::string& command) {
    double a = 0, b = 0, c = 0;
    std::string text;
    if (command == "source") {
      if (!number(a) || !number(b)) return E_INVALIDARG;
      if (!number(c)) c = 512;
      bool extension = pos_ < words_.size() && words_[pos_] == "ext";
      if (extension) ++pos_;
      return host_.connectSource(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), extension);
    }
    if (command == "sinks") {
      int connected = 0;
      HRESULT result = host_.connectSinks(&connected);
      std::printf("sinks %d\n", connected);
      return result;
    }
    if (command == "pause") return host_.pause();
    if (command == "run") return host_.run();
    if (command == "stop") return host_.stop();
    if (command == "push") {
      if (!number(a) || !host_.source()) return E_INVALIDARG;
      if (!number(b)) b = 0;
      return host_.push(std::vector<float>(static_cast<size_t>(a) * host_.source()->channels(), static_cast<float>(b)), true);
    }
    if (command == "eos") return host_.endOfStream();
    if (command == "flush") return host_.flush();
    if (command == "save") return word(text) ? host_.saveState(text) : E_INVALIDARG;
    if (command == "load") return word(text) ? host_.loadState(text) : E_INVALIDARG;
    if (command == "pump") {
      if (!number(a)) return E_INVALIDARG;
      DxiHost::pumpMessages(static_cast<DWORD>(a));
      return S_OK;
    }
    if (command == "info") return info();
    if (command == "release") {
      host_.releaseFilter();
      std::printf("DllCanUnloadNow 0x%08lx\n", static_cast<unsigned long>(host_.canUnloadNow()));
      return S_OK;
    }
    return E_INVALIDARG;
  }

  HRESULT info() {
    static const char* const states[] = {"stopped", "paused", "running"};
    std::printf("state %s\n", states[host_.state()]);
    std::printf("pins in %zu out %zu\n", count(PINDIR_INPUT), count(PINDIR_OUTPUT));
    for (size_t i = 0; i < host_.sinkCount(); ++i) {
      HostSinkFilter* sink = host_.sink(i);
      std::printf("sink %zu: %zu samples, %d end of stream\n", i + 1, sink->samples().size(), sink->endOfStreamCount());
    }
    for (const GraphEvent& e : host_.graph().events())
      std::printf("event 0x%lx %lld %lld\n", e.code, static_cast<long long>(e.param1), static_cast<long long>(e.param2));
    return S_OK;
  }

  size_t count(PIN_DIRECTION direction) {
    std::vector<IPin*> pins = host_.pins(direction);
    for (IPin* p : pins) p->Release();
    return pins.size();
  }

  DxiHost& host_;
  std::vector<std::string> words_;
  size_t pos_ = 0;
};

bool readScript(const std::string& path, std::vector<std::string>& words) {
  std::ifstream file(path);
  if (!file) return false;
  std::string line;
  while (std::getline(file, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream parts(line);
    std::string w;
    while (parts >> w) words.push_back(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool registered = false;
  std::vector<std::string> words;
  std::string library;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--registered") {
      registered = true;
    } else if (arg == "--script" && i + 1 < argc) {
      if (!readScript(argv[++i], words)) {
        std::fprintf(stderr, "dxihost: cannot read %s\n", argv[i]);
        return 1;
      }
    } else {
      library = arg;
      ++i;
      break;
    }
  }
  if (library.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  for (; i < argc; ++i) words.push_back(argv[i]);
  DxiHost host;
  std::string error;
  if (!host.load(library, error)) {
    std::fprintf(stderr, "dxihost: %s\n", error.c_str());
    return 2;
  }
  HRESULT result = registered ? host.createRegistered(CLSID_DxInstrumentFilter) : host.createFilter(CLSID_DxInstrumentFilter);
  if (FAILED(result)) {
    std::fprintf(stderr, "dxihost: no filter: 0x%08lx\n", static_cast<unsigned long>(result));
    return 3;
  }
  return Runner(host, std::move(words)).run();
}
