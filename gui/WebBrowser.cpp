#include "gui/WebBrowser.h"

#include "gui/QtText.h"
#include "platform/Dialogs.h"
#include "platform/HostFiles.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Text.h"

#include <QFileInfo>
#include <QRegularExpression>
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

// The Windows path that a file address with a drive names ("file:///C:/Veltrix/a.htm"), or empty
// for any other address.
std::string DriveFileOfAddress(const QUrl& address) {
    static const QRegularExpression drivePath(QStringLiteral("^/[A-Za-z]:/"));
    const QString file = address.isLocalFile() ? address.toLocalFile() : QString();
    if (!drivePath.match(file).hasMatch())
        return {};
    return platform::ReplaceAll(FromQString(file.mid(1)), "/", "\\");
}

// The Windows path that a relative link on the page at `page` names; a rooted link starts at the
// page's drive.
std::string RelativeLinkTarget(const QUrl& link, const std::string& page) {
    const std::string path =
        platform::ReplaceAll(FromQString(link.path(QUrl::FullyDecoded)), "/", "\\");
    return platform::ExpandFileName(platform::StartsWith(path, "\\")
                                        ? page.substr(0, 2) + path
                                        : platform::ExtractFilePath(page) + path);
}

bool IsPage(const std::string& windowsPath) {
    const std::string extension = platform::LowerCaseAscii(platform::ExtractFileExt(windowsPath));
    return extension == ".htm" || extension == ".html";
}

// An address for the system's browser or mail program. Other schemes (file, smb, a desktop's own
// handlers) may open or start anything on the machine, and a page's link is not the operator's
// choice of what to run.
bool IsWebAddress(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

} // namespace

TWebBrowser::TWebBrowser(platform::IShell& shell, QWidget* parent)
    : QTextBrowser(parent), FShell(shell) {
    // The view follows the links itself: Qt's own following would read any file as a page.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &TWebBrowser::FollowLink);
}

void TWebBrowser::FollowLink(const QUrl& link) {
    platform::RunGuarded([&] {
        std::string target;
        if (!link.isRelative()) {
            target = DriveFileOfAddress(link);
            if (target.empty()) {
                // A web or mail address: the system's browser (or mail program) takes it.
                if (IsWebAddress(link))
                    FShell.Open(link.toString(QUrl::FullyEncoded).toStdString(), "");
                return;
            }
        } else if (link.path().isEmpty()) {
            scrollToAnchor(link.fragment(QUrl::FullyDecoded));
            return;
        } else if (!FLocation.empty()) {
            target = RelativeLinkTarget(link, FLocation);
        } else {
            return;
        }
        // A page opens here. Any other local file stays where it is: the shell would start a
        // program (a Windows one through Wine) that a page, or a package, put within reach.
        if (!IsPage(target))
            return;
        Navigate(target);
        if (link.hasFragment())
            scrollToAnchor(link.fragment(QUrl::FullyDecoded));
    });
}

QVariant TWebBrowser::loadResource(int type, const QUrl& name) {
    const QUrl address = document()->baseUrl().resolved(name);
    if (!address.isLocalFile())
        return {}; // a data: address; anything else is not fetched
    std::string data;
    if (!platform::ReadHostFile(address.toLocalFile().toStdString(), data))
        data.clear();
    // Never a null value: the document would then read the file itself, the plain way.
    return QVariant(QByteArray(data.data(), static_cast<qsizetype>(data.size())));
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
