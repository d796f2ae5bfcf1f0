/*
 * Checks the text form of keys, their packed form and comparison, the translated name tables, and
 * the string array with its iterator. The text tests go both ways: parse turns a string into
 * character, key code and modifiers, and toString writes a string back, in its own order of
 * modifiers and not always in the spelling that was read. Code to name and back has to give the
 * same code, except for names that two codes share. The translated names can be read only after
 * initKeyNames has succeeded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/base/String.h"
#include "framework/views/KeyCode.h"

namespace key_code_tests {

struct TextCase {
  const char* text;
  char character;
  uint8_t keyCode;
  uint8_t modifiers;
  const char* writtenBack;  // the text form of the parsed key
};

TEST(KeyCodeText, ParsesAndWritesBack) {
  // The last part of the text is the key and the parts before it are modifiers. In "Ctrl++" the
  // final plus is therefore the key, and "Alt" on its own is key 56 with no modifier bits. A
  // letter is kept as typed, 'a', but written as a capital.
  const TextCase cases[] = {
      {"Ctrl++", '+', 0, UKeyCode::kCtrl, "Ctrl++"},
      {"Ctrl+Pad +", 0, 35, UKeyCode::kCtrl, "Ctrl+Pad +"},
      {"Alt", 0, 56, 0, "Alt"},
      {"Ctrl+F12", 0, 51, UKeyCode::kCtrl, "Ctrl+F12"},
      {"F1", 0, 40, 0, "F1"},
      {"Next", 0, 8, 0, "Next"},  // codes 8 and 62 share the name: the first wins
      {"Shift+Pad7", 0, 31, UKeyCode::kShift, "Shift+Pad7"},
      {"Ctrl+Shift+a", 'a', 145, UKeyCode::kCtrl | UKeyCode::kShift, "Ctrl+Shift+A"},
      {"Alt+Meta+Space", 0, 7, UKeyCode::kAlt | UKeyCode::kMeta, "Meta+Alt+Space"},
      {"Option+Command+Del", 0, 22, UKeyCode::kAlt | UKeyCode::kCtrl, "Ctrl+Alt+Del"},
  };
  for (const TextCase& c : cases) {
    UKeyCode key;
    key.parse(c.text, false);
    EXPECT_EQ(key.character, c.character) << c.text;
    EXPECT_EQ(key.keyCode, c.keyCode) << c.text;
    EXPECT_EQ(key.modifiers, c.modifiers) << c.text;
    CmText text;
    key.toString(text, false, false);
    EXPECT_STREQ(text.text(), c.writtenBack) << c.text;
  }
}

TEST(KeyCodeText, WritesNormalisedKeys) {
  // Shift is left out for '!', which already implies it, but kept for a letter. Modifiers without
  // a key give an empty text.
  const struct {
    UKeyCode key;
    const char* text;
  } cases[] = {
      {UKeyCode('!', 0, UKeyCode::kShift), "!"},
      {UKeyCode('a', 0, UKeyCode::kShift), "Shift+A"},
      {UKeyCode(0, 62, 0), "Next"},
      {UKeyCode(0, 0, UKeyCode::kCtrl), ""},
      {UKeyCode(0, 41, UKeyCode::kAlt), "Alt+F2"},
      {UKeyCode(0, 145, UKeyCode::kCtrl | UKeyCode::kShift), "Ctrl+Shift+A"},
      {UKeyCode(0, 7, 0), "Space"},
  };
  for (const auto& c : cases) {
    CmText text;
    c.key.toString(text, false, false);
    EXPECT_STREQ(text.text(), c.text);
  }
  CmText modifiers;
  // The last argument asks for the modifiers alone, so F1 is left out, along with the plus before
  // it.
  UKeyCode(0, 40, UKeyCode::kCtrl | UKeyCode::kShift).toString(modifiers, false, true);
  EXPECT_STREQ(modifiers.text(), "Ctrl+Shift");
}

TEST(KeyCodeText, NamesOfEveryFunctionAndKeypadKeyRoundTrip) {
  // 24 to 39 are the keypad keys and 40 to 51 are F1 to F12.
  for (uint8_t code = 24; code <= 51; ++code) {
    if (code == 36) continue;  // "Separator" is never produced
    const UKeyCode key(0, code, UKeyCode::kCtrl);
    CmText text;
    key.toString(text, false, false);
    UKeyCode back;
    back.parse(text.text(), false);
    EXPECT_EQ(back.keyCode, code) << text.text();
    EXPECT_EQ(back.modifiers, UKeyCode::kCtrl) << text.text();
  }
}

TEST(KeyCodeValue, PackedFormAndComparison) {
  const UKeyCode key('x', 40, UKeyCode::kAlt | UKeyCode::kShift);
  // Modifiers fill the top byte (3), the key code the next (40 = 0x28) and the character the
  // lowest (0x78).
  EXPECT_EQ(key.pack(), 0x03280078u);
  const UKeyCode back = UKeyCode::unpack(key.pack());
  EXPECT_EQ(back.character, 'x');
  EXPECT_EQ(back.keyCode, 40);
  EXPECT_EQ(back.modifiers, 3);
  // A letter without a key code equals the same letter with one, and its case doesn't matter.
  // Modifiers have to match, as the last check shows.
  EXPECT_TRUE(UKeyCode('a', 0, 4).equals(UKeyCode('A', 145, 4)));
  EXPECT_FALSE(UKeyCode(0, 40, 0).equals(UKeyCode(0, 41, 0)));
  EXPECT_TRUE(UKeyCode(0, 40, 0).notEquals(UKeyCode(0, 40, 1)));
}

TEST(KeyCodeText, TranslatedNamesComeFromTheTable) {
  // An ASSERT, because the lookups below mean nothing without the loaded table.
  ASSERT_TRUE(initKeyNames());
  EXPECT_EQ(translatedKeyNames().count(), 64);
  // Names are stored at key code minus one: F1 is code 40, index 39.
  EXPECT_STREQ(translatedKeyNames().at(39).text(), "F1");
  EXPECT_STREQ(translatedModifierNames().at(0).text(), "Ctrl");
  UKeyCode key;
  key.parse("Ctrl+F1", true);
  EXPECT_EQ(key.keyCode, 40);
  EXPECT_EQ(key.modifiers, UKeyCode::kCtrl);
}

TEST(StringArray, GrowsByItsStepAndAnswersEmptyOutside) {
  // Room for one entry and a step of 0: the array can't grow, so the second add fails and the
  // first text stays.
  FStringArray fixed(1, 0);
  EXPECT_TRUE(fixed.add("one"));
  EXPECT_FALSE(fixed.add("two"));
  EXPECT_EQ(fixed.count(), 1);
  EXPECT_STREQ(fixed.at(-1).text(), "");
  FStringArray array;
  for (const char* t : {"a", "b", "a", "c"}) EXPECT_TRUE(array.add(t));
  // Four texts fit into the first block of ten.
  EXPECT_EQ(array.capacity(), 10);
  EXPECT_EQ(array.countOf("a"), 2);
  // Only the first match goes and the rest move down: a, b, a, c becomes b, a, c.
  EXPECT_TRUE(array.remove("a"));
  EXPECT_STREQ(array.at(0).text(), "b");
  EXPECT_EQ(array.indexOf("a"), 1);
  // Three entries are left, so index 3 is just past the end.
  EXPECT_FALSE(array.removeAt(3));
  EXPECT_TRUE(array.resize(1));
  EXPECT_EQ(array.count(), 1);
  EXPECT_STREQ(array.lookup("zzz").text(), "");
}

TEST(StringArray, IteratesInIndexOrderAndTheGenericLookupsAgree) {
  FStringArray array;
  for (const char* t : {"x", "y", "x", "z"}) array.add(t);
  // The caller owns the new iterator, so a smart pointer deletes it.
  std::unique_ptr<FStringIterator> it(array.newIterator());
  std::string walked;
  while (const CmTextBase* text = it->next()) walked += text->text();
  EXPECT_EQ(walked, "xyxz");
  // An iterator at its end keeps answering null until it is restarted.
  EXPECT_EQ(it->next(), nullptr);
  it->restart();
  ASSERT_NE(it->next(), nullptr);
  // The collection's own walks answer as the array's indexed ones do.
  const FStringCollection& generic = array;
  for (const char* t : {"x", "y", "q"}) {
    // The qualified name bypasses virtual dispatch and runs the base class version even though the
    // object is an array. "q" covers the text that is not there.
    EXPECT_EQ(generic.FStringCollection::countOf(t), array.countOf(t)) << t;
    EXPECT_EQ(generic.FStringCollection::contains(t), array.contains(t)) << t;
    EXPECT_STREQ(generic.FStringCollection::lookup(t).text(), array.lookup(t).text()) << t;
  }
}

}  // namespace key_code_tests
