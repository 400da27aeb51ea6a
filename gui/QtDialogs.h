// The Qt message boxes behind the dialogs seam, and the set-up both programs share.
#pragma once

#include "platform/Dialogs.h"

// The boxes belong to the active window.
class QtDialogs : public platform::IDialogs {
public:
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;
};

// Installs the Qt dialogs, the message pump, Qt's translations for the desktop's language and
// the application title (from the program file's name) for a program whose QApplication exists.
// When VELTRIX_DIALOG_LOG is set, the scripted dialogs of platform/ScriptedDialogs.h take the place
// of the Qt boxes.
void InstallGuiPlatform(const char* argv0);
