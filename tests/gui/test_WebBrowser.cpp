// The page view's links, clicked as the operator clicks them: a local page opens in the same
// view, a web or mail address goes to the shell the view was given, nothing else is followed;
// and the pictures of a page, read as the page is.
#include "gui/QtText.h"
#include "gui/WebBrowser.h"
#include "tests/common/HostileHost.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/TestWorkstation.h"

#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>

namespace {

using namespace veltrixtest;

constexpr char StartPage[] = "C:\\Veltrix\\manual\\update.html";
constexpr char StartText[] = "A 2.2-es verzi\xF3 \xFAjdons\xE1gai";

// Clicks the middle of the link whose text is `text`.
void ClickLink(TWebBrowser& view, const char* text) {
    const QTextCursor found = view.document()->find(ToQString(text));
    ASSERT_FALSE(found.isNull()) << text;
    QTextCursor inside(view.document());
    inside.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect(inside).center());
}

class WebBrowserLinks : public ::testing::Test {
protected:
    WebBrowserLinks() {
        ws.WriteFile(StartPage,
                     std::string("<html><head><meta charset=\"windows-1250\"></head><body><p>") +
                         StartText +
                         "</p><p><a href=\"uj.htm\">uj</a></p>"
                         "<p><a href=\"../Regi/REGI.HTML#vege\">regi</a></p>"
                         "<p><a href=\"/Veltrix/manual/jegyzet%20uj.htm\">gyoker</a></p>"
                         "<p><a href=\"file:///C:/Veltrix/manual/uj.htm\">fajl</a></p>"
                         "<p><a href=\"http://update.veltrix.hu/jegyzet?v=2.2\">web</a></p>"
                         "<p><a href=\"mailto:support@veltrix.hu\">level</a></p>"
                         "<p><a href=\"leiras.pdf\">pdf</a></p>"
                         "<p><a href=\"telepito.exe\">program</a></p>"
                         "<p><a href=\"file:///tmp/x.exe\">hoston</a></p>"
                         "<p><a href=\"smb://server/share/x.exe\">halozat</a></p>"
                         "<p><a href=\"#vege\">horgony</a></p>"
                         "<p><a name=\"vege\">v\xE9ge</a></p></body></html>");
        ws.WriteFile("C:\\Veltrix\\manual\\uj.htm", "<p>\xDAj oldal</p>");
        ws.WriteFile("C:\\Veltrix\\regi\\regi.html", "<p>R\xE9gi oldal</p>");
        ws.WriteFile("C:\\Veltrix\\manual\\jegyzet uj.htm", "<p>Jegyzet</p>");
        view.resize(400, 600);
        view.show();
    }

    std::string Shown() const { return FromQString(view.document()->firstBlock().text()); }

    TTestWorkstation ws{"C"};
    TRecordingShell shell;
    TWebBrowser view{shell};
};

TEST_F(WebBrowserLinks, ALocalPageOpensInTheSameView) {
    const struct {
        const char* Link;
        const char* Location;
        const char* Text;
    } cases[] = {
        {"uj", "C:\\Veltrix\\manual\\uj.htm", "\xDAj oldal"},
        {"regi", "C:\\Veltrix\\Regi\\REGI.HTML", "R\xE9gi oldal"},
        {"gyoker", "C:\\Veltrix\\manual\\jegyzet uj.htm", "Jegyzet"},
        {"fajl", "C:\\Veltrix\\manual\\uj.htm", "\xDAj oldal"},
    };
    for (const auto& c : cases) {
        view.Navigate(StartPage);
        ClickLink(view, c.Link);
        EXPECT_EQ(view.LocationPath(), c.Location) << c.Link;
        EXPECT_EQ(Shown(), c.Text) << c.Link;
    }
    EXPECT_TRUE(shell.Opened.empty());
}

// Web and mail addresses go to the system's browser and mail program; a link to anything the
// shell would open or start (a local file that is no page, another scheme) is not followed.
TEST_F(WebBrowserLinks, WebAddressesGoToTheShellAndNothingElseDoesAndThePageStays) {
    const struct {
        const char* Link;
        TOpened Opened;
    } cases[] = {
        {"web", {{"http://update.veltrix.hu/jegyzet?v=2.2", ""}}},
        {"level", {{"mailto:support@veltrix.hu", ""}}},
        {"pdf", {}},
        {"program", {}},
        {"hoston", {}},
        {"halozat", {}},
        // A place on the same page is only scrolled to.
        {"horgony", {}},
    };
    view.Navigate(StartPage);
    for (const auto& c : cases) {
        shell.Opened.clear();
        ClickLink(view, c.Link);
        EXPECT_EQ(shell.Opened, c.Opened) << c.Link;
        EXPECT_EQ(view.LocationPath(), StartPage) << c.Link;
        EXPECT_EQ(Shown(), StartText) << c.Link;
    }
}

// Opens a named pipe for writing once `bound` has passed without Done(): a reader that waits
// on the pipe is let go, so a view that would wait there for good fails the test instead.
class TPipeRescue {
public:
    TPipeRescue(std::filesystem::path pipe, std::chrono::seconds bound)
        : FThread([this, pipe, bound] {
              std::unique_lock lock(FMutex);
              if (FCondition.wait_for(lock, bound, [this] { return FDone; }))
                  return;
              FNeeded = true;
              lock.unlock();
              const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
              if (fd >= 0)
                  ::close(fd);
          }) {}
    ~TPipeRescue() {
        Done();
        FThread.join();
    }
    // True when the rescue had to come.
    bool Done() {
        std::lock_guard lock(FMutex);
        FDone = true;
        FCondition.notify_one();
        return FNeeded;
    }

private:
    std::mutex FMutex;
    std::condition_variable FCondition;
    bool FDone = false;
    bool FNeeded = false;
    std::thread FThread;
};

// A picture that is no file (a named pipe, a link to one, a device) shows as no picture, at once,
// and the page around it shows; a picture that is a file shows.
TEST(WebBrowserPictures, APictureThatIsNoFileHoldsNothing) {
    TTestWorkstation ws{"C"};
    ws.WriteFile("C:\\p\\page.htm", "<p>Oldal</p><p><img src=\"kep.png\"><img src=\"jo.png\"></p>");
    QImage good(3, 2, QImage::Format_RGB32);
    good.fill(Qt::red);
    ASSERT_TRUE(good.save(QString::fromStdString(ws.Host("C:\\p\\jo.png").string())));
    for (const TSpecialFile kind :
         {TSpecialFile::NamedPipe, TSpecialFile::LinkToNamedPipe, TSpecialFile::LinkToDevice}) {
        SCOPED_TRACE(SpecialFileName(kind));
        const std::filesystem::path picture = ws.Host("C:\\p\\kep.png");
        ASSERT_TRUE(PlantSpecialFile(kind, picture));
        TPipeRescue rescue(std::filesystem::canonical(picture), std::chrono::seconds(60));
        TRecordingShell shell;
        TWebBrowser view{shell};
        view.resize(400, 300);
        view.Navigate("C:\\p\\page.htm");
        view.show();
        view.grab(); // lays the page out and paints it, pictures included
        EXPECT_FALSE(rescue.Done()) << "the view waited on the picture";
        EXPECT_EQ(FromQString(view.document()->firstBlock().text()), "Oldal");
        const QUrl base = view.document()->baseUrl();
        EXPECT_EQ(view.document()
                      ->resource(QTextDocument::ImageResource, base.resolved(QUrl("jo.png")))
                      .value<QImage>()
                      .size(),
                  QSize(3, 2));
    }
}

} // namespace
