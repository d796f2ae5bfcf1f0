// The stored key commands: the "Key Commands" settings file and the legacy binary file.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "CommandFixtures.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/tests/TempSettingsFolders.h"

namespace key_command_store_tests {

using command_fixtures::CommandTest;

// The arguments are character, key code and modifiers, the same order in which record() writes
// them.
const UKeyCode kCtrl1('1', 0, UKeyCode::kCtrl);
const UKeyCode kCtrl2('2', 0, UKeyCode::kCtrl);
const UKeyCode kCtrl3('3', 0, UKeyCode::kCtrl);
const UKeyCode kCtrlL('l', 0, UKeyCode::kCtrl);

// Settings folders that record the alerts.
class Folders : public test_files::TempSettingsFolders {
 public:
  Folders() : TempSettingsFolders("rx_keycommands_") {}
  int askAlert(const char* text, const char*, const char*, const char*, bool*) override {
    alerts.emplace_back(text);
    return 1;
  }
  std::string binPath() const { return user + "Key Commands.bin"; }
  void writeBin(const std::string& bytes) const {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before a test loads it.
    std::ofstream(binPath(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  bool binExists() const { return GetFileAttributesA(binPath().c_str()) != INVALID_FILE_ATTRIBUTES; }
  std::vector<std::string> alerts;
};

// The raw bytes in the machine's own order, which is little-endian on Windows: 2 becomes 02 00 00
// 00.
std::string int32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// The length counts the terminating zero: "Cat" is written as 4, the three letters and a zero, 8
// bytes in all.
std::string str(const char* s) { return int32(int32_t(std::strlen(s) + 1)) + s + std::string(1, '\0'); }
// Two strings and three single bytes; zeros in all three mean that the command has no key. "Cat"
// and "One" with a key take 8 + 8 + 3 = 19 bytes.
std::string record(const char* c, const char* n, char ch, uint8_t code, uint8_t mods) {
  return str(c) + str(n) + std::string{ch, char(code), char(mods)};
}

// Returns "Category/Name", or an empty string when no command has the key, so one comparison
// checks both that the key is taken and by whom.
std::string keyOwner(GCommandManager& m, const UKeyCode& key) {
  GKeyCommand* k = m.findKeyCommand(key);
  return k ? std::string(k->getCategory()) + "/" + k->getCommandName().text() : "";
}

class KeyStore : public CommandTest {};

TEST_F(KeyStore, SettingsRoundTripKeepsSingleKeysListsAndKeylessCommands) {
  manager().defineCommandKey("Cat", "Single", kCtrl1);
  manager().defineCommandKey("Cat", "Listed", kCtrl2);
  manager().addKeyCommand("Cat", "Listed", kCtrl3);
  manager().defineCommandKey("Cat", "Keyless", kCtrlL);
  // Defining a key and removing it again leaves a command that has a default key but no active
  // one, the state that must survive the file.
  manager().removeKeyCommandsOf("Cat", "Keyless");
  auto* stored = new FAttributes;
  ASSERT_TRUE(manager().storeState(*stored));
  // The forms: one key a string, two keys a list, none absent.
  FAttributes* category = stored->nextAttributes("Categories");
  ASSERT_NE(category, nullptr);
  CmText name;
  int seen = 0;
  // Each call hands out the next command set, and null ends the loop; the caller releases each
  // one.
  while (FAttributes* command = category->nextAttributes("Commands")) {
    command->getString("Name", name);
    CmText key;
    if (name.equalsText("Single")) {
      EXPECT_TRUE(command->getString("Key", key));
      EXPECT_STREQ(key.text(), "Ctrl+1");
    } else if (name.equalsText("Listed")) {
      EXPECT_EQ(command->getListCount("Key"), 2);
    } else {
      // The keyless command is stored too, just without "Key"; this entry is what lets a later
      // load tell "no key" from "not mentioned".
      EXPECT_FALSE(command->contains("Key"));
    }
    ++seen;
    command->release();
  }
  EXPECT_EQ(seen, 3);
  category->release();
  stored->release();

  Folders folders;
  ASSERT_TRUE(manager().saveKeyCommands());
  manager().resetToDefaultKeys();  // the keyless command has its default again
  EXPECT_EQ(keyOwner(manager(), kCtrlL), "Cat/Keyless");
  // The reset gave Ctrl+L an owner again, so the load must take it away as well as set the stored
  // keys.
  ASSERT_TRUE(manager().loadKeyCommands());
  EXPECT_EQ(keyOwner(manager(), kCtrl1), "Cat/Single");
  EXPECT_EQ(keyOwner(manager(), kCtrl2), "Cat/Listed");
  EXPECT_EQ(keyOwner(manager(), kCtrl3), "Cat/Listed");
  EXPECT_EQ(keyOwner(manager(), kCtrlL), "");
}

// A stored file as attributes: one category with (command, keys...) entries.
FAttributes* storedFile(const char* category,
                        std::vector<std::pair<const char*, std::vector<const char*>>> commands) {
  // The caller releases the returned file; the sets appended inside it are not released
  // separately.
  auto* file = new FAttributes;
  auto* c = new FAttributes;
  c->setString("Name", category);
  for (auto& entry : commands) {
    auto* command = new FAttributes;
    command->setString("Name", entry.first);
    // With an empty key list this loop does not run and the command has no "Key" entry at all.
    for (const char* key : entry.second) command->appendString("Key", key);
    c->appendAttributes("Commands", command);
  }
  file->appendAttributes("Categories", c);
  return file;
}

TEST_F(KeyStore, RestoreMovesKeysAndKeepsThemForLaterCommands) {
  manager().defineCommandKey("Cat", "Old", kCtrl1);
  command("Cat", "New");
  // Ctrl+1 belongs to "Old" and has to move to "New". "Later" is not registered yet, so its Ctrl+L
  // is kept as the one pending key and findKeyCommand does not find it until then.
  FAttributes* file = storedFile("Cat", {{"New", {"Ctrl+1"}}, {"Later", {"Ctrl+L"}}});
  ASSERT_TRUE(manager().restoreState(*file));
  file->release();
  EXPECT_EQ(keyOwner(manager(), kCtrl1), "Cat/New");
  EXPECT_EQ(keyOwner(manager(), kCtrlL), "");
  EXPECT_EQ(manager().countPendingKeyCommands(), 1);
  // The command registers later: its stored key becomes active.
  command("Cat", "Later");
  EXPECT_EQ(keyOwner(manager(), kCtrlL), "Cat/Later");
}

TEST_F(KeyStore, RestoreStopsAtAnEntryWithoutName) {
  command("Cat", "A");
  command("Cat", "B");
  auto* file = new FAttributes;
  auto* c = new FAttributes;
  c->setString("Name", "Cat");
  auto* a = new FAttributes;
  a->setString("Name", "A");
  a->setString("Key", "Ctrl+1");
  c->appendAttributes("Commands", a);
  c->appendAttributes("Commands", new FAttributes);  // no name
  auto* b = new FAttributes;
  b->setString("Name", "B");
  b->setString("Key", "Ctrl+2");
  c->appendAttributes("Commands", b);
  file->appendAttributes("Categories", c);
  manager().restoreState(*file);
  file->release();
  EXPECT_EQ(keyOwner(manager(), kCtrl1), "Cat/A");
  // "B" is registered and its entry is complete, so its missing key shows that reading ended at
  // the nameless entry before it, while "A" ahead of that entry kept its key.
  EXPECT_EQ(keyOwner(manager(), kCtrl2), "");
}

TEST_F(KeyStore, StoredMacrosSkipUndoRedoAndThemselves) {
  manager().setMacrosEnabled(true);
  command("Test", "A");
  // Undo is registered on purpose: its step must be dropped for what it is, not because the
  // command is unknown.
  command("Edit", "Undo");
  auto* file = new FAttributes;
  auto* m = new FAttributes;
  m->setString("Name", "M");
  // Only the first step survives: Undo is refused, "M" would run itself, and "Absent" is not a
  // registered command.
  const char* steps[][2] = {{"Test", "A"}, {"Edit", "Undo"}, {"Macro", "M"}, {"Test", "Absent"}};
  for (auto& s : steps) {
    auto* step = new FAttributes;
    step->setString("Category", s[0]);
    step->setString("Name", s[1]);
    m->appendAttributes("Commands", step);
  }
  file->appendAttributes("Macros", m);
  file->appendAttributes("Macros", new FAttributes);  // no name: skipped
  manager().restoreState(*file);
  file->release();
  GCommand* restored = manager().findCommand("Macro", "M");
  ASSERT_NE(restored, nullptr);
  ASSERT_TRUE(restored->isKindOf("GMacroCommand"));
  auto* macro = static_cast<GMacroCommand*>(restored);
  ASSERT_EQ(macro->countCommands(), 1);
  EXPECT_TRUE(macro->getCommand(0)->is("Test", "A"));
  // A single command in the category shows that the nameless macro did not create one.
  EXPECT_EQ(manager().findCategory("Macro")->countCommands(), 1);
}

TEST_F(KeyStore, LegacyWriteIsByteExact) {
  manager().defineCommandKey("Cat", "One", UKeyCode('A', 0, UKeyCode::kCtrl));
  command("Cat", "Two");
  FMemoryStream stream;
  {
    FBinaryArchive archive(&stream, true);
    ASSERT_TRUE(manager().writeBinary(archive));
  }
  // The count comes first, then one record a command. 'A' is written in lower case and the command
  // without a key gets three zero bytes, which makes 4 + 19 + 19 = 42 bytes.
  const std::string expected =
      int32(2) + record("Cat", "One", 'a', 0, UKeyCode::kCtrl) + record("Cat", "Two", 0, 0, 0);
  // Stops the test on a different size, because the next line reads expected.size() bytes from the
  // buffer.
  ASSERT_EQ(stream.getSize(), int64_t(expected.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.getBuffer()), expected.size()), expected);
}

TEST_F(KeyStore, LegacyFileIsReadWhenTheSettingsFileIsMissing) {
  Folders folders;
  command("Cat", "One");
  manager().defineCommandKey("Cat", "Two", kCtrl2);
  // Count 0: nothing changes and the file stays.
  folders.writeBin(int32(0));
  EXPECT_TRUE(manager().loadKeyCommands());
  EXPECT_TRUE(folders.binExists());
  EXPECT_EQ(keyOwner(manager(), kCtrl2), "Cat/Two");
  // A keyless record clears a command's keys; a damaged one stops the read.
  folders.writeBin(int32(3) + record("Cat", "One", '1', 0, UKeyCode::kCtrl) +
                   record("Cat", "Two", 0, 0, 0) + int32(60000));
  // The count promises three records, but the third is only a length of 60000 with nothing behind
  // it. The load fails with an alert, yet the two records before it stay applied.
  EXPECT_FALSE(manager().loadKeyCommands());
  EXPECT_EQ(folders.alerts, std::vector<std::string>{"Could not read keycommands"});
  EXPECT_EQ(keyOwner(manager(), kCtrl1), "Cat/One");
  EXPECT_EQ(keyOwner(manager(), kCtrl2), "");
  // Unlike the file with count 0, this one is gone after the load, although the load failed.
  EXPECT_FALSE(folders.binExists());
}

}  // namespace key_command_store_tests
