/*
 * Checks the 128-bit ids in their memory, text, archive and attribute forms, then variant values,
 * the interlocked helpers and the wrapper around a foreign component. Most id tests write a form,
 * parse it back and compare, with fixed strings pinning the exact layout. The wrapper test
 * combines these parts: a fake component with one string of state is saved through its wrapper to
 * an archive and to attributes, then rebuilt from each by class id. That rebuild needs the
 * component creator, a global hook the test sets first and clears last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestFixtures.h"
#include "framework/base/DelegatingUnknown.h"
#include "framework/base/Interlocked.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Uid.h"
#include "framework/base/VariantValue.h"

namespace uid_test {

const FUID kPersistent(0xBA1A4637u, 0x3C9F46D0u, 0xA65DBA0Eu, 0xB85DA829u);

TEST(FUID, WordsGiveGuidMemoryOrderAndBothTextForms) {
  // The first word is stored low byte first, BA1A4637 as 37 46 1A BA. The second is two 16-bit
  // halves, each low byte first: 3C9F gives 9F 3C and 46D0 gives D0 46. The last two words keep
  // their written order.
  const uint8_t expected[16] = {0x37, 0x46, 0x1A, 0xBA, 0x9F, 0x3C, 0xD0, 0x46,
                                0xA6, 0x5D, 0xBA, 0x0E, 0xB8, 0x5D, 0xA8, 0x29};
  EXPECT_EQ(std::memcmp(kPersistent.bytes(), expected, 16), 0);
  EXPECT_EQ(kPersistent.getLong1(), 0xBA1A4637u);
  EXPECT_EQ(kPersistent.getLong2(), 0x3C9F46D0u);
  EXPECT_EQ(kPersistent.getLong3(), 0xA65DBA0Eu);
  EXPECT_EQ(kPersistent.getLong4(), 0xB85DA829u);

  char text[FUID::kStringSize], registry[FUID::kRegistryStringSize], raw[33];
  kPersistent.toString(text);
  kPersistent.toRegistryString(registry);
  CmUID(kPersistent).toRawHex(raw);
  EXPECT_STREQ(text, "BA1A46373C9F46D0A65DBA0EB85DA829");
  EXPECT_STREQ(registry, "{BA1A4637-3C9F-46D0-A65D-BA0EB85DA829}");
  // Raw hex follows the bytes in memory, so its first 16 digits differ from the numeric text above
  // while the last 16 agree.
  EXPECT_STREQ(raw, "37461ABA9F3CD046A65DBA0EB85DA829");
  EXPECT_EQ(FUID(reinterpret_cast<const uint32_t*>(expected)), kPersistent);
}

TEST(FUID, TextFormsRoundTripForGeneratedAndEdgeIds) {
  // The fixed ids cover all zeros, all ones, words that need leading zeros and a known value;
  // slots 4 to 9 are generated.
  FUID ids[10] = {FUID(), FUID(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu),
                  FUID(1, 0x00010002u, 0x80000000u, 0x00000001u), kPersistent};
  for (int i = 4; i < 10; ++i) ASSERT_TRUE(ids[i].generate());
  EXPECT_NE(ids[4], ids[5]);
  for (const FUID& id : ids) {
    char text[FUID::kStringSize], registry[FUID::kRegistryStringSize];
    id.toString(text);
    id.toRegistryString(registry);
    // Both start from values unlike the ids under test, so a parser that returns true without
    // writing is caught, even for the all-zero id.
    FUID a(0xDEAD, 0, 0, 0), b(0xBEEF, 0, 0, 0);
    ASSERT_TRUE(a.fromString(text)) << text;
    ASSERT_TRUE(b.fromRegistryString(registry)) << registry;
    EXPECT_EQ(a, id) << text;
    EXPECT_EQ(b, id) << registry;
    EXPECT_FALSE(a != id);
  }
}

TEST(FUID, ParsersRefuseWrongLengthsAndLeaveTheIdUnchanged) {
  // The last two texts have 31 and 33 digits, one short of and one beyond the required 32.
  const char* bad[] = {nullptr, "", "BA1A46373C9F46D0A65DBA0EB85DA82",
                       "BA1A46373C9F46D0A65DBA0EB85DA8290"};
  for (const char* text : bad) {
    FUID id = kPersistent;
    EXPECT_FALSE(id.fromString(text));
    EXPECT_FALSE(id.fromRegistryString(text));
    EXPECT_EQ(id, kPersistent);
  }
  FUID id = kPersistent;
  // Only the closing brace is missing, which makes 37 characters instead of 38.
  EXPECT_FALSE(id.fromRegistryString("{BA1A4637-3C9F-46D0-A65D-BA0EB85DA829"));
  EXPECT_FALSE(FUID().isValid());
  EXPECT_TRUE(kPersistent.isValid());
  EXPECT_NE(FUID(1, 0, 0, 0), FUID(0, 0, 0, 1));
}

TEST(FUID, PrintsSourceFormsByStyle) {
  char out[128];
  const FUID id(0x1, 0x20, 0x300, 0x4000);
  const char* expected[] = {
      "INLINE_UID (0x00000001, 0x00000020, 0x00000300, 0x00004000)",
      "DECLARE_UID (0x00000001, 0x00000020, 0x00000300, 0x00004000)",
      "FUID (0x00000001, 0x00000020, 0x00000300, 0x00004000)",
      "DECLARE_CLASS_IID (Interface, 0x00000001, 0x00000020, 0x00000300, 0x00004000)"};
  for (int style = 0; style < 4; ++style) {
    id.print(out, style);
    EXPECT_STREQ(out, expected[style]);
  }
  // A style beyond the known four falls back to the last form.
  id.print(out, 9);
  EXPECT_STREQ(out, expected[3]);
  id.print(nullptr, 0);  // to the debugger output; must not crash
}

TEST(CmUID, RawHexAndBase32FormsRoundTrip) {
  CmUID a(kPersistent), b, c;
  EXPECT_TRUE(b.fromRawHex("37461aba9f3cd046A65DBA0EB85DA829"));
  EXPECT_TRUE(a.isEqual(&b));
  CmUID partial(kPersistent);
  // A short text is accepted and changes only the bytes it covers: "ab" sets byte 0 to 0xAB and
  // leaves byte 1 at 0x46.
  partial.fromRawHex("ab");  // only byte 0 changes
  EXPECT_EQ(partial.id().bytes()[0], 0xAB);
  EXPECT_EQ(partial.id().bytes()[1], 0x46);
  partial.fromRawHex("zz");  // other characters count as 0
  EXPECT_EQ(partial.id().bytes()[0], 0x00);

  char base32[CmUID::kBase32Size];
  a.toBase32(base32);
  // 128 bits at 5 bits a character need 25.6 characters, hence 26.
  EXPECT_EQ(std::strlen(base32), 26u);
  EXPECT_TRUE(c.fromBase32(base32));
  EXPECT_TRUE(c.isEqual(&a)) << base32;
  CmUID zero;
  zero.toBase32(base32);
  EXPECT_STREQ(base32, "00000000000000000000000000");

  CmString notAnId("x");
  EXPECT_FALSE(a.isEqual(&notAnId));
  CmObject* copy = a.clone();
  EXPECT_TRUE(copy->isEqual(&a));
  copy->release();
}

TEST(CmUID, BinaryFormIsRawHexAndAttributeFormIsTheNumericText) {
  MemoryIO io;
  MemoryArchive writer(io, true);
  CmUID id(kPersistent);
  ASSERT_TRUE(id.writeBinary(writer));
  // Four bytes come before the text, which is 32 digits plus its terminator. Comparing 33 bytes
  // from offset 4 checks the terminator as well.
  ASSERT_EQ(io.bytes.size(), 4u + 33u);
  EXPECT_EQ(std::memcmp(io.bytes.data() + 4, "37461ABA9F3CD046A65DBA0EB85DA829", 33), 0);
  io.seek(0, FBinaryIO::seekFromStart);
  MemoryArchive reader(io, false);
  CmUID back;
  EXPECT_TRUE(back.readBinary(reader));
  EXPECT_TRUE(back.isEqual(&id));

  FAttributes attributes;
  EXPECT_TRUE(id.storeState(attributes));
  EXPECT_EQ(attributes.strings["GUID"], "BA1A46373C9F46D0A65DBA0EB85DA829");
  CmUID restored;
  EXPECT_TRUE(restored.restoreState(attributes));
  EXPECT_TRUE(restored.isEqual(&id));
  FAttributes empty;
  // Without a GUID attribute there is nothing to restore, and the call reports false.
  EXPECT_FALSE(restored.restoreState(empty));
}

TEST(FVariantValue, CopiesOwnWhatTheyHoldAndClearFreesOnlyThat) {
  const char* borrowedText = "borrowed";
  FVariantValue source;
  source.setText(borrowedText, false);
  EXPECT_EQ(source.getFlags(), FVariantValue::kText);
  // Copying a borrowed text duplicates it and sets kOwned on the copy alone, so the copy does not
  // depend on the lifetime of the source's text.
  FVariantValue copy(source);
  EXPECT_EQ(copy.getFlags(), FVariantValue::kText | FVariantValue::kOwned);
  EXPECT_NE(copy.getText(), borrowedText);
  EXPECT_STREQ(copy.getText(), "borrowed");
  copy.clear();
  EXPECT_EQ(copy.getFlags(), 0);
  EXPECT_EQ(copy.getText(), nullptr);
  source.clear();  // frees nothing: the text was borrowed

  CmObject* object = new CmObject;
  FVariantValue held;
  // The object's count goes from 1 to 2 here, to 3 while the assigned copy lives, back to 2 at the
  // end of its scope and to 1 after clear, which leaves the test's own reference.
  held.setInterface(object, true);
  EXPECT_EQ(object->getRefCount(), 2);
  {
    FVariantValue second;
    second = held;
    EXPECT_EQ(object->getRefCount(), 3);
  }
  EXPECT_EQ(object->getRefCount(), 2);
  held.clear();
  EXPECT_EQ(object->getRefCount(), 1);
  object->release();

  FVariantValue number;
  number.setInt(-5);
  FVariantValue numberCopy(number);
  EXPECT_EQ(numberCopy.getFlags(), FVariantValue::kInt);
  EXPECT_EQ(numberCopy.getInt(), -5);
}

TEST(Interlocked, ReturnTheValueHeldBefore) {
  volatile int32_t v = 0;
  EXPECT_EQ(interlockedIncrement(&v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(interlockedDecrement(&v), 1);
  EXPECT_EQ(interlockedAdd(&v, 5), 0);
  EXPECT_EQ(v, 5);
  // The second argument is the expected value and the third the new one. The result says whether
  // the swap took place: 4 does not match 5, so the value stays.
  EXPECT_FALSE(interlockedCompareExchange(&v, 4, 9));
  EXPECT_EQ(v, 5);
  EXPECT_TRUE(interlockedCompareExchange(&v, 5, 9));
  EXPECT_EQ(v, 9);
}

// A foreign component with the persistence interface; its state is one string.
class FakeComponent : public FPersistentInterface {
 public:
  static const FUID kClassId;
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (id == kIUnknownId || id == FPersistentInterface::kInterfaceId) {
      ++refs;
      *object = this;
      return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return ++refs; }
  uint32_t FW_COMCALL releaseThunk() override {
    // The new count is kept in a local because refs must not be read once the object has deleted
    // itself.
    int left = --refs;
    if (left == 0) delete this;
    return uint32_t(left);
  }
  FResult FW_COMCALL getClassID(FUID* id) override { return *id = kClassId, kResultOk; }
  FResult FW_COMCALL save(FUnknown* attributes) override {
    // The cast goes down through CmObject, so save and load work only when the caller passes an
    // FAttributes.
    static_cast<FAttributes*>(static_cast<CmObject*>(attributes))->setStringRef("v", value.c_str(), false);
    return kResultOk;
  }
  FResult FW_COMCALL load(FUnknown* attributes) override {
    CmText text;
    // If the attribute is missing, load reports kResultFalse and keeps the value it had.
    if (!static_cast<FAttributes*>(static_cast<CmObject*>(attributes))->getString("v", text))
      return kResultFalse;
    value = text.text();
    return kResultOk;
  }
  int refs = 1;
  std::string value;
  virtual ~FakeComponent() = default;
};
const FUID FakeComponent::kClassId(0x11111111u, 0x22223333u, 0x44445555u, 0x66667777u);

// Returning null for every other id lets the test below see how a restore deals with an unknown
// class.
FUnknown* createFake(const FUID& id) { return id == FakeComponent::kClassId ? new FakeComponent : nullptr; }

struct Owner : CmDelegatingOwner {
  void wrapperCreated(CmDelegatingUnknown*) override { ++created; }
  void wrapperDestroyed(CmDelegatingUnknown*) override { ++destroyed; }
  int created = 0, destroyed = 0;
};

TEST(CmDelegatingUnknown, ForwardsQueriesAndPersistsThroughTheComponent) {
  setComponentCreator(&createFake);
  Owner owner;
  auto* component = new FakeComponent;
  component->value = "kit 7";
  auto* wrapper = new CmDelegatingUnknown(component, &owner);
  EXPECT_EQ(owner.created, 1);
  void* out = nullptr;
  EXPECT_EQ(wrapper->queryInterface(FPersistentInterface::kInterfaceId, &out), kResultOk);
  EXPECT_EQ(out, static_cast<FUnknown*>(component));
  // Gives back the reference that queryInterface added. The component's first reference now
  // belongs to the wrapper, which is why the count reads 2 once the clone exists.
  component->releaseThunk();

  MemoryIO io;
  MemoryArchive writer(io, true);
  ASSERT_TRUE(wrapper->writeBinary(writer));
  FAttributes attributes;
  ASSERT_TRUE(wrapper->storeState(attributes));
  EXPECT_EQ(attributes.strings["GUID"], "11111111222233334444555566667777");

  CmObject* copy = wrapper->clone();
  EXPECT_EQ(component->refs, 2);
  EXPECT_FALSE(copy->isEqual(wrapper));  // different owners
  copy->release();
  wrapper->release();
  // Two wrappers have been released but the owner heard of one, so the clone does not report to
  // it.
  EXPECT_EQ(owner.destroyed, 1);

  auto* fromBinary = static_cast<CmDelegatingUnknown*>(CmClassRegistry::createObject("CmDelegatingUnknown"));
  io.seek(0, FBinaryIO::seekFromStart);
  MemoryArchive reader(io, false);
  ASSERT_TRUE(fromBinary->readBinary(reader));
  EXPECT_EQ(static_cast<FakeComponent*>(fromBinary->getTarget())->value, "kit 7");
  fromBinary->release();

  CmDelegatingUnknown fromAttributes;
  ASSERT_TRUE(fromAttributes.restoreState(attributes));
  EXPECT_EQ(static_cast<FakeComponent*>(fromAttributes.getTarget())->value, "kit 7");

  FAttributes unknown;
  // createFake knows no such class, so no component can be made and the restore must fail.
  unknown.setStringRef("GUID", "00000000000000000000000000000001", false);
  EXPECT_FALSE(fromAttributes.restoreState(unknown));
  setComponentCreator(nullptr);
}

}  // namespace uid_test
