// GCommand: a named thing the user invokes (menu item, key, bound button); firing builds a
// GAction and hands it to the command manager's dispatch. GMacroCommand: a sequence of
// commands fired as one undo step. GCommandCategory: the commands of one category.
// KeyCodeList: the default keys of a command.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/views/KeyCode.h"

class FMessage;

class KeyCodeList {
 public:
  void append(const UKeyCode& key) { keys_.push_back(key); }
  int count() const { return int(keys_.size()); }
  // The zero key outside 0..count-1.
  const UKeyCode& at(int index) const;
  bool removeAt(int index);
  // The index of the first key equal to key (UKeyCode::equals), -1 when none.
  int find(const UKeyCode& key) const;
  bool contains(const UKeyCode& key) const { return find(key) >= 0; }
  int countEqual(const UKeyCode& key) const;
  void clear() { keys_.clear(); }

 private:
  std::vector<UKeyCode> keys_;
  UKeyCode zero_;
};

class GCommand : public CmObject {
  CM_CLASS(GCommand, CmObject)
 public:
  static constexpr uint32_t kVisible = 0x1;
  static constexpr uint32_t kHideable = 0x2;

  GCommand() : GCommand("", "", static_cast<const char*>(nullptr)) {}
  // A null title takes the translated name.
  GCommand(const char* category, const char* name, const char* title);
  GCommand(const char* category, const char* name, const UKeyCode& key);
  GCommand(const GCommand& other);
  CmObject* clone() const override { return new GCommand(*this); }

  // The packed key that triggered it (0 otherwise). 1 performed or deferred, 0 nobody took
  // it, -1 refused.
  virtual int fire(uint32_t keyCode);
  // Whether someone would take it now; message is the menu's query or null.
  virtual bool canFire(FMessage* message);
  virtual bool canHide();

  // "MenuSelect" fires, "MenuCanSelect" answers 1 or -1.
  int notify(FMessage& message) override;
  // A bound value switched on fires the command.
  void update(CmObject* sender, int32_t hint) override;

  const CmText& getCategory() const { return category_; }
  const CmText& getName() const { return name_; }
  const CmText& getTitle() const { return title_; }
  void setName(const char* name) { name_.assign(name); }
  void setTitle(const char* title) { title_.assign(title); }
  bool isVisible() const { return (flags_ & kVisible) != 0; }
  void setVisible(bool on) { setFlag(kVisible, on); }
  void setHideable(bool on) { setFlag(kHideable, on); }
  uint32_t getFlags() const { return flags_; }
  int countDefaultKeys() const { return defaultKeys_.count(); }
  const UKeyCode& getDefaultKey(int index) const { return defaultKeys_.at(index); }
  void addDefaultKey(const UKeyCode& key);
  // Category, name, title, default keys and flags.
  void assign(const GCommand& other);
  bool is(const char* category, const char* name) const;

  // A copy of the last command fired (not "File" commands nor "Key Commands").
  static GCommand& getLastCommand();
  // Every command except "Edit"/"Undo" and "Edit"/"Redo".
  static bool canBeInMacro(const char* category, const char* name);

  // The application's usage profile: each fire is counted with the label "GCommandFire-" and
  // the category, the command name as group and the count 1. None until the application
  // installs its counter (null uninstalls).
  using UsageCounter = void (*)(const char* label, const char* group, int32_t count);
  static void setUsageCounter(UsageCounter counter);

 protected:
  // Steps shared with the macro: lastCommand and the visibility test; false when refused.
  bool beginFire();

 private:
  void setFlag(uint32_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }

  CmText category_;
  CmText name_;
  CmText title_;
  KeyCodeList defaultKeys_;
  uint32_t flags_ = kVisible | kHideable;
};

class GMacroCommand : public GCommand {
  CM_CLASS(GMacroCommand, GCommand)
 public:
  static constexpr const char* kCategory = "Macro";

  GMacroCommand() : GMacroCommand("", static_cast<const char*>(nullptr)) {}
  GMacroCommand(const char* name, const char* title) : GCommand(kCategory, name, title) {}
  GMacroCommand(const char* name, const UKeyCode& key) : GCommand(kCategory, name, key) {}
  GMacroCommand(const GMacroCommand& other) = default;
  CmObject* clone() const override { return new GMacroCommand(*this); }

  // One undo step of all its commands; -1 when it is already firing (a macro naming itself).
  int fire(uint32_t keyCode) override;
  bool canFire(FMessage* message) override;

  // The commands are not owned (their categories own them).
  void appendCommand(GCommand* command) { commands_.push_back(command); }
  void insertCommand(int index, GCommand* command);
  bool removeCommandAt(int index);
  bool removeCommand(GCommand* command);
  // Looked up or created through the command manager, then appended; null when refused.
  GCommand* addCommand(const char* category, const char* name, const char* title);
  bool removeCommand(const char* category, const char* name);
  int countCommands() const { return int(commands_.size()); }
  GCommand* getCommand(int index) const;
  // True when it names the command directly or through another macro.
  bool refersTo(const GCommand* command) const;

 private:
  std::vector<GCommand*> commands_;
  bool firing_ = false;
};

class GCommandCategory : public CmObject {
  CM_CLASS(GCommandCategory, CmObject)
 public:
  GCommandCategory() : GCommandCategory("") {}
  explicit GCommandCategory(const char* name);
  GCommandCategory(const GCommandCategory&) = delete;
  ~GCommandCategory() override;  // releases the commands

  const CmText& getName() const { return name_; }
  const CmText& getTitle() const { return title_; }
  int countCommands() const { return int(commands_.size()); }
  GCommand* getCommand(int index) const;
  GCommand* findCommand(const char* name) const;
  int indexOf(const char* name) const;
  // Takes over the caller's reference.
  void append(GCommand* command) { commands_.push_back(command); }
  // Takes the command out (the caller gets its reference); false when absent.
  bool take(GCommand* command);
  const std::vector<GCommand*>& commands() const { return commands_; }

 private:
  CmText name_;
  CmText title_;
  std::vector<GCommand*> commands_;
};
