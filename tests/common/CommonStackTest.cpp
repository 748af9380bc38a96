#include "common/CommonStack.h"

#include <gtest/gtest.h>

namespace {

TEST(CommonStack, PushPopAndDump) {
    CCommonStack xStack;
    EXPECT_EQ(xStack.ToString(), u"0 items: ");
    EXPECT_EQ(xStack.Push(1, 2, 3, 4, 5, 6, 7, 8), 1);
    EXPECT_EQ(xStack.Push(-1, 0, 10, 20, 30, 40, 50, 2147483647), 2);
    EXPECT_EQ(xStack.ToString(), u"2 items: {-1,0,10,20,30,40,50,2147483647} {1,2,3,4,5,6,7,8} ");

    int a = 0, h = 0;
    EXPECT_TRUE(xStack.Pop(&a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &h));
    EXPECT_EQ(a, -1);
    EXPECT_EQ(h, 2147483647);
    int n[8] = {0};
    EXPECT_TRUE(xStack.Pop(&n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7]));
    for (int i = 0; i < 8; i++) EXPECT_EQ(n[i], i + 1);
    EXPECT_EQ(xStack.GetCount(), 0);
    EXPECT_EQ(xStack.ToString(), u"0 items: ");

    // Empty: FALSE and every output as it was.
    int c = 99;
    EXPECT_FALSE(xStack.Pop(&a, &c, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(a, -1);
    EXPECT_EQ(c, 99);

    // Usable again after emptying: head and tail were reset together.
    EXPECT_EQ(xStack.Push(9, 9, 9, 9, 9, 9, 9, 9), 1);
    EXPECT_EQ(xStack.ToString(), u"1 items: {9,9,9,9,9,9,9,9} ");
}

TEST(CommonStack, RemoveAllAndDestroyFreeEveryRecord) {
    CCommonStack xStack;
    for (int i = 0; i < 3; i++) xStack.Push(i, i, i, i, i, i, i, i);
    xStack.RemoveAll();
    EXPECT_EQ(xStack.GetCount(), 0);
    EXPECT_FALSE(xStack.Pop(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(xStack.Push(1, 1, 1, 1, 1, 1, 1, 1), 1);
    // Destroyed with records in it: the leak checker of the sanitised build sees to the rest.
    auto* pStack = new CCommonStack;
    pStack->Push(1, 2, 3, 4, 5, 6, 7, 8);
    pStack->Push(1, 2, 3, 4, 5, 6, 7, 8);
    delete pStack;
}

}  // namespace
