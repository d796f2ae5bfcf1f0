/*
 * Checks how skin bitmaps and bitmap collections, which find their content by name in the current
 * skin, follow a change of that skin. The tests make a description current through the UIWizard
 * singleton, either built in memory or read from a skin.xml, and then look at what the named
 * objects resolve to. Reference counts show who still holds a bitmap, and the wizard's client
 * count shows that copies sign on and off. TearDown releases the wizard, so a test starts without
 * the skin of the one before.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/io/FileSystem.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Path.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/GraphicFiles.h"
#include "framework/skin/Registration.h"
#include "framework/skin/SkinBitmap.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/tests/BmpFixtures.h"
#include "framework/skin/tests/SkinFixtures.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/tests/DrawFixture.h"

namespace skin_bitmap_test {

class SkinBitmaps : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    ensureBitmapFileHandler();
    std::vector<uint8_t> bytes = readFixture("nine30.bmp");
    // The stream reads from the vector above, so the bytes must outlive it. The bitmap is used
    // after both are gone.
    FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
    nine_ = new UDIBitmap(stream, 0);
    // 8 x 6 against the 30 x 30 of nine_, so a width or a height alone tells which of the two a
    // skin bitmap has resolved.
    small_ = new UDIBitmap(UPoint(8, 6), 32, nullptr);
  }
  void TearDown() override {
    // The skin bitmaps of a test are locals or released copies and are gone by now, so none of
    // them outlives the wizard it is registered with.
    UIWizard::releaseInstance();
    nine_->release();
    small_->release();
  }

  // A skin whose resources hold one bitmap element of that name, its bitmap in place.
  static UIDescription* skinWith(const char* name, UBitmap* bitmap) {
    // The caller gets the one reference to the description. The element is not released here
    // because the resources take it over: when the description goes, the element goes too and
    // gives up its bitmap, which the counts in the tests rely on.
    auto* description = new UIDescription;
    auto* element = new UIBitmapElement(name, "picture.bmp");
    element->setBitmap(bitmap);
    description->getRoot()->getResources()->insertChildByName(element);
    return description;
  }
  // What a reload does once the skin is read again: the new description, then the clients.
  static void reloadWith(UIDescription* description) {
    UIWizard* wizard = UIWizard::instance();
    wizard->setDescription(description);
    // The wizard keeps its own reference, so after this release it is the sole owner and the next
    // setDescription frees this skin. Clients are told last because they look their names up in
    // the current description; told earlier, they would find the old one.
    description->release();
    wizard->notifyClients();
  }

  UDIBitmap* nine_ = nullptr;
  UDIBitmap* small_ = nullptr;
};

TEST_F(SkinBitmaps, FollowAReloadAndARenamedBitmapLeavesThemEmpty) {
  USkinBitmap knob("knob");
  EXPECT_FALSE(knob.isAvailable()) << "no skin yet";
  // Taken with knob already registered, so a copy counts as exactly one more client.
  const int clients = UIWizard::instance()->countClients();

  reloadWith(skinWith("knob", nine_));
  ASSERT_TRUE(knob.isAvailable());
  EXPECT_EQ(knob.getResolved(), nine_);
  EXPECT_EQ(nine_->getRefCount(), 3);  // the test's, the element's, the skin bitmap's
  EXPECT_EQ(knob.getWidth(), 30);
  EXPECT_EQ(knob.getHeight(), 30);
  EXPECT_EQ(knob.getHandle(), nine_->getHandle());
  EXPECT_EQ(knob.getBitsPerPixel(), 24);
  {
    DibCanvas canvas(30, 30);
    UPhysicalDrawDevice device(canvas.dc());
    EXPECT_TRUE(knob.draw(device, URect(0, 0, 30, 30), URect(0, 0, 30, 30), 0));
    EXPECT_EQ(canvas.at(5, 25), 0x1ED240u) << "the bottom-left piece of the skin's picture";
  }

  // A copy holds its own reference and follows reloads too.
  auto* copy = static_cast<USkinBitmap*>(knob.clone());
  EXPECT_EQ(UIWizard::instance()->countClients(), clients + 1);
  EXPECT_EQ(copy->getResolved(), nine_);
  EXPECT_EQ(nine_->getRefCount(), 4);

  reloadWith(skinWith("knob", small_));
  EXPECT_EQ(knob.getWidth(), 8);
  EXPECT_EQ(copy->getHeight(), 6);
  EXPECT_EQ(nine_->getRefCount(), 1) << "the old skin and both skin bitmaps let it go";

  reloadWith(skinWith("knob-renamed", small_));
  for (USkinBitmap* bitmap : {&knob, copy}) {
    EXPECT_FALSE(bitmap->isAvailable());
    EXPECT_EQ(bitmap->getWidth(), 0);
    EXPECT_EQ(bitmap->getHeight(), 0);
    EXPECT_EQ(bitmap->getHandle(), nullptr);
    // Starts out non-empty to show that getRect overwrites the rectangle even when there is no
    // bitmap.
    URect rect(1, 1, 5, 5);
    bitmap->getRect(rect);
    EXPECT_TRUE(rect.equals(URect(0, 0, 0, 0)));
    EXPECT_EQ(bitmap->getBitsPerPixel(), 0);
    EXPECT_FALSE(bitmap->hasKeyColor());
    EXPECT_EQ(bitmap->copyPart(URect(0, 0, 2, 2)), nullptr);
    EXPECT_FALSE(bitmap->createHandle());
    DibCanvas canvas(8, 8);
    UPhysicalDrawDevice device(canvas.dc());
    EXPECT_FALSE(bitmap->draw(device, URect(0, 0, 8, 8), URect(0, 0, 8, 8), 0));
    EXPECT_TRUE(canvas.marked().empty()) << "draws nothing";
  }
  EXPECT_EQ(small_->getRefCount(), 2) << "only the renamed element holds it";
  copy->release();
  EXPECT_EQ(UIWizard::instance()->countClients(), clients);
}

TEST_F(SkinBitmaps, AReloadFromTheSkinFileDropsARenamedBitmap) {
  const std::string folder = skin_fixtures::currentFolder() + "skin-bitmap-reload\\";
  // The result is not checked because a folder left from an earlier run makes the call fail as
  // well; the asserted write below shows whether the folder can be used.
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(skin_fixtures::writeFileText(
      folder + "skin.xml", "<skin><resources><bitmap name=\"knob\" path=\"knob.bmp\"/></resources></skin>"));
  UIWizard* wizard = UIWizard::instance();
  FNPath file((folder + "skin.xml").c_str(), FPath::kFile);
  ASSERT_TRUE(wizard->loadSkinFile(&file));
  UIBitmapElement* element = wizard->getDescription()->findBitmapElement("knob");
  ASSERT_NE(element, nullptr);
  // The test puts no knob.bmp into the folder, so the element gets its picture by hand before the
  // skin bitmap asks for it.
  element->setBitmap(nine_);
  USkinBitmap knob("knob");
  EXPECT_EQ(knob.getWidth(), 30);

  ASSERT_TRUE(skin_fixtures::writeFileText(
      folder + "skin.xml", "<skin><resources><bitmap name=\"dial\" path=\"knob.bmp\"/></resources></skin>"));
  // Reads the same path again, now without a "knob". The count of nine_ falls to the test's own
  // reference, since both the old element and the skin bitmap give theirs up.
  ASSERT_TRUE(wizard->reloadDescription());
  EXPECT_FALSE(knob.isAvailable());
  EXPECT_EQ(knob.getWidth(), 0);
  EXPECT_EQ(knob.getResolved(), nullptr);
  EXPECT_EQ(nine_->getRefCount(), 1);
  skin_fixtures::removeTree(folder);
}

TEST_F(SkinBitmaps, SkinBitmapsAndCollectionsFollowTheSkinFileReadAgain) {
  const std::string folder = skin_fixtures::currentFolder() + "skin-collection-reload\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  // FALSE lets the copy overwrite an existing file. a.bmp is 30 px wide and b.bmp is 5 x 2, so the
  // sizes below tell which file was read.
  ASSERT_TRUE(CopyFileA("bmps\\nine30.bmp", (folder + "a.bmp").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA("bmps\\depth24.bmp", (folder + "b.bmp").c_str(), FALSE));
  // Rewrites skin.xml with one collection and one bitmap next to it. The members argument is raw
  // XML placed inside the collection element.
  auto skin = [&](const char* collection, const char* members, const char* knob,
                  const char* knobPath) {
    return skin_fixtures::writeFileText(
        folder + "skin.xml", std::string("<skin><resources><collection name=\"") + collection +
                                 "\">" + members + "</collection><bitmap name=\"" + knob +
                                 "\" path=\"" + knobPath + "\"/></resources></skin>");
  };
  ASSERT_TRUE(skin("states", "<bitmap name=\"a\" path=\"a.bmp\"/><bitmap name=\"b\" path=\"b.bmp\"/>",
                   "knob", "a.bmp"));
  // Read through the native file system with its full path, made current, clients told: what a
  // reload does.
  UIWizard* wizard = UIWizard::instance();
  FNPath file((folder + "skin.xml").c_str(), FPath::kFile);
  auto read = [&] {
    UIDescription* description = wizard->loadDescription(&FNFileSystem::instance(), &file, 0);
    // Returning before reloadWith leaves the current skin in place and its clients untold when the
    // file can't be loaded.
    if (!description) return false;
    reloadWith(description);
    return true;
  };
  ASSERT_TRUE(read());
  USkinBitmapCollection states("states");
  USkinBitmap knob("knob");
  ASSERT_TRUE(states.isAvailable());
  ASSERT_EQ(states.getCount(), 2);
  EXPECT_EQ(states.getCurrent(), states.getAt(0));
  EXPECT_EQ(states.getAt(0)->getWidth(), 30);
  ASSERT_NE(states.select(1), nullptr);
  EXPECT_EQ(states.getCurrent()->getWidth(), 5);
  // Index 2 is one past the two members: select answers null and the earlier selection stays.
  EXPECT_EQ(states.select(2), nullptr);
  EXPECT_EQ(states.getCurrent()->getWidth(), 5);
  EXPECT_EQ(knob.getWidth(), 30);

  // The new skin: one member, the knob from the other file.
  ASSERT_TRUE(skin("states", "<bitmap name=\"b\" path=\"b.bmp\"/>", "knob", "b.bmp"));
  ASSERT_TRUE(read());
  // The same collection object has exchanged its members: index 0 was the 30 px picture and is now
  // the 5 px one.
  ASSERT_EQ(states.getCount(), 1);
  EXPECT_EQ(states.getAt(0)->getWidth(), 5);
  EXPECT_EQ(knob.getWidth(), 5);
  EXPECT_EQ(knob.getHeight(), 2);

  // Both renamed: empty, size 0.
  ASSERT_TRUE(skin("states2", "<bitmap name=\"b\" path=\"b.bmp\"/>", "dial", "b.bmp"));
  ASSERT_TRUE(read());
  EXPECT_FALSE(states.isAvailable());
  EXPECT_EQ(states.getCount(), 0);
  EXPECT_EQ(states.getCurrent(), nullptr);
  EXPECT_FALSE(knob.isAvailable());
  EXPECT_EQ(knob.getWidth(), 0);
  skin_fixtures::removeTree(folder);
}

TEST_F(SkinBitmaps, ACollectionTheSkinLacksIsEmpty) {
  reloadWith(skinWith("knob", nine_));
  USkinBitmapCollection states("states");
  EXPECT_FALSE(states.isAvailable());
  EXPECT_EQ(states.getCount(), 0);
  EXPECT_EQ(states.getCurrent(), nullptr);
  EXPECT_EQ(states.getAt(0), nullptr);
  EXPECT_EQ(states.select(0), nullptr);
  // Adding is refused rather than creating a collection under the missing name. The count of 2
  // below is the test's reference and that of the "knob" element.
  EXPECT_FALSE(states.add(nine_));
  EXPECT_FALSE(states.addResource(2001, nullptr));
  EXPECT_EQ(nine_->getRefCount(), 2) << "nothing was added anywhere";
  const int clients = UIWizard::instance()->countClients();
  auto* copy = static_cast<USkinBitmapCollection*>(states.clone());
  // The copy takes over the name even though there is nothing to copy, and it registers as a
  // client of its own.
  EXPECT_STREQ(copy->getName().text(), "states");
  EXPECT_EQ(UIWizard::instance()->countClients(), clients + 1);
  copy->release();
  EXPECT_EQ(UIWizard::instance()->countClients(), clients);
}

}  // namespace skin_bitmap_test
