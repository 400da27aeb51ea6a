// The package folder's naming rules, container unpacking and client replacement, on real files
// in a drive-mapped workstation.
#include "installer/uClientReplace.h"
#include "installer/uContainer.h"
#include "installer/uPackageFolder.h"
#include "platform/Exceptions.h"
#include "support/uBZip2.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/ChildProcess.h"
#include "tests/installer/InstallerWorkstation.h"
#include "tests/installer/ShownTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::EConvertError;
using platform::EFCreateError;
using platform::EFOpenError;
using platform::Exception;

// posix_spawn in the running-client test hands this POSIX global on, so the child gets this
// process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace veltrixtest;
using installer::CarriesClient;
using installer::ClientProgramPath;
using installer::IsNameInsideFolder;
using installer::NotesPagePath;
using installer::ReplaceClientFromPackage;
using installer::ReplacementTarget;
using installer::UnpackContainer;
using installer::UpdateRunsAllowed;
using testbed::CompressedMember;
using testbed::RawMember;
using testbed::StoredMember;

// Every package maker in this file enciphers with this passphrase, and Replace deciphers with it;
// only the passphrase test uses another one.
constexpr char Passphrase[] = "vermil";

// Pairs the action names "map" and "open" with HoldFileMapped and HoldFileOpen. The in-use test
// later starts child processes by these names.
const int kChild = veltrixtest::RunChildIfAsked(
    {{"map", veltrixtest::HoldFileMapped}, {"open", veltrixtest::HoldFileOpen}});

// Each expected client path is the package folder with every "VNP\" part removed in any case, then
// the program name appended. For "D:\A\VNP\B\VNP\" both parts go, giving "D:\A\B\" plus
// "veltrixcli.exe". In "C:\Alvnp\VNP\" the "vnp\" that ends "Alvnp" also goes, leaving "C:\Al"
// before the name. "C:\VNPX\" keeps its folder because "VNPX\" holds no "VNP\".
TEST(InstallerPackageNames, ClientProgramLiesWhereEveryVnpPartIsRemoved) {
    const struct {
        const char* packageDir;
        const char* client;
    } cases[] = {
        {"C:\\Veltrix\\VNP\\", "C:\\Veltrix\\veltrixcli.exe"},
        {"C:\\Veltrix\\vnp\\", "C:\\Veltrix\\veltrixcli.exe"},
        {"C:\\Veltrix\\Vnp\\", "C:\\Veltrix\\veltrixcli.exe"},
        {"D:\\A\\VNP\\B\\VNP\\", "D:\\A\\B\\veltrixcli.exe"},
        // A folder whose name ends in those letters loses them and runs into the next name.
        {"C:\\Alvnp\\VNP\\", "C:\\Alveltrixcli.exe"},
        {"C:\\Setup\\", "C:\\Setup\\veltrixcli.exe"},
        {"C:\\VNPX\\", "C:\\VNPX\\veltrixcli.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClientProgramPath(c.packageDir), c.client) << c.packageDir;
}

// The count is the single character after the first capital "RES". "aRES12.tar" gives 1 because
// only the "1" is read, and "aRES9RES1.tar" gives 9 from the first marker. Names without a capital
// "RES", such as "res5.tar" or "update.tar", give 1.
TEST(InstallerPackageNames, RunsAllowedAreTheDigitAfterTheFirstRes) {
    const struct {
        const char* name;
        int runs;
    } cases[] = {
        {"update.tar", 1}, {"updRES3.tar", 3}, {"RES0.tar", 0},      {"aRES12.tar", 1},
        {"res5.tar", 1},   {"Res5.tar", 1},    {"aRES9RES1.tar", 9}, {"EXEUPD_RES2.tar", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateRunsAllowed(c.name), c.runs) << c.name;
}

// Any non-digit after "RES" raises EConvertError, whose message quotes just that one character.
// This includes the dot in "RES.tar", a sign and a space.
TEST(InstallerPackageNames, AnythingButADigitAfterResIsAConversionError) {
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"aRESx.tar", "'x' is not a valid integer value"},
        {"RES.tar", "'.' is not a valid integer value"},
        {"aRES-1.tar", "'-' is not a valid integer value"},
        {"aRES .tar", "' ' is not a valid integer value"},
        {"aRES$1.tar", "'$' is not a valid integer value"},
    };
    // ADD_FAILURE reports a name that was accepted. The catch takes only EConvertError, so any
    // other exception fails the test through gtest.
    for (const auto& c : cases) {
        try {
            UpdateRunsAllowed(c.name);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
    }
}

// Only the capital marker "EXEUPD" counts, wherever it stands in the name; lower or mixed case
// does not.
TEST(InstallerPackageNames, OnlyTheCapitalMarkerCarriesAClient) {
    EXPECT_TRUE(CarriesClient("2_1_0_110EXEUPD.tar"));
    EXPECT_TRUE(CarriesClient("EXEUPDRES2.tar"));
    EXPECT_FALSE(CarriesClient("2_1_0_110exeupd.tar"));
    EXPECT_FALSE(CarriesClient("ExeUpd.tar"));
}

// Every ".new" is removed in any case and wherever it stands, not only at the end. "twice.new.new"
// loses both, and "a.newer.txt" loses the ".new" inside "newer", becoming "aer.txt".
TEST(InstallerPackageNames, ReplacementFilesLoseEveryNewInAnyCase) {
    const struct {
        const char* name;
        const char* target;
    } cases[] = {
        {"veltrix.dll.new", "veltrix.dll"},
        {"README.TXT.NEW", "README.TXT"},
        {"a.New", "a"},
        {"twice.new.new", "twice"},
        {"a.newer.txt", "aer.txt"},
        {"plain.txt", "plain.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplacementTarget(c.name), c.target) << c.name;
}

TEST(InstallerPackageNames, NotesPageLiesBesideTheClient) {
    EXPECT_EQ(NotesPagePath("C:\\Veltrix\\veltrixcli.exe"),
              "C:\\Veltrix\\veltrixmanual\\update.html");
    EXPECT_EQ(NotesPagePath("C:\\veltrixcli.exe\\veltrixcli.exe"),
              "C:\\veltrixmanual\\update.html\\veltrixmanual\\update.html");
}

// Names are refused when they are absolute ("/", "\", a UNC start) or carry a drive letter: a
// colon after a single first character, as in "c:a.tar" and "a:b.tar", while "ab:c.tar" passes.
// They are also refused when they climb with ".." by either separator, even after a subfolder. A
// part of dots with trailing spaces, as in ".. " or "... ", is refused like "..", while dots
// inside a name ("a..b.tar", "..a.tar") pass.
TEST(InstallerContainerNames, OnlyNamesThatStayInTheFolderPass) {
    const struct {
        const char* name;
        bool inside;
    } cases[] = {
        {"a.tar", true},
        {"sub/a.tar", true},
        {"sub\\a.tar", true},
        {"./a.tar", true},
        {"a..b.tar", true},
        {"..a.tar", true},
        {"../a.tar", false},
        {"..\\a.tar", false},
        {"sub/../../a.tar", false},
        {"sub\\..", false},
        {"..", false},
        {".. /a.tar", false},
        {"... \\a.tar", false},
        {"/tmp/a.tar", false},
        {"\\a.tar", false},
        {"\\\\server\\s", false},
        {"C:\\Windows\\a", false},
        {"c:a.tar", false},
        {"a:b.tar", false},
        {"ab:c.tar", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNameInsideFolder(c.name), c.inside) << c.name;
}

// Each test gets its own workstation ws; ws.Host maps its drive paths to host paths.
class InstallerContainer : public ::testing::Test {
protected:
    void MakeContainer(const std::string& name,
                       const std::vector<testbed::TPackageMember>& members) {
        // The container goes straight into the package folder, with its members enciphered under
        // Passphrase.
        testbed::WriteTar(ws.Host(std::string(PackageDir) + name), members, Passphrase);
    }
    // Returns the message of the first platform Exception from unpacking. Otherwise it returns "no
    // error", so an unexpected success shows up in the comparison.
    std::string ErrorOf(const std::string& container) {
        try {
            UnpackContainer(PackageDir, container);
        } catch (const Exception& e) {
            return e.Message();
        }
        return "no error";
    }

    TInstallerWorkstation ws;
};

// The enciphered bytes come out unchanged, so unpacking only copies members, without deciphering
// them. The old b.tar is overwritten, the empty member gives an empty file, and the container
// itself stays in the folder.
TEST_F(InstallerContainer, MembersAreWrittenAsStoredAndReplaceTheirNamesakes) {
    const std::string enciphered =
        testbed::MakeMemberData(CompressedMember("x", "content"), Passphrase);
    ws.WriteFile("C:\\Veltrix\\VNP\\b.tar", "old package");
    MakeContainer("u.vnp", {RawMember("b.tar", enciphered), RawMember("a.tar", "plain bytes"),
                            RawMember("notes.txt", "")});

    UnpackContainer(PackageDir, "u.vnp");

    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\VNP\\b.tar"), enciphered);
    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\VNP\\a.tar"), "plain bytes");
    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\VNP\\notes.txt"), "");
    EXPECT_EQ(ws.Names(PackageDir),
              (std::vector<std::string>{"a.tar", "b.tar", "notes.txt", "u.vnp"}));
}

TEST_F(InstallerContainer, MemberWithAFolderPartLandsInThatExistingSubfolder) {
    // keep.txt exists only to make the subfolder; unpacking creates no folders, as the next test
    // shows.
    ws.WriteFile("C:\\Veltrix\\VNP\\sub\\keep.txt", "");
    MakeContainer("u.vnp", {RawMember("sub/a.tar", "A")});

    UnpackContainer(PackageDir, "u.vnp");

    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\VNP\\sub\\a.tar"), "A");
}

// Each container has a member ahead of and behind the failing one. After the error the first is on
// disk and the last is not, so unpacking stops at the failing member. The message joins the folder
// and the member name as written, slash included, and no folder is made for the missing part or
// for the directory member.
TEST_F(InstallerContainer, MemberThatCannotBeWrittenFailsWithTheCreationErrorAndEarlierOnesStay) {
    const struct {
        testbed::TPackageMember failing;
        const char* message;
    } cases[] = {
        {RawMember("missing/a.tar", "A"), "Cannot create file C:\\Veltrix\\VNP\\missing/a.tar"},
        {{"docs/", "", testbed::TMemberForm::Directory},
         "Cannot create file C:\\Veltrix\\VNP\\docs/"},
    };
    for (const auto& c : cases) {
        MakeContainer("u.vnp",
                      {RawMember("first.tar", "1"), c.failing, RawMember("last.tar", "3")});
        EXPECT_EQ(ErrorOf("u.vnp"), c.message);
        EXPECT_TRUE(ws.Exists("C:\\Veltrix\\VNP\\first.tar"));
        EXPECT_FALSE(ws.Exists("C:\\Veltrix\\VNP\\last.tar"));
        EXPECT_FALSE(ws.Exists("C:\\Veltrix\\VNP\\missing"));
        EXPECT_FALSE(ws.Exists("C:\\Veltrix\\VNP\\docs"));
        // Removing first.tar lets the next case start with it absent.
        fs::remove(ws.Host("C:\\Veltrix\\VNP\\first.tar"));
    }
}

// Each name is refused with the shown message, followed by the member name and the container in
// parentheses. good.tar, unpacked ahead of it, stays. The checks cover the drive paths above the
// package folder and both host roots: the workstation's and the real one.
TEST_F(InstallerContainer, EscapingNameEndsTheUnpackingNamingTheMemberAndWritesNothingOutside) {
    const char* names[] = {"../evil.tar", "..\\evil.tar", "sub/../../evil.tar",
                           "/evil.tar",   "C:\\evil.tar", "c:evil.tar"};
    ws.WriteFile("C:\\Veltrix\\VNP\\sub\\keep.txt", "");
    for (const char* name : names) {
        MakeContainer("u.vnp", {RawMember("good.tar", "1"), RawMember(name, "evil")});
        EXPECT_EQ(ErrorOf("u.vnp"),
                  std::string(installer_shown::MemberOutsideFolder) + name + " (u.vnp)");
        EXPECT_FALSE(ws.Exists("C:\\Veltrix\\evil.tar")) << name;
        EXPECT_FALSE(ws.Exists("C:\\evil.tar")) << name;
        EXPECT_FALSE(fs::exists(ws.Root() / "evil.tar")) << name;
        EXPECT_FALSE(fs::exists("/evil.tar")) << name;
        EXPECT_TRUE(ws.Exists("C:\\Veltrix\\VNP\\good.tar")) << name;
    }
}

// A zero-byte file and a tar with no members both unpack without error and add nothing.
TEST_F(InstallerContainer, EmptyContainersHoldNothing) {
    ws.WriteFile("C:\\Veltrix\\VNP\\zero.vnp", "");
    MakeContainer("none.vnp", {});

    UnpackContainer(PackageDir, "zero.vnp");
    UnpackContainer(PackageDir, "none.vnp");

    EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{"none.vnp", "zero.vnp"}));
}

// The cut copy keeps the first 512-byte header and 50000 of a.tar's 100000 bytes, so the member's
// data ends early; the junk file has no valid header. Both give ArchiveDamaged with the full drive
// path, and the file list shows no part of a.tar left behind.
TEST_F(InstallerContainer, DamagedContainerIsRefusedAndLeavesNoHalfMember) {
    const std::string whole = testbed::MakeTar(
        {RawMember("a.tar", std::string(100000, 'a')), RawMember("b.tar", "b")}, Passphrase);
    ws.WriteFile("C:\\Veltrix\\VNP\\cut.vnp", whole.substr(0, 512 + 50000));
    ws.WriteFile("C:\\Veltrix\\VNP\\junk.vnp",
                 "this is no tar archive at all, not even close......");

    EXPECT_EQ(ErrorOf("cut.vnp"),
              std::string(installer_shown::ArchiveDamaged) + "C:\\Veltrix\\VNP\\cut.vnp");
    EXPECT_EQ(ErrorOf("junk.vnp"),
              std::string(installer_shown::ArchiveDamaged) + "C:\\Veltrix\\VNP\\junk.vnp");
    EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{"cut.vnp", "junk.vnp"}));
}

TEST_F(InstallerContainer, HeaderThatFailsItsChecksumEndsTheUnpackingAsDamaged) {
    std::string tar =
        testbed::MakeTar({RawMember("first.tar", "1"), RawMember("second.tar", "2")}, Passphrase);
    // Offset 1024 is the second header: 512 bytes of first header plus one 512-byte block holding
    // the single byte "1".
    tar[1024] ^= 0x20; // the second header's name: its checksum no longer matches
    ws.WriteFile("C:\\Veltrix\\VNP\\bad.vnp", tar);

    EXPECT_EQ(ErrorOf("bad.vnp"),
              std::string(installer_shown::ArchiveDamaged) + "C:\\Veltrix\\VNP\\bad.vnp");
    // first.tar, unpacked before the bad header is met, stays.
    EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{"bad.vnp", "first.tar"}));
}

TEST_F(InstallerContainer, MissingContainerGivesTheOpenError) {
    EXPECT_EQ(ErrorOf("gone.vnp"), "Cannot open file C:\\Veltrix\\VNP\\gone.vnp");
}

TEST_F(InstallerContainer, ReadOnlyNamesakeIsNotReplaced) {
    ws.WriteFile("C:\\Veltrix\\VNP\\a.tar", "kept");
    // Write permission is removed for everyone, so opening the namesake for writing fails; the
    // result is the creation error, and the old bytes stay.
    fs::permissions(ws.Host("C:\\Veltrix\\VNP\\a.tar"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    MakeContainer("u.vnp", {RawMember("a.tar", "new")});

    EXPECT_EQ(ErrorOf("u.vnp"), "Cannot create file C:\\Veltrix\\VNP\\a.tar");
    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\VNP\\a.tar"), "kept");
}

// Two links lead out of the package folder: "sub" itself and "deeper" inside the real folder
// "real". Every name that goes through either, also when spelled "SUB" or prefixed with "./", is
// refused with MemberThroughLink. The outside folder keeps one file with its old content.
TEST_F(InstallerContainer, LinksPlantedInThePackageFolderAreNeverWrittenThrough) {
    ws.WriteFile("C:\\outside\\victim.txt", "victim");
    fs::create_directory_symlink(ws.Host("C:\\outside"), ws.Host("C:\\Veltrix\\VNP\\sub"));
    fs::create_directory(ws.Host("C:\\Veltrix\\VNP\\real"));
    fs::create_directory_symlink(ws.Host("C:\\outside"), ws.Host("C:\\Veltrix\\VNP\\real\\deeper"));
    for (const char* name :
         {"sub/a.tar", "SUB/a.tar", "sub\\victim.txt", "real/deeper/victim.txt", "./sub/a.tar"}) {
        MakeContainer("u.vnp", {RawMember(name, "evil")});
        EXPECT_EQ(ErrorOf("u.vnp"),
                  std::string(installer_shown::MemberThroughLink) + name + " (u.vnp)");
        EXPECT_EQ(ws.Names("C:\\outside\\"), std::vector<std::string>{"victim.txt"}) << name;
        EXPECT_EQ(ws.ReadFile("C:\\outside\\victim.txt"), "victim") << name;
    }
}

// a.tar links to an existing file and b.tar to a name that does not exist yet. Unpacking replaces
// each link with a plain file holding the member. The outside folder still has only victim.txt, so
// neither link was followed.
TEST_F(InstallerContainer, LinkInAMembersPlaceIsReplacedItselfAndWhatItNamesIsKept) {
    ws.WriteFile("C:\\outside\\victim.txt", "victim");
    fs::create_symlink(ws.Host("C:\\outside\\victim.txt"), ws.Host("C:\\Veltrix\\VNP\\a.tar"));
    fs::create_symlink(ws.Host("C:\\outside\\nothing-yet"), ws.Host("C:\\Veltrix\\VNP\\b.tar"));
    MakeContainer("u.vnp", {RawMember("a.tar", "new a"), RawMember("b.tar", "new b")});

    UnpackContainer(PackageDir, "u.vnp");

    for (const char* name : {"C:\\Veltrix\\VNP\\a.tar", "C:\\Veltrix\\VNP\\b.tar"})
        EXPECT_FALSE(fs::is_symlink(ws.Host(name))) << name;
    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\VNP\\a.tar"), "new a");
    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\VNP\\b.tar"), "new b");
    EXPECT_EQ(ws.Names("C:\\outside\\"), std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(ws.ReadFile("C:\\outside\\victim.txt"), "victim");
}

// Each sparse member must come out at its full size while its host file uses under 256 KiB of
// blocks. st_blocks counts 512-byte units, so 2 GiB written out in full would far exceed that.
TEST_F(InstallerContainer, SparseMemberUnpacksToItsFullSizeWithItsHolesKept) {
    const std::string page(4096, 'p');
    const struct {
        const char* label;
        uint64_t size;
        std::vector<testbed::TSparseRegion> regions;
    } cases[] = {
        {"1 MiB ending in a hole", 1 << 20, {{0, page}}},
        {"2 GiB of hole", uint64_t{2} << 30, {}},
        {"data between holes", 1 << 20, {{8192, page}}},
    };
    // The same s.vnp and s.bin names are reused, so each case overwrites the previous one.
    for (const auto& c : cases) {
        ws.WriteFile("C:\\Veltrix\\VNP\\s.vnp", testbed::MakeSparseTar("s.bin", c.size, c.regions));
        UnpackContainer(PackageDir, "s.vnp");
        const fs::path host = ws.Host("C:\\Veltrix\\VNP\\s.bin");
        EXPECT_EQ(fs::file_size(host), c.size) << c.label;
        struct stat info {};
        ASSERT_EQ(::stat(host.c_str(), &info), 0);
        EXPECT_LT(info.st_blocks * 512, 256 * 1024) << c.label << ": the holes were filled";
        std::ifstream in(host, std::ios::binary);
        for (const auto& region : c.regions) {
            std::string bytes(region.Bytes.size(), '\0');
            in.seekg(static_cast<std::streamoff>(region.Offset));
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            EXPECT_EQ(bytes, region.Bytes) << c.label;
        }
        // Every case ends in a hole, so the last byte must read as zero; starting at 'x' makes a
        // failed read show.
        char last = 'x';
        in.seekg(static_cast<std::streamoff>(c.size - 1));
        in.read(&last, 1);
        EXPECT_EQ(last, '\0') << c.label;
    }
}

TEST_F(InstallerContainer, MemberLargerThanTheDriveIsRefusedBeforeAnythingIsWritten) {
    // 1 << 50 bytes is far beyond any drive. The member is refused with MemberTooLarge naming it
    // and its container, and afterwards the folder holds only the container.
    ws.WriteFile("C:\\Veltrix\\VNP\\big.vnp",
                 testbed::MakeSparseTar("huge.bin", uint64_t{1} << 50, {{0, "x"}}));
    EXPECT_EQ(ErrorOf("big.vnp"),
              std::string(installer_shown::MemberTooLarge) + "huge.bin (big.vnp)");
    EXPECT_EQ(ws.Names(PackageDir), std::vector<std::string>{"big.vnp"});
}

// True when the file holds exactly `size` zero bytes.
bool IsZeros(const fs::path& file, uint64_t size) {
    // A size mismatch fails at once, without reading.
    if (fs::file_size(file) != size)
        return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    // The final short read sets failbit, but gcount still holds its byte count, so those bytes are
    // checked too. The loop ends when a read returns nothing, and 1 MiB blocks keep memory flat
    // for the 300 MiB file.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        if (!std::all_of(block.begin(), block.begin() + in.gcount(), [](char b) { return b == 0; }))
            return false;
    return true;
}

// Client replacement works in the package folder, as the installer does.
class InstallerClientReplacement : public ::testing::Test {
protected:
    InstallerClientReplacement() {
        ws.WriteFile(ClientExe, OldClient);
        // Mode 0755 makes the old client executable; the permission test expects the new client to
        // keep it.
        fs::permissions(ws.Host(ClientExe), fs::perms(0755));
    }
    void MakePackage(const std::vector<testbed::TPackageMember>& members,
                     const std::string& passphrase = Passphrase) {
        testbed::WriteTar(ws.Host(std::string(PackageDir) + Package), members, passphrase);
    }
    // Package is a bare name, found only because inPackageFolder has made the package folder
    // current.
    void Replace() { ReplaceClientFromPackage(Package, ClientExe, Passphrase); }

    static constexpr char Package[] = "2_2_0_0EXEUPD.tar";
    static constexpr char OldClient[] = "old client program";
    TInstallerWorkstation ws;
    // Members are built in declaration order and destroyed in reverse. So ws exists before the
    // directory changes into its package folder, and the old directory is restored before ws is
    // torn down.
    TCurrentDirectory inPackageFolder{PackageDir};
};

// The client member is matched by name in any case, and only without a folder part. An empty
// member is passed over, the first match wins, and later members are not read, so the damaged
// data.bin does no harm. Without a match the old client stays and no error is raised.
TEST_F(InstallerClientReplacement, FirstNonEmptyMemberNamedLikeTheClientBecomesTheClient) {
    const std::string newClient(300000, 'N');
    const struct {
        const char* label;
        std::vector<testbed::TPackageMember> members;
        std::string client;
    } cases[] = {
        {"stored", {StoredMember("Veltrixcli.exe", "stored client")}, "stored client"},
        {"compressed", {CompressedMember("Veltrixcli.exe", newClient)}, newClient},
        {"capitals", {CompressedMember("VELTRIXCLI.EXE", "caps")}, "caps"},
        {"folder part", {CompressedMember("bin/Veltrixcli.exe", "no")}, OldClient},
        {"empty first",
         {RawMember("Veltrixcli.exe", ""), CompressedMember("veltrixcli.exe", "second")},
         "second"},
        {"two of them",
         {CompressedMember("Veltrixcli.exe", "first"), CompressedMember("Veltrixcli.exe", "x")},
         "first"},
        {"damaged after it",
         {CompressedMember("Veltrixcli.exe", "good"), RawMember("data.bin", "not enciphered")},
         "good"},
        {"others ahead",
         {StoredMember("readme.txt", "r"), CompressedMember("Veltrixcli.exe", "after")},
         "after"},
        {"no client member", {CompressedMember("readme.txt", "r")}, OldClient},
    };
    for (const auto& c : cases) {
        // Each case restores the old client before writing its package.
        ws.WriteFile(ClientExe, OldClient);
        MakePackage(c.members);
        Replace();
        EXPECT_EQ(ws.ReadFile(ClientExe), c.client) << c.label;
    }
}

TEST_F(InstallerClientReplacement,
       NewClientKeepsTheProgramFilesPermissionsAndLeavesNoTemporaryFile) {
    MakePackage({CompressedMember("Veltrixcli.exe", "#!/bin/sh\nexit 0\n")});
    Replace();
    // Mode 0755 survives the replacement. The install folder then holds only the package folder
    // and the client, so no temporary file is left.
    EXPECT_EQ(fs::status(ws.Host(ClientExe)).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(ws.Names(InstallDir), (std::vector<std::string>{"VNP/", "veltrixcli.exe"}));
}

TEST_F(InstallerClientReplacement, MemberThatDoesNotUnpackEndsTheReplacementAndKeepsTheClient) {
    // data.bin, ahead of the client, fails to decompress and raises EBZCompressionError before the
    // client member is reached, so the client is unchanged.
    MakePackage(
        {RawMember("data.bin", "never enciphered"), CompressedMember("Veltrixcli.exe", "x")});
    EXPECT_THROW(Replace(), EBZCompressionError);
    EXPECT_EQ(ws.ReadFile(ClientExe), OldClient);
}

TEST_F(InstallerClientReplacement, MembersAreDecipheredWithThePassphraseGiven) {
    // Deciphering with the wrong passphrase yields data that fails as bzip2; the right passphrase
    // then replaces the client.
    MakePackage({CompressedMember("Veltrixcli.exe", "x")}, "another passphrase");
    EXPECT_THROW(Replace(), EBZCompressionError);
    ReplaceClientFromPackage(Package, ClientExe, "another passphrase");
    EXPECT_EQ(ws.ReadFile(ClientExe), "x");
}

TEST_F(InstallerClientReplacement, RunningClientIsNotReplacedAndKeepsItsContent) {
    // A copy of /bin/sleep becomes the client and runs for 30 seconds, so it is a running program
    // when the replacement tries to write it. The expected error names the drive path, not the
    // host path.
    fs::copy_file("/bin/sleep", ws.Host(ClientExe), fs::copy_options::overwrite_existing);
    const std::string running = ws.ReadFile(ClientExe);
    const std::string host = ws.Host(ClientExe).string();
    char* argv[] = {const_cast<char*>(host.c_str()), const_cast<char*>("30"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv, environ), 0);
    MakePackage({CompressedMember("Veltrixcli.exe", "new")});

    try {
        Replace();
        ADD_FAILURE() << "a running client was replaced";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file C:\\Veltrix\\veltrixcli.exe");
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The child is killed and reaped before these checks. The client still holds the sleep
    // program's bytes, and no temporary file remains.
    EXPECT_EQ(ws.ReadFile(ClientExe), running);
    EXPECT_EQ(ws.Names(InstallDir), (std::vector<std::string>{"VNP/", "veltrixcli.exe"}));
}

// A Windows client under Wine is no native program: the kernel lets its file be written, so the
// replacement looks for other processes that map it or hold it open.
TEST_F(InstallerClientReplacement, ClientMappedOrOpenInAnotherProcessIsNotReplaced) {
    MakePackage({CompressedMember("Veltrixcli.exe", "new")});
    const fs::path ready = ws.Root() / "ready", release = ws.Root() / "release";
    // For each action a child holds the client mapped or open and creates ready once it does. The
    // replacement must fail while the child holds the file; writing release then lets the child
    // end with status 0.
    for (const char* action : {"map", "open"}) {
        // Both signal files are removed first, so a file left from the last round is not taken for
        // the new child's.
        fs::remove(ready);
        fs::remove(release);
        veltrixtest::TChildProcess user(
            action, {ws.Host(ClientExe).string(), ready.string(), release.string()});
        ASSERT_TRUE(veltrixtest::WaitForFile(ready)) << action;
        try {
            Replace();
            ADD_FAILURE() << "a client in use was replaced: " << action;
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file C:\\Veltrix\\veltrixcli.exe") << action;
        }
        EXPECT_EQ(ws.ReadFile(ClientExe), OldClient) << action;
        std::ofstream(release) << "";
        EXPECT_EQ(user.Wait(), 0) << action;
    }
    // A holder that lets go a moment after the replacement has found it holding, as Wine's
    // server does after the client has ended. The grace is long enough for any machine to end
    // the holder in; the replacement still waits only until the holder has gone.
    fs::remove(ready);
    fs::remove(release);
    veltrixtest::TChildProcess lingering(
        "open", {ws.Host(ClientExe).string(), ready.string(), release.string()});
    ASSERT_TRUE(veltrixtest::WaitForFile(ready));
    // StillHeld runs when the replacement finds the client still held, and its first call writes
    // release, so the holder ends during the wait. Grace bounds that wait at two minutes. A
    // foundHeld of at least 1 shows the wait path was taken before the new client was written.
    int foundHeld = 0;
    installer::TClientReleaseWait wait;
    wait.Grace = std::chrono::minutes(2);
    wait.StillHeld = [&] {
        if (++foundHeld == 1)
            std::ofstream(release) << "";
    };
    ReplaceClientFromPackage(Package, ClientExe, Passphrase, wait);
    EXPECT_GE(foundHeld, 1);
    EXPECT_EQ(ws.ReadFile(ClientExe), "new");
    EXPECT_EQ(lingering.Wait(), 0);
}

TEST_F(InstallerClientReplacement, ReadOnlyClientIsNotReplaced) {
    // With mode 0555 the client cannot be opened for writing, so the replacement raises
    // EFCreateError and keeps the old bytes.
    fs::permissions(ws.Host(ClientExe), fs::perms(0555));
    MakePackage({CompressedMember("Veltrixcli.exe", "new")});
    EXPECT_THROW(Replace(), EFCreateError);
    EXPECT_EQ(ws.ReadFile(ClientExe), OldClient);
}

TEST_F(InstallerClientReplacement, PackageIsFoundOnlyInTheCurrentDirectory) {
    MakePackage({CompressedMember("Veltrixcli.exe", "new")});
    // elsewhere makes the install folder current for its scope. The bare package name then no
    // longer resolves, and the error names just the package.
    TCurrentDirectory elsewhere(InstallDir);
    try {
        Replace();
        ADD_FAILURE() << "the package was found outside the current directory";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), std::string("Cannot open file ") + Package);
    }
    EXPECT_EQ(ws.ReadFile(ClientExe), OldClient);
}

// Members that claim or expand to far more than they hold are streamed through to disk, or
// refused before a byte is written: never held in memory. In the sanitizer build this test runs
// with allocations above 256 MiB failing, so a member assembled in memory shows as std::bad_alloc.
TEST_F(InstallerClientReplacement, HostileClientMembersNeverFillMemory) {
    // 300 MiB exceeds the allocation limit described above, so this member cannot be assembled
    // whole in memory there.
    constexpr uint64_t BombSize = uint64_t{300} << 20;
    const std::string bomb = testbed::MakeBZip2BombMember(BombSize, Passphrase);
    // zeros is only a marker: where a case's client equals it, the check streams the file through
    // IsZeros rather than reading 300 MiB into a string.
    const std::string zeros = "300 MiB of zeros";
    // The bomb as client expands to 300 MiB of zeros on disk. The bomb in readme.txt ahead of the
    // client unpacks without error, and the client after it is taken. Both sparse claims keep the
    // old client: the first is refused as too large before writing, and the second fails as bzip2.
    const struct {
        const char* label;
        std::string package;
        std::string error;
        std::string client;
    } cases[] = {
        {"bzip2 bomb", testbed::MakeTar({RawMember("Veltrixcli.exe", bomb)}, Passphrase), "",
         zeros},
        {"bomb ahead of the client",
         testbed::MakeTar(
             {RawMember("readme.txt", bomb), StoredMember("Veltrixcli.exe", "after the bomb")},
             Passphrase),
         "", "after the bomb"},
        {"sparse claim beyond the drive",
         testbed::MakeSparseTar("Veltrixcli.exe", uint64_t{1} << 50, {{0, "x"}}),
         std::string(installer_shown::MemberTooLarge) + "Veltrixcli.exe (" + Package + ")",
         OldClient},
        // Its holes decipher to noise, which is no bzip2 stream.
        {"sparse claim of 64 MiB", testbed::MakeSparseTar("Veltrixcli.exe", 64 << 20, {}),
         "error -5", OldClient},
    };
    for (const auto& c : cases) {
        ws.WriteFile(ClientExe, OldClient);
        ws.WriteFile(std::string(PackageDir) + Package, c.package);
        std::string error;
        try {
            Replace();
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error) << c.label;
        if (c.client == zeros)
            EXPECT_TRUE(IsZeros(ws.Host(ClientExe), BombSize)) << c.label;
        else
            EXPECT_EQ(ws.ReadFile(ClientExe), c.client) << c.label;
        // After each case the package folder holds only the package, and the install folder only
        // the client and the package folder, so no expanded or partial member is left.
        EXPECT_EQ(ws.Names(PackageDir), std::vector<std::string>{Package}) << c.label;
        EXPECT_EQ(ws.Names(InstallDir), (std::vector<std::string>{"VNP/", "veltrixcli.exe"}))
            << c.label;
    }
}

} // namespace
