// Instrument name lists: the real library (no program names) and the recording test
// plug-in with program, category and key names, through IDxSynth and its channels.
#include "dxi/tests/DefaultContent.h"
#include "dxi/DxInterfaces.h"
#include "engine/Platform.h"
#include "plugin/RegistrySettings.h"
#include "dxi/tests/TestPluginFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace name_lists_dll_test {

// Returns null when the filter is null or lacks the interface. Otherwise the pointer carries the
// reference that QueryInterface added, so the caller must release it.
IDxSynth* synthOf(IBaseFilter* filter) {
  IDxSynth* synth = nullptr;
  if (filter) filter->QueryInterface(IID_IDxSynth, reinterpret_cast<void**>(&synth));
  return synth;
}

// A failed call gives {-99}, so a comparison shows it as a mismatch instead of mistaking it for an
// empty list. The array comes from the COM task allocator and is copied into the vector before
// being freed here.
std::vector<LONG> banks(IDxInstrument* channel) {
  LONG* array = nullptr;
  LONG count = 0;
  if (channel->getBankNumbers(&array, &count) != S_OK) return {-99};
  std::vector<LONG> list(array, array + count);
  CoTaskMemFree(array);
  return list;
}

// "number=name;" for every entry, in order, walked with getFirst and getNext.
std::string entries(IDxNameList* list) {
  // The walk ends at the first result other than S_OK, so an error part way through looks the same
  // as the end of the list.
  std::string text;
  void* position = nullptr;
  list->getFirst(&position);
  LONG number = 0;
  char name[80];
  while (list->getNext(&position, &number, name, sizeof(name)) == S_OK) text += std::to_string(number) + "=" + name + ";";
  return text;
}

std::string title(IDxNameList* list) {
  // Zeroed so that a getTitle that writes nothing yields an empty string, not stray bytes.
  char text[80] = {};
  list->getTitle(text, sizeof(text));
  return text;
}

// The result code is dropped, so callers check the pointer for null instead. They also release the
// channel when done.
IDxInstrument* channelOf(IDxSynth* synth, LONG index) {
  IDxInstrument* channel = nullptr;
  synth->getChannel(index, &channel);
  return channel;
}

TEST(NameLists, TheRealLibraryHasBankZeroEmptyListsAndNoDrums) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  {
    // The inner scope destroys the host before the settings key is deleted below.
    DxiHost host;
    std::string error;
    ASSERT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    ASSERT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
    IDxSynth* synth = synthOf(host.filter());
    ASSERT_NE(synth, nullptr);
    IDxInstrument* channel = channelOf(synth, 0);
    ASSERT_NE(channel, nullptr);
    IDxInstrument* none = nullptr;
    // Channel indexes are zero-based, so 16 is the first one past the sixteen channels.
    EXPECT_EQ(synth->getChannel(16, &none), E_INVALIDARG);
    EXPECT_EQ(banks(channel), std::vector<LONG>{0});
    EXPECT_EQ(synth->isDrum(0, 0), S_FALSE);
    IDxNameList* patches = nullptr;
    ASSERT_EQ(synth->getPatchNames(0, &patches), S_OK);
    EXPECT_EQ(entries(patches), "");
    IDxNameList* notes = nullptr;
    ASSERT_EQ(channel->getNoteNames(0, 0, &notes), S_OK);
    EXPECT_EQ(entries(notes), "");
    patches->Release();
    notes->Release();
    channel->Release();
    synth->Release();
    host.releaseFilter();
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

class NameListsTest : public dxi_test::TestPluginFixture {
 protected:
  // The name options are configured before the filter is created, so the plug-in already has them
  // when it is loaded into the filter.
  void create() {
    api_.configure("midiProgramNames", 1);
    api_.configure("programNames", 1);
    api_.configure("kitName", 1);
    ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
    synth_ = synthOf(host_.filter());
    ASSERT_NE(synth_, nullptr);
  }
  void TearDown() override {
    // The synth reference goes before the base fixture tears down. It is still null if create()
    // stopped early.
    if (synth_) synth_->Release();
    dxi_test::TestPluginFixture::TearDown();
  }
  IDxSynth* synth_ = nullptr;
};

TEST_F(NameListsTest, BanksPatchesNotesAndDrumsComeFromTheProgramNames) {
  create();
  IDxInstrument* channel = channelOf(synth_, 3);
  ASSERT_NE(channel, nullptr);
  char name[16];
  ASSERT_EQ(channel->getName(name, sizeof(name)), S_OK);
  // The number shown is one-based: index 3 reads as 4.
  EXPECT_STREQ(name, "Kit (4)");
  // The size includes the terminator, so 4 leaves room for just the three letters of "Kit".
  ASSERT_EQ(channel->getName(name, 4), S_OK);
  EXPECT_STREQ(name, "Kit");
  // MSB 1 with no LSB is bank 128; no MSB with LSB 5 is bank 5.
  EXPECT_EQ(banks(channel), (std::vector<LONG>{128, 5}));

  struct Case {
    LONG bank, patch;
    HRESULT drum;
  };
  // Banks are 14-bit, with 127 * 128 + 127 = 16383 as the highest, so 16384 is refused, as is
  // patch 128. Valid numbers with no program behind them, such as 5/0 and 128/7, give S_FALSE and
  // not an error.
  for (const Case& c : {Case{128, 0, S_OK}, Case{5, 1, S_FALSE}, Case{5, 0, S_FALSE}, Case{128, 7, S_FALSE},
                        Case{16384, 0, E_INVALIDARG}, Case{0, 128, E_INVALIDARG}, Case{-2, 0, E_INVALIDARG}})
    EXPECT_EQ(channel->isDrum(c.bank, c.patch), c.drum) << c.bank << "/" << c.patch;

  IDxNameList* patches = nullptr;
  ASSERT_EQ(channel->getPatchNames(128, &patches), S_OK);
  EXPECT_EQ(title(patches), "DRUMS");
  EXPECT_EQ(entries(patches), "0=Kit;");
  patches->Release();
  ASSERT_EQ(channel->getPatchNames(5, &patches), S_OK);
  EXPECT_EQ(title(patches), "Synths");
  EXPECT_EQ(entries(patches), "1=Pad;");
  patches->Release();

  IDxNameList* notes = nullptr;
  ASSERT_EQ(channel->getNoteNames(128, 0, &notes), S_OK);
  EXPECT_EQ(title(notes), "Kit Notes");
  EXPECT_EQ(entries(notes), "36=Kick;");
  // Starts as "x" so that the empty result proves getName wrote to the buffer. For an unnamed key
  // getName succeeds with empty text, while getNameIfAny reports S_FALSE.
  char key[8] = "x";
  EXPECT_EQ(notes->getName(37, key, sizeof(key)), S_OK);
  EXPECT_STREQ(key, "");
  EXPECT_EQ(notes->getNameIfAny(37, key, sizeof(key)), S_FALSE);
  EXPECT_EQ(notes->getName(128, key, sizeof(key)), E_INVALIDARG);
  EXPECT_EQ(notes->getName(36, nullptr, 8), E_POINTER);
  notes->Release();

  // Note names count only for a patch whose patch flag is set.
  EXPECT_EQ(channel->hasNoteNames(128, 0), 0);
  // Only hasNoteNames depends on the flag here: getNoteNames already listed the kick before it was
  // set.
  state("setPatchFlag0");
  EXPECT_EQ(channel->hasNoteNames(128, 0), 1);
  // Patch -1 is answered with 0, whereas 128 is an error.
  EXPECT_EQ(channel->hasNoteNames(128, -1), 0);
  EXPECT_EQ(channel->hasNoteNames(128, 128), E_INVALIDARG);
  channel->Release();
}

TEST_F(NameListsTest, NrpnListIsMadeOnceAndSizesOfZeroOrLessWriteNothing) {
  create();
  IDxNameList* first = nullptr;
  IDxNameList* second = nullptr;
  ASSERT_EQ(synth_->getNrpnNames(&first), S_OK);
  ASSERT_EQ(synth_->getNrpnNames(&second), S_OK);
  // Both calls return the same object, but each hands out its own reference, hence the two
  // releases.
  EXPECT_EQ(first, second);
  EXPECT_EQ(title(first), "Kit NRPNs");
  LONG limit = 0;
  first->getLimit(&limit);
  EXPECT_EQ(limit, 16383);
  first->Release();
  second->Release();

  IDxNameList* controllers = nullptr;
  ASSERT_EQ(synth_->getControllerNames(&controllers), S_OK);
  EXPECT_EQ(title(controllers), "Kit Controller");
  IDxInstrument* channel = channelOf(synth_, 0);
  ASSERT_NE(channel, nullptr);
  for (LONG size : {0L, -5L}) {
    // Filled beforehand so that any write, even a lone terminator, would show. Both calls still
    // return S_OK.
    char text[4] = "zz";
    EXPECT_EQ(controllers->getTitle(text, size), S_OK);
    EXPECT_STREQ(text, "zz");
    EXPECT_EQ(channel->getName(text, size), S_OK);
    EXPECT_STREQ(text, "zz");
  }
  controllers->Release();
  channel->Release();
}

}  // namespace name_lists_dll_test
