// The manifest's self-update against the loopback server: where the address comes from, the
// success rule, the two messages, and the old manifest kept whole on every failure.
#include "checker/uManifestUpdate.h"
#include "platform/Exceptions.h"
#include "platform/Settings.h"
#include "support/uAdvXML.h"
#include "tests/checker/CheckerWorkstation.h"
#include "tests/checker/ShownTexts.h"
#include "tests/common/LoopbackHttpServer.h"
#include "tests/common/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using platform::EAbort;
using platform::EFCreateError;
using platform::ESettingsError;
using platform::TComponentDeleter;

namespace veltrixtest {

namespace shown = checkertexts;

using namespace checker;

namespace {

using Names = std::vector<std::string>;
using TDocument = std::unique_ptr<TAdvXML, TComponentDeleter>;

// Folder and path of the manifest, and the text SetUp writes there; every failing case expects the
// file to still hold exactly this text.
const std::string CheckerFolder = "C:\\checker\\";
const std::string Manifest = "C:\\checker\\veltrixcheck.xml";
const std::string OldManifest = "<VeltrixCheck>\n<VeltrixCheckXml>old</VeltrixCheckXml>\n";

class ManifestSelfUpdate : public ::testing::Test {
public:
    // Written before each test so the file's bytes afterwards show whether it was replaced.
    void SetUp() override { Ws.WriteFile(Manifest, OldManifest); }

    // A manifest root whose child `element` (none: no such child) holds `value`.
    static TDocument Document(const std::optional<std::string>& element, const std::string& value) {
        // Owned through TComponentDeleter with no parent. The Msg child is always there, so the
        // no-element case still has a child, just none naming an address.
        TDocument root(new TAdvXML(nullptr));
        root->SetTagName("VeltrixCheck");
        root->AddTag("Msg")->SetValue("notes");
        if (element)
            root->AddTag(*element)->SetValue(value);
        return root;
    }

    // The setting ManifestAddress, as the main window hands it in.
    TManifestAddressSetting SettingAddress() const {
        // The address is captured by value when the function is built, so it names this fixture's
        // loopback server.
        return [address = Server.BaseAddress() + "setting.xml"] { return address; };
    }

    LoopbackHttpServer Server;
    TCheckerWorkstation Ws;
    TRecordingDialogs Dialogs;
};

// One case: the manifest's address element and path, the server's answer, and the expected return
// value and file contents.
struct SelfUpdateCase {
    const char* name;
    std::optional<std::string> element; // the address element's name in the manifest
    const char* path;                   // its address below the server ("": empty address)
    TCannedResponse response;           // what the server sends for that path
    bool updated;
    std::string manifestAfter;
};

class SelfUpdateCases : public ManifestSelfUpdate,
                        public ::testing::WithParamInterface<SelfUpdateCase> {};

TEST_P(SelfUpdateCases, ReplacesTheManifestOnlyOnSuccess) {
    const SelfUpdateCase& c = GetParam();
    // A path of "" gives an empty address rather than the server's base address, while the server
    // still answers "/" so a request there would succeed.
    const std::string address = *c.path ? Server.BaseAddress() + c.path : "";
    Server.Answer(std::string("/") + c.path, c.response);
    TDocument root = Document(c.element, address);

    EXPECT_EQ(UpdateManifest(root.get(), CheckerFolder, SettingAddress(), Dialogs), c.updated);

    // Exactly one text is shown either way: the updated message on success, the failed one
    // otherwise.
    EXPECT_EQ(Dialogs.Texts(),
              (Names{c.updated ? shown::ManifestUpdated : shown::ManifestUpdateFailed}));
    EXPECT_EQ(Ws.ReadFile(Manifest), c.manifestAfter);
    // No temporary file is left beside the manifest.
    EXPECT_EQ(Ws.Names(CheckerFolder), (Names{"veltrixcheck.xml"}));
}

// The cases fix the rules: the element name matches in any letter case, a 200 with an empty body
// still counts and empties the manifest, the reason phrase must read OK exactly, a 404, a
// cut-short body or a connection closed before the status line fail, an empty address fails
// although "/" would answer, and without an address element the setting's address is fetched.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelfUpdateCases,
    ::testing::Values(SelfUpdateCase{"AddressFromTheManifest", "VeltrixCheckXml", "fresh.xml",
                                     CannedResponse("200 OK", "<new/>\n"), true, "<new/>\n"},
                      SelfUpdateCase{"ElementNameInAnyLetterCase", "veltrixcheckxml", "fresh.xml",
                                     CannedResponse("200 OK", "<new/>\n"), true, "<new/>\n"},
                      SelfUpdateCase{"EmptyBodyGivesAnEmptyManifest", "VeltrixCheckXml",
                                     "fresh.xml", CannedResponse("200 OK", ""), true, ""},
                      SelfUpdateCase{"ReasonPhraseInAnotherLetterCase", "VeltrixCheckXml",
                                     "fresh.xml", CannedResponse("200 Ok", "<new/>\n"), false,
                                     OldManifest},
                      SelfUpdateCase{"NotFound", "VeltrixCheckXml", "fresh.xml",
                                     CannedResponse("404 Not Found", "gone"), false, OldManifest},
                      SelfUpdateCase{"BodyCutShort", "VeltrixCheckXml", "fresh.xml",
                                     CutShortResponse("200 OK", "<new", 4096), false, OldManifest},
                      SelfUpdateCase{"ClosedBeforeStatusLine", "VeltrixCheckXml", "fresh.xml",
                                     ClosedBeforeStatusLine(), false, OldManifest},
                      SelfUpdateCase{"EmptyAddress", "VeltrixCheckXml", "",
                                     CannedResponse("200 OK", "x"), false, OldManifest},
                      SelfUpdateCase{"NoAddressElementUsesTheSetting", std::nullopt, "setting.xml",
                                     CannedResponse("200 OK", "<from setting/>\n"), true,
                                     "<from setting/>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no document at all, or a root without children, the setting gives the address.
TEST_F(ManifestSelfUpdate, WithoutADocumentTheSettingGivesTheAddress) {
    Server.Answer("/setting.xml", CannedResponse("200 OK", "fresh"));
    EXPECT_EQ(ManifestUpdateAddress(nullptr, SettingAddress()),
              Server.BaseAddress() + "setting.xml");
    TDocument empty(new TAdvXML(nullptr));
    EXPECT_EQ(ManifestUpdateAddress(empty.get(), SettingAddress()),
              Server.BaseAddress() + "setting.xml");
    // The folder is passed without its trailing backslash, yet the manifest lands at
    // C:\checker\veltrixcheck.xml.
    EXPECT_TRUE(UpdateManifest(empty.get(), "C:\\checker", SettingAddress(), Dialogs));
    EXPECT_EQ(Ws.ReadFile(Manifest), "fresh");
}

// The setting is read only when the manifest names no address: a setting that cannot be read
// stands in the way of that refresh alone.
TEST_F(ManifestSelfUpdate, UnreadableSettingMattersOnlyWithoutTheManifestsAddress) {
    Ws.UseSettings("ManifestAddress=http://h/\xD0\x96.xml\n"); // Cyrillic Zhe
    // Reads the real setting at each call, so its error surfaces only if the update asks for it.
    const TManifestAddressSetting setting = [] { return platform::Setting("ManifestAddress"); };
    Server.Answer("/fresh.xml", CannedResponse("200 OK", "<new/>\n"));

    // The manifest names its own address, so the setting is never read and the update succeeds.
    TDocument named = Document("VeltrixCheckXml", Server.BaseAddress() + "fresh.xml");
    EXPECT_TRUE(UpdateManifest(named.get(), CheckerFolder, setting, Dialogs));
    EXPECT_EQ(Ws.ReadFile(Manifest), "<new/>\n");
    EXPECT_EQ(Dialogs.Texts(), (Names{shown::ManifestUpdated}));

    // Cleared so the second half's checks see only its own boxes.
    Dialogs.Clear();
    TDocument unnamed = Document(std::nullopt, "");
    // Now the setting must be read; its error leaves UpdateManifest and no request is sent, as the
    // single requested path below shows.
    EXPECT_THROW(UpdateManifest(unnamed.get(), CheckerFolder, setting, Dialogs), ESettingsError);
    EXPECT_TRUE(Dialogs.Boxes().empty());
    EXPECT_EQ(Ws.ReadFile(Manifest), "<new/>\n");
    EXPECT_EQ(Server.RequestedPaths(), (Names{"/fresh.xml"}));
}

// A stopping program: the fetch is given up with the silent exception, no box stands in the way
// of the program's end, and the manifest stays as it was.
TEST_F(ManifestSelfUpdate, GivenUpFetchRaisesTheSilentExceptionWithoutABoxOrATemporaryFile) {
    // The answer stalls for two minutes, far longer than the test waits, so the fetch ends only by
    // being given up.
    Server.Answer("/fresh.xml", StallingResponse("200 OK", 10, std::chrono::seconds(120)));
    TDocument root = Document("VeltrixCheckXml", Server.BaseAddress() + "fresh.xml");
    // The stop check turns true once the server has logged the request, so the fetch is given up
    // mid-transfer, not before it starts.
    EXPECT_THROW(UpdateManifest(root.get(), CheckerFolder, SettingAddress(), Dialogs,
                                [&] { return !Server.RequestedPaths().empty(); }),
                 EAbort);
    EXPECT_TRUE(Dialogs.Boxes().empty());
    EXPECT_EQ(Ws.ReadFile(Manifest), OldManifest);
    EXPECT_EQ(Ws.Names(CheckerFolder), (Names{"veltrixcheck.xml"}));
}

TEST_F(ManifestSelfUpdate, ManifestThatCannotBeWrittenRaisesAndShowsNoMessage) {
    Server.Answer("/fresh.xml", CannedResponse("200 OK", "<new/>\n"));
    // A read-only manifest cannot be replaced, so the update fails only after a successful
    // download.
    Ws.SetReadOnly(Manifest, true);
    TDocument root = Document("VeltrixCheckXml", Server.BaseAddress() + "fresh.xml");
    // Caught by type so the message can be checked; an exception not derived from EFCreateError
    // escapes and fails the test.
    try {
        UpdateManifest(root.get(), CheckerFolder, SettingAddress(), Dialogs);
        ADD_FAILURE() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + Manifest);
    }
    EXPECT_TRUE(Dialogs.Boxes().empty());
    EXPECT_EQ(Ws.ReadFile(Manifest), OldManifest);
    EXPECT_EQ(Ws.Names(CheckerFolder), (Names{"veltrixcheck.xml"}));
}

} // namespace

} // namespace veltrixtest
