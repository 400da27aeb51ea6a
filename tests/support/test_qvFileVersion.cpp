/*
 * Tests for TqvFileVersion. Each test builds PE images with the testbed helpers, writes them into
 * its own temporary folder and hands the reader the Windows path of that file. The "C=/" drive
 * setting is what lets the reader find a host file under drive C. The tests check the version text
 * and numbers, FourPartVersion and CaptionSuffix. They also check that every failed read leaves
 * the reader cleared, and that non-regular files give false. Finally, they check ELF programs
 * stamped by the build, and that RestampVersion only rewrites images that hold a whole version
 * block.
 */
#include "support/qvFileVersion.h"

#include "platform/Paths.h"
#include "support/qvFileVersionImage.h"
#include "testbed/packmaker/PackageMaker.h"
#include "testbed/packmaker/VersionedImage.h"
#include "tests/common/DriveSettings.h"
#include "tests/common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using testbed::TPeKind;
using testbed::TVersionNumbers;

namespace {

// The Windows path under which the reader finds a host file (drive C is the host's root).
std::string WindowsPathOf(const fs::path& host) {
    return platform::WindowsPathForHost(host);
}

class FileVersionTest : public ::testing::Test {
protected:
    // Writes the bytes under `name`, replacing any earlier file of that name, and returns the path
    // the reader is given. This lets loops reuse "client.exe" case after case.
    std::string Write(const std::string& name, const std::string& bytes) const {
        testbed::WriteHostFile(FFolder.File(name), bytes);
        return WindowsPathOf(FFolder.File(name));
    }

    const veltrixtest::TTemporaryFolder FFolder{"fileversion"};
    const veltrixtest::TDriveSettings FDrives{"C=/"};
};

// The state a failed read or Clear must leave: an empty version text and all four numbers zero.
void ExpectCleared(const TqvFileVersion& reader) {
    EXPECT_EQ(reader.FVersion, "");
    EXPECT_EQ(reader.FMajor, 0);
    EXPECT_EQ(reader.FMinor, 0);
    EXPECT_EQ(reader.FRelease, 0);
    EXPECT_EQ(reader.FBuild, 0);
}

TEST_F(FileVersionTest, ReadsTheFixedFileVersionOfPeImages) {
    struct Case {
        TVersionNumbers numbers;
        const char* version;
        const char* fourPart;
        const char* caption;
    } cases[] = {
        {{2, 1, 0, 108}, "2.1.0", "2.1.0.108", " - 2.1.0 (108)"},
        {{1, 0, 0, 0}, "1.0.0", "1.0.0.0", " - 1.0.0 (0)"},
        {{0, 0, 0, 0}, "0.0.0", "0.0.0.0", " - 0.0.0 (0)"},
        {{65535, 65535, 65535, 65535},
         "65535.65535.65535",
         "65535.65535.65535.65535",
         " - 65535.65535.65535 (65535)"},
        {{10, 200, 3000, 40000}, "10.200.3000", "10.200.3000.40000", " - 10.200.3000 (40000)"},
    };
    // Every case is run for both PE kinds, so this makes ten reads, each against a freshly
    // rewritten client.exe.
    for (TPeKind kind : {TPeKind::Pe32, TPeKind::Pe32Plus}) {
        for (const auto& c : cases) {
            const auto file = Write("client.exe", testbed::MakeVersionedPeImage(c.numbers, kind));
            TqvFileVersion reader;
            ASSERT_TRUE(reader.ReadFromFile(file)) << c.version;
            EXPECT_EQ(reader.FVersion, c.version);
            EXPECT_EQ(reader.FMajor, c.numbers.Major);
            EXPECT_EQ(reader.FMinor, c.numbers.Minor);
            EXPECT_EQ(reader.FRelease, c.numbers.Release);
            EXPECT_EQ(reader.FBuild, c.numbers.Build);
            // Guards the 65535 case, where the build number must still come out non-negative.
            EXPECT_GE(reader.FBuild, 0);
            EXPECT_EQ(reader.FourPartVersion(), c.fourPart);
            EXPECT_EQ("Veltrix update" + reader.CaptionSuffix(),
                      std::string("Veltrix update") + c.caption);
        }
    }
}

TEST_F(FileVersionTest, GetVersionNumbersStoresOnlyWhereAsked) {
    const auto file = Write("client.exe", testbed::MakeVersionedPeImage({7, 8, 9, 10}));
    uint16_t minor = 0;
    uint16_t build = 0;
    // Null pointers skip an output, so only minor and build are stored. The call below, with no
    // pointers at all, only reports whether a version was found.
    EXPECT_TRUE(TqvFileVersion::GetVersionNumbers(file, nullptr, &minor, nullptr, &build));
    EXPECT_EQ(minor, 8);
    EXPECT_EQ(build, 10);
    EXPECT_TRUE(TqvFileVersion::GetVersionNumbers(file));

    TqvFileVersion reader;
    uint16_t major = 99;
    // On a missing file the output is left untouched at 99, and the instance's own fields are
    // cleared.
    EXPECT_FALSE(reader.GetVersionNumbers(WindowsPathOf(FFolder.File("missing.exe")), &major));
    EXPECT_EQ(major, 99);
    ExpectCleared(reader);
}

// The version resource is RT_VERSION, its entry 1 (else its first), its first language.
TEST_F(FileVersionTest, TakesTheVersionEntryAndItsFirstLanguage) {
    using testbed::TPeResource;
    // Filler bytes for a resource of another type, which the reader must pass over.
    const std::string icon(64, '\x11');
    struct Case {
        const char* what;
        std::vector<TPeResource> resources;
        uint16_t major;
    } cases[] = {
        {"other resource types first",
         {{testbed::ResourceTypeIcon, 1, 0x409, icon},
          {16, 1, 0x409, testbed::MakeVersionBlock({5, 0, 0, 0})}},
         5},
        {"first of two languages",
         {{16, 1, 0x40E, testbed::MakeVersionBlock({6, 0, 0, 0})},
          {16, 1, 0x409, testbed::MakeVersionBlock({7, 0, 0, 0})}},
         6},
        {"entry 1 before another entry",
         {{16, 2, 0x409, testbed::MakeVersionBlock({8, 0, 0, 0})},
          {16, 1, 0x409, testbed::MakeVersionBlock({9, 0, 0, 0})}},
         9},
        {"only another entry", {{16, 4, 0x409, testbed::MakeVersionBlock({4, 0, 0, 0})}}, 4},
    };
    // In each case the expected major shows which block was taken: 6 means the first-listed
    // language won over 0x409, and 9 means entry 1 won even though entry 2 came first.
    for (const auto& c : cases) {
        TqvFileVersion reader;
        ASSERT_TRUE(reader.ReadFromFile(Write("client.exe", testbed::MakePeImage(c.resources))))
            << c.what;
        EXPECT_EQ(reader.FMajor, c.major) << c.what;
    }
}

TEST_F(FileVersionTest, FilesWithoutAVersionGiveFalseAndAClearedReader) {
    const std::string versioned = testbed::MakeVersionedPeImage({2, 1, 0, 108});
    std::string notPe = versioned;
    notPe[0x41] = 'X'; // "PX\0\0"
    std::string zeroSections = versioned;
    zeroSections[0x46] = zeroSections[0x47] = 0;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text file", "Nincs verzi\xF3.\r\n"},
        {"empty file", ""},
        {"MZ alone", "MZ"},
        {"MZ without PE signature", notPe},
        {"PE without resources", testbed::MakePeImage({})},
        {"resources without a version",
         testbed::MakePeImage({{testbed::ResourceTypeIcon, 1, 0x409, std::string(40, 'i')}})},
        {"version block without fixed information",
         testbed::MakePeImage({{16, 1, 0x409, testbed::MakeVersionBlock({1, 2, 3, 4}, false)}})},
        {"section table without sections", zeroSections},
        {"cut inside the version block", versioned.substr(0, versioned.size() - 0x1A0)},
        {"cut inside the resource directory", versioned.substr(0, 0x210)},
        {"cut after the headers", versioned.substr(0, 0x200)},
        {"ELF without a version section", std::string("\x7F"
                                                      "ELF\x02\x01\x01",
                                                      7) +
                                              std::string(57, '\0')},
    };
    // A good file is read first, so that the bad read is seen to clear values that were really set
    // rather than merely leave the defaults.
    for (const auto& c : cases) {
        const auto good = Write("good.exe", versioned);
        const auto bad = Write("bad.exe", c.bytes);
        TqvFileVersion reader;
        ASSERT_TRUE(reader.ReadFromFile(good));
        // The bytes come from a local table of files that are broken or carry no version; each
        // must give false.
        EXPECT_FALSE(reader.ReadFromFile(bad)) << c.what;
        ExpectCleared(reader);
    }
}

TEST_F(FileVersionTest, NamesThatAreNoRegularFileGiveFalseWithoutBlocking) {
    // Opening a FIFO for reading with no writer would block, so the reader has to refuse it
    // without waiting.
    ASSERT_EQ(::mkfifo(FFolder.File("pipe.exe").c_str(), 0600), 0);
    fs::create_directory(FFolder.File("folder.exe"));
    TqvFileVersion reader;
    EXPECT_FALSE(reader.ReadFromFile(WindowsPathOf(FFolder.File("pipe.exe"))));
    EXPECT_FALSE(reader.ReadFromFile(WindowsPathOf(FFolder.File("folder.exe"))));
    EXPECT_FALSE(reader.ReadFromFile(WindowsPathOf(FFolder.File("missing.exe"))));
    // Only C is named in the drive setting, so Q maps to no host folder.
    EXPECT_FALSE(reader.ReadFromFile("Q:\\veltrixcli.exe")) << "a drive that is not mapped";
    ExpectCleared(reader);
}

TEST_F(FileVersionTest, ClearEmptiesAReader) {
    TqvFileVersion reader;
    ExpectCleared(reader);
    ASSERT_TRUE(reader.ReadFromFile(Write("a.exe", testbed::MakeVersionedPeImage({1, 2, 3, 4}))));
    reader.Clear();
    ExpectCleared(reader);
}

// The build stamps programs with veltrix_stamp_version; the reader finds the block in the ELF
// file, and a restamped copy still runs and reports its new numbers.
TEST_F(FileVersionTest, ReadsTheVersionStampedIntoOurPrograms) {
    TqvFileVersion reader;
    // STAMPED_PROGRAM is the host path of the stamped test program, whose build gives it
    // 3.14.159.2653.
    ASSERT_TRUE(reader.ReadFromFile(WindowsPathOf(STAMPED_PROGRAM)));
    EXPECT_EQ(reader.FourPartVersion(), "3.14.159.2653");

    const fs::path copy = FFolder.File("veltrixcli.exe");
    // The copy is restamped in place three times, covering the lowest, an ordinary and the highest
    // numbers.
    fs::copy_file(STAMPED_PROGRAM, copy);
    for (TVersionNumbers numbers : {TVersionNumbers{0, 0, 0, 0}, TVersionNumbers{2, 1, 0, 108},
                                    TVersionNumbers{65535, 65535, 65535, 65535}}) {
        testbed::RestampVersionFile(copy, numbers);
        ASSERT_TRUE(reader.ReadFromFile(WindowsPathOf(copy)));
        EXPECT_EQ(reader.FMajor, numbers.Major);
        EXPECT_EQ(reader.FBuild, numbers.Build);
        // std::system returns 0 only if the program ran and its main returned 0, so the restamp
        // left it runnable.
        EXPECT_EQ(std::system(copy.c_str()), 0) << "restamped program runs";
    }
}

TEST(RestampVersion, RefusesImagesWithoutAWholeVersionBlock) {
    std::string image = testbed::MakePeImage({});
    // An image with no resources has no version block to rewrite, so RestampVersion throws.
    EXPECT_THROW(testbed::RestampVersion(image, {1, 2, 3, 4}), std::runtime_error);
    // The section header still claims the data that the cut removed.
    const std::string whole = testbed::MakeVersionedPeImage({1, 2, 3, 4});
    std::string cut = whole.substr(0, whole.size() - 0x1A0);
    EXPECT_THROW(testbed::RestampVersion(cut, {1, 2, 3, 4}), std::runtime_error);
    // The throw leaves the cut image byte for byte as it was.
    EXPECT_EQ(cut, whole.substr(0, whole.size() - 0x1A0));
    std::string pe = testbed::MakeVersionedPeImage({1, 2, 3, 4}, TPeKind::Pe32Plus);
    testbed::RestampVersion(pe, {4, 3, 2, 1});
    const TImageInMemory view(pe);
    const auto version = ReadFixedFileVersion(view);
    ASSERT_TRUE(version.has_value());
    // The version is packed two numbers per word, the first in the high half. {4, 3, 2, 1} gives
    // 0x00040003 for MS and 0x00020001 for LS.
    EXPECT_EQ(version->FileVersionMS, 0x00040003u);
    EXPECT_EQ(version->FileVersionLS, 0x00020001u);
}

} // namespace
