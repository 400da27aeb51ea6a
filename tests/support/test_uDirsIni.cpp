// WriteUpdateDir on real folders: where dirs.ini is, what a write changes, and the three
// failures with nothing else changed.
#include "support/uDirsIni.h"

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "tests/common/HostileHost.h"
#include "tests/common/TestWorkstation.h"

#include <gtest/gtest.h>

#include <filesystem>

using platform::EFOpenError;
using platform::EIniFileException;
using platform::Exception;

namespace fs = std::filesystem;

namespace {

// The installation and every folder the tests name lie on drive C of the workstation, the
// current directory at C:\.
class DirsIni : public ::testing::Test {
protected:
    // Each test starts with an installation folder C:\inst. The metadata file in it is written by
    // each test as it needs.
    void SetUp() override { Workstation.MakeFolder("C:\\inst"); }

    // WriteMetadata wraps the body in a windows-1250 XML declaration and the VeltrixMetaData root
    // element, at the place where WriteUpdateDir looks for it under the installation folder.
    void WriteMetadata(const std::string& body) const {
        Workstation.WriteFile(
            "C:\\inst\\VeltrixMetaData.xml",
            "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<VeltrixMetaData>\n" + body +
                "</VeltrixMetaData>\n");
    }
    // WriteBase writes metadata that holds only the element naming the base folder, under which
    // params\dirs.ini is written.
    void WriteBase(const std::string& base) const {
        WriteMetadata("<SajatKonyvtarKiindulasiPontja>" + base +
                      "</SajatKonyvtarKiindulasiPontja>\n");
    }

    const veltrixtest::TTestWorkstation Workstation;
    const std::string Installation = "C:\\inst\\";

private:
    const veltrixtest::TCurrentDirectory FCurrentDirectory{"C:\\"};
};

} // namespace

// With or without a trailing backslash, the file lands in base\params\dirs.ini. A new file holds
// just the [DIRS] section with CRLF line ends, and the folder is removed and remade so each pass
// starts from an empty base.
TEST_F(DirsIni, BaseFolderWithAndWithoutTrailingBackslash) {
    for (const std::string suffix : {"", "\\"}) {
        Workstation.Remove("C:\\base");
        Workstation.MakeFolder("C:\\base");
        WriteBase("C:\\base" + suffix);
        WriteUpdateDir("Update", Installation + "VNP\\", Installation);
        EXPECT_EQ(Workstation.ReadFile("C:\\base\\params\\dirs.ini"),
                  "[DIRS]\r\nUpdate=" + Installation + "VNP\\\r\n")
            << "suffix '" << suffix << "'";
    }
}

// Every missing level (a, b, c and params) is created, and the current directory afterwards is the
// same as before the write.
TEST_F(DirsIni, MissingLevelsAreCreatedAndTheCurrentDirectoryKept) {
    WriteBase("C:\\a\\b\\c");
    const std::string before = platform::GetCurrentDirectory();
    WriteUpdateDir("Update", "X", Installation);
    EXPECT_EQ(Workstation.ReadFile("C:\\a\\b\\c\\params\\dirs.ini"), "[DIRS]\r\nUpdate=X\r\n");
    EXPECT_EQ(platform::GetCurrentDirectory(), before);
}

// Only Update in [DIRS] is replaced, in place. The comment, the [Other] section's own Update key,
// and the order and values of the other keys stay as they were.
TEST_F(DirsIni, ExistingFileKeepsItsOtherContent) {
    WriteBase("C:\\base");
    const std::string ini = "C:\\base\\params\\dirs.ini";
    Workstation.WriteFile(
        ini, "; kept\r\n[Other]\r\nUpdate=other\r\n[DIRS]\r\nBackup=C:\\b\\\r\nUpdate=old\r\n"
             "Data=C:\\d\\\r\n");
    WriteUpdateDir("Update", "new", Installation);
    EXPECT_EQ(Workstation.ReadFile(ini),
              "; kept\r\n[Other]\r\nUpdate=other\r\n[DIRS]\r\nBackup=C:\\b\\\r\n"
              "Update=new\r\nData=C:\\d\\\r\n");
    // The installer's write: an empty value stays as a key.
    WriteUpdateDir("Backup", "", Installation);
    EXPECT_EQ(Workstation.ReadFile(ini),
              "; kept\r\n[Other]\r\nUpdate=other\r\n[DIRS]\r\nBackup=\r\n"
              "Update=new\r\nData=C:\\d\\\r\n");
}

// On a new file, an empty value is still written as a key with nothing after "=".
TEST_F(DirsIni, EmptyValueOnANewFileIsAKey) {
    WriteBase("C:\\base");
    WriteUpdateDir("Backup", "", Installation);
    EXPECT_EQ(Workstation.ReadFile("C:\\base\\params\\dirs.ini"), "[DIRS]\r\nBackup=\r\n");
}

// The base element is found without regard to letter case, the first of two wins, and other
// elements are skipped. C:\second must never be made, and both folders are removed before each
// case.
TEST_F(DirsIni, WhichElementNamesTheBaseFolder) {
    const std::string first = "C:\\first";
    const std::string second = "C:\\second";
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
        Workstation.Remove("C:\\first");
        Workstation.Remove("C:\\second");
        WriteMetadata(k.Body);
        WriteUpdateDir("Update", "v", Installation);
        EXPECT_TRUE(Workstation.Exists("C:\\first\\params\\dirs.ini")) << k.What;
        EXPECT_FALSE(Workstation.Exists("C:\\second")) << k.What;
    }
}

// The installation path may go through a subfolder and back up with "..". VNP is created so that
// path exists, and the metadata is then found in C:\inst.
TEST_F(DirsIni, TheInstallersFolderAboveItsOwn) {
    Workstation.MakeFolder("C:\\inst\\VNP");
    WriteBase("C:\\base");
    WriteUpdateDir("Backup", "", Installation + "VNP\\..\\");
    EXPECT_EQ(Workstation.ReadFile("C:\\base\\params\\dirs.ini"), "[DIRS]\r\nBackup=\r\n");
}

// The metadata names no usable base folder: nothing is created and nothing written.
TEST_F(DirsIni, MetadataFailuresChangeNothing) {
    // With no metadata file, the error is EFOpenError naming the full metadata path.
    const std::string metadata = Installation + "VeltrixMetaData.xml";
    try {
        WriteUpdateDir("Update", "v", Installation);
        FAIL() << "no error without a metadata file";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + metadata);
    }
    // Planted where the metadata file should be, none is one, and none holds the write.
    for (const veltrixtest::TSpecialFile kind : veltrixtest::SpecialFiles) {
        // Each kind of special file planted at the metadata path must fail the same way as a
        // missing file, with the same message.
        ASSERT_TRUE(veltrixtest::PlantSpecialFile(kind, Workstation.Host(metadata)));
        try {
            WriteUpdateDir("Update", "v", Installation);
            ADD_FAILURE() << "no error: " << veltrixtest::SpecialFileName(kind);
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), "Cannot open file " + metadata)
                << veltrixtest::SpecialFileName(kind);
        }
    }

    // In each document the base element is not a direct child of the root. The failure is a plain
    // Exception, not EFOpenError, naming the element and the root path, with the root's text
    // "meta" as its value.
    const std::string base = "C:\\base";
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
        // These documents have no XML declaration, and each overwrites the previous one.
        Workstation.WriteFile("C:\\inst\\VeltrixMetaData.xml", k.Document);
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
        // No case may create the base folder, since the failure comes before any folder is made.
        EXPECT_FALSE(Workstation.Exists("C:\\base")) << k.What;
    }
}

// The error is EIniFileException naming the dirs.ini path, and the file that blocks the chain
// keeps its bytes.
TEST_F(DirsIni, UnwritableSettingsFileIsTheIniError) {
    // A level of the chain is a file, so the folder below it cannot be made.
    WriteBase("C:\\made\\blocked\\deeper");
    Workstation.WriteFile("C:\\made\\blocked", "a file, not a folder");
    const std::string ini = "C:\\made\\blocked\\deeper\\params\\dirs.ini";
    try {
        WriteUpdateDir("Update", "v", Installation);
        FAIL() << "no error for a folder that cannot be made";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + ini);
    }
    EXPECT_EQ(Workstation.ReadFile("C:\\made\\blocked"), "a file, not a folder");

    // A read-only settings file is refused and keeps its bytes.
    WriteBase("C:\\base");
    const std::string existing = "C:\\base\\params\\dirs.ini";
    Workstation.WriteFile(existing, "[DIRS]\r\nUpdate=old\r\n");
    // A read-only dirs.ini must make the write throw and keep its old content.
    ASSERT_TRUE(platform::SetFileAttributes(existing, platform::faReadOnly));
    EXPECT_THROW(WriteUpdateDir("Update", "v", Installation), EIniFileException);
    EXPECT_EQ(Workstation.ReadFile(existing), "[DIRS]\r\nUpdate=old\r\n");
}

// The checker writes Update while an installer writes Backup and keys of its own: each one's
// read-change-replace waits for the other's, so no key is lost.
TEST_F(DirsIni, ProgramsWritingAtTheSameMomentLoseNoKey) {
    // Two programs each write 30 keys at once, one under Update and one under Backup. All 60 must
    // survive, so each read-change-replace must wait for the other's.
    WriteBase("C:\\base");
    const std::string installation = Installation;
    constexpr int kKeys = 30;
    // The assertion needs RunTogether to report success after both programs have written all their
    // keys.
    ASSERT_TRUE(veltrixtest::RunTogether(2, [&](int program) {
        for (int key = 0; key < kKeys; ++key)
            WriteUpdateDir((program == 0 ? "Update" : "Backup") + std::to_string(key),
                           std::to_string(key), installation);
        return true;
    }));
    const platform::TIniFile ini("C:\\base\\params\\dirs.ini");
    for (int key = 0; key < kKeys; ++key) {
        EXPECT_EQ(ini.ReadInteger("DIRS", "Update" + std::to_string(key), -1), key);
        EXPECT_EQ(ini.ReadInteger("DIRS", "Backup" + std::to_string(key), -1), key);
    }
}

// A dirs.ini planted as a link to a file elsewhere is not written through.
TEST_F(DirsIni, ASettingsFileThatIsALinkIsTheIniErrorAndTheLinkedFileStays) {
    // dirs.ini is planted as a symbolic link to a file outside the base. The write must be refused
    // with EIniFileException, and the linked file must keep its content.
    WriteBase("C:\\base");
    Workstation.WriteFile("C:\\elsewhere\\important.ini", "[DIRS]\r\nUpdate=elsewhere\r\n");
    Workstation.MakeFolder("C:\\base\\params");
    fs::create_symlink(Workstation.Host("C:\\elsewhere\\important.ini"),
                       Workstation.Host("C:\\base\\params\\dirs.ini"));
    try {
        WriteUpdateDir("Update", "v", Installation);
        FAIL() << "written through the link";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to C:\\base\\params\\dirs.ini");
    }
    EXPECT_EQ(Workstation.ReadFile("C:\\elsewhere\\important.ini"),
              "[DIRS]\r\nUpdate=elsewhere\r\n");
}

// ParamsFolder appends "params\" to the base folder text, adding a backslash only where none ends
// it. For example, "D:/VeltrixData/" keeps its slashes and gets "params\", and "D:" becomes
// "D:\params\". A relative or empty base is joined to the installation folder without resolving
// "..". A base starting with one backslash takes the installation's drive, so "\data" gives
// "C:\data\params\", and a UNC path stays as it is.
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
