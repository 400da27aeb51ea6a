// The tar reader on real archives made by the package maker: members as stored, their data,
// the two ways in (a file held without sharing, a stream from its position) and damaged input.
#include "support/uTarArchive.h"

#include "platform/Exceptions.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/FailingStream.h"
#include "tests/common/ProgramLikeContent.h"
#include "tests/common/TestWorkstation.h"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>
#include <vector>

using platform::EFOpenError;
using platform::EReadError;
using platform::fmOpenRead;
using platform::fmShareExclusive;
using platform::TFileStream;
using platform::TMemoryStream;
using platform::TStringStream;

namespace {

using testbed::RawMember;
using testbed::TPackageMember;

// The caller's error of the tests: what a damaged archive raises.
class EDamaged : public std::runtime_error {
public:
    // A type of the tests' own, so a damaged archive can be told apart from errors the stream
    // raises.
    EDamaged() : std::runtime_error("damaged") {}
};

// Passed to each archive as the callback for damaged input; throwing here is what ends a walk.
void RaiseDamaged() {
    throw EDamaged();
}

std::string MakeTar(const std::vector<TPackageMember>& members) {
    return testbed::MakeTar(members, "unused");
}

// Every member as "name kind size bytes-read;", and "damaged" where the archive raised the
// caller's error.
std::string Walk(TTarArchive& archive) {
    std::string walked;
    TTarDirRec rec;
    try {
        while (archive.FindNext(rec)) {
            // Kind indexes "FDO", so it must be 0, 1 or 2; files print F and directories D.
            walked += rec.Name + " " + "FDO"[rec.Kind] + " " + std::to_string(rec.Size) + " ";
            std::string data;
            // The data is gathered in full, so the last number shows how many bytes ReadData
            // delivered before any error.
            archive.ReadData([&](std::string_view piece) { data += piece; });
            walked += std::to_string(data.size()) + "; ";
        }
    } catch (const EDamaged&) {
        // The catch is outside the loop, so the text keeps every member read before the damage.
        walked += "damaged";
    }
    return walked;
}

std::string WalkBytes(const std::string& bytes) {
    TStringStream stream(bytes);
    // The archive is made outside Walk's try, so damage found while opening reaches the caller of
    // WalkBytes.
    TTarArchive archive(stream, RaiseDamaged);
    return Walk(archive);
}

TEST(TarArchive, MembersComeInStoredOrderWithTheirStoredNamesKindsAndSizes) {
    const std::string tar = MakeTar({
        RawMember("b.tar", "bb"),
        RawMember("sub/a.tar", "a"),
        RawMember("sub\\back.txt", "\\"),
        RawMember("\xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p.txt", "hu"),
        {"docs/", "", testbed::TMemberForm::Directory},
        RawMember("empty", ""),
    });
    // Names come back byte for byte as stored: a backslash stays part of the name and high bytes
    // are not converted.
    EXPECT_EQ(WalkBytes(tar), "b.tar F 2 2; sub/a.tar F 1 1; sub\\back.txt F 1 1; "
                              "\xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p.txt F 2 2; "
                              "docs/ D 0 0; empty F 0 0; ");
}

TEST(TarArchive, ArchivesThatAreNoReadableTarRaiseTheCallersError) {
    const std::string two = MakeTar({RawMember("first", std::string(1000, 'f')),
                                     RawMember("second", std::string(100000, 's'))});
    std::string badSecondHeader = two;
    // The first member takes a 512-byte header and 1000 data bytes padded to 1024, so the second
    // header starts at 1536; flipping 0x20 changes a name byte but not the stored checksum.
    badSecondHeader[1536 + 3] ^= 0x20; // the second header's name, so its checksum fails
    const struct {
        const char* label;
        std::string bytes;
        const char* walked;
    } cases[] = {
        {"whole", two, "first F 1000 1000; second F 100000 100000; "},
        {"empty file", "", ""},
        {"no tar at all", std::string(2048, 'x'), "damaged"},
        {"a header that fails its checksum", badSecondHeader, "first F 1000 1000; damaged"},
        {"cut short in a member's data", two.substr(0, 1536 + 512 + 40000),
         "first F 1000 1000; second F 100000 damaged"},
        {"cut short in a header", two.substr(0, 1536 + 100), "first F 1000 1000; damaged"},
    };
    // Empty input has no members and no error; the 2048 'x' bytes may be rejected when the archive
    // opens, which the catch below accepts.
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(WalkBytes(c.bytes), c.walked) << c.label;
        } catch (const EDamaged&) {
            EXPECT_STREQ("damaged", c.walked) << c.label; // raised on opening
        }
    }
}

TEST(TarArchive, LargeMembersArriveWholeAndUnreadOnesAreSkipped) {
    const std::string large = veltrixtest::ProgramLikeContent(3u << 20, 7);
    const std::string tar = MakeTar({RawMember("large", large), RawMember("small", "tail")});
    TStringStream stream(tar);
    TTarArchive archive(stream, RaiseDamaged);
    TTarDirRec rec;
    ASSERT_TRUE(archive.FindNext(rec));
    // Calling FindNext without reading the data skips the 3 MiB of data to the next header.
    ASSERT_TRUE(archive.FindNext(rec)); // the large member's data is passed over unread
    TMemoryStream small;
    archive.ReadToStream(small);
    EXPECT_EQ(small.Memory(), "tail");
    EXPECT_FALSE(archive.FindNext(rec));

    TStringStream again(tar);
    TTarArchive reread(again, RaiseDamaged);
    ASSERT_TRUE(reread.FindNext(rec));
    TMemoryStream whole;
    reread.ReadToStream(whole);
    EXPECT_EQ(whole.Memory(), large);
}

TEST(TarArchive, StreamIsReadFromItsPositionAndItsFailuresPassOnAsRaised) {
    const std::string tar = MakeTar({RawMember("a", "A"), RawMember("b", std::string(5000, 'B'))});
    TStringStream prefixed("leading bytes" + tar);
    // Position 13 is the length of "leading bytes", so the archive must begin reading there and
    // not at 0.
    prefixed.SetPosition(13);
    TTarArchive fromPosition(prefixed, RaiseDamaged);
    EXPECT_EQ(Walk(fromPosition), "a F 1 1; b F 5000 5000; ");

    veltrixtest::TFailingStream failing(tar, 2000, "the medium went away");
    try {
        TTarArchive archive(failing, RaiseDamaged);
        Walk(archive);
        ADD_FAILURE() << "the stream's failure was lost";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "the medium went away");
    }
}

// A member's layout as the reader gives it: "d<offset>+<length>" for data, "h..." for holes.
std::string Layout(const std::string& tar, int64_t& size) {
    TStringStream stream(tar);
    TTarArchive archive(stream, RaiseDamaged);
    TTarDirRec rec;
    if (!archive.FindNext(rec))
        return "no member";
    size = rec.Size;
    std::string layout;
    // at runs along the member, so each entry shows where a piece of data or a hole starts, and
    // together they reach the declared size.
    int64_t at = 0;
    archive.ReadData(
        [&](std::string_view piece) {
            layout += "d" + std::to_string(at) + "+" + std::to_string(piece.size()) + " ";
            at += static_cast<int64_t>(piece.size());
        },
        [&](int64_t length) {
            layout += "h" + std::to_string(at) + "+" + std::to_string(length) + " ";
            at += length;
        });
    return layout;
}

TEST(TarArchive, SparseMembersComeAsTheirDataAndHolesUpToTheirDeclaredSize) {
    const std::string page(4096, 'p');
    const struct {
        const char* label;
        uint64_t size;
        std::vector<testbed::TSparseRegion> regions;
        const char* layout;
    } cases[] = {
        {"ends in a hole", 1 << 20, {{0, page}}, "d0+4096 h4096+1044480 "},
        {"all hole", uint64_t{2} << 30, {}, "h0+2147483648 "},
        {"all hole, GNU tar's empty region",
         uint64_t{2} << 30,
         {{uint64_t{2} << 30, ""}},
         "h0+2147483648 "},
        {"holes around the data", 3 * 4096, {{4096, page}}, "h0+4096 d4096+4096 h8192+4096 "},
        {"claims ten gigabytes", uint64_t{10} << 30, {{0, "x"}}, "d0+1 h1+10737418239 "},
        {"data past the declared size", 4096, {{4096, "x"}}, "damaged"},
        {"overlapping data", 1 << 20, {{0, page}, {100, "x"}}, "damaged"},
    };
    // For 1 << 20 with a 4096-byte page at 0, the tail hole is 1048576 - 4096 = 1044480; ten
    // gibibytes gives a hole of 10737418240 - 1 bytes, reported without being filled. Data past
    // the declared size, or overlapping earlier data, raises the caller's error.
    for (const auto& c : cases) {
        int64_t size = 0;
        std::string layout;
        try {
            layout = Layout(testbed::MakeSparseTar("s.bin", c.size, c.regions), size);
        } catch (const EDamaged&) {
            layout = "damaged";
        }
        EXPECT_EQ(layout, c.layout) << c.label;
        // The declared size is checked only when the member was read without damage.
        if (layout != "damaged") {
            EXPECT_EQ(size, static_cast<int64_t>(c.size)) << c.label;
        }
    }
    // Read whole, the holes are zeros.
    TStringStream stream(testbed::MakeSparseTar("s.bin", 3 * 4096, {{4096, page}}));
    TTarArchive archive(stream, RaiseDamaged);
    TTarDirRec rec;
    ASSERT_TRUE(archive.FindNext(rec));
    TMemoryStream whole;
    // Read into a stream, the holes become zero bytes around the page.
    archive.ReadToStream(whole);
    EXPECT_EQ(whole.Memory(), std::string(4096, '\0') + page + std::string(4096, '\0'));
}

TEST(TarArchive, NameFromAPaxHeaderIsConvertedOnceToTheCodePage) {
    // "őrző €.tar" in UTF-8, as GNU tar --format=pax and the package maker store it.
    const std::string utf8Name = "\xC5\x91rz\xC5\x91 \xE2\x82\xAC.tar";
    const std::string archives[] = {
        testbed::MakePaxTar({RawMember(utf8Name, "p"), RawMember("plain.tar", "q")}),
        testbed::ReadHostFile(VELTRIX_TEST_DATA "/tar/pax-utf8-name.tar"),
    };
    // libarchive converts pax names to the locale's code set where it can.
    for (const char* locale : {"C", "C.UTF-8"}) {
        // The current locale is copied first because a later setlocale call may overwrite the
        // string it returned; a locale the host lacks is skipped.
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, locale) == nullptr)
            continue;
        for (const auto& tar : archives)
            EXPECT_EQ(WalkBytes(tar), "\xF5rz\xF5 \x80.tar F 1 1; plain.tar F 1 1; ") << locale;
        std::setlocale(LC_ALL, previous.c_str());
    }
}

class TarArchiveFile : public ::testing::Test {
protected:
    // Each test gets a workstation with drive C only, holding the one-member archive p.tar.
    TarArchiveFile() {
        testbed::WriteTar(Workstation.Host("C:\\p.tar"), {RawMember("a", "A")}, "unused");
    }
    static std::string OpenErrorOf(const std::string& name) {
        try {
            // The archive is destroyed when the try block ends, so a successful open leaves the
            // file free again.
            TTarArchive archive(name, RaiseDamaged);
        } catch (const EFOpenError& e) {
            return e.Message();
        }
        return "opened";
    }

    const veltrixtest::TTestWorkstation Workstation{"C"};
};

TEST_F(TarArchiveFile, IsHeldWithoutSharingWhileOpen) {
    {
        TTarArchive archive("C:\\P.TAR", RaiseDamaged); // found in any letter case
        EXPECT_EQ(Walk(archive), "a F 1 1; ");
        // While this archive is alive, neither an exclusive open nor a second archive can open the
        // file, so the archive's own open shares nothing.
        EXPECT_THROW(TFileStream("C:\\p.tar", fmOpenRead | fmShareExclusive), EFOpenError);
        EXPECT_EQ(OpenErrorOf("C:\\p.tar"), "Cannot open file C:\\p.tar");
    }
    // Once the archive is out of scope, the file can be opened exclusively again.
    EXPECT_NO_THROW(TFileStream("C:\\p.tar", fmOpenRead | fmShareExclusive));
    // A missing file fails with the same message form as a held one.
    EXPECT_EQ(OpenErrorOf("C:\\gone.tar"), "Cannot open file C:\\gone.tar");
}

TEST_F(TarArchiveFile, DamagedFileRaisesTheCallersError) {
    Workstation.WriteFile("C:\\junk.tar", std::string(4096, 'j'));
    // Damage found while opening a file raises the caller's error from the constructor.
    EXPECT_THROW(TTarArchive("C:\\junk.tar", RaiseDamaged), EDamaged);
}

} // namespace
