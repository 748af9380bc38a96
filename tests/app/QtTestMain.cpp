// The window tests run without a display, on Qt's offscreen platform.
#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication xApp(argc, argv);
    setlocale(LC_NUMERIC, "C");  // as the program's main does after the QApplication
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
