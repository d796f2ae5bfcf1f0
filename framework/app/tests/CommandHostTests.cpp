// The command manager's interface for components: listing, result codes, handlers and
// execution from other threads.
#include <gtest/gtest.h>

#include <thread>

#include "CommandFixtures.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/io/Messenger.h"

namespace command_host_tests {

using command_fixtures::CommandTest;
using command_fixtures::Handler;
using Log = std::vector<std::string>;

// A component's handler: answers from a table by command name; optionally an editor interface.
class PlugHandler : public ICommandHandler, public ICommandEditorHandler {
 public:
  // Offers the editor interface only while withEditor is set; any other request gets a null
  // pointer and kNoInterface. A successful query adds a reference that the caller has to release.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (id == ICommandEditorHandler::kIid && withEditor) {
      *object = static_cast<ICommandEditorHandler*>(this);
      addRefThunk();
      return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  // The count is only recorded and nothing is deleted at zero, so a handler can live on the test's
  // stack.
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++refs); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(--refs); }
  // Logs the kind of call and the name, for example "check:Go" or "do:Go"; the category is left
  // out. Both kinds get the same answer.
  FResult FW_COMCALL interpretCommand(const char*, const char* name, bool checkOnly) override {
    calls.push_back(std::string(checkOnly ? "check:" : "do:") + name);
    return answer;
  }
  FResult FW_COMCALL editorCanInterpret(const char*, const char*) override { return editor; }

  // Starts at 1 for the test itself: it is 2 while the handler is registered and 1 again after
  // removal.
  int refs = 1;
  FResult answer = kResultOk;
  FResult editor = kResultOk;
  bool withEditor = false;
  std::vector<std::string> calls;
};

class CommandHost : public CommandTest {
 protected:
  // Narrows the manager to the interface, so calls go through what a component sees.
  ICommandHost& host() { return manager(); }
};

TEST_F(CommandHost, IsPublishedAndListsCategoriesAndCommands) {
  void* found = nullptr;
  ASSERT_EQ(manager().queryInterface(ICommandHost::kIid, &found), kResultOk);
  EXPECT_EQ(found, static_cast<ICommandHost*>(&manager()));
  runDeferredRegistrations();
  // The lookup hands out the one global manager, not a new object. Both sides are compared as
  // FUnknown pointers, because a base class pointer may differ from the object's own address.
  EXPECT_EQ(createHostObject(ICommandHost::kIid), static_cast<FUnknown*>(&host()));
  EXPECT_EQ(host().registerCommand("Plug", "Go"), kResultOk);
  EXPECT_FALSE(manager().findCommand("Plug", "Go")->canHide());
  // Added through the manager and not the host, yet listed in the same category: "Go" has index 0
  // and "Stop" index 1.
  command("Plug", "Stop");
  const char* text = nullptr;
  EXPECT_EQ(host().countCommandCategories(), 1);
  EXPECT_EQ(host().getCategoryIndex("Plug"), 0);
  EXPECT_EQ(host().getCategoryIndex("Absent"), -1);
  EXPECT_EQ(host().getCategoryName(0, &text), kResultOk);
  EXPECT_STREQ(text, "Plug");
  EXPECT_EQ(host().getCategoryTitle(0, &text), kResultOk);
  EXPECT_EQ(host().countCommands(0), 2);
  EXPECT_EQ(host().countCommands(5), -1);
  EXPECT_EQ(host().getCommandName(0, 1, &text), kResultOk);
  EXPECT_STREQ(text, "Stop");
  EXPECT_EQ(host().getCommandTitle(0, 0, &text), kResultOk);
  EXPECT_STREQ(text, "Go");
  EXPECT_EQ(host().getCommandIndex(0, "Stop"), 1);
  EXPECT_EQ(host().getCommandIndex(0, "Absent"), -1);
  // Bad indexes and null out-pointers.
  EXPECT_EQ(host().getCategoryName(3, &text), kResultInvalidArg);
  EXPECT_EQ(host().getCategoryName(0, nullptr), kResultInvalidArg);
  EXPECT_EQ(host().getCommandName(0, 9, &text), kResultInvalidArg);
  // An unknown name in a valid category gives -1, as above, while a bad category index gives
  // kResultInvalidArg. countCommands() differs and answers -1 for a bad index.
  EXPECT_EQ(host().getCommandIndex(9, "Go"), kResultInvalidArg);
  const char* category = nullptr;
  // SetUp has cleared the selection, and having none is reported as kResultFalse, apart from the
  // invalid argument for a null pointer below.
  EXPECT_EQ(host().getEditorSelection(&category, &text), kResultFalse);
  manager().setEditorSelection("Plug", "Go");
  EXPECT_EQ(host().getEditorSelection(&category, &text), kResultOk);
  EXPECT_STREQ(category, "Plug");
  EXPECT_EQ(host().getEditorSelection(nullptr, &text), kResultInvalidArg);
  EXPECT_EQ(host().unregisterCommand("Plug", "Go"), kResultOk);
  EXPECT_EQ(manager().findCommand("Plug", "Go"), nullptr);
}

TEST_F(CommandHost, ResultCodesOfExecution) {
  Handler handler(log, "handler");
  int answer = 1;
  // Captures answer by reference, so each round of the loop changes what the handler returns.
  handler.onInterpret = [&](GAction&) { return answer; };
  addHandler(&handler);
  struct Case {
    int answer;
    FResult result;
  };
  for (Case c : {Case{1, kResultOk}, Case{-1, kResultFail}, Case{0, kResultFalse}}) {
    answer = c.answer;
    EXPECT_EQ(host().executeCommand("Plug", "Temporary"), c.result) << c.answer;
  }
  EXPECT_EQ(manager().findCommand("Plug", "Temporary"), nullptr);  // made for the call only
  // The last round left answer at 0, but a check does not run the callback; it gets the handler's
  // default of 1, hence kResultOk. The command need not be registered for this.
  EXPECT_EQ(host().canExecuteCommand("Plug", "Temporary"), kResultOk);
  manager().removeHandler(&handler);
  EXPECT_EQ(host().canExecuteCommand("Plug", "Temporary"), kResultFalse);
}

TEST_F(CommandHost, ComponentHandlersAnswerLikeWindows) {
  PlugHandler plug;
  ASSERT_EQ(host().addCommandHandler(&plug), kResultOk);
  EXPECT_EQ(plug.refs, 2);
  GAction action("Plug", "Go");
  struct Case {
    FResult answer;
    int interpreted;
  };
  // The reverse of the mapping for executeCommand(): a component's result code becomes 1, -1 or 0,
  // the numbers a window or handler returns from notify().
  for (Case c : {Case{kResultOk, 1}, Case{kResultFail, -1}, Case{kResultFalse, 0}}) {
    plug.answer = c.answer;
    EXPECT_EQ(manager().interpret(&action), c.interpreted) << c.answer;
  }
  plug.answer = kResultOk;
  EXPECT_TRUE(manager().canInterpret(&action));
  EXPECT_EQ(plug.calls.back(), "check:Go");
  // The editor question goes to the handler that offers an editor interface.
  FMessage request("CanInterpret");
  request.setObject("Action", &action, false);
  // False although the handler's ordinary answer is kResultOk: without an editor interface it has
  // no say in this question.
  EXPECT_FALSE(manager().editorCanInterpret(request));
  plug.withEditor = true;
  EXPECT_TRUE(manager().editorCanInterpret(request));
  plug.editor = kResultFalse;
  EXPECT_FALSE(manager().editorCanInterpret(request));
  EXPECT_EQ(plug.refs, 2);  // the editor interface was released again
  EXPECT_EQ(host().removeCommandHandler(&plug), kResultOk);
  EXPECT_EQ(plug.refs, 1);
  // Removing a handler that is no longer registered is reported as kResultFalse and leaves its
  // count alone.
  EXPECT_EQ(host().removeCommandHandler(&plug), kResultFalse);
}

TEST_F(CommandHost, ExecutionFromAWorkerFiresOnTheMainThread) {
  Handler handler(log, "handler");
  std::thread::id firedOn;
  handler.onInterpret = [&](GAction&) {
    firedOn = std::this_thread::get_id();
    return 1;
  };
  addHandler(&handler);
  // One command is registered and the other is not, since a worker may ask for either.
  command("Plug", "Known");
  FResult known = -1, unknown = -1;
  std::thread worker([&] {
    known = host().executeCommand("Plug", "Known");
    unknown = host().executeCommand("Plug", "Unknown");
  });
  // The join makes it valid to read both results and the log here, as the worker can no longer
  // write to them.
  worker.join();
  EXPECT_EQ(known, kResultOk);
  // On a worker kResultOk means that the command was accepted, not that it ran; no handler has
  // been asked yet.
  EXPECT_EQ(unknown, kResultOk);
  EXPECT_TRUE(log.empty());  // nothing ran on the worker
  // Runs the waiting commands on the calling thread, in the order the worker asked for them.
  FMessenger::instance()->dispatch();
  EXPECT_EQ(log, (Log{"handler:Interpret:Known", "handler:Interpret:Unknown"}));
  EXPECT_EQ(firedOn, std::this_thread::get_id());
}

}  // namespace command_host_tests
