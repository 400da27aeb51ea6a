#include "gui/WebBrowser.h"

#include "platform/Paths.h"

#include <QUrl>

TWebBrowser::TWebBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void TWebBrowser::Navigate(const std::string& windowsPath) {
    FLocation = windowsPath;
    const std::string host = platform::HostPathForFile(windowsPath);
    setSource(QUrl::fromLocalFile(QString::fromStdString(host)), QTextDocument::HtmlResource);
}
