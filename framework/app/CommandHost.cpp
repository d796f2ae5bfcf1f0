/*
 * Lets a component's ICommandHandler sit in the manager's handler list as a CmObject. notify takes
 * the GAction out of the message, passes its category and name to the handler and turns the result
 * into 1, -1 or 0. The wrapper holds one reference to the handler from construction to
 * destruction.
 */
#include "framework/app/CommandHost.h"

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/io/Message.h"

const FUID ICommandHost::kIid(0x5D1C7A40, 0x3B2E4F19, 0x8A6D2C71, 0xE40B9F53);
const FUID ICommandHandler::kIid(0x7E2A94C3, 0x11D84B6A, 0xB03F5E28, 0x9C4D1A07);
const FUID ICommandEditorHandler::kIid(0x2C95E8B1, 0x6F4A4D3C, 0x91B7A0E4, 0x3D58C2F6);

GPlugCommandHandler::GPlugCommandHandler(ICommandHandler* handler) : handler_(handler) {
  if (handler_) handler_->addRefThunk();
}

GPlugCommandHandler::GPlugCommandHandler(const GPlugCommandHandler& other)
    : CmObject(), handler_(other.handler_) {
  if (handler_) handler_->addRefThunk();
}

GPlugCommandHandler::~GPlugCommandHandler() {
  if (handler_) handler_->releaseThunk();
}

int GPlugCommandHandler::notify(FMessage& message) {
  if (!handler_) return 0;
  CmObject* object = message.getObject("Action");
  if (!object || !object->isKindOf("GAction")) return 0;
  auto* action = static_cast<GAction*>(object);
  const bool checking = message.isName("CanInterpret");
  if (checking || message.isName("Interpret")) {
    const FResult result =
        handler_->interpretCommand(action->getCategory(), action->getName(), checking);
    // E_FAIL must stay apart from "not its own": -1 ends the manager's dispatch as a refusal,
    // while 0 lets the next handler be asked.
    return result == kResultOk ? 1 : result == kResultFail ? -1 : 0;
  }
  if (message.isName("EditorCanInterpret")) {
    void* editor = nullptr;
    if (handler_->queryInterface(ICommandEditorHandler::kIid, &editor) != kResultOk || !editor)
      return 0;
    auto* e = static_cast<ICommandEditorHandler*>(editor);
    const FResult result = e->editorCanInterpret(action->getCategory(), action->getName());
    // Gives back the reference that queryInterface took; handler_ keeps its own.
    e->releaseThunk();
    return result == kResultOk ? 1 : 0;
  }
  return 0;
}

namespace {

FUnknown* commandHost() {
  GCommandManager* manager = GCommandManager::instance();
  // Uses instance(), not get(), so asking for the interface does not create a manager.
  return manager ? static_cast<ICommandHost*>(manager) : nullptr;
}

}  // namespace

void registerCommandHostClass() { registerClass(ICommandHost::kIid, &commandHost); }
