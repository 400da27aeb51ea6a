/*
 * Tests the Windows-style file functions on the host workspace: existence tests, attributes,
 * delete, copy, move, folder creation and the FindFirst/FindNext/FindClose listing. It also checks
 * the rules these keep around host links, special files and letter case. Before each test the
 * fixture fills C:\f with a five-byte plain file, a dot-named file and folder, a file without
 * owner write, a subfolder, and links to a file, to a folder and to nothing. A child started by
 * name through RunChildIfAsked takes a host flock to stand for another program holding a file,
 * handing over control through ready and release files.
 */
#include "test_Workspace.h"

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/Files.h"
#include "platform/HostFiles.h"
#include "platform/NoFollowWalk.h"
#include "platform/Paths.h"
#include "platform/PinnedFolder.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/HostileHost.h"

#include <gmock/gmock.h>

#include <functional>
#include <sys/file.h>

using namespace platform;
using namespace veltrixtest;

namespace {

// Child action: holds a host file with an exclusive share-mode lock until released.
int HoldLocked(const std::vector<std::string>& args) {
    // Opens by host path, not by Windows name. LOCK_NB makes a lock already held elsewhere fail at
    // once with exit code 1 instead of waiting.
    const int fd = ::open(args[0].c_str(), O_RDONLY);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return 1;
    // Written only after the lock is taken, so the parent's checks run while it is held.
    testbed::WriteHostFile(args[1], "ready");
    WaitForRelease(args[2]);
    return 0;
}

const int kChild = RunChildIfAsked({{"hold", HoldLocked}});

// Joins the names FindFirst and FindNext return, with single spaces, in listing order. FindClose
// runs however the loop ended, including when FindFirst found nothing.
std::string Listing(const std::string& pattern, unsigned attr) {
    std::string names;
    TSearchRec rec;
    for (int r = FindFirst(pattern, attr, rec); r == 0; r = FindNext(rec))
        names += (names.empty() ? "" : " ") + rec.Name;
    FindClose(rec);
    return names;
}

class Files : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        Workstation.WriteFile("C:\\f\\plain.txt", "12345");
        Workstation.WriteFile("C:\\f\\.hidden", "");
        Workstation.WriteFile("C:\\f\\locked.txt", "");
        // Removing owner write makes this the read-only file that the attribute, delete and copy
        // tests rely on.
        fs::permissions(Host("c/f/locked.txt"), fs::perms::owner_write, fs::perm_options::remove);
        fs::create_directories(Host("c/f/sub"));
        fs::create_directories(Host("c/f/.hiddendir"));
        // The link targets are relative, so they resolve inside c/f; dangling points at a name
        // that never exists.
        fs::create_symlink("plain.txt", Host("c/f/link.txt"));
        fs::create_directory_symlink("sub", Host("c/f/linkdir"));
        fs::create_symlink("nowhere", Host("c/f/dangling"));
    }
};

// Links count as what they lead to, and a dangling link counts as neither. A trailing backslash
// still names the folder, the drive root is a folder, and an unknown drive or the empty name is
// neither.
TEST_F(Files, ExistenceTestsTellFilesFromFolders) {
    struct {
        const char* path;
        bool file;
        bool folder;
    } cases[] = {
        {"C:\\f\\plain.txt", true, false},
        {"C:\\F\\PLAIN.TXT", true, false},
        {"C:\\f\\.hidden", true, false},
        {"C:\\f\\link.txt", true, false},
        {"C:\\f\\sub", false, true},
        {"C:\\f\\sub\\", false, true},
        {"C:\\f\\linkdir", false, true},
        {"C:\\f\\missing", false, false},
        {"C:\\f\\dangling", false, false},
        {"Q:\\f", false, false},
        {"C:\\", false, true},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.file) << c.path;
        EXPECT_EQ(DirectoryExists(c.path), c.folder) << c.path;
    }
}

// Whatever a local user plants at a name the programs look for, none of it is a file, and every
// open refuses it at once: a named pipe would hold an open (for reading until a writer comes, for
// writing until a reader comes), /dev/zero would give bytes for ever.
TEST_F(Files, SpecialFilesAreNoFilesAndEveryOpenRefusesThemAtOnce) {
    fs::create_directories(Host("c/s"));
    // Every kind of special file goes through the same checks at the same Windows name.
    for (const TSpecialFile kind : SpecialFiles) {
        SCOPED_TRACE(SpecialFileName(kind));
        ASSERT_TRUE(PlantSpecialFile(kind, Host("c/s/xml.tar")));
        const std::string name = "C:\\s\\xml.tar";

        EXPECT_FALSE(FileExists(name));
        EXPECT_FALSE(DirectoryExists(name));
        const unsigned modes[] = {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone,
                                  fmOpenWrite | fmShareDenyNone, fmOpenReadWrite};
        // Every mode, shared or exclusive, read or write, must fail with the open error instead of
        // blocking or streaming.
        for (const unsigned mode : modes) {
            try {
                TFileStream file(name, mode);
                ADD_FAILURE() << "opened with mode " << mode;
            } catch (const EFOpenError& e) {
                EXPECT_EQ(e.Message(), "Cannot open file " + name);
            }
        }
        EXPECT_THROW(TFileStream(name, fmCreate), EFCreateError);
        std::string bytes = "old";
        // errno is cleared first, so the ENXIO checked below can only come from this read.
        errno = 0;
        EXPECT_FALSE(ReadHostFile(Host("c/s/xml.tar").string(), bytes));
        EXPECT_EQ(errno, ENXIO);
        // The copy fails without leaving even an empty target behind.
        EXPECT_FALSE(CopyFile(name, "C:\\s\\copy.tar", false));
        EXPECT_FALSE(fs::exists(Host("c/s/copy.tar")));
        // A special file is never reported as in use.
        EXPECT_FALSE(IsHostFileInUse(Host("c/s/xml.tar").string()));
    }
}

// A read that fails is no end of the file: the reader would take what it got for the whole file.
TEST_F(Files, AFailedReadOfAFileStreamIsAReadError) {
    TFileStream file("C:\\f\\plain.txt", fmOpenWrite | fmShareDenyNone); // reads fail: EBADF
    char buffer[8];
    EXPECT_THROW(file.Read(buffer, sizeof buffer), EReadError);
}

// faArchive stands for an ordinary file, faReadOnly for missing owner write, and faHidden for a
// leading dot. faReparsePoint marks a link to a folder, while a link to a file reads exactly like
// the file. A missing path gives faInvalid.
TEST_F(Files, AttributesStandForPermissionsAndDotNames) {
    struct {
        const char* path;
        unsigned attr;
    } cases[] = {
        {"C:\\f\\plain.txt", faArchive},
        {"C:\\f\\locked.txt", faArchive | faReadOnly},
        {"C:\\f\\.hidden", faArchive | faHidden},
        {"C:\\f\\sub", faDirectory},
        {"C:\\f\\.hiddendir", faDirectory | faHidden},
        {"C:\\f\\linkdir", faDirectory | faReparsePoint},
        {"C:\\f\\link.txt", faArchive},
        {"C:\\", faDirectory},
        {"C:\\f\\missing", faInvalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileAttributes(c.path), c.attr) << c.path;
}

TEST_F(Files, ArchiveOnlyGivesWriteBackAndReadOnlyTakesItAway) {
    // Archive alone gives write back to the read-only file. The next call shows that read-only
    // removes write for owner, group and others alike.
    ASSERT_TRUE(SetFileAttributes("C:\\f\\locked.txt", faArchive));
    EXPECT_EQ(GetFileAttributes("C:\\f\\locked.txt"), faArchive);
    ASSERT_TRUE(SetFileAttributes("C:\\f\\plain.txt", faReadOnly | faArchive));
    EXPECT_EQ(fs::status(Host("c/f/plain.txt")).permissions() &
                  (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    // A missing file makes the setter return false.
    EXPECT_FALSE(SetFileAttributes("C:\\f\\missing", faArchive));
}

TEST_F(Files, DeleteFileRefusesReadOnlyFilesFoldersAndFilesInUse) {
    // A read-only file, a folder and a missing name are all refused.
    EXPECT_FALSE(DeleteFile("C:\\f\\locked.txt"));
    EXPECT_TRUE(fs::exists(Host("c/f/locked.txt")));
    EXPECT_FALSE(DeleteFile("C:\\f\\sub"));
    EXPECT_FALSE(DeleteFile("C:\\f\\missing"));
    {
        // An exclusive hold by this process also blocks the delete until the stream closes at the
        // brace.
        TFileStream held("C:\\f\\plain.txt", fmOpenRead | fmShareExclusive);
        EXPECT_FALSE(DeleteFile("C:\\f\\plain.txt"));
    }
    // Once the file is free, any letter case finds and removes it.
    EXPECT_TRUE(DeleteFile("C:\\F\\Plain.TXT"));
    EXPECT_FALSE(fs::exists(Host("c/f/plain.txt")));
    EXPECT_TRUE(DeleteFile("C:\\f\\linkdir")); // the link goes, not the folder it leads to
    EXPECT_TRUE(fs::is_directory(Host("c/f/sub")));
    // With write given back, the formerly read-only file can be deleted.
    ASSERT_TRUE(SetFileAttributes("C:\\f\\locked.txt", faArchive));
    EXPECT_TRUE(DeleteFile("C:\\f\\locked.txt"));
}

// Links planted where each changing operation acts: the operation acts on the link itself or is
// refused, and what the links lead to stays exactly as it was.
TEST_F(Files, ChangesNeverFollowAPlantedLink) {
    const struct {
        const char* label;
        std::function<bool()> operation;
        bool result;
        const char* linkLeftAs; // what C:\f\victim.lnk is afterwards: "link", "file" or "gone"
    } cases[] = {
        {"mode of a linked file", [] { return SetFileAttributes("C:\\f\\victim.lnk", faArchive); },
         false, "link"},
        {"read-only on a linked file",
         [] { return SetFileAttributes("C:\\f\\writable.lnk", faReadOnly); }, false, "link"},
        {"mode through a linked folder",
         [] { return SetFileAttributes("C:\\f\\out\\victim.txt", faArchive); }, false, "link"},
        {"delete a linked file", [] { return DeleteFile("C:\\f\\victim.lnk"); }, true, "gone"},
        {"delete through a linked folder", [] { return DeleteFile("C:\\f\\out\\x.tar"); }, false,
         "link"},
        {"delete through a linked folder, any case", [] { return DeleteFile("C:\\F\\OUT\\X.TAR"); },
         false, "link"},
        {"copy over a linked file",
         [] { return CopyFile("C:\\f\\plain.txt", "C:\\f\\victim.lnk", false); }, false, "link"},
        {"copy into a linked folder",
         [] { return CopyFile("C:\\f\\plain.txt", "C:\\f\\out\\new.txt", false); }, false, "link"},
        {"move into a linked folder",
         [] { return MoveFile("C:\\f\\plain.txt", "C:\\f\\out\\moved.txt"); }, false, "link"},
        {"move out of a linked folder",
         [] { return MoveFile("C:\\f\\out\\x.tar", "C:\\f\\x.tar"); }, false, "link"},
        {"rename a linked file", [] { return MoveFile("C:\\f\\victim.lnk", "C:\\f\\v2.lnk"); },
         true, "gone"},
        {"remove a folder through a link", [] { return RemoveDirectory("C:\\f\\out\\empty"); },
         false, "link"},
    };
    // Snapshot of c/outside: each entry's name, permission bits and content. Any change made
    // through a link therefore shows up as a different string.
    const auto outside = [&] {
        std::string state;
        for (const auto& e : fs::directory_iterator(Host("c/outside")))
            state += e.path().filename().string() + ":" +
                     std::to_string(static_cast<int>(fs::status(e.path()).permissions())) + ":" +
                     (e.is_regular_file() ? testbed::ReadHostFile(e.path()) : "folder") + " ";
        return state;
    };
    for (const auto& c : cases) {
        // Each case rebuilds the outside folder and every link from scratch, so one case's changes
        // cannot cause or hide another case's result.
        fs::remove_all(Host("c/outside"));
        Workstation.WriteFile("C:\\outside\\victim.txt", "victim");
        // victim.txt is made read-only so that a mode change made through a link would show in its
        // permission bits.
        fs::permissions(Host("c/outside/victim.txt"), fs::perms(0444));
        Workstation.WriteFile("C:\\outside\\writable.txt", "writable");
        Workstation.WriteFile("C:\\outside\\x.tar", "tar");
        fs::create_directories(Host("c/outside/empty"));
        // Removes links that a previous case may have left, renamed or replaced before they are
        // made again.
        for (const char* link : {"c/f/out", "c/f/victim.lnk", "c/f/writable.lnk", "c/f/v2.lnk"})
            fs::remove(Host(link));
        fs::create_directory_symlink("../outside", Host("c/f/out"));
        fs::create_symlink("../outside/victim.txt", Host("c/f/victim.lnk"));
        fs::create_symlink("../outside/writable.txt", Host("c/f/writable.lnk"));
        const std::string before = outside();

        EXPECT_EQ(c.operation(), c.result) << c.label;

        EXPECT_EQ(outside(), before) << c.label;
        // symlink_status looks at the link itself, so a link replaced by a plain file reads as
        // "file" and a removed one as "gone".
        const auto left = fs::symlink_status(Host("c/f/victim.lnk"));
        const std::string leftAs = fs::is_symlink(left)        ? "link"
                                   : fs::is_regular_file(left) ? "file"
                                                               : "gone";
        EXPECT_EQ(leftAs, c.linkLeftAs) << c.label;
    }
}

TEST_F(Files, CopyOverALinkReplacesTheLinkAndLeavesItsFile) {
    Workstation.WriteFile("C:\\outside\\writable.txt", "writable");
    fs::create_symlink("../outside/writable.txt", Host("c/f/writable.lnk"));
    // The upper-case target name still finds writable.lnk. The link itself is replaced by a real
    // file holding the copied bytes, and the outside file keeps its own.
    ASSERT_TRUE(CopyFile("C:\\f\\plain.txt", "C:\\f\\WRITABLE.LNK", false));
    EXPECT_FALSE(fs::is_symlink(Host("c/f/writable.lnk")));
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\writable.lnk"), "12345");
    EXPECT_EQ(Workstation.ReadFile("C:\\outside\\writable.txt"), "writable");
}

// True when the named entry or any folder on the way is a link, a dangling one included. Missing
// parts, the drive root and an unknown drive give false.
TEST_F(Files, LinksOnTheWayAreToldApart) {
    const struct {
        const char* path;
        bool throughLink;
    } cases[] = {
        {"C:\\f\\plain.txt", false},
        {"C:\\f\\sub\\", false},
        {"C:\\f\\missing\\x", false},
        {"C:\\", false},
        {"Q:\\x", false},
        {"C:\\f\\link.txt", true},
        {"C:\\f\\linkdir", true},
        {"C:\\f\\LINKDIR\\x.tar", true},
        {"C:\\f\\dangling", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeadsThroughLink(c.path), c.throughLink) << c.path;
}

TEST_F(Files, AWalkEntersRealFoldersOnlyAndTellsLinksFromTheRest) {
    const struct {
        const char* name;
        TLevelRefusal refusal;
    } cases[] = {
        {"sub", TLevelRefusal::None},           {"linkdir", TLevelRefusal::Link},
        {"link.txt", TLevelRefusal::Link},      {"dangling", TLevelRefusal::Link},
        {"plain.txt", TLevelRefusal::NoFolder}, {"missing", TLevelRefusal::NoFolder},
    };
    // Both hold kinds must give the same results. A fresh walk per case keeps one refusal from
    // carrying over to the next.
    for (const TFolderHold hold : {TFolderHold::PathOnly, TFolderHold::Readable}) {
        for (const auto& c : cases) {
            TNoFollowWalk walk(Host("c/f").string(), hold);
            ASSERT_TRUE(walk.IsOpen());
            const bool entered = c.refusal == TLevelRefusal::None;
            // Only a real folder is entered. Any link, even to a folder, is refused as Link, and a
            // file or missing name as NoFolder. Any refusal closes the walk.
            EXPECT_EQ(walk.Enter(c.name), entered) << c.name;
            EXPECT_EQ(walk.Refusal(), c.refusal) << c.name;
            EXPECT_EQ(walk.IsOpen(), entered) << c.name;
            if (!entered) {
                EXPECT_FALSE(walk.Enter("sub")) << c.name; // a refused walk goes nowhere
            }
        }
    }
    // The starting folder is trusted as it stands, a link included.
    TNoFollowWalk walk(Host("c/f/linkdir").string(), TFolderHold::PathOnly);
    EXPECT_TRUE(walk.IsOpen());
    // A start folder that does not exist gives a walk that is not open.
    EXPECT_FALSE(TNoFollowWalk(Host("c/f/missing").string(), TFolderHold::PathOnly).IsOpen());
}

TEST_F(Files, CreateDirectoryMakesOneLevelOnly) {
    EXPECT_TRUE(CreateDirectory("C:\\f\\new"));
    EXPECT_TRUE(fs::is_directory(Host("c/f/new")));
    EXPECT_FALSE(CreateDirectory("C:\\f\\NEW")); // exists in another letter case
    EXPECT_FALSE(CreateDirectory("C:\\f\\plain.txt"));
    // Only the last level is created: a missing parent fails, and nothing of the path is left
    // behind.
    EXPECT_FALSE(CreateDirectory("C:\\f\\a\\b"));
    EXPECT_FALSE(fs::exists(Host("c/f/a")));
    // The existing parent is matched across letter case, and the new folder lands inside it.
    EXPECT_TRUE(CreateDirectory("C:\\F\\SUB\\deeper")); // the parent found in any case
    EXPECT_TRUE(fs::is_directory(Host("c/f/sub/deeper")));
    EXPECT_TRUE(RemoveDirectory("C:\\f\\sub\\deeper"));
    // A folder that still has entries cannot be removed.
    EXPECT_FALSE(RemoveDirectory("C:\\f"));
}

TEST_F(Files, CopyFileReplacesWholeFilesOrNothing) {
    Workstation.WriteFile("C:\\f\\old.txt", "old");
    // With the last argument true, an existing target makes the copy fail and keep its content.
    EXPECT_FALSE(CopyFile("C:\\f\\plain.txt", "C:\\f\\old.txt", true));
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\old.txt"), "old");
    // The target found across letter case is overwritten under its existing name, so no second
    // file named OLD.txt appears.
    EXPECT_TRUE(CopyFile("C:\\f\\plain.txt", "C:\\f\\OLD.txt", false));
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\old.txt"), "12345");
    EXPECT_FALSE(fs::exists(Host("c/f/OLD.txt")));
    // Each refused copy below leaves old.txt as the last successful copy made it.
    EXPECT_FALSE(CopyFile("C:\\f\\plain.txt", "C:\\f\\locked.txt", false)); // read-only target
    EXPECT_FALSE(CopyFile("C:\\f\\missing", "C:\\f\\old.txt", false));
    EXPECT_FALSE(CopyFile("C:\\f\\sub", "C:\\f\\copy", false));
    EXPECT_FALSE(CopyFile("C:\\f\\plain.txt", "C:\\nofolder\\x", false));
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\old.txt"), "12345");
    // The copy keeps the source's permissions: a program stays a program, read-only stays so.
    Workstation.WriteFile("C:\\f\\prog", "#!/bin/sh\n");
    fs::permissions(Host("c/f/prog"), fs::perms::owner_all);
    ASSERT_TRUE(CopyFile("C:\\f\\prog", "D:\\prog", false));
    // Permission bits are copied as they are, so the owner's execute bit survives.
    EXPECT_EQ(fs::status(Host("d/prog")).permissions(), fs::perms::owner_all);
    ASSERT_TRUE(CopyFile("C:\\f\\locked.txt", "D:\\locked.txt", false));
    EXPECT_EQ(GetFileAttributes("D:\\locked.txt"), faArchive | faReadOnly);
    // Nothing of the attempts stays behind in the folders.
    EXPECT_EQ(Workstation.Names("D:\\"), (std::vector<std::string>{"locked.txt", "prog"}));
}

// A host flock held by another process counts as an exclusive hold for copy, delete and move
// alike.
TEST_F(Files, CopyFileFailsWhileAnotherProcessHoldsTheSourceExclusively) {
    TChildProcess child(
        "hold", {Host("c/f/plain.txt").string(), Host("ready").string(), Host("release").string()});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(WaitForFile(Host("ready")));
    EXPECT_FALSE(CopyFile("C:\\f\\plain.txt", "C:\\f\\copy.txt", false));
    EXPECT_FALSE(DeleteFile("C:\\f\\plain.txt"));
    EXPECT_FALSE(MoveFile("C:\\f\\plain.txt", "C:\\f\\moved.txt"));
    testbed::WriteHostFile(Host("release"), "");
    EXPECT_EQ(child.Wait(), 0);
    // Once the child has exited, its lock is gone and the same copy succeeds.
    EXPECT_TRUE(CopyFile("C:\\f\\plain.txt", "C:\\f\\copy.txt", false));
}

TEST_F(Files, MoveFileNeverReplacesAnotherFile) {
    Workstation.WriteFile("C:\\f\\other.txt", "other");
    // An existing target refuses the move and keeps its own content.
    EXPECT_FALSE(MoveFile("C:\\f\\plain.txt", "C:\\f\\other.txt"));
    EXPECT_EQ(Workstation.ReadFile("C:\\f\\other.txt"), "other");
    // Moving to another drive's folder works and removes the source.
    EXPECT_TRUE(MoveFile("C:\\f\\plain.txt", "D:\\moved.txt"));
    EXPECT_EQ(Workstation.ReadFile("D:\\moved.txt"), "12345");
    EXPECT_FALSE(fs::exists(Host("c/f/plain.txt")));
    EXPECT_TRUE(RenameFile("D:\\moved.txt", "D:\\MOVED.TXT")); // a change of letter case alone
    EXPECT_TRUE(fs::exists(Host("d/MOVED.TXT")));
    EXPECT_FALSE(fs::exists(Host("d/moved.txt")));
    EXPECT_TRUE(MoveFile("C:\\f\\locked.txt", "C:\\f\\renamed.txt")); // read-only may be renamed
    // A folder can be moved, while delete and copy refuse folders.
    EXPECT_TRUE(MoveFile("C:\\f\\sub", "C:\\f\\sub2"));
    EXPECT_FALSE(MoveFile("C:\\f\\missing", "C:\\f\\x"));
}

// Dot names count as hidden, so listed drops them. linkdir is listed as a reparse point without
// faDirectory, so it appears with faArchive while sub does not. Attr 0 still returns plain files,
// and "." and ".." come only from a subfolder, never from a drive root.
TEST_F(Files, FindFiltersSpecialEntriesTheClassLibraryWay) {
    const unsigned listed = faAnyFile & ~(faHidden | faSysFile | faVolumeID);
    struct {
        const char* pattern;
        unsigned attr;
        const char* names;
    } cases[] = {
        {"C:\\f\\*.*", faAnyFile,
         ". .. .hidden .hiddendir dangling link.txt linkdir locked.txt plain.txt sub"},
        {"C:\\f\\*.*", listed, ". .. dangling link.txt linkdir locked.txt plain.txt sub"},
        {"C:\\f\\*", faArchive, "dangling link.txt linkdir locked.txt plain.txt"},
        {"C:\\F\\*.TXT", faAnyFile, "link.txt locked.txt plain.txt"},
        {"C:\\f\\p?ain.*", 0, "plain.txt"},
        {"C:\\f\\PLAIN.txt", 0, "plain.txt"},
        {"C:\\f\\sub\\*.*", faDirectory, ". .."},
        {"C:\\*", faDirectory, "f"}, // a drive root lists no "." or ".."
    };
    for (const auto& c : cases)
        EXPECT_EQ(Listing(c.pattern, c.attr), c.names) << c.pattern << " " << c.attr;
}

TEST_F(Files, FindReportsSizesAttributesAndClearErrors) {
    TSearchRec rec;
    ASSERT_EQ(FindFirst("C:\\f\\plain.txt", faAnyFile, rec), 0);
    // Size is the file's five bytes, and an ordinary file's attribute is faArchive alone.
    EXPECT_EQ(rec.Size, 5);
    EXPECT_EQ(rec.Attr, faArchive);
    // A pattern without wildcards matches once, after which the search reports
    // ERROR_NO_MORE_FILES.
    EXPECT_EQ(FindNext(rec), ERROR_NO_MORE_FILES);
    FindClose(rec);
    ASSERT_EQ(FindFirst("C:\\f\\locked.txt", faAnyFile, rec), 0);
    EXPECT_EQ(rec.Attr & faDirectory, 0u);
    EXPECT_EQ(rec.Attr & (faReadOnly | faDirectory), unsigned(faReadOnly));
    const TSearchRec copy = rec;
    FindClose(rec);
    EXPECT_EQ(copy.Attr, faArchive | faReadOnly); // a record outlives its search
    ASSERT_EQ(FindFirst("C:\\f\\linkdir", faAnyFile, rec), 0);
    EXPECT_EQ(rec.Attr, faReparsePoint); // a walk never enters a linked folder
    EXPECT_EQ(FindFirst("C:\\f\\*.none", faAnyFile, rec), ERROR_FILE_NOT_FOUND);
    // The hidden file exists but is filtered out by attr 0, which gives ERROR_NO_MORE_FILES rather
    // than not-found.
    EXPECT_EQ(FindFirst("C:\\f\\.hidden", 0, rec), ERROR_NO_MORE_FILES);
    // A missing folder, an unknown drive and a file used as a folder all give path-not-found.
    EXPECT_EQ(FindFirst("C:\\missing\\*.*", faAnyFile, rec), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirst("Q:\\*.*", faAnyFile, rec), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirst("C:\\f\\plain.txt\\*", faAnyFile, rec), ERROR_PATH_NOT_FOUND);
    // A wildcard in a folder part of the pattern is an invalid name.
    EXPECT_EQ(FindFirst("C:\\f*\\x", faAnyFile, rec), ERROR_INVALID_NAME);
    // The last FindFirst failed, so the record holds no search for FindNext to continue.
    EXPECT_EQ(FindNext(rec), ERROR_INVALID_HANDLE);
}

TEST_F(Files, FindListsRelativeToTheCurrentDirectory) {
    ASSERT_TRUE(SetCurrentDirectory("C:\\f"));
    // A relative pattern and a drive letter without a backslash both resolve against the current
    // directory set above.
    EXPECT_EQ(Listing("*.txt", 0), "link.txt locked.txt plain.txt");
    EXPECT_EQ(Listing("C:p*", 0), "plain.txt");
}

TEST_F(Files, FindSpeaksCp1250AndSortsByUpperCaseName) {
    fs::create_directories(Host("c/n"));
    testbed::WriteHostFile(Host("c/n/\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91.tar"),
                           "");                               // árvíztűrő.tar
    testbed::WriteHostFile(Host("c/n/\xE6\x97\xA5.tar"), ""); // outside CP1250
    Workstation.WriteFile("C:\\n\\b.tar", "");
    Workstation.WriteFile("C:\\n\\A.tar", "");
    Workstation.WriteFile("C:\\n\\_x.tar", "");
    // Names are given in CP1250, and a host name with no CP1250 form shows as '?'. Sorting is by
    // upper-cased name, so '?' comes first, '_' comes after the letters, and the name with bytes
    // above 127 comes last.
    EXPECT_EQ(Listing("C:\\n\\*.tar", 0), "?.tar A.tar b.tar _x.tar \xE1rv\xEDzt\xFBr\xF5.tar");
    // An upper-case non-ASCII pattern matches the lower-case name.
    EXPECT_EQ(Listing("C:\\n\\\xC1RV*", 0), "\xE1rv\xEDzt\xFBr\xF5.tar");
}

TEST_F(Files, FindNamesWhatTheListingHeldEvenWhenItVanishesBeforeUse) {
    TSearchRec rec;
    // The listing is taken whole by FindFirst, so a file removed afterwards is still returned by
    // FindNext.
    ASSERT_EQ(FindFirst("C:\\f\\*.txt", 0, rec), 0);
    EXPECT_EQ(rec.Name, "link.txt");
    fs::remove(Host("c/f/locked.txt"));
    ASSERT_EQ(FindNext(rec), 0);
    EXPECT_EQ(rec.Name, "locked.txt");
    EXPECT_EQ(rec.Attr, faArchive); // no status left: what the listing said
    EXPECT_EQ(rec.Size, 0);
    EXPECT_FALSE(DeleteFile("C:\\f\\" + rec.Name)); // using it fails the ordinary way
    ASSERT_EQ(FindNext(rec), 0);
    EXPECT_EQ(rec.Name, "plain.txt");
}

TEST_F(Files, AFolderWalkEndsEvenWithLinksThatLoop) {
    fs::create_directory_symlink("..", Host("c/f/sub/up"));
    std::function<int(const std::string&)> walk = [&](const std::string& folder) {
        int folders = 1;
        TSearchRec rec;
        // Only real folders carry faDirectory. Links such as linkdir and up report faReparsePoint,
        // so the recursion skips them and the count stays finite.
        for (int r = FindFirst(folder + "*.*", faDirectory, rec); r == 0; r = FindNext(rec))
            if ((rec.Attr & faDirectory) != 0 && rec.Name != "." && rec.Name != "..")
                folders += walk(folder + rec.Name + "\\");
        return folders;
    };
    EXPECT_EQ(walk("C:\\"), 3); // C:\, f, sub; neither linkdir nor sub\up is entered
}

// '*.tar' matches only names ending in exactly .tar, and '*.*' also matches a name with no dot.
// Letters compare without case, the non-ASCII pair included. A mask star can span several b's, so
// aXbXb matches a*b but aXbXc does not, and '*' matches the empty name.
TEST(FindMask, MatchesTheWayWindowsDoes) {
    struct {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"a.tar", "*.tar", true},
        {"A.TAR", "*.tar", true},
        {"a.tarx", "*.tar", false},
        {"x.tar.gz", "*.tar", false},
        {"noext", "*.*", true},
        {"a", "*", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abc", "a*.*", true},
        {"ok.vnp", "*.VNP", true},
        {"\xC1rv", "\xE1RV", true},
        {"a*b", "a*b", true},
        {"aXbXb", "a*b", true},
        {"aXbXc", "a*b", false},
        {"", "*", true},
        {"x.vnp", "*EXEUPD*.vnp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

} // namespace
