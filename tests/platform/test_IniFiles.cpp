/*
 * Tests the INI layer in memory through TIniText and on disk through TIniFile, on a workspace
 * whose Windows drives map to host folders. The shared kWrites table runs through both layers and
 * expects the same bytes each time, so the file layer must add nothing of its own, such as a
 * byte-order mark or converted line ends. The in-memory tests show that a refused write returns
 * false and leaves the bytes as they were, and they pin down how keys are looked up. The file
 * tests check that every failed write throws EIniFileException with "Unable to write to " plus the
 * name as given, leaving the target unchanged. They also cover kept permissions, leftover files,
 * concurrent writers, links, a full drive, bare names and integer parsing.
 */
#include "test_Workspace.h"

#include "platform/Exceptions.h"
#include "platform/IniFiles.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/HostileHost.h"

using namespace platform;
using namespace veltrixtest;

namespace {

// One row of kWrites: the file bytes before, the write to make, and the exact bytes expected after
// it; `what` labels the row in failure messages.
struct TWriteCase {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

// What one write does to a file's bytes: only the key's line changes, or one line (or a
// section at the end) is added, in the file's own line ends.
const TWriteCase kWrites[] = {
    {"empty file", "", "DIRS", "Update", "C:\\a\\VNP\\", "[DIRS]\r\nUpdate=C:\\a\\VNP\\\r\n"},
    {"existing key, CR LF", "[DIRS]\r\nUpdate=old\r\nBackup=b\r\n", "DIRS", "Update", "new",
     "[DIRS]\r\nUpdate=new\r\nBackup=b\r\n"},
    {"key found in any case, spelled as the file has it", "[dirs]\nupdate = old ; x\n", "DIRS",
     "UPDATE", "new", "[dirs]\nupdate=new\n"},
    {"new key at the end of its section, LF kept", "[DIRS]\nA=1\n\n[X]\nk=v\n", "DIRS", "Backup",
     "", "[DIRS]\nA=1\nBackup=\n\n[X]\nk=v\n"},
    {"comments and other sections stay",
     "; made by hand\r\n[SYSTEM]\r\nSERVERNAME=db\r\n\r\n[DIRS]\r\n;Update=no\r\nBackup=x\r\n",
     "DIRS", "Update", "u",
     "; made by hand\r\n[SYSTEM]\r\nSERVERNAME=db\r\n\r\n[DIRS]\r\n;Update=no\r\nBackup=x\r\n"
     "Update=u\r\n"},
    {"new section at the end of a file without a final line end", "[A]\nk=v", "DIRS", "Backup", "",
     "[A]\nk=v\n[DIRS]\nBackup=\n"},
    {"new key after a last line without a line end", "[DIRS]\r\nA=1", "DIRS", "B", "2",
     "[DIRS]\r\nA=1\r\nB=2"},
    {"the same key of another section is not touched", "[X]\nUpdate=x\n[DIRS]\n", "DIRS", "Update",
     "d", "[X]\nUpdate=x\n[DIRS]\nUpdate=d\n"},
    {"the first of two sections of a name", "[D]\na=1\n[D]\na=2\n", "d", "a", "9",
     "[D]\na=9\n[D]\na=2\n"},
    {"a key before any section belongs to none", "a=1\n", "S", "a", "2", "a=1\n[S]\na=2\n"},
    {"CP1250 bytes pass unchanged", "[S]\nk=\xE1rv\n", "S", "k", "\xF5z", "[S]\nk=\xF5z\n"},
    {"a UTF-8 mark stays in front", "\xEF\xBB\xBF[S]\nk=1\n", "S", "k", "2",
     "\xEF\xBB\xBF[S]\nk=2\n"},
};

// Reading the key back checks that Read finds what Write placed, in the same section. For example,
// the "[dirs]" row must give "new" for "DIRS"/"UPDATE". An empty value must come back as "", not
// as the "(none)" that stands for a missing key.
TEST(IniText, AWriteChangesOnlyItsKey) {
    for (const auto& c : kWrites) {
        TIniText text(c.before);
        ASSERT_TRUE(text.Write(c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(text.Bytes(), c.after) << c.what;
        EXPECT_EQ(text.Read(c.section, c.key).value_or("(none)"), c.value) << c.what;
    }
}

// Each row would change how the file is read: a line end or "\n[DIRS]" would start a new line or
// section, a NUL would cut the value, a key with '=' or a leading space, '[' or ';' would read
// back as something else, and a section name with ']' or no name could not be written. Write must
// refuse all of them and leave every byte as it was.
TEST(IniText, RefusesWhatTheFormatCannotHold) {
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"S", "k", "two\r\nlines"},
        {"S", "k", "lf\n[DIRS]"},
        {"S", "k", std::string("a\0b", 3)},
        {"S", "a=b", "v"},
        {"S", "", "v"},
        {"S", " k", "v"},
        {"S", "[k", "v"},
        {"S", ";k", "v"},
        {"a]b", "k", "v"},
        {"", "k", "v"},
    };
    for (const auto& c : cases) {
        TIniText text("[S]\nk=old\n");
        EXPECT_FALSE(text.Write(c.section, c.key, c.value)) << c.section << "/" << c.key;
        EXPECT_EQ(text.Bytes(), "[S]\nk=old\n");
    }
}

// Worked rules: names match in any case and with spaces trimmed ("[ GENERAL ]" is "GENERAL"). A
// value is trimmed unless a matching quote pair wraps it ("Half" keeps its lone quote). The first
// of two duplicate keys wins, a ';' line is not a key, and a new header ends the previous section
// (LinkID is not in SYSTEM). The unclosed "[old" still opens "old", and a key above the first
// header is unreachable even with "".
TEST(IniText, ReadsTheWayTheProfileFunctionsDo) {
    const TIniText text("top=no\r\n"
                        "[SYSTEM]\r\n"
                        "  SERVERNAME =  srv:C:\\db\\x.fdb  \r\n"
                        "Quoted=\"  spaced  \"\r\n"
                        "Single='x'\r\n"
                        "Half=\"x\r\n"
                        ";Comment=1\r\n"
                        "Dup=first\r\n"
                        "Dup=second\r\n"
                        "Empty=\r\n"
                        "[ GENERAL ]\r\n"
                        "LinkID=25\r\n"
                        "[old\r\n"
                        "k=v");
    struct {
        const char* section;
        const char* key;
        const char* value; // nullptr: none
    } cases[] = {
        {"system", "servername", "srv:C:\\db\\x.fdb"},
        {"SYSTEM", "Quoted", "  spaced  "},
        {"SYSTEM", "Single", "x"},
        {"SYSTEM", "Half", "\"x"},
        {"SYSTEM", "Dup", "first"},
        {"SYSTEM", "Empty", ""},
        {"SYSTEM", ";Comment", nullptr},
        {"SYSTEM", "LinkID", nullptr},
        {"GENERAL", "LinkID", "25"},
        {"old", "k", "v"},
        {"", "top", nullptr},
        {"missing", "k", nullptr},
    };
    for (const auto& c : cases) {
        const auto value = text.Read(c.section, c.key);
        // A null expectation is mapped to "(none)" as well, so "expected missing" and "found
        // missing" compare as equal strings.
        EXPECT_EQ(value.value_or("(none)"), c.value != nullptr ? c.value : "(none)")
            << c.section << "/" << c.key;
    }
    // KeyNames keeps the file's spelling and order, lists duplicates once per line and skips the
    // comment line.
    EXPECT_EQ(text.KeyNames("system"), (std::vector<std::string>{"SERVERNAME", "Quoted", "Single",
                                                                 "Half", "Dup", "Dup", "Empty"}));
}

class IniFiles : public Workspace {};

// Each file is made with a lowercase path and opened with another case, so this also checks that a
// path differing only in case is resolved.
TEST_F(IniFiles, WritesGoToTheFileKeepingEverythingElse) {
    for (const auto& c : kWrites) {
        Workstation.WriteFile("C:\\params\\dirs.ini", c.before);
        TIniFile ini("C:\\Params\\DIRS.ini"); // found in any letter case
        ini.WriteString(c.section, c.key, c.value);
        EXPECT_EQ(Workstation.ReadFile("C:\\params\\dirs.ini"), c.after) << c.what;
    }
}

// A missing file is created with CR LF line ends, unlike an existing LF file, which keeps LF. A
// missing folder makes the write throw and is not created.
TEST_F(IniFiles, AMissingFileIsCreatedButNeverAMissingFolder) {
    fs::create_directories(Host("c/params"));
    TIniFile("C:\\params\\dirs.ini").WriteString("DIRS", "Backup", "");
    EXPECT_EQ(Workstation.ReadFile("C:\\params\\dirs.ini"), "[DIRS]\r\nBackup=\r\n");
    try {
        TIniFile("C:\\nofolder\\dirs.ini").WriteString("DIRS", "Backup", "");
        ADD_FAILURE() << "written";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to C:\\nofolder\\dirs.ini");
    }
    EXPECT_FALSE(fs::exists(Host("c/nofolder")));
}

// The rows are a read-only file, a folder standing where the file should be, a value holding line
// ends and a section header, and an unmapped drive. The value row is refused before anything is
// written, so ok.ini must not exist afterwards.
TEST_F(IniFiles, AnUnwritableFileStaysAsItWas) {
    Workstation.WriteFile("C:\\ro.ini", "[DIRS]\nUpdate=old\n");
    fs::permissions(Host("c/ro.ini"), fs::perms::owner_read);
    fs::create_directories(Host("c/dir.ini"));
    struct {
        const char* file;
        const char* key;
        const char* value;
    } cases[] = {
        {"C:\\ro.ini", "Update", "new"},
        {"C:\\dir.ini", "Update", "new"},
        {"C:\\ok.ini", "Update", "a\r\n[DIRS]\r\nBackup=injected"},
        {"Q:\\x.ini", "Update", "x"},
    };
    for (const auto& c : cases) {
        try {
            TIniFile(c.file).WriteString("DIRS", c.key, c.value);
            ADD_FAILURE() << c.file;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), std::string("Unable to write to ") + c.file);
        }
    }
    EXPECT_EQ(Workstation.ReadFile("C:\\ro.ini"), "[DIRS]\nUpdate=old\n");
    EXPECT_FALSE(fs::exists(Host("c/ok.ini")));
}

// The write goes through a replacement file, so it must carry over mode 0640 and leave only one
// entry in the folder.
TEST_F(IniFiles, AWriteKeepsTheFilesPermissionsAndLeavesNoTemporaryFile) {
    Workstation.WriteFile("C:\\p\\dirs.ini", "[DIRS]\n");
    fs::permissions(Host("c/p/dirs.ini"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TIniFile("C:\\p\\dirs.ini").WriteString("DIRS", "Update", "x");
    EXPECT_EQ(fs::status(Host("c/p/dirs.ini")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(Host("c/p")), fs::directory_iterator()), 1);
}

// Each writer reads, changes and replaces the whole file: without one lock across the three,
// writers that overlap undo each other's keys.
TEST_F(IniFiles, WritersInSeveralProcessesLoseNoKey) {
    fs::create_directories(Host("c/params"));
    constexpr int kWriters = 4;
    constexpr int kKeys = 40;
    // Each writer uses its own keys, for example writer 2 and key 5 give "W2K5"=2005. A key lost
    // to an overlapping writer then reads as the default -1 below.
    ASSERT_TRUE(RunTogether(kWriters, [](int writer) {
        TIniFile ini("C:\\params\\dirs.ini");
        for (int key = 0; key < kKeys; ++key)
            ini.WriteString("DIRS", "W" + std::to_string(writer) + "K" + std::to_string(key),
                            std::to_string(writer * 1000 + key));
        return true;
    }));
    const TIniFile ini("C:\\params\\dirs.ini");
    for (int writer = 0; writer < kWriters; ++writer)
        for (int key = 0; key < kKeys; ++key)
            EXPECT_EQ(ini.ReadInteger("DIRS",
                                      "W" + std::to_string(writer) + "K" + std::to_string(key), -1),
                      writer * 1000 + key);
    // No helper file may stay behind in the folder after the concurrent writes.
    EXPECT_EQ(Workstation.Names("C:\\params"), std::vector<std::string>{"dirs.ini"});
}

// Whoever may plant a link in the params folder must not get a file elsewhere written.
TEST_F(IniFiles, AnIniFileThatIsALinkIsRefusedAndWhatItNamesStaysAsItWas) {
    // Both a link to an existing file and a dangling link are refused. The linked file keeps its
    // bytes, the dangling target is not created, and the link is not replaced by a regular file.
    fs::create_directories(Host("outside"));
    testbed::WriteHostFile(Host("outside/secret.ini"), "[DIRS]\nUpdate=outside\n");
    fs::create_directories(Host("c/params"));
    fs::create_symlink(Host("outside/secret.ini"), Host("c/params/dirs.ini"));
    fs::create_symlink(Host("outside/new.ini"), Host("c/params/dangling.ini"));
    for (const char* file : {"C:\\params\\dirs.ini", "C:\\params\\dangling.ini"}) {
        try {
            TIniFile(file).WriteString("DIRS", "Update", "C:\\vnp\\");
            ADD_FAILURE() << file;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), std::string("Unable to write to ") + file);
        }
    }
    EXPECT_EQ(testbed::ReadHostFile(Host("outside/secret.ini")), "[DIRS]\nUpdate=outside\n");
    EXPECT_FALSE(fs::exists(Host("outside/new.ini")));
    EXPECT_TRUE(fs::is_symlink(Host("c/params/dirs.ini")));
}

TEST_F(IniFiles, AFullDriveLeavesTheFileWholeInEitherWayOfWriting) {
    // The test needs a 64k drive mounted at c/full and is skipped, with the reason, when it cannot
    // get one. FillUp leaves no room for the 9000-byte value.
    const TSmallDrive drive(Host("c/full"), "64k");
    if (!drive.Mounted())
        GTEST_SKIP() << drive.Reason();
    const std::string before = "[DIRS]\r\nUpdate=C:\\v\\vnp\\\r\n";
    Workstation.WriteFile("C:\\full\\dirs.ini", before);
    drive.FillUp();
    // Returns the exception text, or "written" if nothing threw, so each attempt is checked with
    // one string comparison.
    const auto attempt = [] {
        try {
            TIniFile("C:\\full\\dirs.ini").WriteString("DIRS", "Backup", std::string(9000, 'b'));
        } catch (const EIniFileException& e) {
            return e.Message();
        }
        return std::string("written");
    };
    EXPECT_EQ(attempt(), "Unable to write to C:\\full\\dirs.ini"); // through a new file
    // With the folder at 0555 no new file can be made beside dirs.ini, so the second attempt takes
    // the in-place way. Both ways must fail and leave `before` whole.
    fs::permissions(Host("c/full"), fs::perms(0555));
    EXPECT_EQ(RunAsPlainOwner(attempt), "Unable to write to C:\\full\\dirs.ini"); // in place
    EXPECT_EQ(Workstation.ReadFile("C:\\full\\dirs.ini"), before);
}

TEST_F(IniFiles, ABareNameMeansTheWindowsFolder) {
    Workstation.WriteFile("C:\\windows\\link.ini", "[GENERAL]\nLinkID=25\n");
    Workstation.WriteFile("C:\\link.ini", "[GENERAL]\nLinkID=7\n");
    const TIniFile bare("link.ini");
    EXPECT_EQ(bare.ReadInteger("GENERAL", "LinkID", -1), 25);
    EXPECT_EQ(bare.FileName(), "link.ini");
    EXPECT_EQ(TIniFile(".\\link.ini").ReadInteger("GENERAL", "LinkID", -1), 7);
    TIniFile("new.ini").WriteString("S", "k", "v");
    EXPECT_EQ(Workstation.ReadFile("C:\\windows\\new.ini"), "[S]\r\nk=v\r\n");
}

// Worked parses: "0x1F" gives 31 and "x10" gives 16. "$FFFFFFFF" wraps to -1, while "2147483648"
// is out of range and gives the default. " -7" and "12 " tolerate spaces, and "abc" or an empty
// value give the default.
TEST_F(IniFiles, IntegersAndDefaults) {
    Workstation.WriteFile("C:\\v.ini", "[GENERAL]\nA=25\nB=abc\nC=0x1F\nD= -7\nE=\nF=$FFFFFFFF\n"
                                       "G=2147483648\nH=12 \nI=x10\n");
    const TIniFile ini("C:\\v.ini");
    struct {
        const char* key;
        int value;
    } cases[] = {{"A", 25}, {"B", 1000}, {"C", 31}, {"D", -7}, {"E", 1000},
                 {"F", -1}, {"G", 1000}, {"H", 12}, {"I", 16}, {"missing", 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadInteger("GENERAL", c.key, 1000), c.value) << c.key;
    EXPECT_EQ(ini.ReadString("GENERAL", "missing", "def"), "def");
    // A missing file and an unmapped drive give the defaults instead of throwing on read.
    EXPECT_EQ(TIniFile("C:\\none.ini").ReadString("GENERAL", "A", "def"), "def");
    EXPECT_EQ(TIniFile("Q:\\none.ini").ReadInteger("GENERAL", "A", -1), -1);
    EXPECT_TRUE(ini.SectionExists("general"));
    // ValueExists is true for a key with an empty value.
    EXPECT_TRUE(ini.ValueExists("GENERAL", "E"));
    EXPECT_FALSE(ini.ValueExists("GENERAL", "Z"));
}

} // namespace
