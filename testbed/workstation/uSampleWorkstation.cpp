// The demo's sample workstation. Texts are CP1250 bytes, as the suite's own files hold them.
#include "testbed/workstation/uWorkstation.h"

namespace testbed {
namespace {

// Entries in evaluation order: an older client fails the first, missing configuration packages
// the second, a withdrawn package the third.
constexpr const char* SampleManifest =
    "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n"
    "<VeltrixCheck>\r\n"
    "<Msg>Kedves Felhaszn\xE1l\xF3!\\nA friss\xEDt\xE9s el\xF5tt k\xE9sz\xEDtsen "
    "ment\xE9st.</Msg>\r\n"
    "<VeltrixCheckXml>http://update.veltrix.hu/veltrixcheck.xml</VeltrixCheckXml>\r\n"
    "<Verzio>2.1.0.108\r\n"
    "<MinBuild>2.1.0.108</MinBuild>\r\n"
    "<Msg>Kliens friss\xEDt\xE9s sz\xFCks\xE9ges (2.1.0.108)</Msg>\r\n"
    "<url>http://update.veltrix.hu/2.1.0.108/</url>\r\n"
    "<Dir>csomagok\\2.1.0.108</Dir>\r\n"
    "</Verzio>\r\n"
    "<Verzio>2024.2\r\n"
    "<Linkin>\r\n"
    "<ID>#2401(\xFAj sz\xE1ml\xE1z\xE1s)</ID>\r\n"
    "<ID>2402</ID>\r\n"
    "</Linkin>\r\n"
    "<Msg>A 2024.2 konfigur\xE1"
    "ci\xF3 hi\xE1nyzik</Msg>\r\n"
    "<url>http://update.veltrix.hu/2024.2/</url>\r\n"
    "</Verzio>\r\n"
    "<Verzio>2024.3\r\n"
    "<LinkNotIn>\r\n"
    "<ID>#2399(visszavont)</ID>\r\n"
    "</LinkNotIn>\r\n"
    "<Msg>Visszavont csomag van telep\xEDtve</Msg>\r\n"
    "<url>http://update.veltrix.hu/2024.3/</url>\r\n"
    "</Verzio>\r\n"
    "</VeltrixCheck>\r\n";

// Written into the checker folder as veltrixcheck.htm: CP1250 bytes declared as windows-1250 in
// the meta tag, with a closing line of accented letters so that a wrong byte-to-text conversion
// shows up.
constexpr const char* SampleNotesPage =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=windows-1250\"><title>Friss\xEDt\xE9si tudnival\xF3k</title></head>\r\n"
    "<body><h3>Friss\xEDt\xE9si tudnival\xF3k</h3>\r\n"
    "<p>A 2024.2 konfigur\xE1"
    "ci\xF3 az \xFAj sz\xE1ml\xE1z\xE1si modult hozza. "
    "A friss\xEDt\xE9s el\xF5tt minden munkahelyen l\xE9pjen ki a Veltrix programb\xF3l, "
    "\xE9s k\xE9sz\xEDtsen ment\xE9st.</p>\r\n"
    "<p>\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p: \xE1 \xE9 \xED \xF3 \xF6 \xF5 \xFA "
    "\xFC \xFB</p>\r\n"
    "</body></html>\r\n";

// Written as template.htm: the row between {repeat} and {/repeat} holds one cell per $-named
// field, and $Keszult stands in the heading outside that row.
constexpr const char* SampleReportTemplate =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=windows-1250\"><title>Veltrix verzi\xF3k</title></head><body>\r\n"
    "<h3>Veltrix telep\xEDt\xE9sek ($Keszult)</h3>\r\n"
    "<table border=\"1\">\r\n"
    "<tr><th>Exe verzi\xF3</th><th>Konfig verzi\xF3</th><th>\xDCzenet</th><th>\xDAtvonal</th>"
    "<th>SerialNo</th><th>Felhaszn\xE1l\xF3</th><th>C\xEDm</th></tr>\r\n"
    "{repeat}<tr><td>$Exeverzio</td><td>$Konfigverzio</td><td>$Uzenet</td><td>$Utvonal</td>"
    "<td>$SerialNo</td><td>$Felhasznalo</td><td>$Cim</td></tr>\r\n"
    "{/repeat}</table></body></html>\r\n";

// One sample installation, as WriteInstallation lays it out under Folder.
struct TSampleInstallation {
    const char* Folder;
    // The version stamped into veltrixcli.exe; when empty, no client program is written.
    std::optional<TVersionNumbers> Client;
    const char* Database; // SERVERNAME; the file is created when Ids is set
    // When set, a database whose table LINK holds these ids is created at Database; when empty,
    // SERVERNAME may still name a path, but no file is made there.
    std::optional<std::vector<int32_t>> Ids;
    // Registration fields for xml.tar; an empty address leaves its element out of the XML.
    TRegistrationRecord Record;
};

// Shared by the first two installations, which are the live and test copies of one company.
const char* const KovacsAddress = "1117 Budapest, Okt\xF3"
                                  "ber huszonharmadika u. 8.";

// Seven installations, each commented with the case it sets up. The second lies inside the first
// one's folder, and the last lies under a folder whose name starts with a dot.
std::vector<TSampleInstallation> SampleInstallations() {
    return {
        // Up to date: every entry satisfied, the manifest columns stay empty.
        {"C:\\Veltrix\\",
         TVersionNumbers{2, 1, 0, 110},
         "C:\\Veltrix\\Adat\\VELTRIX.FDB",
         std::vector<int32_t>{2401, 2402},
         {"VX-21-00417",
          "Kov\xE1"
          "cs \xE9s T\xE1rsa Kft.",
          KovacsAddress}},
        // Inside the installation above: a test copy with an older client.
        {"C:\\Veltrix\\Teszt\\",
         TVersionNumbers{2, 0, 9, 999},
         "C:\\Veltrix\\Teszt\\Adat\\VELTRIX.FDB",
         std::vector<int32_t>{2401},
         {"VX-21-00418",
          "Kov\xE1"
          "cs \xE9s T\xE1rsa Kft. (teszt)",
          KovacsAddress}},
        // Its client program is gone: "?" and no manifest verdict.
        {"C:\\Program Files\\Veltrix R\xE9gi\\",
         std::nullopt,
         "",
         std::nullopt,
         {"VX-19-00033", "Szab\xF3 P\xE9ter e.v.", "6720 Szeged, K\xE1r\xE1sz u. 5."}},
        // The configuration packages of 2024.2 are missing.
        {"D:\\\xDCgyfelek\\Szeged\\Veltrix\\",
         TVersionNumbers{2, 1, 0, 110},
         "D:\\\xDCgyfelek\\Szeged\\Veltrix\\Adat\\VELTRIX.FDB",
         std::vector<int32_t>{2401},
         {"VX-22-01203", "T\xF6r\xF6k \xE9s Fia Bt.", "6722 Szeged, Tisza Lajos krt. 41."}},
        // Its database cannot be reached: the entries that need it are in error.
        {"D:\\\xDCgyfelek\\P\xE9"
         "cs\\Veltrix\\",
         TVersionNumbers{2, 1, 0, 112},
         "D:\\\xDCgyfelek\\P\xE9"
         "cs\\Veltrix\\Adat\\NINCS.FDB",
         std::nullopt,
         {"VX-23-00081", "Mecsek Sz\xE1ml\xE1z\xF3 Kft.", std::nullopt}},
        // A withdrawn package is installed.
        {"D:\\\xDCgyfelek\\Gy\xF5r\\Veltrix\\",
         TVersionNumbers{2, 1, 0, 112},
         "D:\\\xDCgyfelek\\Gy\xF5r\\Veltrix\\Adat\\VELTRIX.FDB",
         std::vector<int32_t>{2401, 2402, 2399},
         {"VX-23-00112",
          "R\xE1"
          "bac\xE9"
          "l Kft.",
          "9021 Gy\xF5r, Baross G\xE1"
          "bor \xFAt 3."}},
        // In a hidden folder: never searched.
        {"D:\\Arch\xEDv\\.regi\\Veltrix\\",
         TVersionNumbers{1, 9, 0, 12},
         "",
         std::nullopt,
         {"VX-15-00001", "Elrejtett Kft.", std::nullopt}},
    };
}

// Writes in a fixed order: folder, client, server settings, database, registration. Server
// settings are always written, even with an empty SERVERNAME, so each sample folder has one.
void WriteInstallation(const TWorkstation& workstation, const TSampleInstallation& sample) {
    workstation.MakeFolder(sample.Folder);
    if (sample.Client)
        workstation.WriteClientProgram(sample.Folder, *sample.Client);
    workstation.WriteServerSettings(sample.Folder, sample.Database);
    // Only samples with ids get a database file, so the fifth sample's SERVERNAME names a file
    // that never exists.
    if (sample.Ids)
        workstation.CreateDatabase(sample.Database, *sample.Ids);
    workstation.WriteRegistration(sample.Folder, sample.Record);
}

} // namespace

// Every path here goes through TWorkstation, which throws for drives it was not built with, so the
// workstation needs drives C and D. Besides the samples, it fills a settings-only folder and the
// checker's own folder.
void BuildSampleWorkstation(const TWorkstation& workstation) {
    for (const TSampleInstallation& sample : SampleInstallations())
        WriteInstallation(workstation, sample);
    // Server settings without a registration archive: not an installation.
    workstation.WriteServerSettings("D:\\Veltrix-minta\\", "");
    workstation.WriteFile("D:\\Veltrix-minta\\olvass.txt", "Minta be\xE1ll\xEDt\xE1sok.\r\n");
    // The file names are joined by plain concatenation, so SampleCheckerFolder must end in a
    // backslash for HostPath to split them off.
    const std::string checker = SampleCheckerFolder;
    workstation.WriteFile(checker + "veltrixcheck.xml", SampleManifest);
    workstation.WriteFile(checker + "veltrixcheck.htm", SampleNotesPage);
    workstation.WriteFile(checker + "template.htm", SampleReportTemplate);
    // Matches the Dir of the manifest's client entry and is made empty.
    workstation.MakeFolder(checker + "csomagok\\2.1.0.108\\");
}

} // namespace testbed
