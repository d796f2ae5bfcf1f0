// The style library: the Classic list, the three loaders on a player's style files, the
// deferred loading and the hand-over of file sets to the audio thread.
#include "samplers/StyleLibrary.h"
#include "samplers/tests/PatternTestKit.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace style_library_test {

// Drives one StyleFiles object through its three loaders, its pending-name call and its hand-over
// of sets, all on the test thread. A load publishes a fresh StyleFileSet, which set() reads. In
// the last two tests take() stands for the audio thread picking up the newest set, and
// freeRetired() for the cleanup of sets it has let go.
struct Files : ::testing::Test {
  Files() {
    files.saConfigs = sharedSaConfigs();
    files.paConfigs = sharedPaConfigs();
  }
  // Looks up the published set on every call, so the checks after a second load see the new set. A
  // reference kept across a load would still name the replaced one.
  const StyleFileSet& set() const { return *files.published(); }
  StyleFiles files;
};

TEST(StyleLibraryTest, TheClassicListNamesTheMidiEntriesAndSkipsOverlongNames) {
  std::vector<std::string> names(kMaxClassicStyles);
  const int count = listClassicStyles(names.data());
  // Drops the unused slots, which would otherwise sort to the front as empty strings.
  names.resize(static_cast<size_t>(count));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Beats.mid", "Broken.mid", "Classic.mid", "Dense.mid", "Funk.mid", "Funk}Soul}Two.mid", "Huge.mid", "Waltz.mid"}));
}

TEST_F(Files, AClassicStyleIsOneFileWithTheFilesBarSize) {
  EXPECT_TRUE(files.loadClassicStyle("Waltz.mid"));
  EXPECT_TRUE(files.changeAtNextBar);
  EXPECT_TRUE(files.changeNow);
  // Waltz.mid gives 3.0 where the SA style below gives 4.0, so a fixed bar size would fail here.
  EXPECT_DOUBLE_EQ(files.barSize, 3.0);
  EXPECT_DOUBLE_EQ(files.barAnchor, -1.0);
  ASSERT_EQ(set().loopFiles.size(), 1u);
  // currentFile is a plain pointer into loopFiles, which owns the file, so it is valid only as
  // long as its set.
  EXPECT_EQ(set().currentFile, set().loopFiles[0].get());
  EXPECT_EQ(set().currentFile->getCurrentIndex(), 0);

  EXPECT_FALSE(files.loadClassicStyle("None.mid"));
  EXPECT_EQ(set().currentFile->getCurrentTrack(), nullptr);  // nothing to play
}

TEST_F(Files, AnSaStyleLoadsItsLoopFillAndHalfTimeFiles) {
  // Set before the load, because the load hands it to the track as its swing amount.
  files.shuffle = 0.5f;
  ASSERT_TRUE(files.loadSaStyle("01 Motown 120"));
  ASSERT_EQ(set().loopFiles.size(), 25u);
  ASSERT_EQ(set().fillFiles.size(), 25u);
  ASSERT_EQ(set().halfFiles.size(), 25u);
  // Loop 0 is 01_loop_dry_03.mid of the style's 01_midi folder; the fixture has no 06.
  EXPECT_TRUE(set().loopFiles[0]->isLoaded());
  // A missing file keeps its slot unloaded, so later patterns keep their indices.
  EXPECT_FALSE(set().loopFiles[3]->isLoaded());
  EXPECT_TRUE(set().fillFiles[0]->isLoaded());
  // Track indices count from zero: index 1 is channel 2.
  EXPECT_EQ(set().fillFiles[0]->getCurrentIndex(), 1);
  EXPECT_EQ(set().fillFiles[0]->getTrack(1)->getRawSegments()[0].size(), 4u);  // forced onto channel 2
  EXPECT_EQ(set().fillFiles[0]->getBars(), 1);
  EXPECT_EQ(set().halfFiles[0]->getCurrentIndex(), 2);
  EXPECT_EQ(set().currentFile, set().loopFiles[0].get());
  EXPECT_FLOAT_EQ(set().currentFile->getCurrentTrack()->getSwingAmount(), 0.5f);
  EXPECT_DOUBLE_EQ(files.barSize, 4.0);

  // A refused SA load leaves a null currentFile, while a refused Classic load leaves a file
  // without a track; readers must allow for both.
  EXPECT_FALSE(files.loadSaStyle(""));
  EXPECT_TRUE(set().loopFiles.empty());
  EXPECT_EQ(set().currentFile, nullptr);
}

TEST_F(Files, MissingConfigNumbersLoadNoFile) {
  ASSERT_TRUE(files.loadSaStyle("02 Four On Da Floor 100"));
  ASSERT_EQ(set().loopFiles.size(), 25u);
  EXPECT_EQ(set().loopFiles[24]->getTrackTotal(), 0);
  EXPECT_EQ(set().halfFiles[0]->getTrackTotal(), 0);
}

TEST_F(Files, APaStyleLoadsFivePatternsFromTheFirstNumbers) {
  ASSERT_TRUE(files.loadPaStyle("50 Shaker 120-8"));
  ASSERT_EQ(set().loopFiles.size(), 5u);
  EXPECT_TRUE(set().loopFiles[0]->isLoaded());  // 50_loop_dry_01.mid
  EXPECT_TRUE(set().loopFiles[1]->isLoaded());  // 50_loop_dry_02.mid
  EXPECT_FALSE(set().loopFiles[2]->isLoaded());
  EXPECT_EQ(set().currentFile->getCurrentIndex(), 0);
}

TEST_F(Files, PendingNamesLoadInOrderOnTheTimersCall) {
  files.pendingClassicStyle = "Waltz.mid";
  files.pendingSaStyle = "01 Motown 120";
  files.styleLoading = true;
  // Both loads run inside this call. The reverse order would leave one loop file and a bar of 3.0.
  files.loadPendingStyles();
  EXPECT_TRUE(files.pendingClassicStyle.empty());
  EXPECT_TRUE(files.pendingSaStyle.empty());
  EXPECT_FALSE(files.styleLoading);
  EXPECT_TRUE(files.changeNow);                // the Classic load ran
  EXPECT_EQ(set().loopFiles.size(), 25u);      // and the SA load after it
  EXPECT_DOUBLE_EQ(files.barSize, 4.0);
}

TEST_F(Files, ReplacedSetsAreFreedOnlyAfterTheAudioThreadMovedOn) {
  files.loadClassicStyle("Funk.mid");
  StyleFileSet* playing = files.take();
  files.loadClassicStyle("Waltz.mid");
  files.freeRetired();
  ASSERT_EQ(files.retiredCount(), 1);  // the audio thread may still be inside it
  EXPECT_EQ(playing->loopFiles.size(), 1u);
  // Taking the new set is what releases the old one; until then freeRetired() has to keep it.
  EXPECT_NE(files.take(), playing);
  files.freeRetired();
  EXPECT_EQ(files.retiredCount(), 0);
}

TEST_F(Files, ASetTakenInEveryBlockIsKeptUntilTheNextOneIsTaken) {
  files.loadClassicStyle("Funk.mid");
  StyleFileSet* playing = files.take();
  for (int block = 0; block < 3; ++block) ASSERT_EQ(files.take(), playing);
  files.loadClassicStyle("Waltz.mid");
  // Replaces the Waltz set before any take(), so two sets are now retired but only the playing one
  // is still held.
  files.loadClassicStyle("Funk.mid");
  files.freeRetired();
  ASSERT_EQ(files.retiredCount(), 1);  // the playing set; the one after it was never taken
  EXPECT_EQ(playing->loopFiles.size(), 1u);
  StyleFileSet* next = files.take();
  // Taking the same set again must not retire it, or the last read through next would touch freed
  // memory.
  EXPECT_EQ(files.take(), next);
  files.freeRetired();
  EXPECT_EQ(files.retiredCount(), 0);
  EXPECT_EQ(next->loopFiles.size(), 1u);
}

}  // namespace style_library_test
