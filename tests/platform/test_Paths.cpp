/*
 * Tests the path layer that maps Windows paths onto host folders. It covers parsing the Drives
 * setting and deriving it from a Wine prefix, converting between host and Windows paths with
 * CP1250 and UTF-8 names, and per-drive current directories and ExpandFileName. It also covers
 * case-insensitive lookup of host names through a folder index that must notice outside changes,
 * the documents folder and small path-splitting helpers. Workspace tests start with drives C and D
 * on Host("c") and Host("d"), and UseSettings replaces that map within a test.
 */
#include "test_Workspace.h"

#include "platform/DriveMap.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/HostNames.h"
#include "platform/Paths.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/ScopedEnv.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace platform;
using namespace veltrixtest;

namespace {

// "árvíztűrő" in CP1250 and in UTF-8.
const std::string kArvizCp1250 = "\xE1rv\xEDzt\xFBr\xF5";
const std::string kArvizUtf8 = "\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91";

// Parse trims spaces, uppercases letters, cleans folders (doubled slashes, "." and a trailing
// slash), ignores an empty last entry and sorts by letter, so "d" given first comes second. A bare
// "/" stays "/".
TEST(DriveMapSetting, ParsesLettersAndFoldersInLetterOrder) {
    const TDriveMap map = TDriveMap::Parse(" d = /mnt/d/ ; C=/srv//ws/./c;");
    ASSERT_EQ(map.Drives().size(), 2u);
    EXPECT_EQ(map.Drives()[0].Letter, 'C');
    EXPECT_EQ(map.Drives()[0].HostRoot, "/srv/ws/c");
    EXPECT_EQ(map.Drives()[1].Letter, 'D');
    EXPECT_EQ(map.Drives()[1].HostRoot, "/mnt/d");
    EXPECT_EQ(TDriveMap::Parse("C=/").Drives()[0].HostRoot, "/");
    EXPECT_TRUE(TDriveMap::Parse("").Drives().empty());
}

TEST(DriveMapSetting, RefusesMalformedEntriesNamingTheSetting) {
    // Rejected entries: no '=', two letters, a digit, a relative or empty folder, the same letter
    // twice in different case, and no letter. Each error must name the Drives setting.
    for (const char* spec : {"C", "CC=/x", "1=/x", "C=relative", "C=", "C=/a;c=/b", "=/x"}) {
        try {
            TDriveMap::Parse(spec);
            ADD_FAILURE() << spec;
        } catch (const ESettingsError& e) {
            EXPECT_THAT(e.Message(), ::testing::HasSubstr("Drives")) << spec;
        }
    }
}

// The longest matching drive folder wins, and a match must end at a path separator, so
// "/srv/ws/nestedx" is not under E. Names are converted to CP1250, with '?' for each character it
// cannot hold, and a host path under no drive gives nullopt.
TEST(DriveMapSetting, LongestDriveFolderWinsFromHostToWindows) {
    const TDriveMap map = TDriveMap::Parse("C=/srv/ws;E=/srv/ws/nested;Z=/");
    struct {
        const char* host;
        const char* windows;
    } cases[] = {
        {"/srv/ws/nested/a/b.txt", "E:\\a\\b.txt"},
        {"/srv/ws/nested", "E:\\"},
        {"/srv/ws/nestedx", "C:\\nestedx"}, // a name that merely begins like a drive folder
        {"/srv/ws", "C:\\"},
        {"/etc/hosts", "Z:\\etc\\hosts"},
        {"/srv/ws/\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91", "C:\\\xE1rv\xEDzt\xFBr\xF5"},
        {"/srv/ws/\xE6\x97\xA5\xE6\x9C\xAC.txt", "C:\\??.txt"}, // outside CP1250
    };
    for (const auto& c : cases)
        EXPECT_EQ(map.WindowsPathFor(c.host).value_or("(none)"), c.windows) << c.host;
    EXPECT_FALSE(TDriveMap::Parse("C=/srv/ws").WindowsPathFor("/srv/other").has_value());
}

// Only dosdevices links that lead to existing folders become drives. The relative "../drive_c" is
// resolved from dosdevices, while the dangling d: and the regular file "c::" are skipped. Without
// a usable WINEPREFIX the default is "C=/".
TEST_F(Workspace, WinePrefixDrivesAreTheDosdevicesLinksThatLeadToFolders) {
    fs::create_directories(Host("prefix/drive_c"));
    fs::create_directories(Host("prefix/dosdevices"));
    fs::create_directory_symlink("../drive_c", Host("prefix/dosdevices/c:"));
    fs::create_directory_symlink("/", Host("prefix/dosdevices/z:"));
    fs::create_directory_symlink("/no/such/cdrom", Host("prefix/dosdevices/d:"));
    testbed::WriteHostFile(Host("prefix/dosdevices/c::"), ""); // a raw device entry, no drive
    const std::string expected = "C=" + Host("prefix/drive_c").string() + ";Z=/";
    EXPECT_EQ(WineDriveMapSpec(Host("prefix").string()), expected);

    const TScopedEnv prefix("WINEPREFIX", Host("prefix").string());
    EXPECT_EQ(DefaultDriveMapSpec(), expected);
    const TScopedEnv none("WINEPREFIX", Host("no-prefix").string());
    EXPECT_EQ(DefaultDriveMapSpec(), "C=/");
}

// D is made current first so that it keeps "D:\data" once C is current. "D:..." resolves against
// D's own folder and keeps a trailing backslash, ".." stops at the root, doubled separators
// collapse, case stays as written, and UNC and empty paths pass unchanged.
TEST_F(Workspace, ExpandFileNameResolvesAgainstPerDriveCurrentDirectories) {
    fs::create_directories(Host("c/work"));
    fs::create_directories(Host("d/data"));
    ASSERT_TRUE(SetCurrentDirectory("D:\\data"));
    ASSERT_TRUE(SetCurrentDirectory("C:\\work"));
    struct {
        const char* path;
        const char* expanded;
    } cases[] = {
        {"x.xml", "C:\\work\\x.xml"},
        {"tmp\\x.xml", "C:\\work\\tmp\\x.xml"},
        {"tmp/x.xml", "C:\\work\\tmp\\x.xml"},
        {"\\tmp\\x.xml", "C:\\tmp\\x.xml"},
        {"/tmp/x.xml", "C:\\tmp\\x.xml"},
        {"D:sub\\", "D:\\data\\sub\\"},
        {"D:", "D:\\data"},
        {"D:..\\x", "D:\\x"},
        {"E:sub", "E:\\sub"}, // a drive never made current starts at its root
        {"C:\\a\\.\\b\\", "C:\\a\\b\\"},
        {"C:\\a\\..\\..\\..\\b", "C:\\b"}, // ".." stops at the root
        {"..\\..\\..\\x", "C:\\x"},
        {"C:\\a\\\\b", "C:\\a\\b"},
        {"c:\\Mixed\\Case", "c:\\Mixed\\Case"},
        {"", ""},
        {"\\\\server\\share\\x", "\\\\server\\share\\x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandFileName(c.path), c.expanded) << c.path;
}

// ".." above the root is clamped, so no Windows path maps above its drive folder. A leading
// separator means the root of the current drive C, and CP1250 names become UTF-8. The NUL row has
// length 6 so that it keeps its embedded NUL.
TEST_F(Workspace, WindowsPathsMapOntoTheirDriveFoldersAndNeverAbove) {
    struct {
        const char* windows;
        fs::path host;
    } cases[] = {
        {"C:\\x\\y.txt", Host("c/x/y.txt")},
        {"d:\\z", Host("d/z")},
        {"C:\\", Host("c")},
        {"C:\\..\\..\\etc\\passwd", Host("c/etc/passwd")},
        {"\\..\\veltrix.ini", Host("c/veltrix.ini")},
        {"/tmp/x.xml", Host("c/tmp/x.xml")},
        {"C:\\"
         "\xE1rv\xEDzt\xFBr\xF5"
         "\\f",
         Host("c/" + kArvizUtf8 + "/f")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostPathForFile(c.windows), c.host.string()) << c.windows;
    const std::string bad[] = {"Q:\\x", "\\\\server\\share\\x", std::string("C:\\a\0b", 6), ""};
    for (const auto& path : bad)
        EXPECT_THROW(HostPathForFile(path), EOSError) << path;
}

// Existing parts match in any case, and the exact spelling wins when two names differ only in case
// ("a" and "A"). Parts that do not exist are kept as written and give Exists false. A CP1250
// lookup finds the UTF-8 folder.
TEST_F(Workspace, MissingPartsAreFoundWithoutRegardToLetterCaseExactNameFirst) {
    Workstation.WriteFile("C:\\Data\\Params\\dirs.ini", "x");
    Workstation.WriteFile("C:\\pair\\a", "lower");
    Workstation.WriteFile("C:\\pair\\A", "upper");
    fs::create_directories(Host("c/" + kArvizUtf8));
    testbed::WriteHostFile(Host("c/" + kArvizUtf8 + "/x"), "");
    struct {
        std::string windows;
        fs::path host;
        bool exists;
    } cases[] = {
        {"C:\\DATA\\params\\DIRS.INI", Host("c/Data/Params/dirs.ini"), true},
        {"C:\\data\\PARAMS\\", Host("c/Data/Params"), true},
        {"C:\\DATA\\new\\x.ini", Host("c/Data/new/x.ini"), false}, // the rest as written
        {"C:\\pair\\a", Host("c/pair/a"), true},
        {"C:\\pair\\A", Host("c/pair/A"), true},
        {"C:\\\xC1RV\xCDZT\xDBR\xD5\\X", Host("c/" + kArvizUtf8 + "/x"), true},
    };
    for (const auto& c : cases) {
        const THostFile file = LocateHostFile(c.windows);
        EXPECT_EQ(file.Path, c.host.string()) << c.windows;
        EXPECT_EQ(file.Exists, c.exists) << c.windows;
    }
}

// Folders already looked in answer from their name index: every change made behind the suite's
// back (here plain system calls, as another process makes them) must reach the next lookup, in
// the same instant of the file system's clock too.
TEST_F(Workspace, ChangesToAFolderReachTheNextCaseInsensitiveLookupAtOnce) {
    const fs::path folder = Host("c/Many");
    const auto touch = [&](const std::string& name) { std::ofstream created(folder / name); };
    fs::create_directories(folder);
    for (int i = 0; i < 50; ++i)
        touch("m" + std::to_string(i) + ".tar");
    // This first lookup builds the index for c/Many that the steps below must see change.
    EXPECT_FALSE(LocateHostFile("C:\\many\\NEW.TXT").Exists); // the index is made here
    const auto unlink = [&](const char* name) { fs::remove(folder / name); };
    const auto rename = [&](const char* from, const fs::path& to) {
        fs::rename(folder / from, to);
    };
    // The steps run in order and each one relies on the folder the previous step left. With both
    // new.txt and New.txt present, "New.txt" wins because 'N' (0x4E) sorts before 'n' (0x6E). A
    // name moved out of the folder, or renamed, is no longer found under its old name.
    const struct {
        std::function<void()> Change;
        const char* Looked; // looked up as C:\many\<Looked>
        const char* Found;  // host name found in c/Many, or empty when none
    } steps[] = {
        {[&] { touch("new.txt"); }, "NEW.TXT", "new.txt"},
        {[&] { touch("New.txt"); }, "NEW.TXT", "New.txt"}, // the lowest in byte order
        {[&] { unlink("New.txt"); }, "NEW.TXT", "new.txt"},
        {[&] { rename("new.txt", folder / "Moved.txt"); }, "NEW.TXT", ""},
        {[] {}, "MOVED.TXT", "Moved.txt"},
        {[&] { rename("Moved.txt", Host("c/Moved.txt")); }, "MOVED.TXT", ""},
        {[&] { rename("m7.tar", folder / "M7.TAR"); }, "m7.Tar", "M7.TAR"},
        {[&] { fs::create_directory(folder / "Sub"); }, "SUB", "Sub"},
        {[&] { touch("\xC5\x90sz.txt"); }, "\xF5SZ.TXT", "\xC5\x90sz.txt"},
    };
    for (const auto& step : steps) {
        step.Change();
        const THostFile file = LocateHostFile(std::string("C:\\many\\") + step.Looked);
        // An empty Found means the lookup must report no file; otherwise it must give that exact
        // host path.
        EXPECT_EQ(file.Exists, *step.Found != '\0') << step.Looked;
        if (*step.Found != '\0') {
            EXPECT_EQ(file.Path, (folder / step.Found).string()) << step.Looked;
        }
    }
    // The folder itself replaced by another of the same name: nothing of the old one is kept.
    fs::remove_all(folder);
    fs::create_directories(folder);
    touch("other.txt");
    // After the folder is replaced, the old index entry M7.TAR must be gone and the new file must
    // be found.
    EXPECT_FALSE(LocateHostFile("C:\\many\\M7.TAR").Exists);
    EXPECT_EQ(LocateHostFile("C:\\many\\OTHER.TXT").Path, (folder / "other.txt").string());
}

TEST_F(Workspace, HostNamesOutsideCp1250ReadAsQuestionMarksAndStillResolve) {
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC.txt";
    testbed::WriteHostFile(Host("c/" + japanese), "x");
    EXPECT_EQ(WindowsPathForHost(Host("c/" + japanese).string()), "C:\\??.txt");
    EXPECT_EQ(HostPathForFile("C:\\??.txt"), Host("c/" + japanese).string());
}

TEST(HostNames, Cp1250AndUtf8NamesConvertBothWays) {
    EXPECT_EQ(HostNameFromWindows(kArvizCp1250), kArvizUtf8);
    EXPECT_EQ(WindowsNameFromHost(kArvizUtf8), kArvizCp1250);
    // Bytes the code page leaves undefined survive the round trip.
    EXPECT_EQ(WindowsNameFromHost(HostNameFromWindows("a\x81\x98z")), "a\x81\x98z");
    EXPECT_EQ(WindowsNameFromHost("bad\xFF\xC3"), "bad??");
    EXPECT_EQ(WindowsNameFromHost("\xF0\x9F\x98\x80"), "?");
    EXPECT_TRUE(SameFileName("\xC1rv\xEDZT", "\xE1RV\xCDzt"));
    EXPECT_FALSE(SameFileName("a", "\xE1"));
}

// The host path need not exist, and ".." is resolved without touching the disk. A relative path
// starts from the host's current folder, and "/" or "" lie on no drive, so they throw EOSError.
TEST_F(Workspace, WindowsPathForHostAcceptsRelativeAndMissingHostPaths) {
    EXPECT_EQ(WindowsPathForHost(Host("c/sub/../missing.txt").string()), "C:\\missing.txt");
    EXPECT_EQ(WindowsPathForHost("rel/x"), "C:\\rel\\x"); // the host's current folder is c/
    EXPECT_THROW(WindowsPathForHost("/"), EOSError);
    EXPECT_THROW(WindowsPathForHost(""), EOSError);
}

// The drive list follows the current setting in letter order, so "Q=...;A=..." lists A before Q.
TEST_F(Workspace, DriveListFollowsTheSetting) {
    EXPECT_EQ(GetLogicalDriveStrings(), (std::vector<std::string>{"C:\\", "D:\\"}));
    Workstation.UseSettings("Q=/;A=" + Host("d").string(), "");
    EXPECT_EQ(GetLogicalDriveStrings(), (std::vector<std::string>{"A:\\", "Q:\\"}));
}

// With C=/ the executable's canonical path maps under C with slashes turned into backslashes. Once
// the program lies outside every drive folder, the error must name the Drives setting.
TEST_F(Workspace, ModuleFileNameIsTheProgramsWindowsPathOrAClearError) {
    const fs::path self = fs::canonical("/proc/self/exe");
    Workstation.UseSettings("C=/", "");
    std::string expected = "C:" + self.string();
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(ModuleFileName(), expected);
    Workstation.UseSettings("C=" + Host("c").string(), "");
    try {
        ModuleFileName();
        ADD_FAILURE() << "no error";
    } catch (const EOSError& e) {
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("Drives"));
    }
}

// A relative path resolves against the current drive, and a trailing backslash is dropped. "D:"
// returns to D's remembered folder, and the host process's current folder follows each change. A
// file, a missing folder, an unmapped drive or an empty path fail and leave the current directory
// as it was.
TEST_F(Workspace, CurrentDirectoryIsKeptPerDriveAndTheHostFollows) {
    fs::create_directories(Host("c/work/sub"));
    fs::create_directories(Host("d/data/sub"));
    Workstation.WriteFile("C:\\file", "");
    EXPECT_EQ(GetCurrentDirectory(), "C:\\");
    ASSERT_TRUE(SetCurrentDirectory("work"));
    EXPECT_EQ(GetCurrentDirectory(), "C:\\work");
    EXPECT_EQ(fs::current_path(), Host("c/work"));
    ASSERT_TRUE(SetCurrentDirectory("D:\\data\\"));
    EXPECT_EQ(GetCurrentDirectory(), "D:\\data");
    ASSERT_TRUE(SetCurrentDirectory("C:sub")); // against drive C's own current directory
    EXPECT_EQ(GetCurrentDirectory(), "C:\\work\\sub");
    ASSERT_TRUE(SetCurrentDirectory("D:"));
    EXPECT_EQ(GetCurrentDirectory(), "D:\\data");
    EXPECT_EQ(fs::current_path(), Host("d/data"));
    for (const char* bad : {"C:\\file", "C:\\missing", "Q:\\", ""})
        EXPECT_FALSE(SetCurrentDirectory(bad)) << bad;
    EXPECT_EQ(GetCurrentDirectory(), "D:\\data");
}

// The host folder "/" lies on no drive, so the current directory starts at the root of the only
// drive, D.
TEST_F(Workspace, AHostDirectoryOnNoDriveStartsAtTheFirstDrivesRoot) {
    fs::current_path("/");
    Workstation.UseSettings("D=" + Host("d").string(), "");
    EXPECT_EQ(GetCurrentDirectory(), "D:\\");
}

// The order of choice is XDG_DOCUMENTS_DIR from the environment, then the user-dirs.dirs entry
// with $HOME expanded, then "Documents" under home, then home itself. Each fallback is shown by
// removing what the previous one used.
TEST_F(Workspace, DocumentsFolderIsTheXdgFolderAsAWindowsPath) {
    fs::create_directories(Host("c/home/u/Dokumentumok"));
    fs::create_directories(Host("c/home/u/Documents"));
    Workstation.WriteFile("C:\\home\\u\\.config\\user-dirs.dirs",
                          "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                          "XDG_DOCUMENTS_DIR=\"$HOME/Dokumentumok\"\n");
    const TScopedEnv home("HOME", Host("c/home/u").string());
    const TScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    const TScopedEnv documents("XDG_DOCUMENTS_DIR", std::nullopt);
    EXPECT_EQ(DocumentsFolder(), "C:\\home\\u\\Dokumentumok");
    {
        const TScopedEnv direct("XDG_DOCUMENTS_DIR", Host("d").string());
        EXPECT_EQ(DocumentsFolder(), "D:\\");
    }
    fs::remove(Host("c/home/u/.config/user-dirs.dirs"));
    EXPECT_EQ(DocumentsFolder(), "C:\\home\\u\\Documents");
    fs::remove(Host("c/home/u/Documents"));
    EXPECT_EQ(DocumentsFolder(), "C:\\home\\u"); // no documents folder: the home folder
}

// HOME is "/", which maps to no drive here, so no folder can be named and the shell's message is
// thrown.
TEST_F(Workspace, NoDocumentsFolderOnAnyDriveIsTheShellsError) {
    const TScopedEnv home("HOME", "/");
    const TScopedEnv documents("XDG_DOCUMENTS_DIR", std::nullopt);
    try {
        DocumentsFolder();
        ADD_FAILURE() << "found";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Could not determine My Documents path");
    }
}

// ':' ends the folder like a separator, so "C:b.x.vnp" has folder "C:". The extension comes only
// from the last dot of the name, not from a dot in a folder ("a.dir"). A trailing separator leaves
// an empty name, and IncludeTrailingPathDelimiter("") gives "\\".
TEST(PathPieces, CutAtBackslashSlashAndColon) {
    struct {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    } cases[] = {
        {"C:\\a\\b.tar", "C:\\a\\", "b.tar", ".tar"},   {"C:b.x.vnp", "C:", "b.x.vnp", ".vnp"},
        {"/tmp/x.xml", "/tmp/", "x.xml", ".xml"},       {"name", "", "name", ""},
        {"C:\\a.dir\\name", "C:\\a.dir\\", "name", ""}, {"C:\\a\\", "C:\\a\\", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a"), "C:\\a\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a\\"), "C:\\a\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "\\");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\a\\"), "C:\\a");
}

} // namespace
