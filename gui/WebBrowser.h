// The browser control of the forms: shows a local HTML page and follows its links.
#pragma once

#include <QTextBrowser>

#include <string>

namespace platform {
class IShell;
}

class TWebBrowser : public QTextBrowser {
public:
    // A link on the page is followed as in a browser pane: a local page opens in this view, a
    // web or mail address (http, https, mailto) through `shell` (the system's browser or mail
    // program). Any other link (a local file that is no page, a file elsewhere, another scheme)
    // is not followed, since the shell would open or start whatever it names.
    explicit TWebBrowser(platform::IShell& shell, QWidget* parent = nullptr);
    // Shows the page at a Windows path; the page's bytes are read as they stand on disk.
    void Navigate(const std::string& windowsPath);
    const std::string& LocationPath() const { return FLocation; }

protected:
    // A page's pictures and style sheets, read as the page is: a local regular file only, so a
    // named pipe or a device that a page names never holds the view or fills its memory.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void FollowLink(const QUrl& link);

    platform::IShell& FShell;
    std::string FLocation;
};
