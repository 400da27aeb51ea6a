// The main of every test that drives windows: one QApplication on the offscreen platform for the
// whole run, with the programs' own message pump and dialogs installed (each test then answers
// the boxes through its TRecordingDialogs), and a wait for exposes that only a window system
// that never exposes the window reaches.
#include "gui/QtDialogs.h"
#include "gui/ShowPainted.h"
#include "tests/common/WindowWait.h"

#include <QApplication>

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallGuiPlatform(argv[0]);
    SetExposeWait(std::chrono::milliseconds(veltrixtest::WindowSystemWaitMs));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
