/*
 * Checks the settings layer. Setting reads named values from the [Settings] section of an ini file
 * and falls back to built-in defaults; registry keys map to sections of the same file. The file is
 * found through VELTRIX_CONFIG or, failing that, the user's config folder. It is read once and
 * read again only on ReloadSettings. WriteSetting and WriteRegistryString merge their single key
 * into the file as it is on disk, keep the file for its owner only and refuse links. Text values
 * are stored as UTF-8 and handed out in CP1250; host paths are left as they stand.
 */
#include "test_Workspace.h"

#include "platform/Exceptions.h"
#include "platform/Settings.h"
#include "platform/Streams.h"
#include "support/uEncipheredMember.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/HostileHost.h"
#include "tests/common/ScopedEnv.h"

#include <gmock/gmock.h>

using namespace platform;
using namespace veltrixtest;

namespace {

// The key whose values land in the [Params] section, as the registry tests below show.
const std::string kParams = "\\Software\\Veltrix\\VeltrixCheck\\Params";

// Each test points VELTRIX_CONFIG at the workstation's settings file, and the variable is restored
// when the fixture ends; UseSettingsFile points it elsewhere.
class Settings : public Workspace {
protected:
    // The settings file s/veltrix.ini with exactly `contents`, named by VELTRIX_CONFIG and loaded.
    void UseSettingsFile(const std::string& contents) {
        fs::create_directories(Host("s"));
        testbed::WriteHostFile(Host("s/veltrix.ini"), contents);
        FConfig.Set(Host("s/veltrix.ini").string());
        // Without the reload, Setting would keep serving the copy read before.
        ReloadSettings();
    }

private:
    // Members are built after the Workspace base, so Workstation is ready when this takes its
    // settings file path.
    const TScopedEnv FConfig{"VELTRIX_CONFIG", Workstation.SettingsFile().string()};
};

// A setting missing from the file takes its default, and an unknown name reads as empty.
// DefaultSetting gives the built-in value even where the file overrides it, as DatabaseUser shows.
TEST_F(Settings, DefaultsStandWhereTheFileIsSilent) {
    UseSettingsFile("[Settings]\nDatabaseUser=admin\nDrives=C=/\n");
    const TScopedEnv noWine("WINEPREFIX", Host("no-prefix").string());
    struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"DatabaseUser", "admin"},
        {"DatabasePassword", "vermil"},
        {"PackagePassphrase", "vermil"},
        {"ManifestAddress", "http://update.veltrix.hu/veltrixcheck.xml"},
        {"Drives", "C=/"},
        {"DatabaseClientLibrary", "libfbclient.so.2"},
        {"WindowsLauncher", "wine"},
        {"NoSuchSetting", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Setting(c.name), c.value) << c.name;
    EXPECT_EQ(DefaultSetting("Drives"), "C=/");
    EXPECT_EQ(DefaultSetting("DatabaseUser"), "f831x");
}

// Edits on disk show only after ReloadSettings. Pointing the variable at a missing file and
// reloading brings PackagePassphrase back to its default rather than failing.
TEST_F(Settings, ReloadReadsTheFileThatVeltrixConfigNamesNow) {
    UseSettingsFile("[Settings]\nPackagePassphrase=one\n");
    EXPECT_EQ(Setting("PackagePassphrase"), "one");
    testbed::WriteHostFile(Host("s/veltrix.ini"), "[Settings]\nPackagePassphrase=two\n");
    EXPECT_EQ(Setting("PackagePassphrase"), "one"); // read once
    ReloadSettings();
    EXPECT_EQ(Setting("PackagePassphrase"), "two");
    const TScopedEnv missing("VELTRIX_CONFIG", Host("s/none.ini").string());
    ReloadSettings();
    EXPECT_EQ(Setting("PackagePassphrase"), "vermil");
}

// With VELTRIX_CONFIG unset, the path is Veltrix/veltrix.ini under XDG_CONFIG_HOME. The first
// write creates that folder owner-only and writes a [Settings] section with CRLF line ends.
TEST_F(Settings, WithoutVeltrixConfigTheFileLivesInTheUsersConfigFolder) {
    const TScopedEnv none("VELTRIX_CONFIG", std::nullopt);
    const TScopedEnv config("XDG_CONFIG_HOME", Host("cfg").string());
    ReloadSettings();
    EXPECT_EQ(SettingsFileName(), Host("cfg/Veltrix/veltrix.ini").string());
    WriteSetting("DatabaseUser", "u");
    EXPECT_EQ(testbed::ReadHostFile(Host("cfg/Veltrix/veltrix.ini")),
              "[Settings]\r\nDatabaseUser=u\r\n");
    EXPECT_EQ(fs::status(Host("cfg/Veltrix")).permissions(), fs::perms::owner_all);
}

// The hand-written comment and the CRLF ends survive, the value is replaced where it stood, the
// world-writable file is narrowed to 0600, and the new value reads at once without a reload.
TEST_F(Settings, AWrittenSettingsFileIsForItsOwnerOnly) {
    UseSettingsFile("[Settings]\r\n; by hand\r\nDatabasePassword=old\r\n");
    fs::permissions(Host("s/veltrix.ini"), fs::perms::all);
    WriteSetting("DatabasePassword", "secret");
    EXPECT_EQ(testbed::ReadHostFile(Host("s/veltrix.ini")),
              "[Settings]\r\n; by hand\r\nDatabasePassword=secret\r\n");
    EXPECT_EQ(fs::status(Host("s/veltrix.ini")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Setting("DatabasePassword"), "secret");
}

// A path that names a folder makes the first read throw ESettingsError naming the file, unlike a
// missing file, which gives defaults.
TEST_F(Settings, AnUnreadableSettingsFileIsAClearError) {
    fs::create_directories(Host("s/dir.ini"));
    const TScopedEnv config("VELTRIX_CONFIG", Host("s/dir.ini").string());
    ReloadSettings();
    try {
        Setting("DatabaseUser");
        ADD_FAILURE() << "read";
    } catch (const ESettingsError& e) {
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("dir.ini"));
    }
}

// The file is UTF-8; the programs key, log in and request with CP1250 texts.
TEST_F(Settings, TextSettingsComeInCp1250AndHostPathsAsTheyStand) {
    UseSettingsFile("[Settings]\n"
                    "DatabaseUser=\xC3\xA1rv\xC3\xADz\n"              // árvíz
                    "DatabasePassword=\xE2\x82\xAC\xC5\x82\xC5\x91\n" // €łő
                    "PackagePassphrase=jelsz\xC3\xB3\n"               // jelszó
                    "ManifestAddress=http://h/\xC3\xBAj.xml\n"        // új
                    "DatabaseClientLibrary=/opt/\xC3\xA1/libfbclient.so\n"
                    "WindowsLauncher=/opt/\xD0\x96/wine\n"); // Ж: a host path
    // Four text settings come back as single CP1250 bytes, while the library and launcher paths
    // keep their UTF-8 bytes.
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"DatabaseUser", "\xE1rv\xEDz"},
        {"DatabasePassword", "\x80\xB3\xF5"},
        {"PackagePassphrase", "jelsz\xF3"},
        {"ManifestAddress", "http://h/\xFAj.xml"},
        {"DatabaseClientLibrary", "/opt/\xC3\xA1/libfbclient.so"},
        {"WindowsLauncher", "/opt/\xD0\x96/wine"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Setting(c.name), c.value) << c.name;

    // The passphrase keys the cipher with the bytes the vendor's packages were made with.
    const std::string member =
        testbed::MakeMemberData(testbed::StoredMember("tmp.xml", "<Root/>"), "jelsz\xF3");
    TStringStream stream(member);
    EXPECT_EQ(ReadEncipheredMember(stream, Setting("PackagePassphrase"))->Memory(), "<Root/>");

    // Written back, a text setting is UTF-8 in the file again.
    WriteSetting("DatabaseUser", "\xE1rv\xEDz2");
    EXPECT_THAT(testbed::ReadHostFile(Host("s/veltrix.ini")),
                ::testing::HasSubstr("DatabaseUser=\xC3\xA1rv\xC3\xADz2\n"));
    EXPECT_EQ(Setting("DatabaseUser"), "\xE1rv\xEDz2");
}

// Each case writes a fresh file holding one value that CP1250 cannot represent, or malformed
// UTF-8. Reading it throws ESettingsError naming the setting, the file and the code page.
TEST_F(Settings, ATextSettingOutsideCp1250IsAnErrorNamingTheSettingAndTheFile) {
    const struct {
        const char* name;
        const char* utf8;
    } cases[] = {
        {"PackagePassphrase", "jelsz\xD0\x96"},           // Cyrillic Ж
        {"DatabasePassword", "\xE5\xAF\x86\xE7\xA0\x81"}, // CJK
        {"DatabaseUser", "u\xF0\x9F\x98\x80"},            // outside the BMP
        {"ManifestAddress", "http://h/\xC3"},             // malformed UTF-8
    };
    for (const auto& c : cases) {
        UseSettingsFile(std::string("[Settings]\n") + c.name + "=" + c.utf8 + "\n");
        try {
            const std::string value = Setting(c.name);
            ADD_FAILURE() << c.name << " read as " << value;
        } catch (const ESettingsError& e) {
            EXPECT_THAT(e.Message(), ::testing::HasSubstr(std::string("setting ") + c.name));
            EXPECT_THAT(e.Message(), ::testing::HasSubstr(Host("s/veltrix.ini").string()));
            EXPECT_THAT(e.Message(), ::testing::HasSubstr("code page 1250"));
        }
        // Only that setting is refused; a missing one still has its default.
        EXPECT_EQ(Setting(std::string(c.name) == "PackagePassphrase" ? "DatabasePassword"
                                                                     : "PackagePassphrase"),
                  "vermil");
    }
}

// The key maps to a section named by its last part, [Params]. It exists only after
// OpenRegistryKey, and before that a read returns the given default. Values are written as UTF-8
// and read back as CP1250.
TEST_F(Settings, RegistryValuesLiveInTheKeysSectionInUtf8) {
    UseSettingsFile("[Settings]\n");
    const std::string key = "\\Software\\Veltrix\\VeltrixCheck\\Params";
    EXPECT_FALSE(RegistryKeyExists(key));
    EXPECT_EQ(ReadRegistryString(key, "SaveDir", "none"), "none");
    EXPECT_TRUE(OpenRegistryKey(key));
    EXPECT_TRUE(RegistryKeyExists(key));
    WriteRegistryString(key, "SaveDir", "C:\\\xE1rv\\");
    EXPECT_EQ(testbed::ReadHostFile(Host("s/veltrix.ini")),
              "[Settings]\n[Params]\nSaveDir=C:\\\xC3\xA1rv\\\n");
    EXPECT_EQ(ReadRegistryString(key, "SaveDir", ""), "C:\\\xE1rv\\");
}

// With the settings folder missing, OpenRegistryKey gives false, and the write's message names
// only the value.
TEST_F(Settings, AFailedRegistryWriteNamesTheValue) {
    const TScopedEnv config("VELTRIX_CONFIG", Host("nofolder/veltrix.ini").string());
    ReloadSettings();
    EXPECT_FALSE(OpenRegistryKey("\\Software\\Veltrix\\VeltrixCheck\\Params"));
    try {
        WriteRegistryString("\\Software\\Veltrix\\VeltrixCheck\\Params", "SaveDir", "C:\\");
        ADD_FAILURE() << "written";
    } catch (const ESettingsError& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'SaveDir'");
    }
}

// The copy read at start-up is not what a write puts back: another process may have changed
// the file since.
TEST_F(Settings, AWriteChangesOnlyItsKeyInTheFileAsItIsNow) {
    UseSettingsFile("[Settings]\nDatabasePassword=old\n");
    EXPECT_EQ(Setting("DatabasePassword"), "old");
    // This stands for another process changing the file behind the loaded copy. Both writes keep
    // its keys and [Other]; ManifestAddress goes at the end of [Settings], and [Params] goes at
    // the end of the file.
    const std::string edited = "[Settings]\nDatabasePassword=changed\nDatabaseUser=admin\n"
                               "[Other]\nKept=1\n";
    testbed::WriteHostFile(Host("s/veltrix.ini"), edited);
    WriteRegistryString(kParams, "SaveDir", "C:\\r\\");
    WriteSetting("ManifestAddress", "http://m/");
    EXPECT_EQ(
        testbed::ReadHostFile(Host("s/veltrix.ini")),
        "[Settings]\nDatabasePassword=changed\nDatabaseUser=admin\nManifestAddress=http://m/\n"
        "[Other]\nKept=1\n[Params]\nSaveDir=C:\\r\\\n");
    EXPECT_EQ(Setting("ManifestAddress"), "http://m/");
    EXPECT_EQ(ReadRegistryString(kParams, "SaveDir", ""), "C:\\r\\");
}

TEST_F(Settings, WritersInSeveralProcessesLoseNoValue) {
    UseSettingsFile("[Settings]\nDatabaseUser=admin\n");
    EXPECT_EQ(Setting("DatabaseUser"), "admin"); // every writer starts from this copy
    constexpr int kWriters = 4;
    constexpr int kValues = 25;
    // Four writers each write 25 values of their own, 100 in all. After a reload every one must be
    // present, DatabaseUser must be unchanged, and the folder must hold only the settings file,
    // with no lock or temporary file left.
    ASSERT_TRUE(RunTogether(kWriters, [](int writer) {
        for (int value = 0; value < kValues; ++value)
            WriteRegistryString(kParams, "W" + std::to_string(writer) + "V" + std::to_string(value),
                                std::to_string(value));
        return true;
    }));
    ReloadSettings();
    for (int writer = 0; writer < kWriters; ++writer)
        for (int value = 0; value < kValues; ++value)
            EXPECT_EQ(ReadRegistryString(kParams,
                                         "W" + std::to_string(writer) + "V" + std::to_string(value),
                                         "lost"),
                      std::to_string(value));
    EXPECT_EQ(Setting("DatabaseUser"), "admin");
    EXPECT_EQ(std::distance(fs::directory_iterator(Host("s")), fs::directory_iterator()), 1);
}

// A settings file in a link's place is read, but never written through the link.
TEST_F(Settings, ASettingsFileThatIsALinkIsNotWritten) {
    fs::create_directories(Host("outside"));
    testbed::WriteHostFile(Host("outside/veltrix.ini"), "[Settings]\nDatabaseUser=outside\n");
    fs::create_directories(Host("s"));
    fs::create_symlink(Host("outside/veltrix.ini"), Host("s/veltrix.ini"));
    const TScopedEnv config("VELTRIX_CONFIG", Host("s/veltrix.ini").string());
    ReloadSettings();
    EXPECT_EQ(Setting("DatabaseUser"), "outside");
    try {
        WriteSetting("DatabaseUser", "inside");
        ADD_FAILURE() << "written";
    } catch (const ESettingsError& e) {
        EXPECT_THAT(e.Message(), ::testing::EndsWith("veltrix.ini: it is a symbolic link"));
    }
    EXPECT_THROW(WriteRegistryString(kParams, "SaveDir", "C:\\"), ESettingsError);
    EXPECT_FALSE(OpenRegistryKey(kParams));
    EXPECT_EQ(testbed::ReadHostFile(Host("outside/veltrix.ini")),
              "[Settings]\nDatabaseUser=outside\n");
    EXPECT_TRUE(fs::is_symlink(Host("s/veltrix.ini")));
}

// A folder that takes no new file gets the settings file rewritten in place: still for its
// owner only, and a full drive leaves the old content whole.
TEST_F(Settings, ARewriteInPlaceIsForTheOwnerOnlyAndKeepsTheFileOnAFullDrive) {
    const TSmallDrive drive(Host("s"), "64k");
    if (!drive.Mounted())
        GTEST_SKIP() << drive.Reason();
    UseSettingsFile("[Settings]\nDatabasePassword=old\n");
    fs::permissions(Host("s/veltrix.ini"), fs::perms(0644));
    drive.FillUp();
    fs::permissions(Host("s"), fs::perms(0555));
    const std::string outcome = RunAsPlainOwner([] {
        std::string result;
        try {
            WriteSetting("DatabasePassword", std::string(9000, 'p'));
        } catch (const ESettingsError& e) {
            // Keeps only the text after the last ": ", the system's reason, so the check does not
            // depend on the path in front of it.
            result = e.Message().substr(e.Message().rfind(": ") + 2);
        }
        WriteSetting("DatabaseUser", "u");
        return result;
    });
    EXPECT_EQ(outcome, "No space left on device");
    EXPECT_EQ(testbed::ReadHostFile(Host("s/veltrix.ini")),
              "[Settings]\nDatabasePassword=old\nDatabaseUser=u\n");
    EXPECT_EQ(fs::status(Host("s/veltrix.ini")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace
