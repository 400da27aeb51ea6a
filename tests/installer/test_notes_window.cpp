// The update notes window as the window system frames it: offscreen and, as test
// test_installer_notes_window.desktop, on X under a window manager, whose frame and title bar
// are part of the window's designed size.
#include "installer/ufrmupdatehtml.h"
#include "platform/Processes.h"
#include "tests/common/WindowWait.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using veltrixtest::WindowSystemWaitMs;

TEST(InstallerNotesWindow, Is640By480WithItsFrameInASizeableFrameWithAllBoxes) {
    TfrmUpdateHtml notes(nullptr, platform::Shell());
    const Qt::WindowFlags flags = notes.windowFlags();
    for (const Qt::WindowType hint :
         {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
          Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(flags & hint) << std::hex << hint;
    EXPECT_FALSE(flags & Qt::MSWindowsFixedSizeDialogHint);

    notes.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notes, WindowSystemWaitMs));
    // The frame comes out of the client area once the window is on the screen (the offscreen
    // platform draws a frame of 2 pixels).
    QWindow* window = notes.windowHandle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry().size() == QSize(640, 480); },
                                WindowSystemWaitMs))
        << "outer size " << window->frameGeometry().width() << " x "
        << window->frameGeometry().height();
    const QMargins frame = window->frameMargins();
    EXPECT_EQ(notes.size(), QSize(640, 480).shrunkBy(frame));
    if (QGuiApplication::platformName() == "xcb") {
        EXPECT_GT(frame.top(), 10) << "no title bar above the window";
    }
    EXPECT_LT(notes.minimumWidth(), notes.maximumWidth());
    EXPECT_LT(notes.minimumHeight(), notes.maximumHeight());
    // The page and the bar share the client area; the button stays at the bar's left end.
    EXPECT_EQ(notes.Panel1->geometry(), QRect(0, notes.height() - 25, notes.width(), 25));
    EXPECT_EQ(notes.Button1->geometry(), QRect(0, 0, 75, 25));
}

} // namespace
