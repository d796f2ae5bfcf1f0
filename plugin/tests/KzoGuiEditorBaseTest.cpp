/*
 * Checks the GUI editor base without a window or real waiting: a fake frame logs what reaches it,
 * and a derived editor supplies a clock that only the test moves. Calls come in through the
 * effect's record or straight on the editor, and go out to the frame or to a host callback. That
 * callback is a plain function, so it shares two globals with the tests, which must clear them
 * around use. The effect owns its editor, but the frame belongs to the test.
 */
#include "plugin/KzoEditorBase.h"
#include "plugin/KzoEffectBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzo_gui_editor_base_test {

class SilentEffect : public KzoEffectBaseX {
 public:
  using KzoEffectBaseX::KzoEffectBaseX;
  void renderBlock(float**, float**, int32_t) override {}
};

class FakeFrame : public KzoFrame {
 public:
  void idle() override { log += "idle;"; }
  // Takes 'x' and refuses other keys, so a test can tell the frame's answer from a fixed one.
  int onKeyDown(const KzoKeyPress& key) override { return key.character == 'x' ? 1 : 0; }
  int onKeyUp(const KzoKeyPress&) override { return 0; }
  bool onWheel(const KzoFramePoint& where, float distance, long buttons) override {
    // The distance is cut to a whole number to keep the log short; 3.0 is logged as 3.
    log += "wheel " + std::to_string(where.x) + "," + std::to_string(where.y) + " " +
           std::to_string(static_cast<int>(distance)) + " " + std::to_string(buttons) + ";";
    return true;
  }
  // wheelTurned is given only a distance, so the 12,34 and the 2 in the wheel log can only have
  // been asked for here.
  KzoFramePoint getMousePosition() override { return {12, 34}; }
  long getMouseButtons() override { return 2; }
  KzoFrameRect getSize() override { return {0, 0, 640, 480}; }
  void drawArea(const KzoFrameRect& r) override {
    log += "draw " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ";";
  }
  std::string log;
};

// An editor with a hand-driven clock.
class ClockedEditor : public KzoGuiEditorBase {
 public:
  explicit ClockedEditor(KzoEffectBase* effect) : KzoGuiEditorBase(effect) {}
  void useFrame(KzoFrame* frame) { frame_ = frame; }
  void setNextIdle(uint32_t t) { nextIdleTime_ = t; }
  uint32_t now = 100000;
  std::vector<uint32_t> pauses;

 protected:
  uint32_t readTickCount() override { return now; }
  // Notes the wait without sleeping and without moving now, so time stands still across a pause.
  void pause(uint32_t ms) override { pauses.push_back(ms); }
};

std::vector<int32_t> hostRequests;
// Must be null again before its editor is deleted, or a later idle request would call into a dead
// object.
ClockedEditor* idleEditor = nullptr;

// Records requests; an idle request turns the editor's idle, which must skip the frame.
intptr_t KZO_CALL idleHost(KzoEffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
  hostRequests.push_back(opcode);
  if (opcode == kzo::host::Idle && idleEditor) idleEditor->idleTurn();
  return 1;
}

TEST(KzoGuiEditorBase, AttachesOnConstructionAndDetachesOnDeletion) {
  SilentEffect effect(nullptr, 1, 1);
  auto* editor = new ClockedEditor(&effect);
  EXPECT_EQ(effect.getEditor(), editor);
  EXPECT_EQ(effect.getEffectRecord()->capabilityFlags & kzo::flag::HasEditor, kzo::flag::HasEditor);
  // Deleting the editor first must clear the effect's pointer and flag; otherwise the effect would
  // delete it a second time.
  delete editor;
  EXPECT_EQ(effect.getEditor(), nullptr);
  EXPECT_EQ(effect.getEffectRecord()->capabilityFlags & kzo::flag::HasEditor, 0);

  auto* owned = new SilentEffect(nullptr, 1, 1);
  new ClockedEditor(owned);
  delete owned;  // deletes its editor; nothing dangles
}

TEST(KzoGuiEditorBase, DispatcherReachesBoundsViewAndKnobStyle) {
  SilentEffect effect(nullptr, 1, 1);
  auto* editor = new ClockedEditor(&effect);
  KzoEffectRecord* r = effect.getEffectRecord();
  KzoEditorRect* rect = nullptr;
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::EditorGetRect, 0, 0, &rect, 0), 1);
  KzoEditorRect* expected = nullptr;
  editor->getBounds(&expected);
  EXPECT_EQ(rect, expected);

  int window = 0;
  // Answers 0 although the view is now open, so the answer alone does not tell whether opening
  // worked.
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::EditorOpen, 0, 0, &window, 0), 0);  // the derived editor builds it
  EXPECT_TRUE(editor->isViewOpen());
  r->dispatchEntry(r, kzo::op::EditorClose, 0, 0, nullptr, 0);
  EXPECT_FALSE(editor->isViewOpen());

  EXPECT_EQ(r->dispatchEntry(r, kzo::op::SetKnobStyle, 0, 2, nullptr, 0), 1);
  EXPECT_EQ(KzoGuiEditorBase::knobStyle(), 2);
  EXPECT_EQ(editor->getKnobStyle(), 2);
  // The style is shared by all editors through a static, so it is put back for the tests that
  // follow.
  editor->setKnobStyle(0);
}

TEST(KzoGuiEditorBase, KeysWheelAndRedrawGoToTheFrameOnlyWhenThereIsOne) {
  SilentEffect effect(nullptr, 1, 1);
  auto* editor = new ClockedEditor(&effect);
  KzoEffectRecord* r = effect.getEffectRecord();
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::EditorKeyDown, 'x', 0, nullptr, 0), 0);
  EXPECT_FALSE(editor->wheelTurned(1.0f));

  FakeFrame frame;
  editor->useFrame(&frame);
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::EditorKeyDown, 'x', 0, nullptr, 0), 1);
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::EditorKeyDown, 'y', 0, nullptr, 0), 0);
  EXPECT_EQ(r->dispatchEntry(r, kzo::op::EditorKeyUp, 'x', 0, nullptr, 0), 0);
  EXPECT_TRUE(editor->wheelTurned(3.0f));
  // Both pairs are the wrong way round. The frame must get them in order: left 5, top 10, right
  // 30, bottom 40. A null area means the frame's whole size.
  KzoEditorRect swapped{40, 30, 10, 5};  // top, left, bottom, right
  editor->redrawArea(&swapped);
  editor->redrawArea(nullptr);
  EXPECT_EQ(frame.log, "wheel 12,34 3 2;draw 5,10,30,40;draw 0,0,640,480;");
  // The frame is declared after the effect and so is destroyed first; the editor, deleted with the
  // effect, must not still point to it.
  editor->useFrame(nullptr);
}

TEST(KzoGuiEditorBase, IdlePumpWaitsWhileFarFromTheNextIdleTime) {
  hostRequests.clear();
  SilentEffect effect(idleHost, 1, 1);
  auto* editor = new ClockedEditor(&effect);
  FakeFrame frame;
  editor->useFrame(&frame);
  // At 60 ahead the pump only pauses for 4 and returns, leaving the idle time as it was; at 30
  // ahead, in the next test, it pauses and then takes a turn.
  editor->setNextIdle(editor->now + 60);
  editor->pumpIdle();
  EXPECT_EQ(editor->pauses, std::vector<uint32_t>{4});
  EXPECT_EQ(frame.log, "");
  EXPECT_TRUE(hostRequests.empty());
  EXPECT_EQ(editor->getNextIdleTime(), editor->now + 60);
  editor->useFrame(nullptr);
}

TEST(KzoGuiEditorBase, IdlePumpRunsAFullTurnCloseToTheNextIdleTime) {
  hostRequests.clear();
  SilentEffect effect(idleHost, 1, 1);
  auto* editor = new ClockedEditor(&effect);
  FakeFrame frame;
  editor->useFrame(&frame);
  idleEditor = editor;
  editor->setNextIdle(editor->now + 30);
  editor->pumpIdle();
  EXPECT_EQ(editor->pauses, std::vector<uint32_t>{4});
  // The clock did not move during the pause, so the 4 is added by the pump itself: 100000 + 4 +
  // 100 = 100104.
  EXPECT_EQ(editor->getNextIdleTime(), editor->now + 4 + 100);
  // One frame idle from the pump; the host's idle request re-entered idleTurn, which skipped the frame.
  EXPECT_EQ(frame.log, "idle;");
  // A single request also shows that the nested turn did not ask the host again, which would
  // recurse without end.
  EXPECT_EQ(hostRequests, std::vector<int32_t>{kzo::host::Idle});

  // Past the idle time: no pause, a full turn.
  editor->now += 500;
  editor->pumpIdle();
  EXPECT_EQ(editor->pauses.size(), 1u);
  // The clock reads 100500, past 100104, so nothing is added for a pause and the next time is
  // 100600.
  EXPECT_EQ(editor->getNextIdleTime(), editor->now + 100);
  EXPECT_EQ(frame.log, "idle;idle;");
  idleEditor = nullptr;
  editor->useFrame(nullptr);
}

TEST(KzoGuiEditorBase, EditAnnouncementsReachTheHost) {
  hostRequests.clear();
  SilentEffect effect(idleHost, 1, 1);
  auto* editor = new ClockedEditor(&effect);
  // Called through the toolkit's interface type to show that its virtual calls reach the effect
  // and then the host.
  KZOGUIEditorInterface* toolkitSide = editor;
  EXPECT_TRUE(toolkitSide->announceEditStart(4));
  EXPECT_TRUE(toolkitSide->announceEditEnd(4));
  EXPECT_EQ(hostRequests, (std::vector<int32_t>{kzo::host::BeginEdit, kzo::host::EndEdit}));
}

}  // namespace kzo_gui_editor_base_test
