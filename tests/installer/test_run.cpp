// The installation run on a drive-mapped workstation, with the stand-in client program as a real
// process: packages, markers, the one backup, containers, replacement files, the notes and the
// closing question.
#include "installer/uInstallRun.h"
#include "testbed/packmaker/PackageMaker.h"
#include "testbed/packmaker/VersionedImage.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/RecordingShell.h"
#include "tests/installer/InstallerWorkstation.h"
#include "tests/installer/RunRecorders.h"
#include "tests/installer/ShownTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace veltrixtest;
using installer::TInstallRun;
using installer::TRunCollaborators;
using testbed::CompressedMember;
using testbed::RawMember;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char Installer[] = "C:\\Veltrix\\VNP\\veltrixupdate";
// The setting's default, which the test packages are enciphered with.
constexpr char Passphrase[] = "vermil";

// Initialised at namespace scope, so it is evaluated before any test starts. It maps the child
// name "open", which the stale-temporaries test starts through TChildProcess, to HoldFileOpen.
const int kChild = veltrixtest::RunChildIfAsked({{"open", veltrixtest::HoldFileOpen}});
const std::string Done = installer_shown::UpdateDone;

std::string UpdateLine(const std::string& package, const std::string& version = "2.1.0.108") {
    return "update C:/Veltrix/VNP/" + package + " " + version;
}
std::string Backup(const std::string& version = "2.1.0.108") {
    return "backup " + version;
}
// The journal entry for an update run as the recording client runner sees it. It uses backslashes,
// unlike UpdateLine, and pairs with "run -b" for the backup run.
std::string UpdateRun(const std::string& package) {
    return "run -u C:\\Veltrix\\VNP\\" + package;
}

class InstallerRun : public ::testing::Test {
protected:
    InstallerRun() { ws.InstallClient("2.1.0.108"); }

    // The file's content is "package <name>", the same text Packages gives a container member, so
    // loose and unpacked packages look alike.
    void Package(const std::string& name) {
        ws.WriteFile(std::string(PackageDir) + name, "package " + name);
    }
    // The tests name these containers *.vnp. They are enciphered with Passphrase, the same one
    // Run() hands to TInstallRun, so the run can open them.
    void Container(const std::string& name, const std::vector<testbed::TPackageMember>& members) {
        testbed::WriteTar(ws.Host(std::string(PackageDir) + name), members, Passphrase);
    }
    // Raw, uncompressed members, one per name, in the order given. Their content matches what
    // Package writes.
    std::vector<testbed::TPackageMember> Packages(const std::vector<std::string>& names) {
        std::vector<testbed::TPackageMember> members;
        for (const auto& name : names)
            members.push_back(RawMember(name, "package " + name));
        return members;
    }
    // The stand-in client restamped, as a client-carrying package's member.
    std::string ClientOfVersion(const std::string& version) {
        // The version is stamped into the binary image itself, so the run reads it from the file
        // rather than from any name.
        std::string image = testbed::ReadHostFile(StandInClient());
        testbed::RestampVersion(image, testbed::ParseVersionNumbers(version));
        return image;
    }

    // Each call builds a new TInstallRun and replaces the last one, so after a loop run-> shows
    // only the final case. The current directory is the package folder for the construction and
    // for FormActivate. FormActivate does the whole run before returning, so tests check results
    // straight after.
    TInstallRun& Run(const std::string& installer = Installer) {
        TCurrentDirectory inPackageFolder(PackageDir);
        run = std::make_unique<TInstallRun>(installer, Passphrase,
                                            TRunCollaborators{window, client, dialogs, shell});
        run->FormActivate();
        return *run;
    }
    // Only the message texts. Tests that need the kind or title of a box use dialogs.Boxes().
    std::vector<std::string> Boxes() const { return dialogs.Texts(); }
    // This removes subfolders such as ok/ as well, so each case starts from an empty package
    // folder.
    void ClearPackageFolder() {
        for (const auto& entry : fs::directory_iterator(ws.Host(PackageDir)))
            fs::remove_all(entry.path());
    }

    TInstallerWorkstation ws;
    // The window and the client runner write to this one journal. Their entries therefore
    // interleave in call order, which is how the label, messages and run order is checked.
    TJournal journal;
    TRecordingWindow window{journal};
    TRecordingClientRunner client{journal};
    TRecordingDialogs dialogs;
    TRecordingShell shell;
    // Kept after Run() returns so tests can read its flags and paths.
    std::unique_ptr<TInstallRun> run;
};

TEST_F(InstallerRun, NothingToInstallAsksWhetherToStartTheClient) {
    // Both answers to the question are tried. The recorders are reset first, so each pass sees
    // exactly one box.
    for (const bool yes : {true, false}) {
        dialogs.Clear();
        shell.Opened.clear();
        dialogs.AnswerNext(yes);

        Run();

        ASSERT_EQ(dialogs.Boxes().size(), 1u);
        EXPECT_EQ(dialogs.Boxes()[0].kind, TRecordedBox::Question);
        EXPECT_EQ(dialogs.Boxes()[0].text, installer_shown::NothingToInstall);
        EXPECT_EQ(dialogs.Boxes()[0].title, installer_shown::WelcomeTitle);
        // A yes answer opens the client with an empty argument string. A no answer opens nothing.
        if (yes)
            EXPECT_EQ(shell.Opened, (TOpened{{"C:\\Veltrix\\veltrixcli.exe", ""}}));
        else
            EXPECT_THAT(shell.Opened, IsEmpty());
        EXPECT_TRUE(run->FNothingInstalled);
    }
    // With nothing to install, the client never ran, not even for a backup.
    EXPECT_THAT(ws.ClientLog(), IsEmpty());
}

// The client check comes before everything else. The loose package, the container and the
// replacement file all remain, and the box names the client path the run looked for.
TEST_F(InstallerRun, MissingClientEndsTheRunBeforeAnythingIsTouched) {
    fs::remove(ws.Host(ClientExe));
    Package("a.tar");
    Container("u.vnp", Packages({"b.tar"}));
    ws.WriteFile("C:\\Veltrix\\x.dll.new", "new");

    Run();

    EXPECT_THAT(Boxes(), ElementsAre("Veltrixcli.exe nincs meg. C:\\Veltrix\\veltrixcli.exe"));
    EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{"a.tar", "u.vnp"}));
    EXPECT_TRUE(ws.Exists("C:\\Veltrix\\x.dll.new"));
    EXPECT_THAT(shell.Opened, IsEmpty());
}

TEST_F(InstallerRun, PackagesAreAppliedInNameOrderAfterOneBackup) {
    // The mixed letter case shows that the name order ignores case: A.tar, then b.tar, then C.TAR.
    for (const char* name : {"b.tar", "C.TAR", "A.tar"})
        Package(name);
    ws.WriteFile("C:\\Veltrix\\VNP\\ok\\old.tar", "applied earlier");
    ws.WriteFile("C:\\Veltrix\\VNP\\ok\\keep.txt", "");

    Run();

    EXPECT_THAT(ws.ClientLog(), ElementsAre(Backup(), UpdateLine("A.tar"), UpdateLine("b.tar"),
                                            UpdateLine("C.TAR")));
    // Messages are processed before each update run, never before the backup run.
    EXPECT_THAT(journal,
                ElementsAre("label ", "run -b", "label A.tar", "messages", UpdateRun("A.tar"),
                            "label b.tar", "messages", UpdateRun("b.tar"), "label C.TAR",
                            "messages", UpdateRun("C.TAR")));
    EXPECT_THAT(Boxes(), ElementsAre(Done));
    EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{"ok/"}));
    EXPECT_EQ(ws.Names("C:\\Veltrix\\VNP\\ok\\"), (std::vector<std::string>{"keep.txt"}));
    EXPECT_TRUE(run->FBackupDone);
    EXPECT_FALSE(run->FNothingInstalled);
}

TEST_F(InstallerRun, BackupIsMadeOnlyForAClientOfAtLeast2_1_0_108) {
    const struct {
        const char* version;
        bool backup;
    } cases[] = {
        {"2.1.0.107", false}, {"2.1.0.108", true},  {"2.1.0.109", true}, {"2.1.1.0", true},
        {"2.2.0.0", true},    {"1.9.9.999", false}, {"3.0.0.0", true},   {"2.0.65535.65535", false},
    };
    for (const auto& c : cases) {
        ws.InstallClient(c.version);
        // The log is deleted each case so the log lines come from this case's run only.
        fs::remove(ws.Host("C:\\Veltrix\\veltrixcli.log"));
        Package("a.tar");

        Run();

        if (c.backup)
            EXPECT_THAT(ws.ClientLog(),
                        ElementsAre(Backup(c.version), UpdateLine("a.tar", c.version)))
                << c.version;
        else
            EXPECT_THAT(ws.ClientLog(), ElementsAre(UpdateLine("a.tar", c.version))) << c.version;
        EXPECT_EQ(run->FBackupDone, c.backup) << c.version;
    }
}

// A shell script has no version to read. Its log holds only the update arguments, with the host
// path of the package and no backup line.
TEST_F(InstallerRun, ClientWithoutAReadableVersionGetsNoBackup) {
    ws.WriteFile(ClientExe, "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/script.log\"\n"
                            "[ \"$1\" = -u ] && mkdir -p \"$(dirname \"$2\")/ok\" && mv \"$2\" "
                            "\"$(dirname \"$2\")/ok/\"\nexit 0\n");
    fs::permissions(ws.Host(ClientExe), fs::perms(0755));
    Package("a.tar");

    Run();

    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\script.log"),
              "-u " + ws.Host("C:\\Veltrix\\VNP\\a.tar").string() + "\n");
    EXPECT_FALSE(run->FBackupDone);
    EXPECT_THAT(Boxes(), ElementsAre(Done));
}

TEST_F(InstallerRun, ClientCarryingPackageBringsTheClientThatMakesTheBackup) {
    ws.InstallClient("2.1.0.107");
    const std::string newClient = ClientOfVersion("2.1.0.110");
    Container("ignored.vnp", {});
    testbed::WriteTar(ws.Host("C:\\Veltrix\\VNP\\2_1_0_110EXEUPD.tar"),
                      {CompressedMember("Veltrixcli.exe", newClient)}, Passphrase);
    Package("z.tar");

    Run();

    EXPECT_EQ(ws.ReadFile(ClientExe), newClient);
    EXPECT_THAT(ws.ClientLog(),
                ElementsAre(Backup("2.1.0.110"), UpdateLine("2_1_0_110EXEUPD.tar", "2.1.0.110"),
                            UpdateLine("z.tar", "2.1.0.110")));
}

TEST_F(InstallerRun, LowerCaseMarkerReplacesNothing) {
    testbed::WriteTar(ws.Host("C:\\Veltrix\\VNP\\2_1_0_110exeupd.tar"),
                      {CompressedMember("Veltrixcli.exe", ClientOfVersion("2.1.0.110"))},
                      Passphrase);
    const std::string before = ws.ReadFile(ClientExe);

    Run();

    EXPECT_EQ(ws.ReadFile(ClientExe), before);
    EXPECT_THAT(ws.ClientLog(), ElementsAre(Backup(), UpdateLine("2_1_0_110exeupd.tar")));
}

TEST_F(InstallerRun, RunsMarkerAllowsUpToThatManyRunsAndStopsOnceThePackageHasGone) {
    ws.ControlClient("ApplyOnRun=2\n");
    Package("aRES3.tar");

    Run();

    EXPECT_THAT(ws.ClientLog(),
                ElementsAre(Backup(), UpdateLine("aRES3.tar"), UpdateLine("aRES3.tar")));
    EXPECT_THAT(Boxes(), ElementsAre(Done));
}

TEST_F(InstallerRun, PackageStillThereAfterItsRunsFailsThePassAndTheCleanUpDeletesTheRest) {
    const struct {
        const char* control;
        const char* failing;
        int runs;
    } cases[] = {
        {"Keep=bRES3.tar\n", "bRES3.tar", 3},
        {"Keep=B.tar\n", "b.tar", 1},
        {"", "bRES0.tar", 0},
    };
    for (const auto& c : cases) {
        ws.ControlClient(c.control);
        fs::remove(ws.Host("C:\\Veltrix\\veltrixcli.log"));
        dialogs.Clear();
        // The journal and the boxes are reset so the run counts and the single box belong to this
        // case.
        journal.clear();
        for (const char* name : {"a.tar", c.failing, "c.tar"})
            Package(name);
        Container("later.vnp", Packages({"d.tar"}));
        ws.WriteFile("C:\\Veltrix\\x.dll.new", "new");

        Run();

        EXPECT_THAT(Boxes(),
                    ElementsAre(std::string(installer_shown::UpdateFailedFor) + c.failing + ")"))
            << c.failing;
        const auto runs = std::count(journal.begin(), journal.end(), UpdateRun(c.failing));
        EXPECT_EQ(runs, c.runs) << c.failing;
        EXPECT_EQ(std::count(journal.begin(), journal.end(), UpdateRun("c.tar")), 0);
        // a.tar was applied and deleted from ok/. The failing package and c.tar are deleted
        // unapplied. The container waiting for a later pass stays.
        EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{"later.vnp", "ok/"}))
            << c.failing;
        EXPECT_THAT(ws.Names("C:\\Veltrix\\VNP\\ok\\"), IsEmpty());
        // A failed pass leaves replacement files alone.
        EXPECT_TRUE(ws.Exists("C:\\Veltrix\\x.dll.new"));
        // Without this, the next case would start with a leftover container.
        fs::remove(ws.Host(std::string(PackageDir) + "later.vnp"));
    }
}

// A non-digit after RES ends the run as soon as its label is set, before any messages or update
// run. Every package, b.tar included, is deleted, and no ok/ folder is made.
TEST_F(InstallerRun, AnythingButADigitAfterResIsTheConversionError) {
    Package("aRESx.tar");
    Package("b.tar");

    Run();

    EXPECT_THAT(Boxes(), ElementsAre("'x' is not a valid integer value"));
    EXPECT_THAT(journal, ElementsAre("label ", "run -b", "label aRESx.tar"));
    EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{}));
}

TEST_F(InstallerRun, ClientThatEndsWithoutApplyingThePackageFailsThePass) {
    ws.ControlClient("ExitEarly=1\n");
    Package("a.tar");

    Run();

    EXPECT_THAT(Boxes(), ElementsAre(std::string(installer_shown::UpdateFailedFor) + "a.tar)"));
    EXPECT_THAT(journal,
                ElementsAre("label ", "run -b", "label a.tar", "messages", UpdateRun("a.tar")));
    EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{}));
}

TEST_F(InstallerRun, ExitCodeIsNotReadAndTheRunIsWaitedFor) {
    // A non-zero exit code still passes. Both log lines are present after Run() returns, so the
    // run waited out the client's 300 ms sleep.
    ws.ControlClient("ExitCode=7\nSleep=300\n");
    Package("a.tar");

    Run();

    EXPECT_THAT(Boxes(), ElementsAre(Done));
    EXPECT_THAT(ws.ClientLog(), ElementsAre(Backup(), UpdateLine("a.tar")));
}

TEST_F(InstallerRun, ClientThatCannotBeStartedFailsTheBackupOrTheUpdateRun) {
    const struct {
        const char* version;
        std::string message;
        bool backupDone;
    } cases[] = {
        {"2.1.0.108", installer_shown::BackupFailed, true},
        {"2.1.0.107", installer_shown::UpdateFailed, false},
    };
    for (const auto& c : cases) {
        ws.InstallClient(c.version);
        // Dropping the execute bit makes every start of the client fail.
        fs::permissions(ws.Host(ClientExe), fs::perms(0644));
        dialogs.Clear();
        Package("a.tar");
        Package("b.tar");

        Run();

        EXPECT_THAT(Boxes(), ElementsAre(c.message)) << c.version;
        EXPECT_EQ(run->FBackupDone, c.backupDone) << c.version;
        EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{})) << c.version;
    }
}

// Loose packages get the first pass. Each container then gets a pass of its own in name order,
// 1.vnp before 2.vnp, with its members sorted, so b1 comes before b2. Each pass shows one Done
// box, while the backup is made only once.
TEST_F(InstallerRun, ContainersAreUnpackedAppliedAndDeletedEachInAPassOfItsOwn) {
    Package("a.tar");
    Container("2.vnp", Packages({"c.tar"}));
    Container("1.vnp", Packages({"b2.tar", "b1.tar"}));

    Run();

    EXPECT_THAT(ws.ClientLog(), ElementsAre(Backup(), UpdateLine("a.tar"), UpdateLine("b1.tar"),
                                            UpdateLine("b2.tar"), UpdateLine("c.tar")));
    EXPECT_THAT(Boxes(), ElementsAre(Done, Done, Done));
    EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{"ok/"}));
}

// Neither container brings a package, so no pass shows a box. The run still does not count as
// nothing installed. The containers are deleted and the unpacked readme.txt stays.
TEST_F(InstallerRun, ContainerWithoutPackagesCountsAsInstalled) {
    Container("empty.vnp", {});
    Container("notes.vnp", Packages({"readme.txt"}));

    Run();

    EXPECT_THAT(Boxes(), IsEmpty());
    EXPECT_FALSE(run->FNothingInstalled);
    EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{"readme.txt"}));
}

// One case is a member under a folder that does not exist; the other points outside the package
// folder. In both, a.tar, unpacked before the failing member, stays along with both containers.
// Nothing lands outside, the replacement file is kept, and the client never runs.
TEST_F(InstallerRun, ContainerMemberThatCannotBeWrittenEndsTheRunAndKeepsTheContainers) {
    const struct {
        testbed::TPackageMember member;
        std::string message;
    } cases[] = {
        {RawMember("missing/b.tar", "b"), "Cannot create file C:\\Veltrix\\VNP\\missing/b.tar"},
        {RawMember("../b.tar", "b"),
         std::string(installer_shown::MemberOutsideFolder) + "../b.tar (1.vnp)"},
    };
    for (const auto& c : cases) {
        dialogs.Clear();
        // Clearing here also removes the a.tar the previous case left behind.
        ClearPackageFolder();
        Container("1.vnp", {RawMember("a.tar", "a"), c.member});
        Container("2.vnp", Packages({"c.tar"}));
        ws.WriteFile("C:\\Veltrix\\x.dll.new", "new");

        Run();

        EXPECT_THAT(Boxes(), ElementsAre(c.message));
        EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{"1.vnp", "2.vnp", "a.tar"}));
        EXPECT_FALSE(ws.Exists("C:\\Veltrix\\b.tar"));
        EXPECT_TRUE(ws.Exists("C:\\Veltrix\\x.dll.new"));
        EXPECT_THAT(ws.ClientLog(), IsEmpty());
    }
}

// Only packages at the top of the package folder are applied. The one unpacked into sub/ stays
// unapplied, and no pass shows a box.
TEST_F(InstallerRun, PackageUnpackedIntoASubfolderIsNotApplied) {
    ws.WriteFile("C:\\Veltrix\\VNP\\sub\\keep.txt", "");
    Container("1.vnp", {RawMember("sub/a.tar", "a")});

    Run();

    EXPECT_TRUE(ws.Exists("C:\\Veltrix\\VNP\\sub\\a.tar"));
    EXPECT_THAT(ws.ClientLog(), IsEmpty());
    EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(InstallerRun, NotesPageIsShownAfterAPassAndDeletedOnceClosed) {
    ws.WriteFile("C:\\Veltrix\\veltrixmanual\\update.html", "<p>first</p>");
    std::vector<std::string> shownPages;
    // The page is read while it is being shown, since the run deletes it once it is closed.
    window.OnNotes = [&](const std::string& page) {
        shownPages.push_back(testbed::ReadHostFile(ws.Host(page)));
    };
    Package("a.tar");
    Container("1.vnp", Packages({"b.tar"}));

    Run();

    // The second pass finds no page, since the first showing deleted it.
    EXPECT_THAT(shownPages, ElementsAre("<p>first</p>"));
    // Only the pass without a page shows Done. A shown notes page takes the place of that pass's
    // box.
    EXPECT_THAT(Boxes(), ElementsAre(Done));
    EXPECT_FALSE(ws.Exists("C:\\Veltrix\\veltrixmanual\\update.html"));
    EXPECT_EQ(
        std::count(journal.begin(), journal.end(), "notes C:\\Veltrix\\veltrixmanual\\update.html"),
        1);
}

TEST_F(InstallerRun, NotesPageWrittenByTheClientIsShownAfterEveryPass) {
    ws.ControlClient("Notes=<p>news</p>\n");
    Package("a.tar");
    Container("1.vnp", Packages({"b.tar"}));

    Run();

    EXPECT_THAT(Boxes(), IsEmpty());
    EXPECT_EQ(
        std::count(journal.begin(), journal.end(), "notes C:\\Veltrix\\veltrixmanual\\update.html"),
        2);
    EXPECT_FALSE(ws.Exists("C:\\Veltrix\\veltrixmanual\\update.html"));
}

TEST_F(InstallerRun, ReplacementFilesTakeThePlaceOfTheirTargetsInAnyLetterCase) {
    ws.ControlClient("NewFiles=veltrix.dll.new,README.TXT.NEW,twice.new.new,fresh.New\n");
    ws.WriteFile("C:\\Veltrix\\veltrix.dll", "old dll");
    ws.WriteFile("C:\\Veltrix\\README.TXT", "old readme");
    Package("a.tar");

    Run();

    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\veltrix.dll"), "new veltrix.dll.new");
    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\README.TXT"), "new README.TXT.NEW");
    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\twice"), "new twice.new.new");
    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\fresh"), "new fresh.New");
    for (const auto& name : ws.Names(InstallDir))
        EXPECT_EQ(name.find(".new"), std::string::npos) << name;
}

// A replacement file on its own is enough to count as installed, so no closing question is asked.
TEST_F(InstallerRun, ReplacementFilesAloneCountAsInstalled) {
    ws.WriteFile("C:\\Veltrix\\a.txt.new", "new");

    Run();

    EXPECT_THAT(Boxes(), IsEmpty());
    EXPECT_EQ(ws.ReadFile("C:\\Veltrix\\a.txt"), "new");
}

TEST_F(InstallerRun, PackageFolderSpelledInAnyLetterCaseFindsTheClient) {
    Package("a.tar");

    // The folder is spelled vnp in lower case. The package folder keeps the spelling given, and
    // the client is still found one level up.
    Run("C:\\Veltrix\\vnp\\veltrixupdate");

    EXPECT_EQ(run->FClientExe, "C:\\Veltrix\\veltrixcli.exe");
    EXPECT_EQ(run->FPackageDir, "C:\\Veltrix\\vnp\\");
    EXPECT_THAT(ws.ClientLog(), ElementsAre(Backup(), UpdateLine("a.tar")));
}

} // namespace

namespace {

// What a client replacement killed half-way leaves beside the client goes with the next run; a
// temporary that a live replacement still writes, a link and names of other patterns stay.
TEST_F(InstallerRun, NextRunRemovesStaleReplacementTemporariesBesideTheClient) {
    // A stale 1 MiB temporary in the replacement pattern, the only file this run removes.
    ws.WriteFile("C:\\Veltrix\\.~veltrix-Ab12Cd", std::string(1 << 20, 'C'));
    // This one is held open by the child process while the run happens.
    ws.WriteFile("C:\\Veltrix\\.~veltrix-live01", "being written");
    // The name is longer than the pattern, and the next one lacks the leading dot, so neither
    // matches.
    ws.WriteFile("C:\\Veltrix\\.~veltrix-toolong", "other pattern");
    ws.WriteFile("C:\\Veltrix\\~veltrix-abcdef", "other pattern");
    ws.WriteFile("C:\\outside\\file", "not ours");
    // A link with a pattern name that points outside. The link stays and its target is untouched.
    fs::create_symlink(ws.Host("C:\\outside\\file"), ws.Host("C:\\Veltrix\\.~veltrix-Link01"));
    // Handshake files: the child creates ready once it holds the file, and lets go when release
    // appears.
    const fs::path ready = ws.Root() / "ready", release = ws.Root() / "release";
    veltrixtest::TChildProcess writer("open", {ws.Host("C:\\Veltrix\\.~veltrix-live01").string(),
                                               ready.string(), release.string()});
    // The run must start only once the file is really held open.
    ASSERT_TRUE(veltrixtest::WaitForFile(ready));

    Run();

    EXPECT_EQ(ws.Names(InstallDir),
              (std::vector<std::string>{".~veltrix-Link01", ".~veltrix-live01", ".~veltrix-toolong",
                                        "VNP/", "veltrixcli.exe", "~veltrix-abcdef"}));
    EXPECT_EQ(ws.ReadFile("C:\\outside\\file"), "not ours");
    // Writing release lets the child close the file and end. Exit code 0 shows it kept the file
    // until then.
    std::ofstream(release) << "";
    EXPECT_EQ(writer.Wait(), 0);
}

// A planted "ok" that links elsewhere: the pass's clean-up deletes nothing there.
TEST_F(InstallerRun, CleanUpNeverDeletesThroughALinkedOkFolder) {
    ws.WriteFile("C:\\outside\\keep.tar", "not ours");
    // The ok folder is replaced by a link to a folder outside.
    fs::create_directory_symlink(ws.Host("C:\\outside"), ws.Host("C:\\Veltrix\\VNP\\ok"));

    Run();

    EXPECT_EQ(ws.ReadFile("C:\\outside\\keep.tar"), "not ours");
    // The link itself survives, not just its target's content.
    EXPECT_TRUE(fs::is_symlink(ws.Host("C:\\Veltrix\\VNP\\ok")));
}

} // namespace
