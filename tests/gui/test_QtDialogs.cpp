// The message boxes both programs show, shown for real and answered by pressing their buttons as
// the operator would; Qt's own texts in the desktop's language; a window shown and painted before
// its program goes on without processing messages.
#include "gui/QtDialogs.h"
#include "gui/QtText.h"
#include "gui/QtTranslations.h"
#include "gui/ShowPainted.h"
#include "platform/Dialogs.h"
#include "tests/common/ScreenGrab.h"
#include "tests/common/WindowWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <gtest/gtest.h>
#include <string>

using veltrixtest::DarkPixels;
using veltrixtest::GrabFromScreen;
using veltrixtest::OnXScreen;

namespace {

// What the operator saw of the box that `run` showed, and the button pressed in it.
struct TShownBox {
    bool Shown = false;
    bool Active = false;
    bool HasFocus = false;
    std::string Title;
    std::string Text;
    QStringList Buttons;
    const QWidget* Owner = nullptr;
    int Width = 0;
};

TShownBox AnswerTheBox(QMessageBox::StandardButton press, const std::function<void()>& run) {
    TShownBox seen;
    // Looks for the modal box from inside its own event loop, until the window system has made
    // it the active window, then presses the button. A box that is never made active is closed
    // all the same once the window system has had ample time, unseen, so the test fails instead
    // of waiting for ever.
    QTimer poll;
    poll.setInterval(10);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Shown: exposed, active, and with the size the box asks for, which the window system
        // may give it a moment after the expose.
        if (!box->windowHandle() || !box->windowHandle()->isExposed() || !box->isActiveWindow() ||
            box->width() != box->minimumWidth()) {
            if (waited.elapsed() < veltrixtest::WindowSystemWaitMs)
                return;
            poll.stop();
            box->button(press)->click();
            return;
        }
        poll.stop();
        seen.Shown = true;
        seen.Active = true;
        seen.HasFocus = box->isAncestorOf(QApplication::focusWidget());
        seen.Title = FromQString(box->windowTitle());
        seen.Text = FromQString(box->text());
        seen.Owner = box->parentWidget();
        seen.Width = box->width();
        for (QAbstractButton* button : box->buttons())
            seen.Buttons << button->text();
        box->button(press)->click();
    });
    poll.start();
    run();
    return seen;
}

class MessageBoxes : public ::testing::Test {
protected:
    MessageBoxes() { platform::SetApplicationTitle("veltrixupdate"); }
    QtDialogs Dialogs;
};

TEST_F(MessageBoxes, QuestionIsTheActiveWindowAndAnswersWithThePressedButton) {
    const struct {
        QMessageBox::StandardButton Press;
        bool Answer;
    } cases[] = {{QMessageBox::Yes, true}, {QMessageBox::No, false}};
    for (const auto& c : cases) {
        bool answer = !c.Answer;
        const TShownBox seen = AnswerTheBox(c.Press, [&] {
            answer = Dialogs.AskYesNo("Elind\xEDtja a klienst?", "Veltrix friss\xEDt\xE9s");
        });
        ASSERT_TRUE(seen.Shown);
        EXPECT_TRUE(seen.HasFocus) << "the box has not got the keyboard";
        EXPECT_EQ(seen.Title, "Veltrix friss\xEDt\xE9s");
        EXPECT_EQ(seen.Text, "Elind\xEDtja a klienst?");
        EXPECT_EQ(answer, c.Answer);
    }
}

TEST_F(MessageBoxes, MessageAndErrorCarryTheProgramsTitleAndPlainText) {
    for (const bool error : {false, true}) {
        const TShownBox seen = AnswerTheBox(QMessageBox::Ok, [&] {
            if (error)
                Dialogs.ShowError("Cannot create file <b>C:\\x</b>.");
            else
                Dialogs.ShowMessage("Friss\xEDt\xE9s k\xE9sz.");
        });
        ASSERT_TRUE(seen.Shown);
        EXPECT_TRUE(seen.HasFocus);
        EXPECT_EQ(seen.Title, "veltrixupdate");
        EXPECT_EQ(seen.Text,
                  error ? "Cannot create file <b>C:\\x</b>." : "Friss\xEDt\xE9s k\xE9sz.");
        EXPECT_EQ(seen.Buttons.size(), 1);
    }
}

// What a title bar needs at the least to show `title` whole: the title in a bold title font and
// the frame's buttons beside it, each at least as wide as a line of that font is high.
int LeastTitleBarWidth(const QString& title) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 4 * metrics.height();
}

TEST_F(MessageBoxes, EveryBoxBelongsToTheProgramsWindowAndShowsItsTitleWhole) {
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Veltrix update"));
    mainWindow.resize(596, 50);
    mainWindow.show();
    // Another window is the active one when the box comes.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, veltrixtest::WindowSystemWaitMs));
    Dialogs.SetOwner(&mainWindow);

    const struct {
        QMessageBox::StandardButton Press;
        std::function<void()> Show;
    } boxes[] = {
        {QMessageBox::Ok, [&] { Dialogs.ShowMessage("Friss\xEDt\xE9s k\xE9sz."); }},
        {QMessageBox::Ok, [&] { Dialogs.ShowError("Hiba."); }},
        {QMessageBox::No,
         [&] {
             Dialogs.AskYesNo("Futtatja?", "\xDC"
                                           "dv\xF6zl\xF6m a Veltrix friss\xEDt\xE9sben");
         }},
    };
    for (const auto& box : boxes) {
        const TShownBox seen = AnswerTheBox(box.Press, box.Show);
        ASSERT_TRUE(seen.Shown);
        EXPECT_EQ(seen.Owner, &mainWindow) << seen.Text;
        EXPECT_GE(seen.Width, LeastTitleBarWidth(ToQString(seen.Title))) << seen.Title;
    }

    // Once the window is gone, a box stands on its own.
    Dialogs.SetOwner(new QWidget);
    delete Dialogs.Owner();
    const TShownBox alone = AnswerTheBox(QMessageBox::Ok, [&] { Dialogs.ShowMessage("x"); });
    ASSERT_TRUE(alone.Shown);
    EXPECT_EQ(alone.Owner, nullptr);
}

// Qt's translations for a language are in place of the English texts until another language
// takes their place; one without Qt translations brings the English back.
TEST(QtTranslations, StandardTextsFollowTheDesktopsLanguage) {
    struct TRestoreSystemLanguage {
        ~TRestoreSystemLanguage() { LoadQtTranslations(QLocale::system()); }
    } restore;
    const char* const Overwrite = "%1 already exists.\nDo you want to replace it?";

    ASSERT_TRUE(LoadQtTranslations(QLocale(QLocale::Hungarian, QLocale::Hungary)))
        << "Qt's Hungarian translations are missing (Debian: qt6-translations-l10n)";
    {
        QMessageBox box(QMessageBox::Question, "t", "x", QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8("&Igen"));
        EXPECT_EQ(box.button(QMessageBox::No)->text(), QString::fromUtf8("&Nem"));
        EXPECT_TRUE(QCoreApplication::translate("QFileDialog", Overwrite)
                        .contains(QString::fromUtf8("már létezik")));
    }

    EXPECT_FALSE(LoadQtTranslations(QLocale(QLocale::Zulu, QLocale::SouthAfrica)));
    QMessageBox box(QMessageBox::Question, "t", "x", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", Overwrite), QString::fromUtf8(Overwrite));
}

TEST(ShowPainted, WindowIsExposedAndPaintedWhenItReturns) {
    QWidget window;
    window.resize(300, 60);
    auto* label = new QLabel(QStringLiteral("Let\u00f6lt\u00e9s alatt:"), &window);
    label->move(8, 8);
    ShowPainted(&window);
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_TRUE(window.windowHandle()->isExposed());
    if (OnXScreen()) {
        EXPECT_GT(DarkPixels(GrabFromScreen(&window), label->geometry()), 10);
    }
}

} // namespace
