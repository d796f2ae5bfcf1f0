// The filter shell and the host callback, with the recording test plug-in: creation,
// nesting, switching, sample rate and block size, destruction and the timer, the query
// table, the capability answers, idle and the pending end of an edit.
#include "dxi/DxInterfaces.h"
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/dxihost/DxiHost.h"
#include "dxi/tests/TestPluginFixture.h"

#include <gtest/gtest.h>

#include <medparam.h>

#include <string>

namespace filter_shell_test {

// Drives filters in the test host and compares, word for word, what the recording plug-in logged
// with the calls the wrapper is expected to make. A test sets the plug-in's behaviour where it
// needs to, creates a filter, acts on it and reads newLog(), which answers the lines added since
// the last read, so a bare newLog() throws away what creation logged. state() and hostState() show
// the other side: the wrapper's counts, timer and pending work. The log and the count of live
// hosts are shared between filters, so the order of creating, reading and releasing matters.
class FilterShellTest : public dxi_test::TestPluginFixture {};

TEST_F(FilterShellTest, CreationStartsTheLibrarysPluginOpensItOnceAndLinksTheHost) {
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  // The wrapper's callback answers version 7; during open the host exists but is not
  // linked to the filter yet.
  EXPECT_EQ(newLog(), "main version=7\nopen sizeWindow=1 supplyIdle=1 sendKzoTimeInfo=0 time=0\n");
  // During open the same question got 0 and the time pointer was null, as the log line above
  // shows; both change once the filter is linked.
  EXPECT_EQ(canDo("sendKzoTimeInfo"), 1);
  EXPECT_NE(api_.callHost(kzo::host::GetTime, 0, kzo::time::RequestMask, nullptr, 0.0f), 0);
  // Creation leaves the plug-in switched off; the first pause or run switches it on.
  EXPECT_EQ(state("suspended"), 1);
}

TEST_F(FilterShellTest, ACreationInsideACreationGetsNothingAndTheFirstGoesOn) {
  api_.configure("nestedCreate", 1);
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  // The nested attempt is logged between main and open, so it runs while the first creation is
  // under way. 8000ffff is E_UNEXPECTED, and the pointer it would have filled stays null.
  EXPECT_EQ(newLog(), "main version=7\nnested 8000ffff null\nopen sizeWindow=1 supplyIdle=1 sendKzoTimeInfo=0 time=0\n");
  EXPECT_EQ(state("liveHosts"), 1);
  ASSERT_EQ(host_.pause(), S_OK);
  EXPECT_EQ(newLog(), "on\n");
}

TEST_F(FilterShellTest, APluginThatRefusesToStartGivesNoFilter) {
  api_.configure("refuseStart", 1);
  EXPECT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), E_UNEXPECTED);
  // A failed creation must leave no count behind, or the library would go on refusing to unload.
  EXPECT_EQ(state("liveHosts"), 0);
  EXPECT_EQ(host_.canUnloadNow(), S_OK);
}

TEST_F(FilterShellTest, ThePluginRunsFromTheFirstPauseUntilTheNextStop) {
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  newLog();
  struct Step {
    const char* action;
    const char* logged;
  };
  // The rows run in order on one filter, each starting from the state the row before left. An
  // empty text means the plug-in is already in the right state: a second pause, run after pause,
  // pause after run and a second stop log nothing, while run straight from stopped still logs
  // "on".
  const Step steps[] = {{"pause", "on\n"}, {"pause", ""}, {"run", ""},      {"pause", ""},
                        {"stop", "off\n"}, {"stop", ""},  {"run", "on\n"}, {"stop", "off\n"}};
  for (const Step& step : steps) {
    const std::string action = step.action;
    HRESULT result = action == "pause" ? host_.pause() : action == "run" ? host_.run() : host_.stop();
    ASSERT_EQ(result, S_OK);
    EXPECT_EQ(newLog(), step.logged) << "after " << action;
  }
}

TEST_F(FilterShellTest, SampleRateAndBlockSizeReachThePluginOncePerChange) {
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  newLog();
  api_.setRate(host_.filter(), 44100.0f);
  // 44,100 is the rate already in force, so setting it is no change and the plug-in hears nothing.
  EXPECT_EQ(newLog(), "");
  api_.setRate(host_.filter(), 48000.0f);
  EXPECT_EQ(newLog(), "rate 48000\n");
  api_.setBlockSize(host_.filter(), 256);
  EXPECT_EQ(newLog(), "block 256\n");
  ASSERT_EQ(host_.pause(), S_OK);
  newLog();
  api_.setRate(host_.filter(), 96000.0f);
  // While the plug-in is on, a change is wrapped in off and on, so it gets the new rate while
  // switched off. Before the pause the same kind of call logged the bare "rate 48000".
  EXPECT_EQ(newLog(), "off\nrate 96000\non\n");
  api_.setBlockSize(host_.filter(), 512);
  EXPECT_EQ(newLog(), "off\nblock 512\non\n");
  api_.setBlockSize(host_.filter(), 512);
  // Repeating 512 must not even switch the plug-in off and on, which would interrupt it for
  // nothing.
  EXPECT_EQ(newLog(), "");
  // The callback answers a pointer as an integer, so it is checked for null before the rate is
  // read through it.
  const KzoTimeInfo* time = reinterpret_cast<const KzoTimeInfo*>(api_.callHost(kzo::host::GetTime, 0, 0, nullptr, 0.0f));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->frameRate, 96000.0);
}

TEST_F(FilterShellTest, DestructionClosesAndDeletesThePluginAndTheLastFilterStopsTheTimer) {
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  DxiHost second;
  std::string error;
  // The same library is loaded a second time in this process, so both filters are counted together
  // and their plug-ins write to one log.
  ASSERT_TRUE(second.load(windowsPath(RX_TEST_PLUGIN_DLL), error));
  ASSERT_EQ(second.createFilter(CLSID_DxInstrumentFilter), S_OK);
  EXPECT_EQ(state("liveHosts"), 2);
  EXPECT_EQ(state("timer"), 1);
  newLog();
  ASSERT_EQ(second.pause(), S_OK);
  second.releaseFilter();
  // The second filter was paused, so its plug-in is switched off before it is closed. The first
  // was never started, and its release below logs no "off".
  EXPECT_EQ(newLog(), "on\noff\nclose\ndelete\n");
  EXPECT_EQ(state("liveHosts"), 1);
  EXPECT_EQ(state("timer"), 1);
  EXPECT_EQ(host_.canUnloadNow(), S_FALSE);
  host_.releaseFilter();
  EXPECT_EQ(newLog(), "close\ndelete\n");
  // No filter is left to ask, so the counts are read with a null one.
  EXPECT_EQ(api_.hostState(nullptr, "liveHosts"), 0);
  EXPECT_EQ(api_.hostState(nullptr, "timer"), 0);
  EXPECT_EQ(host_.canUnloadNow(), S_OK);
}

TEST_F(FilterShellTest, AClosingThatThrowsStillDeletesThePlugin) {
  api_.configure("throwOnClose", 1);
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  newLog();
  host_.releaseFilter();
  // The exception must neither skip the delete after the close nor keep the library's count up,
  // which canUnloadNow would show.
  EXPECT_EQ(newLog(), "close\ndelete\n");
  EXPECT_EQ(host_.canUnloadNow(), S_OK);
}

TEST_F(FilterShellTest, TheQueryAnswersItsTableInOrder) {
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  IBaseFilter* filter = host_.filter();
  IUnknown* identity = nullptr;
  // COM requires one IUnknown pointer per object whichever interface is asked; each interface in
  // the table is queried back and compared with this one.
  ASSERT_EQ(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  struct Row {
    const IID* iid;
    HRESULT answer;
  };
  // The instrument layer, the plug-in layer, then the base filter; the automation
  // interfaces come with their object.
  const Row rows[] = {{&IID_IDxSynth, S_OK},               {&IID_IDxSynth2, S_OK},
                      {&IID_IDxChannelSettings, S_OK},  {&IID_IDxOutputQueueHolder, S_OK},
                      {&IID_ISpecifyPropertyPages, S_OK}, {&IID_IPersistStream, S_OK},
                      {&IID_IDxFilterAccess, S_OK},       {&IID_IBaseFilter, S_OK},
                      {&IID_IMediaFilter, S_OK},          {&IID_IPersist, S_OK},
                      {&IID_IAMovieSetup, S_OK},          {&IID_IUnknown, S_OK},
                      {&IID_IMediaParams, S_OK},          {&IID_IMediaParamInfo, S_OK},
                      {&IID_IPin, E_NOINTERFACE}};
  for (const Row& row : rows) {
    IUnknown* p = nullptr;
    ASSERT_EQ(filter->QueryInterface(*row.iid, reinterpret_cast<void**>(&p)), row.answer);
    // The refused row leaves p null, so there is nothing to compare or release.
    if (!p) continue;
    IUnknown* back = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, identity);
    back->Release();
    p->Release();
  }
  // IPersist is the base filter's, not the persistence layer's.
  IUnknown* persist = nullptr;
  filter->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist));
  // IPersistStream and IBaseFilter both derive from IPersist, so two addresses could answer; the
  // raw pointers are compared to tell which one does.
  EXPECT_EQ(persist, static_cast<IUnknown*>(filter));
  persist->Release();
  ISpecifyPropertyPages* pages = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
  CAUUID ids{};
  ASSERT_EQ(pages->GetPages(&ids), S_OK);
  ASSERT_EQ(ids.cElems, 1u);
  EXPECT_TRUE(IsEqualGUID(ids.pElems[0], CLSID_DxEditorPage));
  // The array from GetPages belongs to the caller and comes from the COM task allocator.
  CoTaskMemFree(ids.pElems);
  pages->Release();
  CLSID clsid{};
  filter->GetClassID(&clsid);
  EXPECT_TRUE(IsEqualGUID(clsid, CLSID_DxInstrumentFilter));
  identity->Release();
}

// A queue that lives on the test's stack: Release counts down but deletes nothing, and refs starts
// at 1 for the test itself, so a count back at 1 shows that the filter has let go.
class OutputQueue : public IDxOutputEventQueue {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE addEvent(IDxOutputQueueHolder*, const DxHostOutputEvent*) override { return S_OK; }
  ULONG refs = 1;
};

TEST_F(FilterShellTest, CapabilityAnswersFollowTheOutputQueue) {
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  struct Case {
    const char* text;
    intptr_t answer;
  };
  // Answers with no queue set, hence 0 for both receive texts. "SendKzoEvents" gets 0 where
  // "sendKzoEvents" gets 1: the comparison minds the case.
  const Case always[] = {{"sizeWindow", 1},       {"supplyIdle", 1},          {"sendKzoTimeInfo", 1},
                         {"sendKzoEvents", 1},    {"sendKzoMidiEvent", 1},    {"receiveKzoEvents", 0},
                         {"receiveKzoMidiEvent", 0}, {"SendKzoEvents", 0},    {"offline", 0}};
  for (const Case& c : always) EXPECT_EQ(canDo(c.text), c.answer) << c.text;
  IDxOutputQueueHolder* holder = nullptr;
  ASSERT_EQ(host_.query(IID_IDxOutputQueueHolder, &holder), S_OK);
  OutputQueue queue;
  IDxOutputEventQueue* got = nullptr;
  EXPECT_EQ(holder->get(&got), S_FALSE);
  EXPECT_EQ(got, nullptr);
  ASSERT_EQ(holder->set(&queue), S_OK);
  EXPECT_EQ(canDo("receiveKzoEvents"), 1);
  EXPECT_EQ(canDo("receiveKzoMidiEvent"), 1);
  ASSERT_EQ(holder->get(&got), S_OK);
  EXPECT_EQ(got, &queue);
  // get hands out a reference of its own, which must be given back before the count is checked
  // below.
  got->Release();
  EXPECT_EQ(holder->get(nullptr), E_POINTER);
  ASSERT_EQ(holder->set(nullptr), S_OK);
  EXPECT_EQ(queue.refs, 1u);
  EXPECT_EQ(canDo("receiveKzoMidiEvent"), 0);
  holder->Release();
  // No offline indicator: no offline process level.
  EXPECT_EQ(api_.callHost(kzo::host::ProcessLevel, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(FilterShellTest, PinConnectedAnswersOutsideThePluginsRanges) {
  api_.configure("outputs", 4);
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  struct Case {
    int32_t index;
    // Nonzero asks about an output, zero about an input.
    intptr_t output;
    intptr_t answer;  // 1: not connected
  };
  // The test plug-in has no inputs and four outputs.
  const Case cases[] = {{0, 0, 1}, {-1, 1, 1}, {0, 1, 0}, {3, 1, 0}, {4, 1, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(api_.callHost(kzo::host::PinConnected, c.index, c.output, nullptr, 0.0f), c.answer)
        << c.index << (c.output ? " output" : " input");
}

TEST_F(FilterShellTest, OutputsMakeBusesByTheirStereoFlags) {
  struct Case {
    // Bit i of stereoMask marks output i as stereo; labelled is how many outputs, from the first,
    // have properties. In the last case output 0 opens a pair that output 1, without properties,
    // does not close, so outputs 1, 2 and 3 make the three buses.
    intptr_t outputs, stereoMask, labelled;
    int buses;
  };
  // 0+1 pair up, 2 is mono, 3 opens a pair that 4 (mono) does not close: 3 is no bus;
  // outputs without properties are mono.
  const Case cases[] = {{2, 0x3, 64, 1}, {2, 0x0, 64, 2}, {5, 0x0B, 64, 3}, {3, 0x7, 64, 1}, {4, 0xF, 1, 3}};
  for (const Case& c : cases) {
    api_.configure("outputs", c.outputs);
    api_.configure("stereoMask", c.stereoMask);
    api_.configure("labelledOutputs", c.labelled);
    ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
    EXPECT_EQ(state("buses"), c.buses) << c.outputs << " outputs, mask " << c.stereoMask;
    // Buses are read from a freshly created filter, so each case releases its own before the next
    // configuration.
    host_.releaseFilter();
  }
}

TEST_F(FilterShellTest, IdleRequestsGetThePluginsIdleOnTheTimerUntilItAnswersZero) {
  api_.configure("idleTurns", 3);
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  ASSERT_TRUE(findTimer());
  newLog();
  EXPECT_EQ(api_.callHost(kzo::host::NeedIdle, 0, 0, nullptr, 0.0f), 1);
  EXPECT_EQ(state("needsIdle"), 1);
  ASSERT_TRUE(runTimer(3));  // one idle a tick
  EXPECT_EQ(newLog(), "idle\nidle\nidle\n");
  // The third idle answers zero and clears the request, so the two further ticks reach the plug-in
  // with nothing.
  EXPECT_EQ(state("needsIdle"), 0);
  ASSERT_TRUE(runTimer(2));
  EXPECT_EQ(newLog(), "");
}

TEST_F(FilterShellTest, APendingEndOfEditWaitsForTheMouseButtons) {
  ASSERT_EQ(host_.createFilter(CLSID_DxInstrumentFilter), S_OK);
  ASSERT_TRUE(findTimer());
  ASSERT_EQ(api_.recordEdits(host_.filter()), 1);
  // The button must be down before the change arrives, since the timer ends the edit once it finds
  // the buttons up.
  api_.setMouseDown(1);
  newLog();
  api_.callHost(kzo::host::Automate, 1, 0, nullptr, 0.5f);
  EXPECT_EQ(newLog(), "beginCapture 1\nchanged 1 50\n");
  // The pending end is kept as the parameter's index, here 1, with -1 for none. Values are logged
  // in hundredths: 0.5 reads as 50.
  EXPECT_EQ(state("pendingEndEdit"), 1);
  // A second change while capturing starts nothing new.
  api_.callHost(kzo::host::Automate, 1, 0, nullptr, 0.25f);
  EXPECT_EQ(newLog(), "changed 1 25\n");
  ASSERT_TRUE(runTimer(2));
  EXPECT_EQ(newLog(), "");
  EXPECT_EQ(state("pendingEndEdit"), 1);
  api_.setMouseDown(0);
  ASSERT_TRUE(runTimer(1));  // the first idle after the release ends the edit
  EXPECT_EQ(newLog(), "endCapture 1\n");
  EXPECT_EQ(state("pendingEndEdit"), -1);
  // Begin and end of an edit go straight through.
  newLog();
  api_.callHost(kzo::host::BeginEdit, 2, 0, nullptr, 0.0f);
  api_.callHost(kzo::host::EndEdit, 2, 0, nullptr, 0.0f);
  api_.callHost(kzo::host::EndEdit, 7, 0, nullptr, 0.0f);  // not a parameter
  // Index 7 leaves no line: an end for something that is not a parameter is dropped.
  EXPECT_EQ(newLog(), "beginCapture 2\nendCapture 2\n");
}

}  // namespace filter_shell_test
