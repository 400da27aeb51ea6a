#include "gui/QtDialogs.h"

#include "gui/QtText.h"
#include "gui/QtTranslations.h"
#include "platform/ScriptedDialogs.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>

#include <memory>
#include <string>

namespace {

// Messages carry paths, names and server texts: they are shown as plain text, never as HTML.
int RunBox(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void QtDialogs::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, ToQString(platform::ApplicationTitle()), ToQString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    RunBox(box);
}

void QtDialogs::ShowError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, ToQString(platform::ApplicationTitle()), ToQString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    RunBox(box);
}

bool QtDialogs::AskYesNo(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::Question, ToQString(title), ToQString(text),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    return RunBox(box) == QMessageBox::Yes;
}

void InstallGuiPlatform(const char* argv0) {
    static QtDialogs dialogs;
    // A program that a test runs as a process of its own writes its boxes to the test's log
    // instead of waiting for an operator who is not there.
    static std::unique_ptr<platform::TScriptedDialogs> scripted;
    scripted = platform::ScriptedDialogsFromEnvironment();
    platform::SetDialogs(scripted ? static_cast<platform::IDialogs*>(scripted.get()) : &dialogs);
    std::string name = argv0 ? argv0 : "";
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    platform::SetApplicationTitle(name);
    platform::SetMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    LoadQtTranslations(QLocale::system());
}
