// Menu command ids come from the framework-wide id set (from 100, growing by 256).
#include <gtest/gtest.h>

#include <vector>

#include "framework/app/Menu.h"
#include "framework/base/BitSet.h"

namespace menu_id_tests {

TEST(MenuCommandIds, ComeFromTheFrameworkIdSetFrom100GrowingBy256) {
  FIDSet& ids = UMenuItem::commandIds();
  ASSERT_EQ(ids.count(), 0) << "no menu item lives before the test";
  EXPECT_EQ(ids.getFirstId(), 100);
  EXPECT_EQ(ids.getGrowth(), 256);
  EXPECT_EQ(ids.getSize(), 256);

  std::vector<UMenuItem*> items;
  for (int i = 0; i < 256; ++i) {
    items.push_back(new UMenuItem("item"));
    ASSERT_EQ(items.back()->getCommandId(), uint32_t(100 + i));
  }
  EXPECT_EQ(ids.getSize(), 256) << "ids 100..355 fill the first 256 bits";
  items.push_back(new UMenuItem("257th"));
  EXPECT_EQ(items.back()->getCommandId(), 356u);
  EXPECT_EQ(ids.getSize(), 512);

  // A released 101 is the next id handed out, to a copy as to a new item.
  items[1]->release();
  auto* copy = new UMenuItem(*items[0]);
  EXPECT_EQ(copy->getCommandId(), 101u);
  items[1] = copy;
  items[2]->release();
  items[2] = new UMenuItem("again");
  EXPECT_EQ(items[2]->getCommandId(), 102u);

  // An id below the base is ignored by the set.
  ids.release(99);
  ids.release(-1);
  EXPECT_EQ(ids.count(), 257);
  EXPECT_TRUE(ids.isUsed(100));

  for (UMenuItem* item : items) item->release();
  EXPECT_EQ(ids.count(), 0) << "every released item gave its id back";
  EXPECT_EQ(ids.getSize(), 512) << "the set does not shrink";
}

}  // namespace menu_id_tests
