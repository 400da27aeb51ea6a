// The browser control of the forms: shows a local HTML page.
#pragma once

#include <QTextBrowser>

#include <string>

class TWebBrowser : public QTextBrowser {
public:
    explicit TWebBrowser(QWidget* parent = nullptr);
    // Shows the page at a Windows path; the page's bytes are read as they stand on disk.
    void Navigate(const std::string& windowsPath);
    const std::string& LocationPath() const { return FLocation; }

private:
    std::string FLocation;
};
