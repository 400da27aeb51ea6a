// WriteUpdateDir on real folders: where dirs.ini is, what a write changes, and the three
// failures with nothing else changed.
#include "support/uDirsIni.h"

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "tests/platform/test_HostileHost.h"
#include "tests/platform/test_Workspace.h"

#include <gtest/gtest.h>

#include <filesystem>

using platform::EFOpenError;
using platform::EIniFileException;
using platform::Exception;

namespace fs = std::filesystem;

namespace {

using platformtest::ReadHost;
using platformtest::WriteHost;

// The installation and every folder the tests name lie on drive C of the workspace.
class DirsIni : public platformtest::Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        Root = Host("c");
        fs::create_directories(Root / "inst");
        Installation = Windows(Root / "inst") + "\\";
    }

    // The Windows path of a host path below the test's folder.
    std::string Windows(const fs::path& host) const {
        return platform::WindowsPathForHost(host.string());
    }

    void WriteMetadata(const std::string& body) {
        WriteHost(Root / "inst" / "VeltrixMetaData.xml",
                  "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<VeltrixMetaData>\n" + body +
                      "</VeltrixMetaData>\n");
    }
    void WriteBase(const std::string& base) {
        WriteMetadata("<SajatKonyvtarKiindulasiPontja>" + base +
                      "</SajatKonyvtarKiindulasiPontja>\n");
    }

    fs::path Root;
    std::string Installation;
};

} // namespace

TEST_F(DirsIni, BaseFolderWithAndWithoutTrailingBackslash) {
    for (const std::string suffix : {"", "\\"}) {
        fs::remove_all(Root / "base");
        fs::create_directories(Root / "base");
        WriteBase(Windows(Root / "base") + suffix);
        WriteUpdateDir("Update", Installation + "VNP\\", Installation);
        EXPECT_EQ(ReadHost(Root / "base" / "params" / "dirs.ini"),
                  "[DIRS]\r\nUpdate=" + Installation + "VNP\\\r\n")
            << "suffix '" << suffix << "'";
    }
}

TEST_F(DirsIni, MissingLevelsAreCreatedAndTheCurrentDirectoryKept) {
    WriteBase(Windows(Root / "a" / "b" / "c"));
    const std::string before = platform::GetCurrentDirectory();
    WriteUpdateDir("Update", "X", Installation);
    EXPECT_EQ(ReadHost(Root / "a" / "b" / "c" / "params" / "dirs.ini"), "[DIRS]\r\nUpdate=X\r\n");
    EXPECT_EQ(platform::GetCurrentDirectory(), before);
}

TEST_F(DirsIni, ExistingFileKeepsItsOtherContent) {
    WriteBase(Windows(Root / "base"));
    const fs::path ini = Root / "base" / "params" / "dirs.ini";
    WriteHost(ini, "; kept\r\n[Other]\r\nUpdate=other\r\n[DIRS]\r\nBackup=C:\\b\\\r\nUpdate=old\r\n"
                   "Data=C:\\d\\\r\n");
    WriteUpdateDir("Update", "new", Installation);
    EXPECT_EQ(ReadHost(ini), "; kept\r\n[Other]\r\nUpdate=other\r\n[DIRS]\r\nBackup=C:\\b\\\r\n"
                             "Update=new\r\nData=C:\\d\\\r\n");
    // The installer's write: an empty value stays as a key.
    WriteUpdateDir("Backup", "", Installation);
    EXPECT_EQ(ReadHost(ini), "; kept\r\n[Other]\r\nUpdate=other\r\n[DIRS]\r\nBackup=\r\n"
                             "Update=new\r\nData=C:\\d\\\r\n");
}

TEST_F(DirsIni, EmptyValueOnANewFileIsAKey) {
    WriteBase(Windows(Root / "base"));
    WriteUpdateDir("Backup", "", Installation);
    EXPECT_EQ(ReadHost(Root / "base" / "params" / "dirs.ini"), "[DIRS]\r\nBackup=\r\n");
}

TEST_F(DirsIni, WhichElementNamesTheBaseFolder) {
    const std::string first = Windows(Root / "first");
    const std::string second = Windows(Root / "second");
    const struct {
        const char* What;
        std::string Body;
    } cases[] = {
        {"another letter case",
         "<sajatkonyvtarkiindulasipontja>" + first + "</sajatkonyvtarkiindulasipontja>\n"},
        {"the first of two",
         "<SajatKonyvtarKiindulasiPontja>" + first +
             "</SajatKonyvtarKiindulasiPontja>\n<SajatKonyvtarKiindulasiPontja>" + second +
             "</SajatKonyvtarKiindulasiPontja>\n"},
        {"among other elements", "<Verzio>2.1</Verzio>\n<SajatKonyvtarKiindulasiPontja>" + first +
                                     "</SajatKonyvtarKiindulasiPontja>\n<Egyeb>x</Egyeb>\n"},
    };
    for (const auto& k : cases) {
        fs::remove_all(Root / "first");
        fs::remove_all(Root / "second");
        WriteMetadata(k.Body);
        WriteUpdateDir("Update", "v", Installation);
        EXPECT_TRUE(fs::exists(Root / "first" / "params" / "dirs.ini")) << k.What;
        EXPECT_FALSE(fs::exists(Root / "second")) << k.What;
    }
}

TEST_F(DirsIni, TheInstallersFolderAboveItsOwn) {
    fs::create_directories(Root / "inst" / "VNP");
    WriteBase(Windows(Root / "base"));
    WriteUpdateDir("Backup", "", Installation + "VNP\\..\\");
    EXPECT_EQ(ReadHost(Root / "base" / "params" / "dirs.ini"), "[DIRS]\r\nBackup=\r\n");
}

// The metadata names no usable base folder: nothing is created and nothing written.
TEST_F(DirsIni, MetadataFailuresChangeNothing) {
    const std::string metadata = Installation + "VeltrixMetaData.xml";
    try {
        WriteUpdateDir("Update", "v", Installation);
        FAIL() << "no error without a metadata file";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + metadata);
    }

    const std::string base = Windows(Root / "base");
    const struct {
        const char* What;
        std::string Document;
    } cases[] = {
        {"no such element", "<VeltrixMetaData>meta\n<Egyeb>" + base +
                                "</Egyeb>\n"
                                "</VeltrixMetaData>\n"},
        {"not a direct child of the root",
         "<VeltrixMetaData>meta\n<Dirs>\n<SajatKonyvtarKiindulasiPontja>" + base +
             "</SajatKonyvtarKiindulasiPontja>\n</Dirs>\n</VeltrixMetaData>\n"},
        {"after the root closed", "<VeltrixMetaData>meta\n</VeltrixMetaData>\n"
                                  "<SajatKonyvtarKiindulasiPontja>" +
                                      base + "</SajatKonyvtarKiindulasiPontja>\n"},
    };
    for (const auto& k : cases) {
        WriteHost(Root / "inst" / "VeltrixMetaData.xml", k.Document);
        try {
            WriteUpdateDir("Update", "v", Installation);
            ADD_FAILURE() << "no error: " << k.What;
        } catch (const EFOpenError&) {
            ADD_FAILURE() << "file error: " << k.What;
        } catch (const Exception& e) {
            EXPECT_EQ(
                e.Message(),
                "XML tag nem l\xE9tezik: SajatKonyvtarKiindulasiPontja (VeltrixMetaData: meta)")
                << k.What;
        }
        EXPECT_FALSE(fs::exists(Root / "base")) << k.What;
    }
}

TEST_F(DirsIni, UnwritableSettingsFileIsTheIniError) {
    // A level of the chain is a file, so the folder below it cannot be made.
    WriteBase(Windows(Root / "made" / "blocked" / "deeper"));
    WriteHost(Root / "made" / "blocked", "a file, not a folder");
    const std::string ini = Windows(Root / "made" / "blocked" / "deeper") + "\\params\\dirs.ini";
    try {
        WriteUpdateDir("Update", "v", Installation);
        FAIL() << "no error for a folder that cannot be made";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + ini);
    }
    EXPECT_EQ(ReadHost(Root / "made" / "blocked"), "a file, not a folder");

    // A read-only settings file is refused and keeps its bytes.
    WriteBase(Windows(Root / "base"));
    const fs::path existing = Root / "base" / "params" / "dirs.ini";
    WriteHost(existing, "[DIRS]\r\nUpdate=old\r\n");
    ASSERT_TRUE(platform::SetFileAttributes(Windows(existing), platform::faReadOnly));
    EXPECT_THROW(WriteUpdateDir("Update", "v", Installation), EIniFileException);
    EXPECT_EQ(ReadHost(existing), "[DIRS]\r\nUpdate=old\r\n");
}

// The checker writes Update while an installer writes Backup and keys of its own: each one's
// read-change-replace waits for the other's, so no key is lost.
TEST_F(DirsIni, ProgramsWritingAtTheSameMomentLoseNoKey) {
    WriteBase(Windows(Root / "base"));
    const std::string installation = Installation;
    constexpr int kKeys = 30;
    ASSERT_TRUE(platformtest::RunTogether(2, [&](int program) {
        for (int key = 0; key < kKeys; ++key)
            WriteUpdateDir((program == 0 ? "Update" : "Backup") + std::to_string(key),
                           std::to_string(key), installation);
        return true;
    }));
    const platform::TIniFile ini(Windows(Root / "base" / "params" / "dirs.ini"));
    for (int key = 0; key < kKeys; ++key) {
        EXPECT_EQ(ini.ReadInteger("DIRS", "Update" + std::to_string(key), -1), key);
        EXPECT_EQ(ini.ReadInteger("DIRS", "Backup" + std::to_string(key), -1), key);
    }
}

// A dirs.ini planted as a link to a file elsewhere is not written through.
TEST_F(DirsIni, ASettingsFileThatIsALinkIsTheIniErrorAndTheLinkedFileStays) {
    WriteBase(Windows(Root / "base"));
    WriteHost(Root / "elsewhere" / "important.ini", "[DIRS]\r\nUpdate=elsewhere\r\n");
    fs::create_directories(Root / "base" / "params");
    fs::create_symlink(Root / "elsewhere" / "important.ini", Root / "base" / "params" / "dirs.ini");
    try {
        WriteUpdateDir("Update", "v", Installation);
        FAIL() << "written through the link";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(),
                  "Unable to write to " + Windows(Root / "base") + "\\params\\dirs.ini");
    }
    EXPECT_EQ(ReadHost(Root / "elsewhere" / "important.ini"), "[DIRS]\r\nUpdate=elsewhere\r\n");
}

TEST(ParamsFolder, FormedFromTheBaseFolderText) {
    const std::string inst = "C:\\Veltrix\\";
    const struct {
        const char* Base;
        const char* Params;
    } cases[] = {
        {"D:\\VeltrixData", "D:\\VeltrixData\\params\\"},
        {"D:\\VeltrixData\\", "D:\\VeltrixData\\params\\"},
        {"D:/VeltrixData/", "D:/VeltrixData/params\\"},
        {"D:\\", "D:\\params\\"},
        {"D:", "D:\\params\\"},
        {"data", "C:\\Veltrix\\data\\params\\"},
        {"..\\data\\", "C:\\Veltrix\\..\\data\\params\\"},
        {"", "C:\\Veltrix\\params\\"},
        {"\\data", "C:\\data\\params\\"},
        {"\\\\server\\share", "\\\\server\\share\\params\\"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ParamsFolder(k.Base, inst), k.Params) << k.Base;
}
