// The tree's instrument library through the player's manager and wrapper, on the generated
// lite content: its record, audio, output names, and its programs and banks as chunk files.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/io/MemoryStream.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/tests/PluginHostTestSupport.h"
#include "plugin/RegistrySettings.h"

namespace kzo_real_plugin_tests {

using Bytes = std::vector<unsigned char>;

// Each test gets a fresh fixture, and so its own manager with the instrument loaded as plug-in 0.
// The tests reach the plug-in both through its wrapper and through the manager's calls for index
// 0.
class RealPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    // The content folder and the library's place are set before the manager loads the plug-in,
    // since the load depends on both.
    ASSERT_TRUE(RegistrySettings(kRhyvexSettingsKey, false).writeString("InstallDir", windowsPath(RX_CONTENT_DIR)));
    plugin_host_support::locateBeside(RX_RHYVEX_DLL);
    manager_.reset(new KzoPluginManager(nullptr, true));
    plugin_ = manager_->loadPlugin(0);
    // A fatal failure in SetUp keeps the test body from running, so the tests use plugin_ without
    // checking it again.
    ASSERT_NE(plugin_, nullptr);
  }
  void TearDown() override {
    // The manager goes first, while the program location it was loaded with is still set. From
    // here on plugin_ must not be used.
    manager_.reset();
    KzoPluginManager::setProgramLocation(nullptr, nullptr);
  }
  // Written, read back into the plug-in, written again.
  void roundTrip(bool bank, Bytes& first, Bytes& second) {
    FMemoryStream out;
    bank ? plugin_->writeBank(out) : plugin_->writeProgram(out);
    first = plugin_host_support::bytesOf(out);
    FMemoryStream in(first.data(), int32_t(first.size()));
    EXPECT_EQ(bank ? plugin_->readBank(in) : plugin_->readProgram(in), 1);
    // The reader has to stop exactly at the end of what the writer made, so a byte left over fails
    // even when the read reports success.
    EXPECT_EQ(in.tell(), int64_t(first.size()));
    FMemoryStream again;
    // The second writing is handed back and not compared here; the caller decides what the two
    // must have in common.
    bank ? plugin_->writeBank(again) : plugin_->writeProgram(again);
    second = plugin_host_support::bytesOf(again);
  }
  // The instrument's bank, then its program, as written.
  Bytes state() {
    // The two writings are joined into one run of bytes for comparing whole states. The number of
    // the selected program is not added, so the tests check that separately through GetProgram.
    FMemoryStream bank, program;
    plugin_->writeBank(bank);
    plugin_->writeProgram(program);
    Bytes both = plugin_host_support::bytesOf(bank);
    const Bytes more = plugin_host_support::bytesOf(program);
    both.insert(both.end(), more.begin(), more.end());
    return both;
  }
  // A file of that name in the temporary folder.
  static std::string tempPath(const std::string& name) {
    // GetTempPathA ends the folder with a backslash, so the name can be appended as it is.
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + name;
  }

  std::unique_ptr<KzoPluginManager> manager_;
  // Comes from manager_ and is not deleted by the fixture; it is good only while manager_ lives.
  KzoPlugin* plugin_ = nullptr;
};

TEST_F(RealPlugin, TheRecordIsTheInstruments) {
  KzoEffectRecord* record = plugin_->getRecord();
  EXPECT_EQ(record->pluginId, kzo::fourCC("QRX3"));
  EXPECT_GT(plugin_->numParameters(), 0);
  EXPECT_EQ(plugin_->numPrograms(), 20);
  EXPECT_TRUE(plugin_->hasChunks());
  // The manager's answers for index 0 have to agree with the wrapper's own.
  EXPECT_EQ(manager_->getParameterCount(0), plugin_->numParameters());
  EXPECT_EQ(manager_->getOutputCount(0), plugin_->numOutputs());
  EXPECT_STREQ(plugin_->getName(), "Rhyvex3");
}

TEST_F(RealPlugin, ANoteSoundsThroughTheRecord) {
  // The sample rate and block size are given before switching on, and both match what the loop
  // below renders: blocks of 512 frames at 48000.
  plugin_->setSampleRate(48000.0f);
  plugin_->setBlockSize(512);
  plugin_->switchOn();
  KzoPluginManager::setTempoAndSignature(48000.0, 120.0, 4, 4);
  const int outputs = plugin_->numOutputs();
  ASSERT_GT(outputs, 0);
  // The outer vector has its full size before the pointers are taken, so the pointers stay valid
  // through the rendering.
  std::vector<std::vector<float>> buffers(size_t(outputs), std::vector<float>(512));
  std::vector<float*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  std::vector<float> silence(512);
  // All inputs share one silent buffer. An instrument without inputs still gets an array of one
  // pointer, so inputs.data() is not that of an empty vector.
  std::vector<float*> inputs(size_t(plugin_->numInputs() > 0 ? plugin_->numInputs() : 1), silence.data());
  // The braces zero every field not set below. The three bytes are a note-on on the first channel,
  // key 36, velocity 120.
  KzoMidiEvent note{};
  note.eventKind = kzo::kMidiEventKind;
  note.eventSize = kzo::kMidiEventSize;
  note.midiBytes[0] = 0x90;
  note.midiBytes[1] = 36;
  note.midiBytes[2] = 120;
  // The list holds only a pointer to the note, so both must live until the block with the event
  // has been rendered.
  KzoEventListN<1> list;
  list.eventCount = 1;
  list.events[0] = &note;
  float peak = 0.0f;
  // 40 blocks of 512 are 20480 frames, about 0.43 seconds at 48000, which is the time the note has
  // to be heard.
  for (int block = 0; block < 40; ++block) {
    KzoPluginManager::updateTimeInfo(block * 512.0, -1.0, -1.0, false);
    // Sent once, just before block 1 is rendered, so the instrument has already run one block
    // without a note. No note-off follows.
    if (block == 1) plugin_->dispatch(kzo::op::ProcessEvents, 0, 0, list.list());
    plugin_->renderBlock(inputs.data(), pointers.data(), 512);
    for (auto& b : buffers)
      for (float s : b) peak = std::max(peak, std::fabs(s));
  }
  plugin_->switchOff();
  // The peak is taken over all outputs and blocks. The lower bound, 60 dB under full scale, tells
  // sound from silence; the upper one, about 12 dB over it, catches a runaway level.
  EXPECT_GT(peak, 0.001f);
  EXPECT_LE(peak, 4.0f);
}

TEST_F(RealPlugin, OutputNamesComeFromTheLibrary) {
  for (int i = 0; i < plugin_->numOutputs(); ++i) {
    char name[64];
    ASSERT_TRUE(plugin_->getOutputName(name, sizeof(name), i));
    KzoPinInfo info{};
    // An output counts as described only if the call answers non-zero and the label is not empty.
    // Otherwise the wrapper must make up a name from the zero-based index, such as "Out 2" for
    // index 2.
    const bool described = plugin_->dispatch(kzo::op::GetOutputPinInfo, i, 0, &info) != 0 && info.label[0];
    if (described) EXPECT_STREQ(name, info.label) << i;
    else EXPECT_EQ(std::string(name), "Out " + std::to_string(i));
    EXPECT_GE(plugin_->getOutputWidth(i), 1);
  }
  char first[64];
  plugin_->getOutputName(first, sizeof(first), 0);
  // Without this the loop above could pass on made-up names alone.
  EXPECT_STRNE(first, "Out 0") << "the library describes its first output";
}

TEST_F(RealPlugin, ProgramsAndBanksRoundTripAsChunks) {
  for (bool bank : {false, true}) {
    SCOPED_TRACE(bank ? "bank" : "program");
    Bytes first, second;
    roundTrip(bank, first, second);
    // A bank's chunk starts at byte 160 and a program's at 60, so a larger file has a chunk in
    // either form. It also makes the reading of bytes 8 to 11 below valid.
    ASSERT_GT(first.size(), 160u);
    EXPECT_EQ(std::string(first.begin() + 8, first.begin() + 12), bank ? "FBCh" : "FPCh");
    // Compared as a truth value so that a failure prints the two sizes and not every byte.
    EXPECT_TRUE(first == second) << "sizes " << first.size() << " and " << second.size();
  }
}

// Open dialogs and alerts answered by the test.
class LoadAnswers : public FModalSeam {
 public:
  bool selectFiles(FFileSelectorRequest& request) override {
    // An empty answer stands for a cancelled dialog.
    if (answer.empty()) return false;
    request.chosen.push_back(answer);
    return true;
  }
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    // A null message is kept as an empty string, so the alert still counts.
    alerts.push_back(message ? message : "");
    return 1;
  }
  std::string answer;
  std::vector<std::string> alerts;
};

void putInt32(Bytes& bytes, size_t at, uint32_t value) {
  // Highest byte first: 300 is stored as 00 00 01 2C. The caller must make sure that four bytes
  // exist from that place on.
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A chunk file (program: chunk size at 56, bank: at 156) with its chunk replaced, sizes fixed.
Bytes withChunk(const Bytes& file, bool bank, const std::string& chunk) {
  const size_t sizeAt = bank ? 156 : 56;
  Bytes made(file.begin(), file.begin() + long(sizeAt + 4));
  made.insert(made.end(), chunk.begin(), chunk.end());
  putInt32(made, sizeAt, uint32_t(chunk.size()));
  // The size at byte 4 leaves out the first 8 bytes. A bank with a chunk of 100 bytes is 260 long,
  // so 100 goes to byte 156 and 252 to byte 4. With both right, only the chunk's content can be
  // refused.
  putInt32(made, 4, uint32_t(made.size() - 8));
  return made;
}

std::string chunkOf(const Bytes& file, bool bank) {
  // The chunk starts right after its four size bytes and is taken to the end of the file; the
  // stored size is not consulted.
  const size_t at = bank ? 160 : 60;
  return std::string(file.begin() + long(at), file.end());
}

// The chunk's text with its first parameter value (the sixth line of the first block: effect,
// compound and preset names, the count, the first name, its value) replaced.
std::string withFirstValue(const std::string& chunk, const std::string& value) {
  size_t start = 0;
  // Each turn moves past one line break, so after five turns start is at the sixth line. The text
  // must have that many lines, which the caller makes sure of by checking the count first.
  for (int line = 0; line < 5; ++line) start = chunk.find('\n', start) + 1;
  const size_t end = chunk.find('\n', start);
  // The rest begins with the old value's line break, so the number of lines stays the same.
  return chunk.substr(0, start) + value + chunk.substr(end);
}

// Damaged program and bank files of the instrument: each is told, and the instrument's state
// (its bank, its program and the selected program) stays as it was.
TEST_F(RealPlugin, DamagedProgramsAndBanksAreToldAndChangeNothing) {
  const std::string path = tempPath("rx_damaged_file");
  LoadAnswers answers;
  answers.answer = path;
  // The seam keeps the address of a local object, so it is taken out again at the end of the test.
  FModalSeam::install(&answers);
  // Not program 0, so that a failed load which resets the selection would show.
  plugin_->setProgram(3);
  // A fixed seed gives the same damaged bytes on every run.
  std::mt19937 random(96);
  auto noise = [&](size_t n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = char(random() & 0xFF);
    return bytes;
  };
  for (bool bank : {false, true}) {
    FMemoryStream written;
    bank ? plugin_->writeBank(written) : plugin_->writeProgram(written);
    const Bytes good = plugin_host_support::bytesOf(written);
    const std::string chunk = chunkOf(good, bank);
    // The three nested searches skip three lines, and the number on the fourth is the count of
    // values. With none, the sixth line would not be a value and the last two cases would damage
    // something else.
    ASSERT_GT(std::atoi(chunk.substr(chunk.find('\n', chunk.find('\n', chunk.find('\n') + 1) + 1) + 1).c_str()), 0)
        << "the first block has values";
    struct Case {
      const char* what;
      Bytes bytes;
    };
    const std::string randomBody = noise(chunk.size());
    // The first three cases break the file itself. The other three keep a valid header with
    // matching sizes, so the chunk's text has to be checked too: 1e39 is past the largest float,
    // about 3.4e38, and nan reads as a number without being a usable one.
    const Case cases[] = {
        {"cut in half", Bytes(good.begin(), good.begin() + long(good.size() / 2))},
        {"random bytes", [&] { const std::string r = noise(good.size()); return Bytes(r.begin(), r.end()); }()},
        {"empty", Bytes()},
        {"a good header over a random body", withChunk(good, bank, randomBody)},
        {"a value of 1e39", withChunk(good, bank, withFirstValue(chunk, "1e39"))},
        {"a value of nan", withChunk(good, bank, withFirstValue(chunk, "nan"))},
    };
    // Taken anew for each form, because the first pass ends by loading a good program.
    const Bytes before = state();
    const intptr_t program = plugin_->dispatch(kzo::op::GetProgram);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(bank ? "bank: " : "program: ") + c.what);
      // Opening for writing empties the file, so the empty case does not find the bytes of the
      // case before it.
      std::FILE* file = std::fopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
      std::fclose(file);
      answers.alerts.clear();
      EXPECT_EQ(bank ? plugin_->loadBankDialog() : plugin_->loadProgramDialog(), 0);
      // Comparing the whole list asks for exactly one alert with exactly this text.
      EXPECT_EQ(answers.alerts, (std::vector<std::string>{"\"" + path + "\" is not a " + (bank ? "bank" : "program") +
                                                         " of Rhyvex3, or it is damaged. Nothing was loaded."}));
      EXPECT_EQ(plugin_->dispatch(kzo::op::GetProgram), program);
      EXPECT_TRUE(state() == before) << "the instrument's state changed";
    }
    // The good file itself loads without a word.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(good.data(), 1, good.size(), file);
    std::fclose(file);
    answers.alerts.clear();
    // Shows that the refusals above came from the damage and not from the path or the dialog.
    EXPECT_EQ(bank ? plugin_->loadBankDialog() : plugin_->loadProgramDialog(), 1);
    EXPECT_TRUE(answers.alerts.empty());
  }
  DeleteFileA(path.c_str());
  FModalSeam::install(nullptr);
}

// A program record in the parameter form ("FxCk"), written big-endian through the project's
// stream.
Bytes parameterProgram(const KzoEffectRecord& record, const std::vector<float>& values) {
  FMemoryStream out;
  out.setByteSwap(1);
  // The size leaves out the first 8 bytes: seven fields of 4 and a name of 28 make 56, less 8 is
  // 48, plus 4 for each value. Three values give 60 in a record of 68 bytes.
  for (int32_t field : {kzo::fourCC("CcnK"), int32_t(48 + 4 * values.size()), kzo::fourCC("FxCk"), 1,
                        record.pluginId, record.pluginVersion, int32_t(values.size())})
    out.writeInt32(field);
  // The array is filled up with zeros and written whole, so the values start at byte 56 whatever
  // the name's length.
  const char name[28] = "From a file";
  out.write(name, sizeof(name));
  for (float value : values) out.writeFloat(value);
  return plugin_host_support::bytesOf(out);
}

// A bank in the parameter form ("FxBk") around the program records.
Bytes parameterBank(const KzoEffectRecord& record, const std::vector<Bytes>& programs) {
  // Seven fields of 4 and 128 reserved bytes make 156, less the first 8 is 148. Three programs of
  // 68 bytes give 352 in a file of 360.
  int32_t byteSize = 148;
  for (const Bytes& program : programs) byteSize += int32_t(program.size());
  FMemoryStream out;
  out.setByteSwap(1);
  for (int32_t field : {kzo::fourCC("CcnK"), byteSize, kzo::fourCC("FxBk"), 1, record.pluginId,
                        record.pluginVersion, int32_t(programs.size())})
    out.writeInt32(field);
  const char reserved[128] = {};
  out.write(reserved, sizeof(reserved));
  for (const Bytes& program : programs) out.write(program.data(), int32_t(program.size()));
  return plugin_host_support::bytesOf(out);
}

// A bank of three programs in the parameter form, which the instrument takes beside its chunk
// form, whose third program is damaged: it is told and loads none of the three; the same bank
// whole loads and changes the instrument's bank.
TEST_F(RealPlugin, ABankWithOneDamagedProgramIsToldAndLoadsNoneOfItsPrograms) {
  const std::string path = tempPath("rx_damaged_bank.fxb");
  LoadAnswers answers;
  answers.answer = path;
  FModalSeam::install(&answers);
  plugin_->setProgram(3);
  const KzoEffectRecord& record = *plugin_->getRecord();
  const int32_t parameters = plugin_->numParameters();
  ASSERT_GT(parameters, 2);
  // Values from 0.05 to 0.95, different in each program.
  auto values = [&](int program) {
    std::vector<float> made(size_t(parameters), 0.0f);
    // The first values are 0.05, 0.75, 0.45 in program 0 and 0.35, 0.05, 0.75 in program 1. The
    // programs are shifted by 0, 3 and 6 tenths, so no parameter has the same value in two of
    // them.
    for (int32_t i = 0; i < parameters; ++i) made[size_t(i)] = float((i * 7 + program * 3) % 10) / 10.0f + 0.05f;
    return made;
  };
  const Bytes first = parameterProgram(record, values(0)), second = parameterProgram(record, values(1));
  const Bytes third = parameterProgram(record, values(2));
  const Bytes whole = parameterBank(record, {first, second, third});
  std::vector<float> withNan = values(2);
  // In the middle of the values, with good ones before and after it, so checking only the first or
  // last would miss it.
  withNan[size_t(parameters / 2)] = std::nanf("");
  std::mt19937 random(101);
  // The first 56 bytes, header and name, stay good; the random bytes fill the record to its old
  // length, so the bank's size still fits.
  Bytes randomBody(third.begin(), third.begin() + 56);
  while (randomBody.size() < third.size()) randomBody.push_back(static_cast<unsigned char>(random() & 0xFF));
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // In all three cases the first two programs are whole. An instrument that stored each program as
  // it read it would have changed its bank before reaching the damage.
  const Case cases[] = {
      {"the third cut", Bytes(whole.begin(), whole.end() - long(third.size() / 2))},
      {"a value of nan in the third", parameterBank(record, {first, second, parameterProgram(record, withNan)})},
      {"a random body after the third's header", parameterBank(record, {first, second, randomBody})},
  };
  auto load = [&](const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // Differs from both results expected of the dialog, so a file that cannot be opened fails the
    // test in either use. An ASSERT cannot stand here because the lambda returns a value.
    if (!file) return -2;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    answers.alerts.clear();
    return int(plugin_->loadBankDialog());
  };
  const Bytes before = state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(c.bytes), 0);
    EXPECT_EQ(answers.alerts, (std::vector<std::string>{"\"" + path +
                                                       "\" is not a bank of Rhyvex3, or it is damaged. Nothing was loaded."}));
    EXPECT_EQ(plugin_->dispatch(kzo::op::GetProgram), 3);
    EXPECT_TRUE(state() == before) << "the instrument's state changed";
  }
  // The bank whole loads without a word, and what it loads shows in the instrument's bank.
  EXPECT_EQ(load(whole), 1);
  EXPECT_TRUE(answers.alerts.empty());
  // The selection stays at 3 although the file brings only programs 0 to 2.
  EXPECT_EQ(plugin_->dispatch(kzo::op::GetProgram), 3);
  // Also proves that state() notices a loaded bank, which gives the equal states above their
  // meaning.
  EXPECT_FALSE(state() == before);
  DeleteFileA(path.c_str());
  FModalSeam::install(nullptr);
}

}  // namespace kzo_real_plugin_tests
