#include "common/CommonUi.h"
#include "res/Resource.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace {

class CommonUi : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QApplication::instance() == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            static int nArgc = 1;
            static char szName[] = "test_app";
            static char* xArgv[] = {szName, nullptr};
            new QApplication(nArgc, xArgv);  // lives for the whole test program
        }
    }
};

TEST_F(CommonUi, FindMenuItemByExactText) {
    QMenu xMenu;
    xMenu.addAction(QStringLiteral("&Open"));
    xMenu.addSeparator();
    xMenu.addAction(QStringLiteral("&Save"));
    xMenu.addAction(QStringLiteral("&Save"));
    CMenu xHandle(&xMenu);
    EXPECT_EQ(FindMenuItem(&xHandle, u"&Open"), 0);
    EXPECT_EQ(FindMenuItem(&xHandle, u"&Save"), 2);  // the first of two, counting the separator
    EXPECT_EQ(FindMenuItem(&xHandle, u"&save"), -1);
    EXPECT_EQ(FindMenuItem(&xHandle, u"Open"), -1);
    EXPECT_EQ(FindMenuItem(nullptr, u"&Open"), -1);
    CMenu xEmpty;
    EXPECT_EQ(FindMenuItem(&xEmpty, u"&Open"), -1);
}

TEST_F(CommonUi, StaticBitmapFromFileOrPlaceholder) {
    QLabel xLabel;
    CStatic xControl(&xLabel);
    EXPECT_EQ(SetStaticBitmap(nullptr, 5, u"", 10, 10), nullptr);

    // No such bitmap: a 100 by 100 placeholder shows and belongs to the caller.
    CBitmap* pBitmap = SetStaticBitmap(&xControl, 9999, u"", -1, -1);
    ASSERT_NE(pBitmap, nullptr);
    EXPECT_EQ(xControl.GetBitmap(), pBitmap->GetSafeHandle());
    EXPECT_EQ(pBitmap->GetPixmap().size(), QSize(100, 100));
    EXPECT_EQ(xLabel.pixmap().size(), QSize(100, 100));
    QImage xImage = pBitmap->GetPixmap().toImage();
    // 0x66 is 0110 0110: the first pixels of a line are dark, light, light, dark.
    EXPECT_NE(xImage.pixel(0, 0), xImage.pixel(1, 0));
    EXPECT_EQ(xImage.pixel(0, 0), xImage.pixel(3, 0));
    EXPECT_TRUE(FreeBitmap(&pBitmap));
    EXPECT_EQ(pBitmap, nullptr);
    EXPECT_FALSE(FreeBitmap(&pBitmap));
    EXPECT_TRUE(FreeBitmap(nullptr));

    // A picture file at the asked size.
    std::filesystem::path xFile =
        std::filesystem::temp_directory_path() / ("tavelin-ui-" + std::to_string(getpid()) + ".png");
    QImage xPicture(8, 4, QImage::Format_RGB32);
    xPicture.fill(Qt::red);
    ASSERT_TRUE(xPicture.save(QString::fromStdString(xFile.string())));
    std::string szPath = xFile.string();
    std::u16string szFile(szPath.begin(), szPath.end());
    pBitmap = SetStaticBitmap(&xControl, -1, CString(szFile), 16, 12);
    ASSERT_NE(pBitmap, nullptr);
    EXPECT_EQ(pBitmap->GetPixmap().size(), QSize(16, 12));
    EXPECT_EQ(pBitmap->GetPixmap().toImage().pixel(5, 5), QColor(Qt::red).rgb());
    FreeBitmap(&pBitmap);
    // A size of 0 keeps the picture's own width or height; a negative one is 100.
    pBitmap = SetStaticBitmap(&xControl, -1, CString(szFile), 0, -1);
    ASSERT_NE(pBitmap, nullptr);
    EXPECT_EQ(pBitmap->GetPixmap().size(), QSize(8, 100));
    FreeBitmap(&pBitmap);
    std::filesystem::remove(xFile);

    // The program's own bitmap, at its size or stretched.
    pBitmap = SetStaticBitmap(&xControl, IDB_PICTURE, u"", -1, 10);
    ASSERT_NE(pBitmap, nullptr);
    EXPECT_EQ(pBitmap->GetPixmap().size(), QSize(64, 64));
    FreeBitmap(&pBitmap);
    pBitmap = SetStaticBitmap(&xControl, IDB_PICTURE, u"", 32, 20);
    ASSERT_NE(pBitmap, nullptr);
    EXPECT_EQ(pBitmap->GetPixmap().size(), QSize(32, 20));
    FreeBitmap(&pBitmap);
    pBitmap = SetStaticBitmap(&xControl, IDB_PICTURE, u"", 0, 20);
    ASSERT_NE(pBitmap, nullptr);
    EXPECT_EQ(pBitmap->GetPixmap().size(), QSize(64, 20));
    FreeBitmap(&pBitmap);

    // A placeholder of no size cannot be made: nothing shows and nothing is returned.
    EXPECT_EQ(SetStaticBitmap(&xControl, 9999, u"", 0, 0), nullptr);
    EXPECT_EQ(xControl.GetBitmap(), nullptr);
}

TEST_F(CommonUi, StaticBitmapOfAbsurdSize) {
    // A size no picture control can show is refused: nothing is allocated for it, nothing shows
    // and nothing is returned.
    QLabel xLabel;
    CStatic xControl(&xLabel);
    const std::pair<int, int> aSizes[] = {{INT_MAX, INT_MAX}, {INT_MAX, 1}, {1, INT_MAX}, {100000, 100000}};
    for (const auto& [cx, cy] : aSizes) {
        EXPECT_EQ(SetStaticBitmap(&xControl, 9999, u"", cx, cy), nullptr) << cx << " x " << cy;
        EXPECT_EQ(SetStaticBitmap(&xControl, IDB_PICTURE, u"", cx, cy), nullptr) << cx << " x " << cy;
        EXPECT_EQ(xControl.GetBitmap(), nullptr);
        CBitmap xBitmap;
        EXPECT_FALSE(xBitmap.CreateBitmap(cx, cy, 1, 1, nullptr, 0));
    }
    // A large placeholder that a screen can hold is made, its bits sized by its scan lines.
    CBitmap* pBitmap = SetStaticBitmap(&xControl, 9999, u"", 2000, 1500);
    ASSERT_NE(pBitmap, nullptr);
    EXPECT_EQ(pBitmap->GetPixmap().size(), QSize(2000, 1500));
    QImage xImage = pBitmap->GetPixmap().toImage();
    EXPECT_NE(xImage.pixel(1999, 1499), xImage.pixel(1998, 1499));  // ...0110: the last line is filled too
    xControl.SetBitmap(nullptr);
    FreeBitmap(&pBitmap);
}

class CTarget : public CWndTarget {
public:
    BOOL QueueMessage(UINT, WPARAM, LPARAM) override { return TRUE; }
};

TEST_F(CommonUi, ValidWindow) {
    EXPECT_FALSE(IsValidWindow(nullptr));
    CTarget xTarget;
    EXPECT_TRUE(IsValidWindow(&xTarget));
}

}  // namespace
