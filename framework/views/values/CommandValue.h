// UCommandManager: the seam to the application's command table (answers nothing until one
// is installed). GCommandValue: a switch whose target is a command.
#pragma once

#include "framework/views/values/Value.h"

class UCommandManager {
 public:
  // The command object (a "GCommand") of that category and name, not counted; null when none.
  virtual CmObject* findCommand(const char* category, const char* name) = 0;

  static UCommandManager* instance();            // null until the application installs one
  static void install(UCommandManager* manager);  // null uninstalls

 protected:
  ~UCommandManager() = default;
};

// The command of that category and name, or null.
CmObject* findCommand(const char* category, const char* name);

class GCommandValue : public UValue {
  CM_CLASS(GCommandValue, UValue)
 public:
  GCommandValue() = default;
  explicit GCommandValue(CmObject* command) { setTarget(command, 0, false); }
  GCommandValue(const char* category, const char* name)
      : GCommandValue(findCommand(category, name)) {}
  GCommandValue(const GCommandValue& other) = default;
  CmObject* clone() const override { return new GCommandValue(*this); }

  // The target when it is a "GCommand", else null.
  CmObject* getCommand() const;
};
