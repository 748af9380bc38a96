#include "common/CommonMemory.h"

#include "platform/Sound.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Feeds planned (total, free) readings to the watch; an empty plan makes the reading fail.
class CommonMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFreeMemoryWatch();
        SetMemoryStatusSource([this](DWORDLONG* pnTotal, DWORDLONG* pnAvailable) {
            if (m_xFree.empty()) return FALSE;
            *pnTotal = m_nTotal;
            *pnAvailable = m_xFree.front();
            m_xFree.pop_front();
            return TRUE;
        });
    }
    void TearDown() override {
        SetMemoryStatusSource(nullptr);
        ResetFreeMemoryWatch();
    }

    DWORDLONG m_nTotal = 16ull << 30;
    std::deque<DWORDLONG> m_xFree;
};

TEST_F(CommonMemoryTest, TextShowsTheTrendAgainstThePreviousReading) {
    m_xFree = {6ull << 30, 5ull << 30, 5ull << 30, 7ull << 30, 1000};
    DWORDLONG nFree = 0;
    DWORDLONG nTotal = 0;
    EXPECT_EQ(GetFreeMemoryText(&nFree, &nTotal, TRUE), u"6442450944 B");  // first: no trend, and no 32-bit wrap
    EXPECT_EQ(nFree, 6ull << 30);
    EXPECT_EQ(nTotal, 16ull << 30);
    EXPECT_EQ(GetFreeMemoryText(nullptr, nullptr, TRUE), u"5368709120 B Dn");
    EXPECT_EQ(GetFreeMemoryText(nullptr, nullptr, TRUE), u"5368709120 B");
    EXPECT_EQ(GetFreeMemoryText(nullptr, nullptr, TRUE), u"7516192768 B Up");
    EXPECT_EQ(GetFreeMemoryText(nullptr, nullptr, FALSE), u"1000 B");
    // A failed reading shows the placeholder and leaves the previous reading in place.
    EXPECT_EQ(GetFreeMemoryText(&nFree, &nTotal, TRUE), u"? B");
    EXPECT_EQ(nFree, 0u);
    m_xFree = {1000};
    EXPECT_EQ(GetFreeMemoryText(nullptr, nullptr, TRUE), u"1000 B");
}

TEST_F(CommonMemoryTest, DropsAreNewMinimaOnly) {
    m_xFree = {8000, 8000, 9000, 7000};
    DWORDLONG nLowest = 0, nPrevious = 0, nFree = 0;
    // The first reading falls from the total.
    EXPECT_TRUE(CheckFreeMemoryDrop(&nLowest, &nPrevious, &nFree));
    EXPECT_EQ(nLowest, 8000u);
    EXPECT_EQ(nPrevious, m_nTotal);
    EXPECT_EQ(nFree, 8000u);
    EXPECT_FALSE(CheckFreeMemoryDrop(&nLowest, &nPrevious, &nFree));  // equal
    EXPECT_FALSE(CheckFreeMemoryDrop(&nLowest, &nPrevious, &nFree));  // higher
    EXPECT_EQ(nLowest, 8000u);
    EXPECT_EQ(nFree, 9000u);
    EXPECT_TRUE(CheckFreeMemoryDrop(nullptr, &nPrevious, nullptr));
    EXPECT_EQ(nPrevious, 8000u);
    EXPECT_FALSE(CheckFreeMemoryDrop(&nLowest, nullptr, nullptr));  // failed reading
    EXPECT_EQ(nLowest, 7000u);
}

TEST_F(CommonMemoryTest, DropTextNamesBothValues) {
    m_nTotal = 6ull << 30;
    m_xFree = {};
    EXPECT_EQ(GetFreeMemoryDropText(FALSE), u"");  // a failed first reading sets nothing
    m_xFree = {5ull << 30, 5ull << 30, 4000};
    int nSounds = 0;
    SoundHandler fnOld = SetSoundHandler([&nSounds](const SoundSignal&) { nSounds++; });
    EXPECT_EQ(GetFreeMemoryDropText(TRUE), u"**!!** zmensila se volna pamet z 6442450944 B na 5368709120 B **!!**");
    SetSoundHandler(fnOld);
    EXPECT_EQ(nSounds, 0);  // the watch's signal is the quiet one
    EXPECT_EQ(GetFreeMemoryDropText(FALSE), u"");
    EXPECT_EQ(GetFreeMemoryDropText(FALSE), u"**!!** zmensila se volna pamet z 5368709120 B na 4000 B **!!**");
}

}  // namespace
