// Program and bank files with the test plug-in: the four forms byte for byte, the plug-in's
// and the player's refusals, records that do not fit, and the file operations' results.
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/base/Text.h"
#include "framework/io/FileSystem.h"
#include "framework/io/MemoryStream.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/tests/PluginHostTestSupport.h"

namespace kzo_program_file_tests {

using plugin_host_support::TestPluginDll;
using plugin_host_support::bytesOf;
using plugin_host_support::fileText;
using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;

// Big-endian file bytes, built by hand.
struct FileBytes {
  // Grows with each call. The methods return the object itself, so a file is written down in the
  // order of its fields, and reading this member at the end of the chain copies the bytes out of
  // the temporary.
  Bytes bytes;
  FileBytes& i32(int32_t v) {
    // The highest byte goes first, so 28 becomes 00 00 00 1C. The cast to unsigned keeps the shift
    // well defined for negative counts, which some tests write on purpose.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(uint32_t(v) >> shift));
    return *this;
  }
  // The parameter takes only an array of five characters, so a code that is not four letters and a
  // NUL does not compile.
  FileBytes& code(const char (&c)[5]) { return i32(kzo::fourCC(c)); }
  FileBytes& f32(float v) {
    int32_t bits;
    // Copies the bits and not the value, so 0.5 is stored as 3F 00 00 00.
    std::memcpy(&bits, &v, 4);
    return i32(bits);
  }
  FileBytes& raw(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return *this;
  }
  FileBytes& zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  FileBytes& name(const std::string& text) {
    // The field starts as zeros and takes at most 27 characters, so the last of its 28 bytes is
    // always NUL and a longer name is cut.
    char field[28] = {};
    std::memcpy(field, text.data(), text.size() < 27 ? text.size() : 27);
    return raw(field, 28);
  }
  // A 'CcnK' record around body.
  FileBytes& record(const Bytes& body) {
    // The size counts the body alone, without the 8 bytes of the code and the size itself: a body
    // of 2912 bytes makes a file of 2920.
    code("CcnK").i32(int32_t(body.size()));
    return raw(body.data(), body.size());
  }
  FileBytes& append(const Bytes& more) { return raw(more.data(), more.size()); }
};

// The test plug-in's own id. A file with another id is refused unless the plug-in itself accepts
// it.
const int32_t kTestId = kzo::fourCC("TsTp");
// A count or size as the data gives it.
constexpr int32_t kActual = INT32_MIN;

// Five 4-byte fields and the 28-byte name make 48 bytes, followed by 4 bytes for each value. The
// count can be given apart from the values, so that a record can claim more or fewer than it
// holds.
Bytes programBody(int32_t id, int32_t version, const std::string& name, const std::vector<float>& values,
                  int32_t count = kActual) {
  FileBytes b;
  b.code("FxCk").i32(1).i32(id).i32(version).i32(count == kActual ? int32_t(values.size()) : count).name(name);
  for (float v : values) b.f32(v);
  return b.bytes;
}

// The same 48 bytes as a program with parameters, then the chunk's size and its bytes, so 52 bytes
// without a chunk. A declared size other than the real one makes a damaged record.
Bytes chunkProgramBody(int32_t id, const std::string& chunk, int32_t declared = kActual) {
  FileBytes b;
  b.code("FPCh").i32(1).i32(id).i32(1).i32(3).name("");
  b.i32(declared == kActual ? int32_t(chunk.size()) : declared).raw(chunk.data(), chunk.size());
  return b.bytes;
}

// Five 4-byte fields and 128 zero bytes, 148 in all, before the programs. Each program in it is a
// complete record with its own code and size.
Bytes bankBody(int32_t id, int32_t version, int32_t count, const Bytes& programs) {
  FileBytes b;
  b.code("FxBk").i32(1).i32(id).i32(version).i32(count).zeros(128).append(programs);
  return b.bytes;
}

// The 148 bytes of a bank, the chunk's size and the chunk: 152 bytes plus the chunk.
Bytes chunkBankBody(int32_t id, int32_t count, const std::string& chunk, int32_t declared = kActual) {
  FileBytes b;
  b.code("FBCh").i32(1).i32(id).i32(1).i32(count).zeros(128);
  b.i32(declared == kActual ? int32_t(chunk.size()) : declared).raw(chunk.data(), chunk.size());
  return b.bytes;
}

// Keeps the library and the manager for one test. Nothing is loaded in SetUp, because each test
// chooses the form and the counts with load first.
class ProgramFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dll_.reset(new TestPluginDll(RX_TEST_PLUGIN_DLL));
    ASSERT_TRUE(dll_->loaded());
  }
  void TearDown() override {
    manager_.reset();
    dll_.reset();
  }
  // Parameters (without flag 0x20) or chunks.
  KzoPlugin* load(bool chunks, int parameters = 3, int programs = 3) {
    // The plug-in's form and counts are set before the manager loads it, since they are read at
    // the load.
    dll_->configure("paramForm", chunks ? 0 : 1);
    dll_->configure("parameters", parameters);
    dll_->configure("programs", programs);
    // Every call makes a new manager, and the old one goes with its plug-ins. A pointer from an
    // earlier load must not be used after this.
    manager_.reset(new KzoPluginManager(nullptr, true));
    KzoPlugin* plugin = manager_->loadPlugin(0);
    dll_->configure("logDispatch", 1);
    // Drops whatever was logged up to here, such as the closing of a plug-in from an earlier load,
    // so a test starts with an empty log.
    dll_->takeLog();
    return plugin;
  }
  // Reads bytes followed by a tail; the reader's result, the stream left at the tail.
  int32_t read(KzoPlugin* plugin, const Bytes& bytes, bool bank, bool* atTail = nullptr) {
    Bytes data = bytes;
    const char tail[] = "TAIL";
    // The bytes after the record catch a reader that takes too much as well as one that stops
    // early: the position has to be exactly the record's length, also when the record is refused.
    data.insert(data.end(), tail, tail + 4);
    FMemoryStream stream(data.data(), int32_t(data.size()));
    const int32_t result = bank ? plugin->readBank(stream) : plugin->readProgram(stream);
    if (atTail) *atTail = stream.tell() == int64_t(bytes.size());
    return result;
  }
  std::unique_ptr<TestPluginDll> dll_;
  std::unique_ptr<KzoPluginManager> manager_;
};

TEST_F(ProgramFiles, AProgramWithParametersIsWrittenByteForByte) {
  KzoPlugin* plugin = load(false, 716);
  ASSERT_NE(plugin, nullptr);
  const std::string longName = "A program name of exactly forty letters.";
  ASSERT_EQ(longName.size(), 40u);
  plugin->setProgramName(0, longName.c_str());
  std::vector<float> values(716, 0.0f);
  for (int i = 0; i < 716; ++i) {
    // Every other parameter gets a value of its own, from 0 to 0.715, so two that were swapped or
    // shifted would show. Parameter 2 does not keep a value set from outside and is expected as 0.
    values[size_t(i)] = i == 2 ? 0.0f : float(i) / 1000.0f;
    if (i != 2) plugin->getRecord()->setParameterEntry(plugin->getRecord(), i, values[size_t(i)]);
  }
  FMemoryStream stream;
  // The result is the record's size without its 8-byte head: 48 + 716 * 4 = 2912.
  EXPECT_EQ(plugin->writeProgram(stream), 2912);
  const Bytes written = bytesOf(stream);
  ASSERT_EQ(written.size(), 2920u);
  EXPECT_EQ(written, FileBytes().record(programBody(kTestId, 1, longName, values)).bytes);
  // The name follows the 8-byte head and 20 bytes of fields, so it starts at byte 28. Its last
  // byte, 55, is the NUL and the 27 before it are the start of the long name.
  EXPECT_EQ(written[28 + 27], 0);
  EXPECT_EQ(std::string(written.begin() + 28, written.begin() + 55), longName.substr(0, 27));
}

TEST_F(ProgramFiles, ABankWithProgramsHoldsEveryProgramAndSelectsTheCurrentOneAgain) {
  KzoPlugin* plugin = load(false, 5, 3);
  ASSERT_NE(plugin, nullptr);
  // A program other than the first or the last, so that selecting it again afterwards can be told
  // from simply stopping at the end of the loop.
  plugin->setProgram(1);
  dll_->takeLog();
  FMemoryStream stream;
  const int32_t byteSize = plugin->writeBank(stream);
  // Each program takes an 8-byte head, 48 bytes of fields and 5 values of 4 bytes, 76 in all, so
  // the bank has 148 + 228 = 376 bytes.
  EXPECT_EQ(byteSize, 148 + 3 * (56 + 4 * 5));
  const std::vector<float> values = {0.5f, 0.25f, 0.0f, 0.0f, 0.0f};
  Bytes programs;
  for (int p = 0; p < 3; ++p) programs = FileBytes().append(programs).record(programBody(kTestId, 1, "", values)).bytes;
  EXPECT_EQ(bytesOf(stream), FileBytes().record(bankBody(kTestId, 1, 3, programs)).bytes);
  // A program's parameters can be read only while it is selected, so the writer goes through 0, 1
  // and 2 and then returns to 1.
  EXPECT_EQ(dll_->takeLines("op 2 "), (Lines{"op 2 0 0 0", "op 2 0 1 0", "op 2 0 2 0", "op 2 0 1 0"}));
}

TEST_F(ProgramFiles, ChunkFormsCarryTheChunkOrSizeZero) {
  KzoPlugin* plugin = load(true);
  ASSERT_NE(plugin, nullptr);
  const std::string programChunk = "TESTCHUNK program 0.500000 0.250000";
  const std::string bankChunk = "TESTCHUNK bank 0.500000 0.250000";
  struct Case {
    const char* key;  // what the plug-in does when asked for its chunk
    bool given;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"noChunk", false}, Case{"throwOp", false}}) {
    SCOPED_TRACE(c.key ? c.key : "chunk");
    // The throwOp key wants the opcode plus one, the other key is a plain switch.
    if (c.key) dll_->configure(c.key, std::string(c.key) == "throwOp" ? kzo::op::GetChunk + 1 : 1);
    FMemoryStream program;
    // A plug-in that gives no chunk, or throws when asked, does not fail the write: the record is
    // complete with chunk size 0. With the 35 characters of this chunk the body has 87 bytes.
    EXPECT_EQ(plugin->writeProgram(program), int32_t(52 + (c.given ? programChunk.size() : 0)));
    EXPECT_EQ(bytesOf(program), FileBytes().record(chunkProgramBody(kTestId, c.given ? programChunk : "")).bytes);
    FMemoryStream bank;
    EXPECT_EQ(plugin->writeBank(bank), int32_t(152 + (c.given ? bankChunk.size() : 0)));
    EXPECT_EQ(bytesOf(bank), FileBytes().record(chunkBankBody(kTestId, 3, c.given ? bankChunk : "")).bytes);
    // Switched off again, or the next case would run with both failures at once.
    if (c.key) dll_->configure(c.key, 0);
  }
}

TEST_F(ProgramFiles, ChunksAndParametersComeBackFromTheirFiles) {
  KzoPlugin* plugin = load(true);
  ASSERT_NE(plugin, nullptr);
  bool atTail = false;
  EXPECT_EQ(read(plugin, FileBytes().record(chunkProgramBody(kTestId, "TESTCHUNK program 0.75 0.125")).bytes, false,
                 &atTail),
            1);
  EXPECT_TRUE(atTail);
  // Without a space after the 2 this matches opcodes 20 to 29 as well, so it also shows that no
  // program was selected. Index 1 marks a program chunk, and 28 is the chunk's length in bytes.
  EXPECT_EQ(dll_->takeLines("op 2"), (Lines{"op 24 1 28 0"}));
  EXPECT_EQ(plugin->getRecord()->getParameterEntry(plugin->getRecord(), 0), 0.75f);
  EXPECT_EQ(read(plugin, FileBytes().record(chunkBankBody(kTestId, 3, "TESTCHUNK bank 0.5 0.5")).bytes, true, &atTail),
            1);
  EXPECT_TRUE(atTail);
  EXPECT_EQ(plugin->getRecord()->getParameterEntry(plugin->getRecord(), 1), 0.5f);
  // A chunk the plug-in throws on or does not take is not loaded, and the program keeps its name.
  char before[64];
  plugin->getProgramName(before, sizeof(before));
  dll_->configure("throwOp", kzo::op::SetChunk + 1);
  EXPECT_EQ(read(plugin, FileBytes().record(chunkProgramBody(kTestId, "TESTCHUNK program 0.1 0.1")).bytes, false), 0);
  dll_->configure("throwOp", 0);
  // This record is well formed and fits, so it gets as far as the plug-in, and the refusal is the
  // plug-in's own.
  const Bytes refusedProgram = FileBytes().record(chunkProgramBody(kTestId, "NOT A CHUNK OF IT")).bytes;
  EXPECT_EQ(read(plugin, refusedProgram, false, &atTail), 0);
  EXPECT_TRUE(atTail);
  EXPECT_EQ(read(plugin, FileBytes().record(chunkBankBody(kTestId, 3, "NOT A CHUNK OF IT")).bytes, true, &atTail), 0);
  EXPECT_TRUE(atTail);
  EXPECT_EQ(plugin->getRecord()->getParameterEntry(plugin->getRecord(), 1), 0.5f) << "the bank's values stay";
  char after[64];
  plugin->getProgramName(after, sizeof(after));
  EXPECT_STREQ(after, before);

  // Replaces the manager, so the plug-in with chunks used above is gone from here on.
  KzoPlugin* params = load(false, 5);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(read(params, FileBytes().record(programBody(kTestId, 1, "Named", {0.3f, 0.6f, 0.0f, 0.9f, 0.1f})).bytes,
                 false, &atTail),
            1);
  EXPECT_TRUE(atTail);
  EXPECT_EQ(params->getRecord()->getParameterEntry(params->getRecord(), 3), 0.9f);
  char name[64];
  params->getProgramName(name, sizeof(name));
  EXPECT_STREQ(name, "Named");
  // Opcodes 67 and 68 are sent once each and in this order when a program with parameters is
  // loaded.
  EXPECT_EQ(dll_->takeLines("op 6"), (Lines{"op 67 0 0 0", "op 68 0 0 0"}));
  EXPECT_EQ(read(params, FileBytes().record(chunkProgramBody(kTestId, "TESTCHUNK program 1 1")).bytes, false), 0)
      << "a chunk program for a plug-in without chunks";
  EXPECT_EQ(read(params, FileBytes().record(chunkBankBody(kTestId, 3, "TESTCHUNK bank 1 1")).bytes, true, &atTail), 0);
  EXPECT_TRUE(atTail);
}

TEST_F(ProgramFiles, RefusalsByThePluginAndByThePlayer) {
  KzoPlugin* plugin = load(false, 2, 3);
  ASSERT_NE(plugin, nullptr);
  const int32_t otherId = kzo::fourCC("Othr");
  // The programs inside the banks keep the right id in every case, so a bank is refused for what
  // its own head says.
  const Bytes program = FileBytes().record(programBody(kTestId, 1, "", {0.1f, 0.2f})).bytes;
  struct Case {
    int answer;
    int32_t id;
    int32_t version;
    int32_t count;
    int32_t bankResult;
    int32_t programResult;
  };
  // An answer of -1 refuses even a matching file, and 1 accepts even another id. With 0 the player
  // decides: another id is refused, and for a bank also another version or a program count other
  // than 3. A single program is still taken with version 2, or with 4 values for 2 parameters.
  const Case cases[] = {
      {-1, kTestId, 1, 1, 0, 0},  {-1, otherId, 1, 1, 0, 0}, {0, kTestId, 1, 1, 1, 1},  {0, otherId, 1, 1, 0, 0},
      {0, kTestId, 2, 1, 0, 1},   {0, kTestId, 1, 4, 0, 1},  {1, otherId, 2, 4, 1, 1},  {1, kTestId, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answer << " id " << c.id << " version " << c.version << " count " << c.count);
    // The keys are named after the opcodes that offer a bank (75) and a program (76), so both
    // questions get the same answer.
    dll_->configure("answer75", c.answer);
    dll_->configure("answer76", c.answer);
    Bytes programs;
    for (int i = 0; i < c.count; ++i) programs = FileBytes().append(programs).append(program).bytes;
    bool atTail = false;
    EXPECT_EQ(read(plugin, FileBytes().record(bankBody(c.id, c.version, c.count, programs)).bytes, true, &atTail),
              c.bankResult);
    EXPECT_TRUE(atTail);
    const Bytes single =
        FileBytes().record(programBody(c.id, c.version, "", std::vector<float>(size_t(c.count), 0.5f))).bytes;
    EXPECT_EQ(read(plugin, single, false, &atTail), c.programResult);
    EXPECT_TRUE(atTail);
  }
}

// A bank is offered to the plug-in program by program before any program is applied: one
// refused program (another plug-in's) leaves every program and the selection as they were.
TEST_F(ProgramFiles, ABankWithARefusedProgramLoadsNoneOfItsPrograms) {
  KzoPlugin* plugin = load(false, 4, 3);
  ASSERT_NE(plugin, nullptr);
  KzoEffectRecord* record = plugin->getRecord();
  plugin->setProgram(2);
  // A written bank serves as a snapshot of every program's name and values. Writing it selects
  // programs as well, so the log is emptied after the first snapshot and read before the second.
  auto bank = [&] {
    FMemoryStream stream;
    plugin->writeBank(stream);
    return bytesOf(stream);
  };
  const Bytes before = bank();
  const Bytes programs = FileBytes()
                             .record(programBody(kTestId, 1, "First", {0.7f, 0.7f, 0.7f, 0.7f}))
                             .record(programBody(kzo::fourCC("Othr"), 1, "Second", {0.1f, 0.1f, 0.1f, 0.1f}))
                             .record(programBody(kTestId, 1, "Third", {0.2f, 0.2f, 0.2f, 0.2f}))
                             .bytes;
  dll_->takeLog();
  bool atTail = false;
  EXPECT_EQ(read(plugin, FileBytes().record(bankBody(kTestId, 1, 3, programs)).bytes, true, &atTail), 0);
  EXPECT_TRUE(atTail);
  // Taken once as a whole, because three different kinds of line are counted in it and it is shown
  // when a count is wrong.
  const std::string log = dll_->takeLog();
  auto lines = [&](const std::string& prefix) {
    size_t n = 0;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
      if (at == 0 || log[at - 1] == '\n') ++n;
    return n;
  };
  // The first program is accepted and the second refused, so the third is not offered at all.
  EXPECT_EQ(lines("op 76 "), 2u) << "offered up to the refused one\n" << log;
  EXPECT_EQ(lines("op 4 "), 0u) << "no name was set\n" << log;
  EXPECT_EQ(lines("op 2 "), 0u) << "no program was selected\n" << log;
  EXPECT_EQ(bank(), before);
  EXPECT_EQ(plugin->dispatch(kzo::op::GetProgram), 2);
  // The first program would have set this to 0.7 if it had been applied before the second was
  // checked.
  EXPECT_EQ(record->getParameterEntry(record, 3), 0.0f);
}

// Values that are no parameter value (not numbers, 1e39 beyond a float: infinite, or outside
// 0 to 1) refuse the whole program before any of it reaches the plug-in, alone and in a bank.
TEST_F(ProgramFiles, ValuesThatAreNoParameterValuesRefuseTheWholeProgram) {
  KzoPlugin* plugin = load(false, 3, 3);
  ASSERT_NE(plugin, nullptr);
  // Parameters 0 and 1 keep what they are given (2 follows the tempo).
  const float kept[2] = {0.25f, 0.75f};
  for (int32_t i = 0; i < 2; ++i) plugin->getRecord()->setParameterEntry(plugin->getRecord(), i, kept[i]);
  // The largest float is about 3.4e38, so this becomes infinity.
  const float huge = float(std::strtod("1e39", nullptr));
  const float notANumber = std::nanf("");
  for (float bad : {huge, -huge, notANumber, 1.5f, -0.25f}) {
    SCOPED_TRACE(bad);
    // The bad value stands behind a good one. If values were passed on one by one, parameter 0
    // would already have changed from 0.25 to 0.1 when the bad one was met.
    const Bytes program = FileBytes().record(programBody(kTestId, 1, "Bad", {0.1f, bad, 0.3f})).bytes;
    dll_->takeLog();
    bool atTail = false;
    EXPECT_EQ(read(plugin, program, false, &atTail), 0);
    EXPECT_TRUE(atTail);
    // The same record as the only program of a bank, so the check has to hold on that path too.
    EXPECT_EQ(read(plugin, FileBytes().record(bankBody(kTestId, 1, 1, program)).bytes, true, &atTail), 0);
    EXPECT_TRUE(atTail);
    EXPECT_TRUE(dll_->takeLines("op 6").empty()) << "no program was begun";
    EXPECT_TRUE(dll_->takeLines("op 4 ").empty()) << "no name was set";
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(plugin->getRecord()->getParameterEntry(plugin->getRecord(), i), kept[i]);
  }
}

// Records that say more than they hold: nothing reaches the plug-in, the answer is 0 and the
// stream ends up after the record.
TEST_F(ProgramFiles, RecordsThatDoNotFitAreRefusedBeforeAnythingIsApplied) {
  KzoPlugin* plugin = load(true, 3, 3);
  ASSERT_NE(plugin, nullptr);
  const std::string chunk = "TESTCHUNK program 0.9 0.9";
  struct Case {
    const char* what;
    Bytes bytes;
    bool bank;
  };
  // The record's own size is right in each case and only the count or size inside it is wrong. The
  // second one claims 1000 values, 4000 bytes, and holds 4 bytes; the third claims 5000 bytes and
  // holds 25.
  const Case cases[] = {
      {"negative count", FileBytes().record(programBody(kTestId, 1, "", {}, -4)).bytes, false},
      {"count beyond the record", FileBytes().record(programBody(kTestId, 1, "", {0.1f}, 1000)).bytes, false},
      {"chunk beyond the record", FileBytes().record(chunkProgramBody(kTestId, chunk, 5000)).bytes, false},
      {"negative chunk", FileBytes().record(chunkProgramBody(kTestId, chunk, -1)).bytes, false},
      {"bank chunk beyond the record", FileBytes().record(chunkBankBody(kTestId, 3, chunk, 9000)).bytes, true},
      {"negative bank count", FileBytes().record(bankBody(kTestId, 1, -1, {})).bytes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dll_->takeLog();
    bool atTail = false;
    EXPECT_EQ(read(plugin, c.bytes, c.bank, &atTail), 0);
    // The reader can still step over the record, because it goes by the outer size and not by the
    // wrong number inside.
    EXPECT_TRUE(atTail);
    EXPECT_TRUE(dll_->takeLines("op ").empty());
  }
  // A record whose byte size runs past the stream: the chunk is not all there.
  Bytes cut = FileBytes().record(chunkProgramBody(kTestId, chunk)).bytes;
  // The outer size still says 77 bytes and the chunk's size 25, but only 19 bytes of the chunk are
  // left. The end of the record lies past the stream, so the position afterwards is not checked.
  cut.resize(cut.size() - 6);
  FMemoryStream stream(cut.data(), int32_t(cut.size()));
  dll_->takeLog();
  EXPECT_EQ(plugin->readProgram(stream), 0);
  EXPECT_TRUE(dll_->takeLines("op 24").empty());

  // More parameters in the file than the plug-in has: its count applied, the rest read past.
  KzoPlugin* small = load(false, 3, 3);
  ASSERT_NE(small, nullptr);
  bool atTail = false;
  EXPECT_EQ(read(small, FileBytes().record(programBody(kTestId, 1, "", std::vector<float>(716, 0.25f))).bytes, false,
                 &atTail),
            1);
  EXPECT_TRUE(atTail);
  EXPECT_EQ(small->getRecord()->getParameterEntry(small->getRecord(), 1), 0.25f);
  // The first four bytes decide: with another code the file is refused, whatever size follows.
  EXPECT_EQ(read(small, Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4}, false), 0) << "not a 'CcnK' file";
}

// File dialogs and alerts answered by the test: the paths in next first, one a dialog, then
// answer every time (empty: cancel).
class FileAnswers : public FModalSeam {
 public:
  bool selectFiles(FFileSelectorRequest& request) override {
    // Noted before the choice is made, so cancelled dialogs count too and a test can tell how
    // often the player asked.
    titles.push_back(request.title);
    // A failed save opens the dialog again, so a path that cannot be saved belongs in next, where
    // it is used up. In answer it would be chosen over and over and the save would not end.
    std::string chosen = answer;
    if (!next.empty()) {
      chosen = next.front();
      next.erase(next.begin());
    }
    if (chosen.empty()) return false;
    request.chosen.push_back(chosen);
    return true;
  }
  // Keeps the message for the test and gives the same answer, 1, to every alert.
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message ? message : "");
    return 1;
  }
  std::string answer;
  std::vector<std::string> next;
  std::vector<std::string> titles;
  std::vector<std::string> alerts;
};

std::string tempFile(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // GetTempPathA returns the folder with its closing backslash, so the name can follow directly.
  return std::string(temp) + name;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed first whatever was written. Buffered bytes may reach the disk only at the
  // close, so its result counts as much as that of the write.
  return std::fclose(file) == 0 && written;
}

bool fileThere(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Lets the first half of a write through, then fails it as a full disk would.
int64_t halfThenDiskFull(int64_t written, int64_t count, uint32_t* error) {
  (void)written;
  *error = ERROR_DISK_FULL;
  // The return value is the number of bytes let through: for a write of 100 bytes 50 go out, and
  // the error set above is reported for the rest.
  return count / 2;
}

bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// The first translation keeps the %s and can be used. The second has %d where the name is a text,
// so formatting with it would misread the argument. Other texts come back unchanged.
const char* germanTitles(const char* text) {
  if (std::strcmp(text, "Save %s Program") == 0) return "Programm %s speichern";
  if (std::strcmp(text, "Save %s Bank") == 0) return "Bank %d speichern";  // conversions differ
  return text;
}

TEST_F(ProgramFiles, DialogsCancelFailOrRoundTrip) {
  KzoPlugin* plugin = load(true);
  ASSERT_NE(plugin, nullptr);
  FileAnswers answers;
  FModalSeam::install(&answers);
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string file = std::string(temp) + "rx_player_program.fxp";
  EXPECT_EQ(plugin->saveProgramDialog(), 0) << "cancelled";
  // The path uses a file as if it were a folder, so it cannot be created. The file made next has
  // to exist for that.
  answers.next = {file + "\\inside a file\\x.fxp"};
  std::FILE* blocker = std::fopen(file.c_str(), "wb");
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  EXPECT_EQ(plugin->saveProgramDialog(), -1) << "unwritable, then cancelled";
  EXPECT_EQ(answers.alerts.size(), 1u);
  answers.alerts.clear();
  // From here every dialog gets this path, so the saves and loads below use one file after the
  // other.
  answers.answer = file;
  dll_->configure("askPath", 1);
  dll_->takeLog();
  EXPECT_EQ(plugin->saveProgramDialog(), 1);
  EXPECT_EQ(dll_->takeLines("path"), (Lines{"path " + file})) << "the file in work, asked while it is written";
  FMemoryStream outside;
  plugin->writeProgram(outside);
  // Writing to a stream directly is not a file operation, so the plug-in gets no path when it
  // asks.
  EXPECT_EQ(dll_->takeLines("path"), (Lines{"path none"}));
  dll_->configure("askPath", 0);
  EXPECT_EQ(plugin->loadProgramDialog(), 1);
  // A saved bank returns its byte size, here 152 + 32 = 184, while a saved program returns 1.
  EXPECT_EQ(plugin->saveBankDialog(), 152 + int32_t(std::strlen("TESTCHUNK bank 0.500000 0.250000")));
  EXPECT_EQ(plugin->loadBankDialog(), 1);
  // Cleared after the operations, so the host callback has no file left to name.
  EXPECT_EQ(manager_->getCurrentFile(), nullptr);
  EXPECT_EQ(answers.titles[0], "Save kzo_test_plugin Program");
  // Title 0 is from the cancelled save, 1 and 2 are from the failed one that asked twice, and 3 is
  // from the one that worked, so the first load is number 4.
  EXPECT_EQ(answers.titles[4], "Open Effect Program");
  EXPECT_EQ(answers.titles[5], "Save kzo_test_plugin Bank");
  EXPECT_EQ(answers.titles[6], "Open Effect Bank");
  EXPECT_TRUE(answers.alerts.empty());

  // Titles: a translation whose conversions differ is not used; long names are cut.
  setTranslator(germanTitles);
  // An empty answer cancels the four dialogs that follow, as only their titles matter here.
  answers.answer.clear();
  answers.titles.clear();
  plugin->saveProgramDialog();
  plugin->saveBankDialog();
  plugin->setName(std::string(300, 'n').c_str());
  plugin->saveProgramDialog();
  plugin->saveBankDialog();
  // Taken out before the checks, so an assertion that ends the test cannot leave the translation
  // in place.
  setTranslator(nullptr);
  ASSERT_EQ(answers.titles.size(), 4u);
  EXPECT_EQ(answers.titles[0], "Programm kzo_test_plugin speichern");
  EXPECT_EQ(answers.titles[1], "Save kzo_test_plugin Bank");
  // The title of the program dialog is cut to 255 characters and that of the bank dialog to 63.
  EXPECT_EQ(answers.titles[2].size(), 255u);
  EXPECT_EQ(answers.titles[3].size(), 63u);
  FModalSeam::install(nullptr);
  DeleteFileA(file.c_str());

  KzoPlugin* none = load(false, 3, 0);
  ASSERT_NE(none, nullptr);
  FModalSeam::install(&answers);
  EXPECT_EQ(none->saveBankDialog(), 0) << "no programs: no dialog";
  FModalSeam::install(nullptr);
}

// A save that fails says which file and why, keeps an earlier file whole with nothing left
// beside it, and offers the dialog again: a second choice that works is saved.
TEST_F(ProgramFiles, AFailedSaveIsToldKeepsTheEarlierFileAndOffersTheDialogAgain) {
  KzoPlugin* plugin = load(true);
  ASSERT_NE(plugin, nullptr);
  FileAnswers answers;
  FModalSeam::install(&answers);
  const std::string blocker = tempFile("rx_save_blocker");
  ASSERT_TRUE(writeFile(blocker, "a file where a folder would be"));
  const std::string earlierBytes = "the earlier file, whole";
  enum Failure { kNoFolder, kTargetHeldOpen, kWriteFailsHalfWay };
  struct Case {
    const char* what;
    Failure failure;
  };
  const Case cases[] = {{"folder that cannot be made", kNoFolder},
                        {"target held open by another program", kTargetHeldOpen},
                        {"write fails half-way", kWriteFailsHalfWay}};
  for (bool bank : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(bank ? "bank: " : "program: ") + c.what);
      // The first failure goes through a file used as a folder, so no target can exist there. The
      // other two use an ordinary path in the temporary folder, where an earlier file is put
      // first.
      const std::string target =
          c.failure == kNoFolder ? blocker + "\\inside\\saved.fxb" : tempFile(bank ? "rx_saved.fxb" : "rx_saved.fxp");
      const std::string folder = target.substr(0, target.rfind('\\') + 1);
      // The temporary file beside the target: for rx_saved.fxb it is ~rx_saved.fxb.tmp in the same
      // folder. It must be gone after a failure.
      const std::string replacement = folder + "~" + target.substr(target.rfind('\\') + 1) + ".tmp";
      if (c.failure != kNoFolder) {
        ASSERT_TRUE(writeFile(target, earlierBytes));
      }
      HANDLE held = INVALID_HANDLE_VALUE;
      // Sharing only for reading lets others read the file but not write, delete or replace it
      // until the handle is closed.
      if (c.failure == kTargetHeldOpen)
        held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      // A null seam means ordinary writing. The earlier seam is returned and put back right after
      // the dialog, before any check can end the test.
      FWriteSeam previous = setWriteSeam(c.failure == kWriteFailsHalfWay ? &halfThenDiskFull : nullptr);
      answers.alerts.clear();
      answers.titles.clear();
      answers.next = {target};
      answers.answer.clear();
      // The path is used up by the first dialog and the second gets the empty answer. The result
      // is still -1 and not the 0 of a plain cancel, because a save had failed.
      EXPECT_EQ(bank ? plugin->saveBankDialog() : plugin->saveProgramDialog(), -1);
      setWriteSeam(previous);
      if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
      EXPECT_EQ(answers.titles.size(), 2u) << "the dialog again after the message";
      ASSERT_EQ(answers.alerts.size(), 1u);
      const std::string& alert = answers.alerts[0];
      EXPECT_TRUE(startsWith(alert, "The file \"" + target + "\" could not be saved: ")) << alert;
      // The sentence about the earlier file belongs only in the cases where there was one.
      EXPECT_EQ(alert.find("The earlier file is unchanged.") != std::string::npos, c.failure != kNoFolder) << alert;
      EXPECT_NE(alert.find("Choose another file or folder, or cancel."), std::string::npos) << alert;
      if (c.failure == kWriteFailsHalfWay) {
        CmText reason;
        // The expected reason comes from the system too, so the check holds in whatever language
        // Windows gives it.
        getSystemErrorText(ERROR_DISK_FULL, reason);
        EXPECT_NE(alert.find(reason.text()), std::string::npos) << alert;
      }
      if (c.failure != kNoFolder) {
        EXPECT_EQ(fileText(target), earlierBytes);
      } else {
        EXPECT_FALSE(fileThere(target));
      }
      EXPECT_FALSE(fileThere(replacement)) << "nothing left beside the target";

      // Offered again, another place saves, and the file reads back.
      const std::string other = tempFile(bank ? "rx_saved_other.fxb" : "rx_saved_other.fxp");
      DeleteFileA(other.c_str());
      answers.alerts.clear();
      // The first choice fails as before and the second can be written, unless the write seam is
      // in.
      answers.next = {target, other};
      // The handle was closed after the first round, so the target has to be held again for this
      // one.
      if (c.failure == kTargetHeldOpen)
        held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      previous = setWriteSeam(c.failure == kWriteFailsHalfWay ? &halfThenDiskFull : nullptr);
      const int32_t saved = bank ? plugin->saveBankDialog() : plugin->saveProgramDialog();
      setWriteSeam(previous);
      if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
      if (c.failure == kWriteFailsHalfWay) {
        EXPECT_EQ(saved, -1) << "every write fails while the seam is in";
      } else {
        // Greater than 0 covers both results, 1 for a program and the byte size for a bank.
        EXPECT_GT(saved, 0);
        EXPECT_EQ(answers.alerts.size(), 1u);
        FMemoryStream expected;
        // The file must hold the same bytes as the writer gives to a stream in memory.
        bank ? plugin->writeBank(expected) : plugin->writeProgram(expected);
        const Bytes written = bytesOf(expected);
        EXPECT_EQ(fileText(other), std::string(written.begin(), written.end()));
        answers.next = {other};
        answers.alerts.clear();
        EXPECT_EQ(bank ? plugin->loadBankDialog() : plugin->loadProgramDialog(), 1);
        EXPECT_TRUE(answers.alerts.empty());
      }
      DeleteFileA(other.c_str());
      DeleteFileA(target.c_str());
    }
  }
  DeleteFileA(blocker.c_str());
  FModalSeam::install(nullptr);
}

// A file that is no program or bank of the plug-in, or is damaged, is told and loads nothing;
// one that cannot be opened is told too.
TEST_F(ProgramFiles, AFileThatIsNotLoadedIsTold) {
  KzoPlugin* plugin = load(true);
  ASSERT_NE(plugin, nullptr);
  FileAnswers answers;
  FModalSeam::install(&answers);
  const std::string path = tempFile("rx_not_loaded.fxp");
  // The files below carry 0.9 for this parameter, so one that was applied by mistake would change
  // it.
  const float before = plugin->getRecord()->getParameterEntry(plugin->getRecord(), 0);
  const Bytes good = FileBytes().record(chunkProgramBody(kTestId, "TESTCHUNK program 0.9 0.9")).bytes;
  const Bytes otherId = FileBytes().record(chunkProgramBody(kzo::fourCC("Othr"), "TESTCHUNK program 0.9 0.9")).bytes;
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The good file has 8 + 52 + 25 = 85 bytes. Half of it, 42 bytes, ends inside the name. The last
  // case keeps the first 60 bytes, everything before the chunk, and puts question marks in place
  // of the chunk.
  const Case cases[] = {
      {"empty", ""},
      {"another plug-in's", std::string(otherId.begin(), otherId.end())},
      {"cut in half", std::string(good.begin(), good.begin() + good.size() / 2)},
      {"a chunk the plug-in refuses", std::string(good.begin(), good.begin() + 60) + std::string(good.size() - 60, '?')},
  };
  // The same files go through the bank dialog as well, where even the right form would be wrong,
  // since they hold a program.
  for (bool bank : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(bank ? "bank: " : "program: ") + c.what);
      ASSERT_TRUE(writeFile(path, c.bytes));
      // A refused load does not open the dialog again, so the path can stay in answer; the
      // comparison below allows exactly one alert.
      answers.answer = path;
      answers.alerts.clear();
      dll_->takeLog();
      EXPECT_EQ(bank ? plugin->loadBankDialog() : plugin->loadProgramDialog(), 0);
      EXPECT_EQ(answers.alerts, (std::vector<std::string>{"\"" + path + "\" is not a " + (bank ? "bank" : "program") +
                                                         " of kzo_test_plugin, or it is damaged. Nothing was loaded."}));
      EXPECT_EQ(plugin->getRecord()->getParameterEntry(plugin->getRecord(), 0), before);
    }
  }
  DeleteFileA(path.c_str());
  answers.alerts.clear();
  // The file was deleted just before. One that cannot be opened gives -1, while one that was read
  // and refused gives 0.
  EXPECT_EQ(plugin->loadProgramDialog(), -1);
  ASSERT_EQ(answers.alerts.size(), 1u);
  EXPECT_TRUE(startsWith(answers.alerts[0], "The file \"" + path + "\" could not be opened: ")) << answers.alerts[0];
  FModalSeam::install(nullptr);
}

}  // namespace kzo_program_file_tests
