// ICommandHost: the command manager's interface for components (register, list, fire and test
// commands, install handlers). ICommandHandler / ICommandEditorHandler: what a component's
// handler offers. GPlugCommandHandler: a component's handler in the manager's handler list.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

constexpr FResult kResultFail = int32_t(0x80004005u);        // E_FAIL
constexpr FResult kResultInvalidArg = int32_t(0x80070057u);  // E_INVALIDARG
constexpr FResult kResultNotImpl = int32_t(0x80004001u);     // E_NOTIMPL

class ICommandHandler : public FUnknown {
 public:
  static const FUID kIid;
  // 0 handled (or possible), E_FAIL refused, anything else not its own.
  virtual FResult FW_COMCALL interpretCommand(const char* category, const char* name,
                                              bool checkOnly) = 0;

 protected:
  ~ICommandHandler() = default;
};

class ICommandEditorHandler : public FUnknown {
 public:
  static const FUID kIid;
  // 0 when the handler's editor takes the command.
  virtual FResult FW_COMCALL editorCanInterpret(const char* category, const char* name) = 0;

 protected:
  ~ICommandEditorHandler() = default;
};

class ICommandHost : public FUnknown {
 public:
  static const FUID kIid;
  virtual FResult FW_COMCALL registerCommand(const char* category, const char* name) = 0;
  virtual FResult FW_COMCALL unregisterCommand(const char* category, const char* name) = 0;
  virtual FResult FW_COMCALL addCommandHandler(ICommandHandler* handler) = 0;
  virtual FResult FW_COMCALL removeCommandHandler(ICommandHandler* handler) = 0;
  // Any thread; from another one it posts and answers 0 at once.
  virtual FResult FW_COMCALL executeCommand(const char* category, const char* name) = 0;
  virtual FResult FW_COMCALL canExecuteCommand(const char* category, const char* name) = 0;
  virtual int32_t FW_COMCALL countCommandCategories() = 0;
  virtual FResult FW_COMCALL getCategoryName(int32_t index, const char** name) = 0;
  virtual int32_t FW_COMCALL getCategoryIndex(const char* name) = 0;
  virtual FResult FW_COMCALL getCategoryTitle(int32_t index, const char** title) = 0;
  virtual int32_t FW_COMCALL countCommands(int32_t categoryIndex) = 0;
  virtual FResult FW_COMCALL getCommandName(int32_t categoryIndex, int32_t commandIndex,
                                            const char** name) = 0;
  virtual FResult FW_COMCALL getCommandTitle(int32_t categoryIndex, int32_t commandIndex,
                                             const char** title) = 0;
  virtual int32_t FW_COMCALL getCommandIndex(int32_t categoryIndex, const char* name) = 0;
  virtual FResult FW_COMCALL getEditorSelection(const char** category, const char** name) = 0;

 protected:
  ~ICommandHost() = default;
};

class GPlugCommandHandler : public CmObject {
  CM_CLASS_NAME(GPlugCommandHandler, CmObject)
 public:
  explicit GPlugCommandHandler(ICommandHandler* handler);  // takes its own reference
  GPlugCommandHandler(const GPlugCommandHandler& other);
  ~GPlugCommandHandler() override;
  CmObject* clone() const override { return new GPlugCommandHandler(*this); }

  // "Interpret"/"CanInterpret": 0 gives 1, E_FAIL -1, else 0. "EditorCanInterpret": 1 when
  // the editor interface answers 0.
  int notify(FMessage& message) override;
  ICommandHandler* getHandler() const { return handler_; }

 private:
  ICommandHandler* handler_;
};

// Publishes the command-host interface in the host class list (null before the manager).
void registerCommandHostClass();
