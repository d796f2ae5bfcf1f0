// The edit controller: its tool list, tool commands and stored tool settings, messages passed to
// its units, Undo without a processor, the toolbar, the tool box's layout; the modal exception.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/app/ContextMenu.h"
#include "framework/app/Menu.h"
#include "framework/app/tests/MenuSeam.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/editing/EditController.h"
#include "framework/editing/EditUnitController.h"
#include "framework/editing/Registration.h"
#include "framework/editing/Tool.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/DescriptionReader.h"
#include "framework/skin/description/Element.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"
#include "framework/views/values/ValueKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace edit_controller_tests {

// A tool class of its own name (the controller tells tools apart by class name).
class NamedTool : public GTool {
 public:
  // The flags belong to the base class, so they are assigned in the body and cannot stand in the
  // initialiser list.
  explicit NamedTool(const std::string& name, int32_t flags = 0) : name_(name) { flags_ = flags; }
  CmObject* clone() const override { return new NamedTool(*this); }
  const char* getClassName() const override { return name_.c_str(); }
  // Must agree with getClassName, since tools are told apart by class name. The null test comes
  // first because a std::string cannot be compared with a null pointer.
  bool isEqualClass(const char* name) const override { return name && name_ == name; }
  const char* getName() const override { return name_.c_str(); }

 private:
  std::string name_;
};

// Releases what a test made, the controller first (it holds the units, a unit its tool).
struct ToolSet {
  explicit ToolSet(GEditController* controller) : controller(controller) {}
  ~ToolSet() {
    controller->release();
    for (GTool* tool : tools) tool->release();
  }
  // Two sets with the same pointers would release the controller and the tools twice.
  ToolSet(const ToolSet&) = delete;
  ToolSet& operator=(const ToolSet&) = delete;
  // The set keeps the reference from new and gives it up in its destructor. Returning the tool
  // lets the call be wrapped around the argument of addTool.
  GTool* keep(GTool* tool) {
    tools.push_back(tool);
    return tool;
  }
  GEditController* controller;
  std::vector<GTool*> tools;
};

// One unit with a select tool, a draw tool with three options and a line tool.
struct ThreeTools : ToolSet {
  // The order of the addTool calls fixes the indices the tests use: 0 select, 1 draw, 2 line. No
  // tool is current until start is called.
  ThreeTools() : ToolSet(new GEditController) {
    unit = new GEditUnitController;
    unit->addTool(keep(new GSelectTool));
    draw = keep(new GDrawTool);
    // The options are addressed by position, so "fine" is 0, "medium" 1 and "broad" 2, whatever
    // the second argument is.
    draw->addOption("fine", 10, nullptr, nullptr);
    draw->addOption("medium", 20, nullptr, nullptr);
    draw->addOption("broad", 30, nullptr, nullptr);
    unit->addTool(draw);
    unit->addTool(keep(new GLineTool));
    // The unit now belongs to the controller, and the set does not release it.
    controller->addUnit(unit);
  }
  // The tool at the index becomes the current one.
  void start(int index) {
    // Both calls are made so that the unit's current tool and the controller's index value agree
    // before a test begins.
    controller->selectTool(tools[size_t(index)]);
    controller->selectToolIndex(index);
  }
  int selected() const { return controller->getToolIndexValue()->getValue(); }
  GEditUnitController* unit;
  GTool* draw;
};

// One unit with the tools "A", "Hidden" (not offered) and "B".
struct HiddenMiddle : ToolSet {
  // The tool that is not offered stands in the middle on purpose: leaving it out changes the
  // position of "B", which a hidden last tool would not show.
  HiddenMiddle() : ToolSet(new GEditController) {
    auto* unit = new GEditUnitController;
    unit->addTool(keep(new NamedTool("A")));
    unit->addTool(keep(new NamedTool("Hidden", GTool::kNotOffered)));
    unit->addTool(keep(new NamedTool("B")));
    controller->addUnit(unit);
  }
};

TEST(EditControllerTools, ToolCommandsMoveThroughTheToolsAndCycleOptions) {
  struct Case {
    const char* command;
    int start;
    int startOption;
    bool handled;
    int index;
    int option;  // of the draw tool afterwards
  };
  // Numbers in "Tool n" count from one, and 1 to 10 are taken. With three tools "Tool 3" gives
  // index 2, and "Tool 10" asks for index 9 and is clamped to 2. "Tool 0", "Tool 11" and "Tool 3x"
  // are not handled and leave the selection alone.
  const Case cases[] = {
      {"Next Tool", 0, 0, true, 1, 0},
      {"Next Tool", 2, 0, true, 0, 0},       // wraps to the first
      {"Previous Tool", 0, 0, true, 2, 0},   // wraps to the last
      {"Previous Tool", 2, 0, true, 1, 0},
      {"Tool 3", 0, 0, true, 2, 0},
      {"Tool 1", 2, 0, true, 0, 0},
      {"Tool 10", 0, 0, true, 2, 0},         // beyond the tools: the value clamps
      {"Curve Tool", 0, 0, true, 2, 0},      // a tool's name
      {"Draw Tool", 0, 0, true, 1, 0},
      {"Tool 2", 1, 0, true, 1, 1},          // the current tool again: its next option
      {"Draw Tool", 1, 2, true, 1, 0},       // the last option wraps to the first
      {"Select Tool", 0, 1, true, 0, 1},      // a tool without options: nothing to cycle
      {"Hammer", 1, 0, false, 1, 0},         // unknown names change nothing
      {"Tool 11", 0, 0, false, 0, 0},
      {"Tool 0", 2, 0, false, 2, 0},
      {"Tool 3x", 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + std::to_string(c.start));
    // A new set for each row, so that no selection or option is carried over from the row before.
    ThreeTools set;
    set.start(c.start);
    // Set after start, so that the row's option stands whatever the selecting did.
    set.draw->setOptionByIndex(c.startOption);
    GAction action("Tool", c.command);
    EXPECT_EQ(set.controller->handleToolCommand(&action, false), c.handled);
    EXPECT_EQ(set.selected(), c.index);
    ASSERT_NE(set.unit->getTool(), nullptr);
    EXPECT_STREQ(set.unit->getTool()->getClassName(), set.tools[size_t(c.index)]->getClassName());
    // Compared in every row, also when another tool is selected. The "Select Tool" row starts the
    // draw tool at option 1 and must find it there still.
    EXPECT_EQ(set.draw->getOptionIndex(), c.option);
  }
}

TEST(EditControllerTools, CheckingACommandChangesNothing) {
  ThreeTools set;
  // The draw tool is current, so "Draw Tool" in the list below would move to its next option if
  // the check acted. That is why the option is compared afterwards as well as the index.
  set.start(1);
  for (const char* command : {"Next Tool", "Previous Tool", "Tool 1", "Draw Tool"}) {
    GAction action("Tool", command);
    EXPECT_TRUE(set.controller->handleToolCommand(&action, true)) << command;
  }
  GAction unknown("Tool", "Hammer");
  EXPECT_FALSE(set.controller->handleToolCommand(&unknown, true));
  EXPECT_EQ(set.selected(), 1);
  EXPECT_EQ(set.draw->getOptionIndex(), 0);
  // Through the controller's messages: "CanInterpret" answers 1, "Interpret" acts.
  GAction next("Tool", "Next Tool");
  FMessage ask("CanInterpret");
  // The last argument says whether the message takes over the reference. It must be false here,
  // because the action is a local.
  ask.setObject("Action", &next, false);
  EXPECT_EQ(set.controller->notify(ask), 1);
  EXPECT_EQ(set.selected(), 1);
  FMessage interpret("Interpret");
  interpret.setObject("Action", &next, false);
  EXPECT_EQ(set.controller->notify(interpret), 1);
  // Both messages answered 1, so the answer does not tell them apart. The move from 1 to 2 does.
  EXPECT_EQ(set.selected(), 2);
}

TEST(EditControllerTools, WithoutACurrentToolCommandsAreNotHandled) {
  // start is not called: the tools are there, but none is current, so there is nothing to step
  // from.
  ThreeTools set;
  GAction next("Tool", "Next Tool");
  EXPECT_FALSE(set.controller->handleToolCommand(&next, false)) << "no unit has a tool yet";
  ToolSet empty(new GEditController);
  empty.controller->addUnit(new GEditUnitController);
  EXPECT_FALSE(empty.controller->handleToolCommand(&next, true)) << "no tools";
}

TEST(EditControllerTools, TwoUnitsWithASelectToolMakeOneEntry) {
  ToolSet set(new GEditController);
  auto* first = new GEditUnitController;
  auto* second = new GEditUnitController;
  GTool* firstSelect = set.keep(new GSelectTool);
  first->addTool(firstSelect);
  // A second tool object of the same class: equal class names, not equal pointers, make the two
  // one entry.
  second->addTool(set.keep(new GSelectTool));
  second->addTool(set.keep(new GLineTool));
  set.controller->addUnit(first);
  set.controller->addUnit(second);
  CmLinkedList tools;
  ASSERT_TRUE(set.controller->collectTools(tools, true));
  ASSERT_EQ(tools.getCount(), 2);
  EXPECT_EQ(tools.at(0), firstSelect) << "the first one met";
  EXPECT_STREQ(tools.at(1)->getClassName(), "GLineTool");
  // The greatest value is the last index and not the count, so two entries give 1.
  EXPECT_EQ(set.controller->getToolIndexValue()->getMax(), 1);
  EXPECT_TRUE(set.controller->hasToolChoice());
}

TEST(EditControllerTools, NotOfferedToolsCountOnlyWhenAsked) {
  HiddenMiddle set;
  CmLinkedList all;
  CmLinkedList offered;
  // With true the list holds "A", "Hidden" and "B"; with false it holds "A" and "B".
  set.controller->collectTools(all, true);
  set.controller->collectTools(offered, false);
  EXPECT_EQ(all.getCount(), 3);
  EXPECT_EQ(offered.getCount(), 2);
}

TEST(EditControllerTools, StoredToolSettingsComeBackAndBadIndicesReadZero) {
  ThreeTools stored;
  stored.start(2);
  stored.draw->setOptionByIndex(2);
  FAttributes attributes;
  ASSERT_TRUE(stored.controller->storeToolSettings(attributes));
  // The selection has a key of its own, and each tool's option is stored under the tool's name. A
  // tool without options is written as -1, which keeps it apart from option 0.
  EXPECT_EQ(attributes.getInt64("SelectedToolIndex"), 2);
  EXPECT_EQ(attributes.getInt64("Draw Tool"), 2);
  EXPECT_EQ(attributes.getInt64("Select Tool"), -1) << "no options";

  ThreeTools restored;
  // Starts at tool 0 and option 0, so both the index and the option must really change to 2 to
  // pass.
  restored.start(0);
  ASSERT_TRUE(restored.controller->restoreToolSettings(attributes));
  EXPECT_EQ(restored.selected(), 2);
  EXPECT_EQ(restored.draw->getOptionIndex(), 2);
  EXPECT_STREQ(restored.unit->getTool()->getClassName(), "GLineTool");

  struct Case {
    int64_t stored;
    int notOffered;  // the tool given flag 2, -1 none
  };
  // 5 and 3 lie past the last index 2, and -1 lies before the first. In the last case index 1 is
  // in range but its tool is not offered.
  for (const Case& c : {Case{5, -1}, Case{3, -1}, Case{-1, -1}, Case{1, 1}}) {
    SCOPED_TRACE(c.stored);
    ThreeTools set;
    if (c.notOffered >= 0) set.tools[size_t(c.notOffered)]->setFlags(GTool::kNotOffered);
    // Started at 2 so that the expected 0 is a change and not the starting state. Restoring still
    // answers true, as the key was there.
    set.start(2);
    FAttributes bad;
    bad.setInt("SelectedToolIndex", c.stored);
    ASSERT_TRUE(set.controller->restoreToolSettings(bad));
    EXPECT_EQ(set.selected(), 0);
  }

  ThreeTools untouched;
  untouched.start(1);
  FAttributes missing;
  missing.setInt("Draw Tool", 2);
  // Without "SelectedToolIndex" nothing is restored, not even the option whose key is present: the
  // draw tool stays at 0 and does not go to 2.
  EXPECT_FALSE(untouched.controller->restoreToolSettings(missing));
  EXPECT_EQ(untouched.selected(), 1);
  EXPECT_EQ(untouched.draw->getOptionIndex(), 0);
}

// A unit that answers every message with a fixed answer and records what it heard.
class AnsweringUnit : public GEditUnitController {
 public:
  // The list belongs to the test and is held by reference, so it must outlive the unit.
  AnsweringUnit(int answer, std::vector<std::string>& heard, const char* name)
      : answer_(answer), heard_(heard), name_(name) {}
  int notify(FMessage& message) override {
    // Just the messages under test are noted, so anything else the controller sends its units does
    // not disturb the expected lists. The answer is the same for every message.
    if (message.isName("Probe") || message.isName("Interpret")) heard_.push_back(name_);
    return answer_;
  }

 private:
  int answer_;
  std::vector<std::string>& heard_;
  const char* name_;
};

class CountingProcessor : public GActionProcessor {
 public:
  void perform(GAction* action) override {
    ++performed;
    // The base class still does its work; the count comes on top of it.
    GActionProcessor::perform(action);
  }
  int performed = 0;
};

TEST(EditControllerMessages, AnAnswerTwoReachesTheOtherUnits) {
  struct Case {
    int answers[3];  // the first unit is the current one
    std::vector<std::string> heard;
    int answer;
  };
  // An answer of 0 passes the message on. Any other answer before a 2 ends it and is returned, so
  // {0, 1, 2} stops at "b" with 1. Once a unit has answered 2, the rest hear the message too and
  // their answers no longer count: {2, 1, 0} gives 2.
  const Case cases[] = {
      {{2, 1, 0}, {"a", "b", "c"}, 2},   // shared: everybody hears it
      {{0, 2, 1}, {"a", "b", "c"}, 2},
      {{0, 1, 2}, {"a", "b"}, 1},        // the first 1 stops it before anyone shared
      {{-1, 2, 2}, {"a"}, -1},
      {{0, 0, 0}, {"a", "b", "c"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.heard));
    // Declared before the set, so it is destroyed after it, and the units never refer to a list
    // that is gone.
    std::vector<std::string> heard;
    ToolSet set(new GEditController);
    set.controller->addUnit(new AnsweringUnit(c.answers[0], heard, "a"));
    set.controller->addUnit(new AnsweringUnit(c.answers[1], heard, "b"));
    set.controller->addUnit(new AnsweringUnit(c.answers[2], heard, "c"));
    FMessage probe("Probe");
    EXPECT_EQ(set.controller->notify(probe), c.answer);
    EXPECT_EQ(heard, c.heard);
  }

  // Shared with an action: the controller's processor performs it.
  std::vector<std::string> heard;
  ToolSet set(new GEditController);
  auto* processor = new CountingProcessor;
  set.controller->setActionProcessor(processor);
  set.controller->addUnit(new AnsweringUnit(0, heard, "a"));
  set.controller->addUnit(new AnsweringUnit(2, heard, "b"));
  set.controller->addUnit(new AnsweringUnit(0, heard, "c"));
  auto* action = new GAction("Edit", "Paint");
  FMessage interpret("Interpret");
  // Here the action came from new, so its reference is handed to the message, and the test does
  // not release it.
  interpret.setObject("Action", action, true);
  // The 2 of unit "b" does not come back as it did for "Probe". With an action to perform, the
  // message counts as handled and answers 1, and the processor runs the action once, not once per
  // unit.
  EXPECT_EQ(set.controller->notify(interpret), 1);
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(processor->performed, 1);
}

TEST(EditControllerMessages, UndoAndRedoAnswerMinusOneWithoutAProcessor) {
  auto ask = [](GEditController* controller, const char* kind, const char* command) {
    GAction action("Edit", command);
    FMessage message(kind);
    message.setObject("Action", &action, false);
    return controller->notify(message);
  };
  // The default processor is shared by the whole program. One left behind by another test would
  // answer for the controller below, so the test stops here if it is set.
  ASSERT_EQ(GUndoSettings::get().defaultActionProcessor, nullptr);
  ToolSet none(new GEditController);
  EXPECT_EQ(ask(none.controller, "Interpret", "Undo"), -1) << "no own and no default processor";
  EXPECT_EQ(ask(none.controller, "Interpret", "Redo"), -1);

  ToolSet flagged(new GEditController);
  auto* processor = new GActionProcessor;
  flagged.controller->setActionProcessor(processor);
  // The flag hides the processor and does not drop it: once the flags are cleared below, the same
  // one answers again.
  flagged.controller->setFlags(GEditController::kNoActionProcessor);
  EXPECT_EQ(flagged.controller->getActionProcessor(), nullptr);
  EXPECT_EQ(ask(flagged.controller, "Interpret", "Undo"), -1) << "flag 2: no processor";
  EXPECT_EQ(ask(flagged.controller, "Interpret", "History"), 0);

  flagged.controller->setFlags(0);
  auto* done = new GAction("Edit", "Paint");
  done->setUndoable(true);
  processor->add(done);
  // The processor holds its own reference to the action it was given, so the test's can go.
  done->release();
  // There is something to undo now, and the answer is still -1, so this answer must not be read as
  // "nothing to undo". "CanInterpret" with "History" is the question that tells.
  EXPECT_EQ(ask(flagged.controller, "CanInterpret", "Undo"), -1) << "asking never undoes";
  EXPECT_EQ(ask(flagged.controller, "CanInterpret", "History"), 1) << "something to show";
  EXPECT_EQ(ask(flagged.controller, "Interpret", "Undo"), 1);
  // The single action has moved from the undo side to the redo side. The two checks together show
  // that it was moved and not thrown away.
  EXPECT_EQ(processor->getUndoAction(), nullptr);
  EXPECT_NE(processor->getRedoAction(), nullptr);
  processor->lock(true);
  // The refused Redo leaves the action where it was, which the successful one after the unlock
  // depends on.
  EXPECT_EQ(ask(flagged.controller, "Interpret", "Redo"), -1) << "busy";
  processor->lock(false);
  EXPECT_EQ(ask(flagged.controller, "Interpret", "Redo"), 1);
  EXPECT_NE(processor->getUndoAction(), nullptr);
}

TEST(EditControllerViews, AToolbarOfHeightZeroGetsThirtyAndReplacesTheOldOne) {
  ToolSet set(new GEditController);
  auto* content = new UView(URect(0, 0, 400, 300), "content");
  auto* main = new UView(URect(0, 0, 400, 300), "main");
  content->addSubView(main);
  // Top and bottom are both 5, so the height is zero and has to be supplied. The left and top of 5
  // are not kept either: the bar is placed at the content view's corner.
  auto* flat = new UView(URect(5, 5, 80, 5), "flat");
  ASSERT_TRUE(set.controller->installToolbar(flat, content));
  EXPECT_EQ(flat->getRefCount(), 2) << "the content view holds one of its own";
  EXPECT_EQ(flat->getParent(), content);
  EXPECT_STREQ(flat->getName().text(), "__Toolbar__");
  const URect& frame = flat->getFrameRect();
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
  // The content view is 400 wide and the bar ends one short of that, at 399, although it was made
  // 75 wide.
  EXPECT_EQ(frame.right, 399);
  EXPECT_EQ(frame.bottom, 30);
  // Tied to the left and right edges, the bar follows the width of the content view and keeps its
  // height.
  EXPECT_EQ(flat->getAttachment(), uint32_t(UView::kAttachLeft | UView::kAttachRight));
  EXPECT_EQ(main->getFrameRect().top, 30) << "the other views moved down";

  auto* tall = new UView(URect(0, 0, 80, 44), "tall");
  ASSERT_TRUE(set.controller->installToolbar(tall, content));
  EXPECT_EQ(flat->getParent(), nullptr) << "the old toolbar is gone";
  EXPECT_EQ(flat->getRefCount(), 1) << "and released";
  EXPECT_EQ(tall->getFrameRect().bottom, 44);
  // The room of the old bar is given back before the new one is placed: the main view moves from
  // 30 to 44, not to 74.
  EXPECT_EQ(main->getFrameRect().top, 44);
  EXPECT_EQ(content->getSubViewCount(), 2);

  // A null toolbar takes the present one away and puts none in its place.
  ASSERT_TRUE(set.controller->installToolbar(nullptr, content));
  EXPECT_EQ(content->getSubViewCount(), 1);
  EXPECT_EQ(main->getFrameRect().top, 0) << "the gap closed";
  // Being removed from the content view took away the view's references, not the test's, so both
  // bars are released here.
  flat->release();
  tall->release();
  content->release();
}

TEST(EditControllerCopies, ACopyHoldsItsOwnProcessorToolValueAndUnits) {
  ThreeTools set;
  auto* processor = new GActionProcessor;
  // The controller takes over the reference from new. That is why the count is 2 with the copy and
  // back to 1 when the original has gone.
  set.controller->setActionProcessor(processor);
  set.start(2);
  auto* copy = static_cast<GEditController*>(set.controller->clone());
  EXPECT_EQ(processor->getRefCount(), 2);
  EXPECT_EQ(copy->getActionProcessor(), processor);
  EXPECT_NE(copy->getToolIndexValue(), set.controller->getToolIndexValue());
  EXPECT_EQ(copy->getToolIndexValue()->getValue(), 2);
  EXPECT_EQ(copy->getToolIndexValue()->getMax(), 2);
  ASSERT_EQ(copy->getUnits().getCount(), 1);
  GEditUnitController* unit = copy->getUnit(0);
  EXPECT_NE(unit, set.unit);
  // The copied unit must point at the copy. If it still pointed at the original, it would be left
  // with a released controller below.
  EXPECT_EQ(unit->getEditController(), copy);
  EXPECT_EQ(copy->getCurrentUnit(), unit);
  EXPECT_EQ(unit->getTools().getCount(), 3) << "the same tools, lent";
  EXPECT_EQ(unit->getTool(), set.unit->getTool());
  // The copy goes on by itself once the original is gone.
  set.controller->release();
  // The set's destructor releases what this pointer names, so it must name the copy now. The set's
  // unit belonged to the original, so the checks that follow use the copy's unit.
  set.controller = copy;
  EXPECT_EQ(processor->getRefCount(), 1);
  GAction next("Tool", "Next Tool");
  EXPECT_TRUE(copy->handleToolCommand(&next, false));
  // From index 2 the next tool wraps to 0. The copy moves its own value and its own unit's tool.
  EXPECT_EQ(copy->getToolIndexValue()->getValue(), 0);
  EXPECT_STREQ(unit->getTool()->getClassName(), "GSelectTool");
}

TEST(EditControllerViews, TheSkinsToolGroupHasAButtonPerToolBoundToTheToolIndex) {
  // Three tools with a hidden middle one show two rules at once: each tool has a subview, so
  // subview positions equal tool indices, and the hidden one takes up no column.
  HiddenMiddle set;
  UIDescriptionElement element("toolGroup");
  CmObject* made = set.controller->getHandler()->createView(&element, nullptr);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->isKindOf("URadioGroup"));
  auto* group = static_cast<UView*>(made);
  ASSERT_EQ(group->getSubViewCount(), 3);
  EXPECT_EQ(group->getSubView(0)->getFrameRect().left, 0);
  EXPECT_TRUE(group->getSubView(1)->getFrameRect().isEmpty()) << "not offered: no room";
  EXPECT_EQ(group->getSubView(1)->getFrameRect().left, 30);
  // The hidden button at position 1 also starts at 30 but is empty, so "B" takes the place
  // directly beside "A".
  EXPECT_EQ(group->getSubView(2)->getFrameRect().left, 30) << "the next column";
  EXPECT_EQ(static_cast<GToolButton*>(group->getSubView(2))->getTool(), set.tools[2]);
  // The group uses the controller's value object itself and not a copy, so choosing a button
  // changes the tool index directly.
  EXPECT_EQ(static_cast<UControl*>(made)->getValue(), set.controller->getToolIndexValue());
  made->release();
  UIDescriptionElement other("somethingElse");
  EXPECT_EQ(set.controller->getHandler()->createView(&other, nullptr), nullptr);
}

TEST(EditControllerMessages, ContextMenusListTheCommandsTheControllerTakes) {
  ThreeTools set;
  set.start(0);
  // The command manager is shared by the whole program, so the commands made here are removed
  // again at the end of the test.
  GCommandManager& commands = GCommandManager::get();
  commands.findOrCreateCommand("Tool", "Next Tool", nullptr);
  commands.findOrCreateCommand("Tool", "Previous Tool", nullptr);
  // "Hammer" has the right category but no tool of that name, and the "File" command has a known
  // name in the wrong category. Both must be left out, so the category and the name both count.
  commands.findOrCreateCommand("Tool", "Hammer", nullptr);
  commands.findOrCreateCommand("File", "Next Tool", nullptr);
  auto* menu = new UContextMenu;
  FMessage message("ContextMenu");
  message.setObject("ContextMenu", menu, false);
  EXPECT_EQ(set.controller->notify(message), 1);
  ASSERT_EQ(menu->getMenu()->countOwnItems(), 1);
  UMenu* tools = menu->getMenu()->getItem(0)->getSubMenu();
  ASSERT_NE(tools, nullptr) << "two commands of a category make a submenu";
  ASSERT_EQ(tools->countOwnItems(), 2) << "no \"Hammer\", no \"File\"";
  EXPECT_TRUE(tools->getItem(0)->getReceiver()->isKindOf("GCommand")) << "plain command items";
  menu->release();

  auto* none = new UContextMenu;
  FMessage quiet("ContextMenu");
  quiet.setObject("ContextMenu", none, false);
  // With the flag set the message is still answered with 1. Just the items are missing, so the
  // answer alone does not show whether the menu was filled.
  set.controller->setFlags(GEditController::kNoContextItems);
  EXPECT_EQ(set.controller->notify(quiet), 1);
  EXPECT_EQ(none->getItemCount(), 0);
  none->release();

  // The tools as items of the category "Tool", not-offered ones left out.
  set.tools[1]->setFlags(set.tools[1]->getFlags() | GTool::kNotOffered);
  auto* toolItems = new UContextMenu;
  set.controller->addToolMenuItems(*toolItems);
  ASSERT_EQ(toolItems->getMenu()->countOwnItems(), 2);
  auto* first = static_cast<GCommand*>(toolItems->getMenu()->getItem(0)->getReceiver());
  EXPECT_TRUE(first->is("Tool", "Select Tool"));
  // The title shown is "Line", although the tool's command is "Curve Tool" in the table of tool
  // commands. Titles and command names must not be mixed up.
  EXPECT_STREQ(toolItems->getMenu()->getItem(1)->getTitle(), "Line");
  toolItems->release();
  commands.removeCategory("Tool");
  commands.removeCommand("File", "Next Tool");
}

// A unit that counts its activations.
class ActivatedUnit : public GEditUnitController {
 public:
  void activate(bool on) override { seen.push_back(on); }
  std::vector<bool> seen;
};

TEST(EditControllerMessages, ActivationReachesTheUnitsOnly) {
  ToolSet set(new GEditController);
  auto* unit = new ActivatedUnit;
  set.controller->addUnit(unit);
  // The controller has a processor that could become the default one on activation, so the check
  // at the end is not empty: the default still stays null.
  set.controller->setActionProcessor(new GActionProcessor);
  FMessage on("MsgWindowOnActivate");
  on.setInt64("State", 1);
  FMessage off("MsgWindowOnActivate");
  off.setInt64("State", 0);
  EXPECT_EQ(set.controller->notify(on), 1);
  EXPECT_EQ(set.controller->notify(off), 1);
  EXPECT_EQ(unit->seen, (std::vector<bool>{true, false}));
  EXPECT_EQ(GUndoSettings::get().defaultActionProcessor, nullptr) << "no application to tell";
}

// A loaded skin whose tool-box strip is a bitmap of 41 x 121: the buttons step by 40 x 30.
class ToolBox : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkEditing();
    controller_ = window_test_support::makeController();
    controller_->setSystem(&system_);
    system_.cursor = UPoint(300, 300);
    const std::string text =
        "<skin><resources><bitmap name=\"bmOnOffButtonToolBox\" path=\"box.bmp\"/></resources></skin>";
    UIDescriptionReader reader(text.data(), int(text.size()));
    reader.parse(nullptr);
    ASSERT_EQ(reader.getError(), 0);
    // The description outlives the reader, which is a local here. The fixture releases it in
    // TearDown.
    skin_ = reader.detachDescription(false);
    // The strip is made in memory and set on the element, so the path in the skin text need not
    // name a real file. The element keeps its own reference, and the local one is released.
    UBitmap* strip = UBitmap::createDibSection(41, 121);
    skin_->findBitmapElement("bmOnOffButtonToolBox")->setBitmap(strip);
    strip->release();
    UIDescription::setLoaded(skin_);
  }
  void TearDown() override {
    // The loaded description is a static pointer, so it is cleared before the skin behind it is
    // released. The skin may be null when SetUp stopped at its ASSERT.
    UIDescription::setLoaded(nullptr);
    if (skin_) skin_->release();
    controller_->setSystem(nullptr);
    controller_.reset();
    window_test_support::deletePlacement();
  }
  // The button frames of the tool box for that many tool classes.
  std::vector<URect> boxFor(int count) {
    ToolSet set(new GEditController);
    auto* unit = new GEditUnitController;
    // Each tool gets a class name of its own, "T0", "T1" and so on. Equal names would be counted
    // as one tool and give too few buttons.
    for (int i = 0; i < count; ++i) unit->addTool(set.keep(new NamedTool("T" + std::to_string(i))));
    set.controller->addUnit(unit);
    auto* box = new GToolPopup(set.controller, false);
    box->addRef();  // the window's own reference goes when it closes
    std::vector<URect> frames;
    // The frames are copied while the box is open, so the caller does not depend on what closing
    // does to the subviews.
    for (int i = 0; i < box->getSubViewCount(); ++i) frames.push_back(box->getSubView(i)->getFrameRect());
    // The box is visible without a call to open, so making one is enough to show it.
    EXPECT_TRUE(box->isVisible());
    box->close();
    box->release();
    return frames;
  }

  window_test_support::FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UIDescription* skin_ = nullptr;
};

TEST_F(ToolBox, NineToolsMakeFiveColumnsOfTwoRowsAndThreeToolsFourColumnsOfOne) {
  struct Case {
    int tools;
    int columns;
    int rows;
  };
  for (const Case& c : {Case{9, 5, 2}, Case{3, 4, 1}, Case{8, 4, 2}, Case{12, 6, 2}}) {
    SCOPED_TRACE(c.tools);
    const std::vector<URect> frames = boxFor(c.tools);
    ASSERT_EQ(int(frames.size()), c.tools);
    int columns = 0;
    int rows = 0;
    for (int i = 0; i < c.tools; ++i) {
      const URect& frame = frames[size_t(i)];
      // The buttons fill row by row. With nine tools in five columns, button 7 is in column 2 of
      // row 1, at left 80 and top 30.
      EXPECT_EQ(frame.left, (i % c.columns) * 40) << i;
      EXPECT_EQ(frame.top, (i / c.columns) * 30) << i;
      columns = std::max(columns, frame.left / 40 + 1);
      rows = std::max(rows, frame.top / 30 + 1);
    }
    EXPECT_EQ(rows, c.rows);
    // A row may have more room than there are tools: three tools are laid out for four columns but
    // reach only the third, so min(4, 3) = 3 is expected.
    EXPECT_EQ(columns, std::min(c.columns, c.tools));
  }
}

TEST_F(ToolBox, WithoutTheSkinBitmapTheBoxStaysEmpty) {
  UIDescription::setLoaded(nullptr);
  // boxFor also checks that the box is visible, so without the skin it still opens, with no
  // buttons in it.
  EXPECT_TRUE(boxFor(3).empty());
}

TEST_F(ToolBox, AButtonChangeAsksTheControllerToSelectThatTool) {
  ThreeTools set;
  set.start(0);
  auto* box = new GToolPopup(set.controller, false);
  box->addRef();
  ASSERT_EQ(box->getSubViewCount(), 3);
  auto* button = static_cast<GToolButton*>(box->getSubView(2));
  EXPECT_EQ(button->getTool(), set.tools[2]);
  box->update(button->getValue(), 1);  // what a changed button value tells its target
  // The selection is posted and not made inside update, so messages must be pumped before it
  // shows. The wait ends as soon as the index is 2, and the check below reports it if it never
  // came.
  window_test_support::pumpUntil(*controller_, [&] { return set.selected() == 2; }, 200);
  EXPECT_EQ(set.selected(), 2) << "\"Select Tool\" posted with the button's index";
  EXPECT_STREQ(set.unit->getTool()->getClassName(), "GLineTool");
  box->close();
  box->release();
}

TEST_F(ToolBox, ARightClickWithShiftOpensTheToolBoxWhileThePreferenceIsOff) {
  ThreeTools set;
  set.start(0);
  FMessage plain("RightMouseClick");
  EXPECT_EQ(set.controller->notify(plain), 0) << "no keys and the preference off: not taken";
  EXPECT_EQ(UDesktop::get().getFront(UWindow::kPopupPlane), nullptr);
  controller_->setModifiers(1);
  FMessage shifted("RightMouseClick");
  EXPECT_EQ(set.controller->notify(shifted), 1);
  // The modifiers stay set until they are changed, so they are cleared before the next step.
  controller_->setModifiers(0);
  UWindow* box = UDesktop::get().getFront(UWindow::kPopupPlane);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isKindOf("GToolPopup"));
  EXPECT_EQ(box->getSubViewCount(), 3);
  // Closing is enough here: this test took no reference, and the window's own goes when it closes.
  box->close();
}

TEST_F(ToolBox, AReleaseOverAButtonSelectsItsToolAndClosesTheBox) {
  ThreeTools set;
  set.start(0);
  auto* box = new GToolPopup(set.controller, true);
  box->addRef();
  EXPECT_EQ(set.controller->getRefCount(), 2) << "the box holds the controller it tells";
  ASSERT_EQ(box->getSubViewCount(), 3);
  UView* third = box->getSubView(2);
  // A reference into the button, so it is used before the release closes the box. The third button
  // starts at (80, 0), so the click lands at (85, 5), in the box's coordinates.
  const URect& frame = third->getFrameRect();
  EXPECT_TRUE(box->onMouseUp(UPoint(frame.left + 5, frame.top + 5)));
  EXPECT_FALSE(box->isVisible()) << "closed by the release";
  // The tool changes after the box has closed, through a posted message. The test's extra
  // reference keeps the box object valid until it is released below.
  window_test_support::pumpUntil(*controller_, [&] { return set.selected() == 2; }, 200);
  EXPECT_EQ(set.selected(), 2);
  box->release();
  EXPECT_EQ(set.controller->getRefCount(), 1);
}

// Records the updates a tool button's value target gets.
class UpdateRecorder : public CmObject {
 public:
  // The sender is kept as a plain pointer without a reference, so it is good for comparing and
  // must not be used once the sender may be gone.
  void update(CmObject* sender, int32_t hint) override { seen.push_back({sender, hint}); }
  std::vector<std::pair<CmObject*, int32_t>> seen;
};

TEST_F(ToolBox, TheCurrentToolsButtonOffersItsOptionsAndTellsTheValuesTarget) {
  menu_seam::TrackSeam seam;
  // The seam takes the place of the real menu, which would wait for a user. It is a local, so it
  // has to be uninstalled before the test ends.
  FModalSeam::install(&seam);
  auto* tool = new GDrawTool;
  tool->addOption("fine", 10, nullptr, nullptr);
  // An option without a name still takes up a line, an empty one, so menu positions and option
  // indices stay the same.
  tool->addOption(nullptr, 20, nullptr, nullptr);
  tool->addOption("broad", 30, nullptr, nullptr);
  UpdateRecorder target;
  auto* value = new UIntValue(0, 1);
  // Mouse down on the button of the current tool opens its options, and a value of 1 is what makes
  // it the current one.
  value->setValue(1);  // the current tool's button
  value->setTarget(&target, 7, false);
  auto* button = new GToolButton(URect(0, 0, 30, 30), nullptr, tool, 0, value);
  value->release();
  EXPECT_EQ(tool->getRefCount(), 2) << "the button holds the tool";
  EXPECT_STREQ(button->getName().text(), "Draw");
  seam.choose = 2;
  EXPECT_TRUE(button->onMouseDown(UPoint(5, 5)));
  ASSERT_EQ(seam.shown.size(), 1u);
  EXPECT_EQ(seam.shown[0], (menu_seam::Texts{"*fine", "", "broad"}));
  EXPECT_EQ(tool->getOptionIndex(), 2);
  ASSERT_EQ(target.seen.size(), 1u);
  // The target hears from the tool and not from the value it was set on, so a target must look at
  // the sender before using it.
  EXPECT_EQ(target.seen[0].first, tool);
  EXPECT_EQ(target.seen[0].second, 1);
  seam.choose = 2;  // the current one again: nothing to tell
  button->onMouseDown(UPoint(5, 5));
  EXPECT_EQ(target.seen.size(), 1u);
  button->release();
  EXPECT_EQ(tool->getRefCount(), 1);
  tool->release();
  FModalSeam::install(nullptr);
}

// A unit with a title whose main view is its edit frame.
class TitledUnit : public GEditUnitController {
 public:
  // The frame is made with this unit, and createWindow is expected to use it as the unit's frame
  // and not to make a second one.
  UView* createMainView(const URect& rect) override { return new GEditFrame(rect, this); }
  bool getTitle(CmTextBase& text) override {
    text.assign("Score");
    return true;
  }
};

TEST_F(ToolBox, TheEditorWindowHoldsTheContentViewAndTheUnitsFrame) {
  ToolSet set(new GEditController);
  auto* unit = new TitledUnit;
  set.controller->addUnit(unit);
  UWindow* window = set.controller->createWindow(URect(100, 100, 600, 500), 0);
  ASSERT_NE(window, nullptr);
  // The unit's title names both the window and the content view, so "Score" is expected twice.
  EXPECT_STREQ(window->getName().text(), "Score");
  EXPECT_EQ(window->getController(), set.controller);
  ASSERT_EQ(window->getSubViewCount(), 1);
  UView* content = window->getSubView(0);
  EXPECT_TRUE(content->isKindOf("UBaseView"));
  EXPECT_STREQ(content->getName().text(), "Score");
  ASSERT_EQ(content->getSubViewCount(), 1);
  EXPECT_EQ(content->getSubView(0), unit->getFrame()) << "the main view became the unit's frame";
  // Attached on all sides, the frame follows the content view when the window is resized.
  EXPECT_EQ(unit->getFrame()->getAttachment(), uint32_t(UView::kAttachMask));
  EXPECT_EQ(unit->getFrame()->getEditController(), set.controller);
  const URect& limits = window->getSizeLimits();
  EXPECT_EQ(limits.left, 300);
  const URect screen = UDesktop::getScreenRect();
  // The product is cut to a whole number, as the expected value must be: a screen 1365 wide gives
  // 2047.5 and so 2047.
  EXPECT_EQ(limits.right, int32_t(screen.getWidth() * 1.5));
  CmText key;
  window->getStateKey(key);
  // TitledUnit does not override getClassName, so the name of its base class is the key. The title
  // "Score" plays no part in it.
  EXPECT_STREQ(key.text(), "GEditUnitController") << "the unit's settings name: its class name";
  window->close();
  window->release();
}

TEST(ModalException, WindowsTakeMouseInputDuringAModalRunOnlyWhileTheFlagIsSet) {
  window_test_support::FakeSystem system;
  auto controller = window_test_support::makeController();
  controller->setSystem(&system);
  // Counts the mouse releases that reach the window, so a release that was held back shows as an
  // unchanged number.
  struct Counting : UWindow {
    explicit Counting(const URect& frame) : UWindow(frame, "plain", kDocumentPlane) {}
    bool onMouseUp(const UPoint&) override {
      ++ups;
      return true;
    }
    int ups = 0;
  };
  auto* plain = new Counting(URect(100, 100, 300, 300));
  plain->open();
  auto* modal = new UWindow(URect(500, 100, 600, 200), "modal", UWindow::kDocumentPlane);
  modal->open();
  controller->beginModalWindow(modal);
  // The point lies in the plain window, which covers 100 to 300, and outside the modal one, which
  // starts at 500. Only the modal state can hold the release back.
  const UPoint inside(150, 150);
  // The call returns the setting it replaces, not the new one. Here it shows that the flag was off
  // at the start, and the same call further down must answer true.
  EXPECT_FALSE(UWindow::setModalExceptionFlag(false));
  controller->dispatchMouseUp(inside);
  EXPECT_EQ(plain->ups, 0) << "held back by the modal window";
  EXPECT_FALSE(UWindow::setModalExceptionFlag(true));
  EXPECT_TRUE(UWindow::isModalExceptionFlag());
  controller->dispatchMouseUp(inside);
  EXPECT_EQ(plain->ups, 1);
  EXPECT_TRUE(UWindow::setModalExceptionFlag(false));
  controller->dispatchMouseUp(inside);
  EXPECT_EQ(plain->ups, 1);
  // After the modal run ends the plain window gets its input again with the flag off. The flag is
  // shared by all windows and is left off for later tests.
  controller->endModalWindow(modal);
  controller->dispatchMouseUp(inside);
  EXPECT_EQ(plain->ups, 2);
  modal->close();
  modal->release();
  plain->close();
  plain->release();
  controller->setSystem(nullptr);
  controller.reset();
  window_test_support::deletePlacement();
}

}  // namespace edit_controller_tests
