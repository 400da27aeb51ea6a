// The Qt message boxes behind the dialogs seam, and the set-up both programs share.
#pragma once

#include "platform/Dialogs.h"

#include <QPointer>
#include <QWidget>

// The boxes belong to the window the program gives them, its main window once that exists; a box
// shown before it (or once it is gone) has no owner.
class QtDialogs : public platform::IDialogs {
public:
    void SetOwner(QWidget* owner) { FOwner = owner; }
    QWidget* Owner() const { return FOwner.data(); }

    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;

private:
    QPointer<QWidget> FOwner;
};

// Installs the Qt dialogs, the message pump, Qt's translations for the desktop's language and
// the application title (from the program file's name) for a program whose QApplication exists.
// When VELTRIX_DIALOG_LOG is set, the scripted dialogs of platform/ScriptedDialogs.h take the place
// of the Qt boxes.
void InstallGuiPlatform(const char* argv0);
// Makes `window` the owner of the boxes of the installed Qt dialogs: the program's main window,
// as soon as it exists.
void SetBoxOwner(QWidget* window);
