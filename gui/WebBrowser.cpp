#include "gui/WebBrowser.h"

#include "platform/HostFiles.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <QFileInfo>
#include <QUrl>

#include <regex>

namespace {

// The page's text as UTF-8. A page that declares UTF-8 or ISO-8859-2 is read so; any other page
// is read in the Windows code page, as the browser control of the Windows programs does.
std::string PageTextAsUtf8(const std::string& bytes) {
    static const std::regex charset(R"(charset\s*=\s*["']?([A-Za-z0-9_.:-]+))", std::regex::icase);
    std::smatch match;
    const std::string head = bytes.substr(0, 2048);
    const std::string declared = std::regex_search(head, match, charset)
                                     ? platform::LowerCaseAscii(match[1].str())
                                     : std::string();
    if (declared == "utf-8" || declared == "utf8" || platform::StartsWith(bytes, "\xEF\xBB\xBF"))
        return bytes;
    if (declared == "iso-8859-2" || declared == "latin2")
        return platform::Cp1250ToUtf8(platform::Iso88592ToCp1250(bytes));
    return platform::Cp1250ToUtf8(bytes);
}

} // namespace

TWebBrowser::TWebBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void TWebBrowser::Navigate(const std::string& windowsPath) {
    FLocation = windowsPath;
    const std::string hostPath = platform::HostPathForFile(windowsPath);
    const QString host = QString::fromStdString(hostPath);
    // Read as every file of the programs is read, so a page that is a named pipe or a device
    // shows as a page that cannot be read instead of holding the window.
    std::string data;
    if (!platform::ReadHostFile(hostPath, data)) {
        clear();
        return;
    }
    document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(host).absolutePath() + "/"));
    setHtml(QString::fromStdString(PageTextAsUtf8(data)));
}
