// The stored forms of the key-command table: the settings file "Key Commands" (categories with
// their commands' keys, and the macros) and the legacy binary "Key Commands.bin".
#include <windows.h>

#include "framework/app/CommandManager.h"
#include "framework/app/Translation.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Persistence.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/SettingsFile.h"
#include "framework/views/Controller.h"

namespace {

constexpr const char* kFileName = "Key Commands";
constexpr const char* kRootName = "KeyCommands";

// The key text written to and read from the file: untranslated names.
void keyText(const UKeyCode& key, CmTextBase& out) { key.toString(out, false, false); }

}  // namespace

// ---- GKeyCommand's record

bool GKeyCommand::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  // The field order must match writeBinary: category, name, signed character byte, key number
  // byte, modifier byte. The key is set after all five reads succeed, so a short record leaves it
  // unchanged.
  int8_t character = 0;
  uint8_t keyNumber = 0, modifiers = 0;
  if (!category_.readFromStream(*stream) || !commandName_.readFromStream(*stream) ||
      !stream->readInt8(character) || !stream->readUInt8(keyNumber) ||
      !stream->readUInt8(modifiers))
    return false;
  setKey(UKeyCode(char(character), keyNumber, modifiers));
  return true;
}

bool GKeyCommand::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && category_.writeToStream(*stream) && commandName_.writeToStream(*stream) &&
         stream->writeInt8(int8_t(key_.character)) && stream->writeUInt8(key_.keyCode) &&
         stream->writeUInt8(key_.modifiers);
}

// ---- The legacy table

bool GCommandManager::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  int32_t count = 0;
  if (!stream->readInt32(count)) return false;
  // A zero or negative count is an empty table: it succeeds and leaves the present keys alone.
  if (count < 1) return true;
  for (int32_t i = 0; i < count; ++i) {
    auto* record = new GKeyCommand();
    if (!record->readBinary(archive)) {
      // Records merged before the failure stay in effect; nothing is rolled back.
      record->release();
      showAlert(translateText("Could not read keycommands"));
      return false;
    }
    const bool registered = findCommand(record->getCategory(), record->getCommandName()) != nullptr;
    // A packed key of 0 is how writeBinary marks a command without a key. It clears whatever keys
    // the registered command has now, so a key the user took away stays away.
    if (record->getPackedKey() == 0) {
      if (registered) removeKeyCommandsOf(record->getCategory(), record->getCommandName());
      record->release();
    } else if (registered) {
      // Whichever record holds this key gives it up before the stored one goes in.
      removeKeyCommand(record->getKey());
      insertKeyCommand(record);
    } else {
      // The command is not registered yet, so the record waits in pending_, which now holds the
      // reference.
      pending_.push_back(record);
    }
  }
  for (size_t i = 0; i < keyCommands_.size(); ++i) {
    GKeyCommand* k = keyCommands_[i];
    // In a run of records that compare equal, the first one supplies the key shown in the menus.
    if (i > 0 && keyCommands_[i - 1]->isEqual(k)) continue;
    if (GCommand* command = findCommand(k->getCategory(), k->getCommandName()))
      updateMenuKeys(command, k->getKey());
  }
  return archive.getStatus() == 0;
}

bool GCommandManager::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  std::vector<GKeyCommand*> records;
  for (GKeyCommand* k : keyCommands_)
    if (findCommand(k->getCategory(), k->getCommandName())) records.push_back(k);
  // Temporary records for commands without a key, owned by this function. Without them a reader
  // could not tell a cleared command from one the table does not mention.
  std::vector<GKeyCommand*> empty;
  for (GCommandCategory* category : categories_) {
    for (GCommand* command : category->commands()) {
      UKeyCode key;
      if (!firstKeyOf(command->getCategory(), command->getName(), key))
        empty.push_back(new GKeyCommand(command->getCategory(), command->getName(), UKeyCode()));
    }
  }
  // The count comes first in the stream, so both lists must be complete by now: 3 keyed records
  // and 2 keyless commands write 5.
  bool ok = stream->writeInt32(int32_t(records.size() + empty.size()));
  for (GKeyCommand* k : records) ok = ok && k->writeBinary(archive);
  // The loop runs to its end even after a failed write, because the temporaries still have to be
  // released.
  for (GKeyCommand* k : empty) {
    ok = ok && k->writeBinary(archive);
    k->release();
  }
  return ok;
}

// ---- The settings file

bool GCommandManager::storeState(FAttributeStore& store) {
  if (!store.isKindOf("FAttributes")) return false;
  auto* attributes = static_cast<FAttributes*>(&store);
  for (GCommandCategory* category : categories_) {
    const bool isMacro = category->getName().equalsText(GMacroCommand::kCategory);
    // With macros disabled, neither their keys nor, further down, their definitions are written.
    if (isMacro && !macrosEnabled()) continue;
    auto* categorySet = new FAttributes;
    categorySet->setString("Name", category->getName());
    for (GCommand* command : category->commands()) {
      auto* commandSet = new FAttributes;
      commandSet->setString("Name", command->getName());
      std::vector<GKeyCommand*> keys;
      keyCommandsFor(command->getCategory(), command->getName(), keys);
      CmText text;
      // One key is stored as a plain string, several as a list. A command without keys gets an
      // entry with just its name, which makes restoreCategories clear its keys.
      if (keys.size() == 1) {
        keyText(keys[0]->getKey(), text);
        commandSet->setString("Key", text);
      } else {
        for (GKeyCommand* k : keys) {
          keyText(k->getKey(), text);
          commandSet->appendString("Key", text);
        }
      }
      categorySet->appendAttributes("Commands", commandSet);
    }
    attributes->appendAttributes("Categories", categorySet);
  }
  if (macrosEnabled()) {
    if (GCommandCategory* macros = findCategory(GMacroCommand::kCategory)) {
      for (GCommand* command : macros->commands()) {
        if (!command->isKindOf("GMacroCommand") || command->getName().isEmpty()) continue;
        auto* macro = static_cast<GMacroCommand*>(command);
        auto* macroSet = new FAttributes;
        macroSet->setString("Name", macro->getName());
        // Steps are stored by category and name, since restoreMacros finds the commands again by
        // lookup.
        for (int i = 0; i < macro->countCommands(); ++i) {
          auto* step = new FAttributes;
          step->setString("Category", macro->getCommand(i)->getCategory());
          step->setString("Name", macro->getCommand(i)->getName());
          macroSet->appendAttributes("Commands", step);
        }
        attributes->appendAttributes("Macros", macroSet);
      }
    }
  }
  return true;
}

// Works in three passes: create the macros, put them in the category in place of those with the
// same name, then fill in their steps. A step may name a macro that comes later in the file, so
// the macros must all be registered before any step is looked up.
void GCommandManager::restoreMacros(FAttributeStore& store) {
  auto* attributes = static_cast<FAttributes*>(&store);
  std::vector<std::pair<GMacroCommand*, FAttributes*>> read;
  while (FAttributes* entry = attributes->nextAttributes("Macros")) {
    CmText name;
    if (entry->getString("Name", name)) {
      read.emplace_back(new GMacroCommand(name, static_cast<const char*>(nullptr)), entry);
    } else {
      entry->release();
    }
  }
  if (read.empty()) return;
  if (!findCategory(GMacroCommand::kCategory)) addCategory(GMacroCommand::kCategory);
  GCommandCategory* category = findCategory(GMacroCommand::kCategory);
  for (auto& r : read) removeCommand(GMacroCommand::kCategory, r.first->getName());
  for (auto& r : read) {
    // Without a category there is no owner, so the macro is released and its pointer cleared; the
    // last pass then just releases the entry.
    if (category) {
      category->append(CmRef<GCommand>::adopt(r.first));
    } else {
      r.first->release();
      r.first = nullptr;
    }
  }
  for (auto& r : read) {
    if (r.first) {
      // The refersTo test also stops longer loops. If A was filled first and contains B, then B's
      // step A is dropped, because A already refers to B.
      while (FAttributes* step = r.second->nextAttributes("Commands")) {
        CmText c, n;
        step->getString("Category", c);
        step->getString("Name", n);
        GCommand* command = findCommand(c, n);
        // A macro never names itself: firing it would recurse without end.
        if (command && command != r.first && GCommand::canBeInMacro(c, n) &&
            !(command->isKindOf("GMacroCommand") &&
              static_cast<GMacroCommand*>(command)->refersTo(r.first)))
          r.first->appendCommand(command);
        step->release();
      }
    }
    r.second->release();
  }
}

void GCommandManager::restoreCategories(FAttributeStore& store) {
  auto* attributes = static_cast<FAttributes*>(&store);
  // Taken before the loop because the loop itself fills pending_. Testing it live would keep the
  // first unregistered key and drop the rest.
  const bool pendingWasEmpty = pending_.empty();
  bool stop = false;
  while (!stop) {
    FAttributes* categorySet = attributes->nextAttributes("Categories");
    if (!categorySet) break;
    CmText categoryName;
    if (!categorySet->getString("Name", categoryName)) {
      categorySet->release();
      break;
    }
    if (categoryName.equalsText(GMacroCommand::kCategory) && !macrosEnabled()) {
      categorySet->release();
      continue;
    }
    while (FAttributes* commandSet = categorySet->nextAttributes("Commands")) {
      CmText commandName;
      if (!commandSet->getString("Name", commandName)) {
        commandSet->release();
        // A nameless command ends the whole restore, not just this category; the category entry is
        // still released below.
        stop = true;
        break;
      }
      const bool registered = findCommand(categoryName, commandName) != nullptr;
      // Done before the key texts are read, so an entry without keys leaves the command without
      // any.
      if (registered) removeKeyCommandsOf(categoryName, commandName);
      std::vector<CmText> texts;
      CmText one;
      // Accepts both forms storeState writes, the list and the single string.
      if (commandSet->getListCount("Key") > 0) {
        while (commandSet->nextString("Key", one)) texts.push_back(one);
      } else if (commandSet->getString("Key", one)) {
        texts.push_back(one);
      }
      for (const CmText& text : texts) {
        UKeyCode key;
        key.parse(text, false);
        if (packKeyCode(key) == 0) continue;
        // Repeats until no record holds the key, so that the restored command is its sole holder.
        while (removeKeyCommand(key)) {}
        auto* record = new GKeyCommand(categoryName, commandName, key);
        if (registered)
          insertKeyCommand(record);
        else if (pendingWasEmpty)
          pending_.push_back(record);
        else
          record->release();
      }
      commandSet->release();
    }
    categorySet->release();
  }
}

// Macros come before categories so that keys stored for a macro find it registered instead of
// going to pending_. Menu texts are refreshed last, when the commands and keys are final.
bool GCommandManager::restoreState(FAttributeStore& attributes) {
  if (!attributes.isKindOf("FAttributes")) return false;
  if (macrosEnabled()) restoreMacros(attributes);
  restoreCategories(attributes);
  rebuildMacroMenus();
  updateAllMenuKeys();
  deferChanged(1);
  return true;
}

// The settings file wins, and the binary file is read only when that fails. A binary file that
// cannot be loaded is deleted, so the next start does not try it again. Saving writes just the
// settings file.
bool GCommandManager::loadKeyCommands() {
  if (loadSettingsFile(kFileName, kRootName, this)) return true;
  if (!binarySettingsFileExists(kFileName)) return false;
  if (!loadBinarySettingsFile(kFileName, this)) {
    deleteBinarySettingsFile(kFileName);
    return false;
  }
  return true;
}

bool GCommandManager::saveKeyCommands() {
  return saveSettingsFile(kFileName, kRootName, this, false);
}

namespace {

// The manager and its flag are looked up when the callback runs, so registration does not depend
// on either being ready.
void loadCallback() {
  GCommandManager* manager = GCommandManager::instance();
  if (manager && (manager->getFlags() & GCommandManager::kPersistKeyCommands))
    manager->loadKeyCommands();
}

void saveCallback() {
  GCommandManager* manager = GCommandManager::instance();
  if (manager && (manager->getFlags() & GCommandManager::kPersistKeyCommands))
    manager->saveKeyCommands();
}

}  // namespace

void GCommandManager::registerStoreCallbacks() {
  // Keeps a repeated call from adding the callbacks twice, which would load and save the table
  // twice.
  static bool registered = false;
  if (registered) return;
  registered = true;
  FDefaultPool::addStartupCallback(&loadCallback);
  FDefaultPool::addSaveCallback(&saveCallback);
}
