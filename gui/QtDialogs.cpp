#include "gui/QtDialogs.h"

#include "gui/QtText.h"
#include "gui/QtTranslations.h"
#include "platform/ScriptedDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>

#include <memory>
#include <string>

namespace {

// What a title bar holds beside its title: the window's icon and its minimise, maximise and close
// buttons, each about as wide as the bar is high, and the bar's padding at both ends.
constexpr int FrameButtons = 4;
constexpr int TitleBarPadding = 8;

QtDialogs gQtDialogs;

// The width a window needs for the window manager to show `title` whole in its title bar: the
// title in the title-bar font and room for the frame's buttons beside it.
int TitleBarWidth(const QString& title) {
    // Window managers draw titles in the desktop's title font, mostly bold.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int barHeight = metrics.height() + TitleBarPadding;
    return metrics.horizontalAdvance(title) + FrameButtons * barHeight + 2 * TitleBarPadding;
}

// Messages carry paths, names and server texts: they are shown as plain text, never as HTML.
int RunBox(QWidget* owner, QMessageBox::Icon icon, const std::string& title,
           const std::string& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, ToQString(title), ToQString(text), buttons, owner);
    box.setTextFormat(Qt::PlainText);
    // The box sizes itself to its text and buttons: a short text would leave too little of the
    // title bar for the title, which the window manager then cuts short. The button row spans
    // the box, so its minimum is the box's.
    if (auto* buttonRow = box.findChild<QDialogButtonBox*>()) {
        const QMargins margins = box.layout()->contentsMargins();
        buttonRow->setMinimumWidth(TitleBarWidth(box.windowTitle()) - margins.left() -
                                   margins.right());
    }
    return box.exec();
}

} // namespace

void QtDialogs::ShowMessage(const std::string& text) {
    RunBox(Owner(), QMessageBox::NoIcon, platform::ApplicationTitle(), text, QMessageBox::Ok);
}

void QtDialogs::ShowError(const std::string& text) {
    RunBox(Owner(), QMessageBox::Critical, platform::ApplicationTitle(), text, QMessageBox::Ok);
}

bool QtDialogs::AskYesNo(const std::string& text, const std::string& title) {
    return RunBox(Owner(), QMessageBox::Question, title, text,
                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void InstallGuiPlatform(const char* argv0) {
    // A program that a test runs as a process of its own writes its boxes to the test's log
    // instead of waiting for an operator who is not there.
    static std::unique_ptr<platform::TScriptedDialogs> scripted;
    scripted = platform::ScriptedDialogsFromEnvironment();
    platform::SetDialogs(scripted ? static_cast<platform::IDialogs*>(scripted.get()) : &gQtDialogs);
    std::string name = argv0 ? argv0 : "";
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    platform::SetApplicationTitle(name);
    platform::SetMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    LoadQtTranslations(QLocale::system());
}

void SetBoxOwner(QWidget* window) {
    gQtDialogs.SetOwner(window);
}
