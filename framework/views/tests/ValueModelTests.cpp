/*
 * Drives values through edits, plain sets, writes, text calls and stored forms, and checks who
 * hears of it. A target is told during the call itself, by writes and by the bracket calls of an
 * edit, while a plain set passes it by. Dependants hear changes of state, at once when the value
 * is immediate and otherwise when deliverDeferred empties the queue. That queue belongs to one
 * shared FDependencies instance, so tests that leave changes waiting flush it before they end.
 * Recording fixtures log the calls for comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/base/Text.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/views/tests/StreamArchive.h"
#include "framework/views/tests/ValueFixtures.h"
#include "framework/views/values/Value.h"
#include "framework/views/values/ValueKinds.h"

namespace value_model_test {

using namespace value_fixtures;

// How dependants hear a change. kDeferred has no setter of its own: it is a notifying value that
// is not immediate.
enum Notice { kDeferred, kImmediate, kSilent };
enum TargetKind { kController, kComponent };

// One row of the edit table. Rows are filled by position, so the field order must match the
// initialisers.
struct BracketCase {
  const char* what;
  Notice notice;
  TargetKind target;
  int style;
  bool reportEdits;
  bool bracketed;
  const char* targetLog;  // controller: updates and messages; component: its calls
};

// beginEdit, a change as a control makes it, endEdit.
TEST(UValue, EditBracketsReachTheTargetWhatEverTheDependantsHear) {
  // The unbracketed controller rows expect no update, so setValue(5) sends none and the updates
  // come from the bracket calls. With a controller, styles 2 and 4 expect two updates, styles 1
  // and 3 just one.
  const BracketCase cases[] = {
      {"reported and bracketed, continuous", kDeferred, kController, 2, true, true,
       "message:BeginEdit update:1 message:EndEdit update:1"},
      {"reported and bracketed, switch", kImmediate, kController, 1, true, true,
       "message:BeginEdit update:1 message:EndEdit"},
      {"reversed style updates at the end too", kSilent, kController, 4, false, true,
       "update:1 update:1"},
      {"choice style: no final update", kDeferred, kController, 3, false, true, "update:1"},
      {"reported only", kImmediate, kController, 2, true, false,
       "message:BeginEdit message:EndEdit"},
      {"neither", kSilent, kController, 2, false, false, ""},
      {"component listener: brackets instead of updates", kDeferred, kComponent, 2, true, true,
       "beginEdit endEdit"},
      {"component, silent value", kSilent, kComponent, 1, true, true, "beginEdit endEdit"},
      {"component without listener: updates", kImmediate, kComponent, 2, false, true,
       "valueChanged:7 valueChanged:7"},
  };
  for (const BracketCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto* value = new UIntValue(0, 10);
    value->setStyle(c.style);
    // Silence concerns dependants alone: the silent rows that are bracketed still expect calls on
    // the target.
    value->setNotifying(c.notice != kSilent);
    value->setImmediate(c.notice == kImmediate);
    TargetLog controller;
    ComponentTarget component(c.reportEdits);
    if (c.target == kController) {
      // False leaves ownership with the test. The controller lives on the stack, so the value must
      // not release it.
      value->setTarget(&controller, 7, false);
      value->setReportEdits(c.reportEdits);
    } else {
      value->getInterface()->bindTarget(&component, 7);
      // The flag is not set by hand on this path: binding must derive it from whether the
      // component offers an edit listener.
      EXPECT_EQ(bool(value->getFlags() & UValue::kReportEdits), c.reportEdits);
    }
    value->setEditBracketed(c.bracketed);
    DependantLog dependant;
    value->addDependent(&dependant);

    value->beginEdit();
    EXPECT_TRUE(value->isEditing());
    value->setValue(5);
    // Taken before endEdit and the flush, so that it tells the two modes apart: an immediate value
    // has sent 1 hint by now, a deferred one 0.
    const size_t heardBeforeDelivery = dependant.hints.size();
    value->endEdit();
    EXPECT_FALSE(value->isEditing());
    deliverDeferred();

    if (c.target == kController) {
      EXPECT_EQ(controller.joined(), c.targetLog);
      if (c.reportEdits) {
        EXPECT_EQ(controller.messageValue, value);
      }
    } else {
      EXPECT_EQ(component.joined(), c.targetLog);
    }
    EXPECT_EQ(heardBeforeDelivery, c.notice == kImmediate ? 1u : 0u);
    // One change gives one hint in total. The flush must not repeat what an immediate value has
    // already sent, and the brackets add no hints.
    EXPECT_EQ(dependant.hints.size(), c.notice == kSilent ? 0u : 1u);
    // Has to come before release, because a dying value sends its remaining dependants a destroyed
    // hint.
    value->removeDependent(&dependant);
    value->release();
    // Counted after the value is gone, when its plug can no longer hold a reference to the
    // component.
    EXPECT_EQ(component.references, 0) << "every listener asked for was released";
  }
}

TEST(UValue, NewSwitchReadsOffAndTurnsOnOnlyAtTheTop) {
  UValue value;
  EXPECT_EQ(value.getValue(), 0);
  EXPECT_EQ(value.getMin(), 0);
  EXPECT_EQ(value.getMax(), 1);
  EXPECT_EQ(value.getStyle(), 1);
  EXPECT_TRUE(value.isEnabled());
  EXPECT_FALSE(value.isEditing());
  CmText text;
  value.getText(text);
  EXPECT_STREQ(text.text(), "Off");

  DependantLog dependant;
  value.addDependent(&dependant);
  value.setImmediate(true);
  // 5 is clamped to the maximum of 1. The second set clamps to 1 again, which is no change, so the
  // hint count stays at 1.
  value.setValue(5);
  EXPECT_EQ(value.getValue(), 1);
  value.setValue(5);
  EXPECT_EQ(dependant.hints.size(), 1u) << "an unchanged state sends nothing";
  // Over the range 0 to 1 the position 0.99 gives 0.99, cut down to 0; rounding would have given
  // 1.
  value.setNormalized(0.99f);
  EXPECT_EQ(value.getValue(), 0) << "the position is truncated";
  value.setNormalized(1.0f);
  EXPECT_EQ(value.getValue(), 1);
  // The dependant was declared after the value and is destroyed first, so the value must forget it
  // before its own destruction notifies anyone.
  value.removeDependent(&dependant);
}

TEST(UValue, WritesReachTheTargetAndPlainSetsDoNot) {
  UValue value;
  TargetLog target;
  value.setTarget(&target, 3, false);
  value.setValue(1);
  EXPECT_TRUE(target.log.empty());
  value.writeValue(0);
  // The 1 is neither the tag, which is 3 here, nor the value, which is now 0.
  EXPECT_EQ(target.joined(), "update:1");
  EXPECT_EQ(target.lastSender, &value);
  value.getInterface()->setText("On");
  EXPECT_EQ(value.getValue(), 1);
  // The second argument 0 detaches the target for this one call. The log therefore ends with two
  // entries, from writeValue and setText.
  value.getInterface()->setTextUpdating("Off", 0);
  EXPECT_EQ(value.getValue(), 0);
  EXPECT_EQ(target.log.size(), 2u) << "the detached call did not reach the target";
  EXPECT_EQ(value.getTargetObject(), &target) << "and the target is back";
  EXPECT_FALSE(value.resetToDefault()) << "a switch keeps no default";
  deliverDeferred();
}

// Traces the target's count: 1 when created, still 1 when the value takes that reference over, 2
// after the clone, 1 once the value is gone.
TEST(UValue, OwnedTargetsAreReleasedAndCopiedWithAReference) {
  auto* target = new TargetLog;
  auto* value = new UValue;
  value->setTarget(target, 1, true);
  auto* copy = static_cast<UValue*>(value->clone());
  EXPECT_EQ(target->getRefCount(), 2);
  EXPECT_EQ(copy->getTag(), 1);
  value->release();
  EXPECT_EQ(target->getRefCount(), 1);
  // An extra reference, raising the count to 2, keeps the target alive while the copy lets go, so
  // the final release can prove that exactly one was left.
  target->addRef();
  // Passing true with a null target must not set the ownership flag.
  copy->setTarget(nullptr, 0, true);
  EXPECT_FALSE(copy->getFlags() & UValue::kOwnsTarget) << "no target, nothing owned";
  EXPECT_EQ(target->release(), 0);
  copy->release();
}

TEST(UValue, TextSizedCutsAndMeasures) {
  UValue value;
  char buffer[8] = "xxxxxxx";
  // The size includes the terminator: 4 holds all of \"Off\", while 3 leaves room for two letters.
  int32_t size = 4;
  value.getInterface()->getTextSized(buffer, &size);
  EXPECT_STREQ(buffer, "Off");
  size = 3;
  value.getInterface()->getTextSized(buffer, &size);
  EXPECT_STREQ(buffer, "Of");
  size = 0;
  buffer[0] = 'z';
  value.getInterface()->getTextSized(buffer, &size);
  EXPECT_EQ(buffer[0], 'z') << "a size below 1 writes nothing";
  // A null buffer turns the call into a measurement: size comes back as 4, three letters and the
  // terminator.
  value.getInterface()->getTextSized(nullptr, &size);
  EXPECT_EQ(size, 4);
  value.getInterface()->getText(buffer);
  EXPECT_STREQ(buffer, "Off");
}

TEST(UValue, DestructionTellsDependantsAndDropsQueuedChanges) {
  // The count checked below is that of the shared queue, so leftovers from earlier tests must be
  // gone first.
  deliverDeferred();
  auto* value = new UIntValue(0, 9);
  DependantLog dependant;
  value->addDependent(&dependant);
  value->setValue(3);
  EXPECT_EQ(FDependencies::instance()->getDeferredCount(), 1);
  // The last reference goes while a change is still queued. The entry must leave the queue with
  // the value, or a later flush would work on a destroyed object.
  value->release();
  EXPECT_EQ(FDependencies::instance()->getDeferredCount(), 0);
  // The single hint is the destruction; the change to 3 was never delivered.
  ASSERT_EQ(dependant.hints.size(), 1u);
  EXPECT_EQ(dependant.hints[0], UValue::kHintDestroyed);
  deliverDeferred();
  EXPECT_EQ(dependant.hints.size(), 1u);
}

TEST(UValue, PreviewTextsTouchNeitherTargetNorDependants) {
  UIntValue value(0, 100);
  TargetLog target;
  value.setTarget(&target, 1, false);
  DependantLog dependant;
  value.addDependent(&dependant);
  // Immediate mode makes a stray notification show up in the hints straight away instead of
  // waiting unseen in the queue.
  value.setImmediate(true);
  CmText text;
  value.getTextForNormalized(0.25f, text);
  EXPECT_STREQ(text.text(), "25");
  value.getTextForValue(70, text);
  EXPECT_STREQ(text.text(), "70");
  EXPECT_EQ(value.getValue(), 0);
  EXPECT_TRUE(target.log.empty());
  EXPECT_TRUE(dependant.hints.empty());
  // A silent flag left behind by the preview would mute later real changes.
  EXPECT_FALSE(value.getFlags() & UValue::kSilent);
  value.removeDependent(&dependant);
}

TEST(IValue, AnswersItsIdsAndTheFlagTypes) {
  auto* value = new UIntDefValue(0, 10, 4);
  const FUID ids[] = {IValue::kIid, IValue::kIid2, IValue::kIid3};
  for (const FUID& id : ids) {
    void* answer = nullptr;
    ASSERT_EQ(value->queryInterface(id, &answer), kResultOk);
    EXPECT_EQ(answer, value->getInterface());
    EXPECT_EQ(valueOfInterface(static_cast<IValue*>(answer)), value);
    // Gives back the reference the query added; otherwise the count of 2 expected further down
    // would not hold.
    static_cast<IValue*>(answer)->releaseThunk();
  }
  IValue* access = value->getInterface();
  EXPECT_EQ(access->getType(), 1);
  access->setFlag(1, 1);
  EXPECT_TRUE(access->getFlag(1));
  // Flag type 2 is stored as kComponentFlag. Type 4 is ignored when set and reads back as off.
  access->setFlag(2, 1);
  EXPECT_TRUE(access->getFlag(2));
  EXPECT_TRUE(value->getFlags() & UValue::kComponentFlag);
  access->setFlag(4, 1);
  EXPECT_FALSE(access->getFlag(4));
  EXPECT_FALSE(access->getFlag(8));
  float position = 0;
  EXPECT_TRUE(getNormalizedDefault(access, position));
  // The default 4 in the range 0 to 10 lies at 4 / 10 = 0.4.
  EXPECT_FLOAT_EQ(position, 0.4f);
  access->setEnabled(0);
  EXPECT_FALSE(access->isEnabled());
  // The value is disabled at this point, and resetting works all the same.
  EXPECT_TRUE(access->resetToDefault());
  EXPECT_EQ(access->getValue(), 4);
  access->setDefaultFloat(6.5f);
  float def = 0;
  EXPECT_TRUE(access->getDefaultFloat(&def));
  EXPECT_EQ(def, 7.f) << "rounded to the integer default";
  IValue* handed = getValueInterface(value);
  EXPECT_EQ(handed, access) << "no wrapper registered: the value's own interface";
  // One reference is the test's own, the other came with the handed interface and is returned
  // through releaseThunk.
  EXPECT_EQ(value->getRefCount(), 2);
  handed->releaseThunk();
  EXPECT_EQ(value->release(), 0);
  deliverDeferred();
}

TEST(UPlugTarget, PassesChangesAndEditsToTheComponent) {
  UFloatValue value(0, 1);
  ComponentTarget component(true);
  value.getInterface()->bindTarget(&component, 12);
  // Binding puts a plug object between value and component. The pointer is borrowed and must not
  // be used after the unbinding below.
  CmObject* plug = value.getTargetObject();
  ASSERT_NE(plug, nullptr);
  EXPECT_TRUE(plug->isKindOf("UPlugTarget"));
  value.getInterface()->writeValue(1);
  value.getInterface()->setEditing(1);
  value.getInterface()->setEditing(0);
  // The component listens to edits, so the two setEditing calls add brackets and no further
  // valueChanged.
  EXPECT_EQ(component.joined(), "valueChanged:12 beginEdit endEdit");
  EXPECT_EQ(component.lastValue, value.getInterface());
  FMessage other("Other");
  EXPECT_EQ(plug->notify(other), 0);
  FMessage noValue("BeginEdit");
  EXPECT_EQ(plug->notify(noValue), 1) << "its two names are handled even without a value";
  value.getInterface()->bindTarget(nullptr, 0);
  EXPECT_EQ(value.getTargetObject(), nullptr);
  EXPECT_EQ(component.references, 0);
  deliverDeferred();
}

TEST(UValue, StoredFormsRoundTrip) {
  UIntValue value(-5, 50);
  value.setValue(-3);
  FMemoryStream stream;
  {
    StreamArchive out(stream, true);
    EXPECT_TRUE(value.writeBinary(out));
  }
  stream.rewind();
  UIntValue back(-5, 50);
  StreamArchive in(stream, false);
  EXPECT_TRUE(back.readBinary(in));
  EXPECT_EQ(back.getValue(), -3);

  FAttributes attributes;
  value.storeState(attributes);
  // Starts with the range 0 to 1, which cannot hold -3, so the stored limits must be in force for
  // the value to survive.
  UIntValue restored(0, 1);
  EXPECT_TRUE(restored.restoreState(attributes));
  EXPECT_EQ(restored.getMin(), -5);
  EXPECT_EQ(restored.getMax(), 50);
  EXPECT_EQ(restored.getValue(), -3);
  FAttributes partial;
  // 9 fits the limits kept from the first restore, -5 to 50; the range given at construction would
  // have cut it to 1.
  partial.setInt("Value", 9);
  EXPECT_TRUE(restored.restoreState(partial));
  EXPECT_EQ(restored.getMin(), -5) << "a missing part stays";
  EXPECT_EQ(restored.getValue(), 9);
  deliverDeferred();
}

}  // namespace value_model_test
