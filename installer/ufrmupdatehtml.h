// The update notes window: shows the installation's notes page after a pass that applied
// packages, with an "Ok" button, and frees itself however it is closed.
#pragma once

#include <QDialog>

namespace platform {
class IShell;
}

class QMargins;
class QPushButton;
class QWidget;
class TWebBrowser;

class TfrmUpdateHtml : public QDialog {
    Q_OBJECT

public:
    // A new window for every showing, owned by the installer's main window; `shell` opens the web
    // and mail addresses that the page links to (see TWebBrowser).
    TfrmUpdateHtml(QWidget* owner, platform::IShell& shell);

    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    TWebBrowser* WebBrowser1 = nullptr;

    // The frame and title bar come out of the designed size, and the client area at that size is
    // the button bar's designed width. Done once the window is first on the screen, with the
    // frame the window system gave it.
    void FitToFrame(const QMargins& frame);

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The close handler: whichever way the window closes, it is freed afterwards.
    void FormClose();

    // Whether the frame has been taken out of the design size, which happens once, when the
    // window is first on the screen.
    bool FFramed = false;
};
