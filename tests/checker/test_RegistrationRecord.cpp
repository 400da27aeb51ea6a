// The registration record read from real tar archives made by the package maker: which member
// is the record, what reaches the row, and how damaged archives and records fail.
#include "checker/uRegistrationRecord.h"
#include "platform/Exceptions.h"
#include "platform/Paths.h"
#include "support/uMarkedPayload.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using platform::EFOpenError;
using platform::EListError;
using platform::EReadError;
using platform::Exception;

using namespace checker;
using testbed::CompressedMember;
using testbed::RawMember;
using testbed::StoredMember;
using testbed::TPackageMember;

namespace {

// Archives are enciphered with this passphrase and the reader is built with it; the failure cases
// write with a different one.
const std::string Passphrase = "vermil";
// The company element is written in lower case while the others are not, so reading it also shows
// that element names are matched regardless of case; the CP1250 bytes must reach the row
// unchanged.
const std::string Record = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<Registration>\n"
                           "<SerialNo>VX-0042</SerialNo>\n<company>Mint\xE1 Kft.</company>\n"
                           "<CompanyAddress>1111 Budapest, F\xF5 utca 1.</CompanyAddress>\n"
                           "</Registration>\n";
// A second record with a different serial, so a case can tell which of two members was read.
const std::string Other = "<R>\n<SerialNo>second</SerialNo>\n</R>\n";

// Sub-items 5 to 7 of a row; a value the reader did not write keeps the text "untouched".
struct TColumns {
    // The defaults equal the marker Read puts into these columns, so a column the reader never
    // wrote compares equal to a default-built value.
    std::string SerialNo = "untouched", Company = "untouched", Address = "untouched";
};
bool operator==(const TColumns& a, const TColumns& b) {
    return a.SerialNo == b.SerialNo && a.Company == b.Company && a.Address == b.Address;
}
std::ostream& operator<<(std::ostream& out, const TColumns& c) {
    return out << "{" << c.SerialNo << " | " << c.Company << " | " << c.Address << "}";
}
const TColumns Untouched{};
const TColumns Full{"VX-0042", "Mint\xE1 Kft.", "1111 Budapest, F\xF5 utca 1."};

class RegistrationRecord : public ::testing::Test {
protected:
    void SetUp() override {
        HostArchive = Folder.File("xml.tar");
        // The reader gets the Windows form of the host path and reports that form in its messages,
        // as the open-error test expects.
        Archive = platform::WindowsPathForHost(HostArchive);
    }

    void Write(const std::vector<TPackageMember>& members,
               const std::string& passphrase = Passphrase) {
        testbed::WriteTar(HostArchive, members, passphrase);
    }

    // Reads the record into a row of nine sub-items whose registration columns are marked.
    TColumns Read() {
        // Every column gets a value first, and only the three registration columns carry the
        // marker, so an unwritten one shows as "untouched".
        TSubItems row;
        for (int i = 0; i < SubItemCount; ++i)
            row.Add(i >= siSerialNo && i <= siCompanyAddress ? "untouched" : "");
        // Always built with the fixture's passphrase, whatever passphrase Write used.
        const TRegistrationReader reader(Passphrase);
        reader.ReadRegistration(Archive, row);
        EXPECT_EQ(row.Count(), SubItemCount);
        return {row.Strings(siSerialNo), row.Strings(siCompany), row.Strings(siCompanyAddress)};
    }

    // The reader closed the archive: an exclusive lock can be taken at once.
    bool ArchiveIsClosed() {
        // An exclusive, non-blocking flock fails while another descriptor still holds a lock on
        // the file, so this detects a reader that kept its locked handle open; it also returns
        // false when the file cannot be opened.
        const int fd = ::open(HostArchive.c_str(), O_RDONLY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return free;
    }

    veltrixtest::TTemporaryFolder Folder{"checker-registration"};
    std::string HostArchive;
    std::string Archive;
};

} // namespace

// The record is the first top-level member whose whole name is "tmp.xml" in any letter case,
// stored or compressed. Members before it are skipped, including a 70000-byte blob, and reading
// stops at it, so a damaged later member never matters. No matching member leaves every column
// untouched without an error.
TEST_F(RegistrationRecord, WhichMemberIsTheRecord) {
    const struct {
        const char* What;
        std::vector<TPackageMember> Members;
        TColumns Expected;
    } cases[] = {
        {"stored record", {StoredMember("tmp.xml", Record)}, Full},
        {"compressed record", {CompressedMember("tmp.xml", Record)}, Full},
        {"name in capitals", {StoredMember("TMP.XML", Record)}, Full},
        {"name in mixed case", {CompressedMember("Tmp.Xml", Record)}, Full},
        {"stored under a folder", {StoredMember("data/tmp.xml", Record)}, Untouched},
        {"longer names",
         {StoredMember("tmp.xml.bak", Record), StoredMember("xtmp.xml", Record)},
         Untouched},
        {"no members but others",
         {RawMember("readme.txt", "hello"), StoredMember("other.xml", Record)},
         Untouched},
        {"members before the record are skipped",
         {RawMember("blob.bin", std::string(70000, '\x5A')), StoredMember("a.xml", Other),
          CompressedMember("tmp.xml", Record)},
         Full},
        {"the first of two records counts",
         {StoredMember("tmp.xml", Record), StoredMember("TMP.xml", Other)},
         Full},
        {"a damaged member after the record is never read",
         {StoredMember("tmp.xml", Record), RawMember("tmp.xml", "")},
         Full},
        {"a record of several cipher blocks",
         {CompressedMember("tmp.xml",
                           "<R>\n<company>" + std::string(20000, 'c') + "</company>\n</R>\n")},
         {"untouched", std::string(20000, 'c'), "untouched"}},
    };
    for (const auto& k : cases) {
        Write(k.Members);
        EXPECT_EQ(Read(), k.Expected) << k.What;
        // Checked after every case, successful or not.
        EXPECT_TRUE(ArchiveIsClosed()) << k.What;
    }
}

// Only direct children of the root count, names in any letter case, and the first of a repeated
// element wins. An empty element writes an empty value, while a missing one leaves its column
// alone; content with no elements, or none at all, is not an error.
TEST_F(RegistrationRecord, ElementsTheRecordHolds) {
    const struct {
        const char* What;
        std::string Record;
        TColumns Expected;
    } cases[] = {
        {"without company",
         "<R>\n<SerialNo>1</SerialNo>\n<CompanyAddress>a</CompanyAddress>\n</R>\n",
         {"1", "untouched", "a"}},
        {"names in any letter case",
         "<R>\n<serialno>1</serialno>\n<COMPANY>c</COMPANY>\n<companyaddress>a</companyaddress>\n"
         "</R>\n",
         {"1", "c", "a"}},
        {"a repeated element: the first counts",
         "<R>\n<SerialNo>1</SerialNo>\n<SerialNo>2</SerialNo>\n</R>\n",
         {"1", "untouched", "untouched"}},
        {"empty values are written",
         "<R>\n<SerialNo></SerialNo>\n<company/>\n</R>\n",
         {"", "", "untouched"}},
        {"only direct children of the root count",
         "<R>\n<Data>\n<SerialNo>1</SerialNo>\n</Data>\n</R>\n", Untouched},
        {"no elements at all", "plain text\nwithout tags\n", Untouched},
        {"empty content", "", Untouched},
    };
    for (const auto& k : cases) {
        Write({StoredMember("tmp.xml", k.Record)});
        EXPECT_EQ(Read(), k.Expected) << k.What;
    }
}

// Every failure passes to the caller, leaves the columns as they were and the archive closed
// and unchanged.
TEST_F(RegistrationRecord, Failures) {
    const std::string good = testbed::MakeTar({StoredMember("tmp.xml", Record)}, Passphrase);
    std::string badChecksum = good;
    // Overwriting the first byte changes the first header's name, so its checksum no longer
    // matches.
    badChecksum[0] = 'X';
    std::string badSecond =
        testbed::MakeTar({RawMember("a.bin", "abc"), StoredMember("tmp.xml", Record)}, Passphrase);
    // The first header takes 512 bytes and the three data bytes one padded 512-byte block, so the
    // second header starts at 1024; flipping bit 0x20 of a name byte changes its letter case.
    badSecond[1024 + 3] ^= 0x20; // the second header's name, its checksum no longer matches
    const struct {
        const char* What;
        std::function<void()> Make;
        std::function<void()> Expect;
    } cases[] = {
        {"empty record member", [&] { Write({RawMember("tmp.xml", "")}); },
         [&] { EXPECT_THROW(Read(), EMarkedPayloadError); }},
        {"member of two bytes", [&] { Write({RawMember("tmp.xml", "NC")}); },
         [&] { EXPECT_THROW(Read(), EMarkedPayloadError); }},
        {"member enciphered with another passphrase",
         [&] { Write({CompressedMember("tmp.xml", Record)}, "other"); },
         [&] { EXPECT_THROW(Read(), Exception); }},
        {"member that was never enciphered",
         [&] { Write({RawMember("tmp.xml", testbed::MakeCompressedPayload(Record))}); },
         [&] { EXPECT_THROW(Read(), Exception); }},
        {"record that is not a document",
         [&] { Write({StoredMember("tmp.xml", "</R>\n<SerialNo>1</SerialNo>\n")}); },
         [&] { EXPECT_THROW(Read(), EListError); }},
        {"archive cut inside the record",
         [&] { testbed::WriteHostFile(HostArchive, good.substr(0, 512 + 40)); },
         [&] { EXPECT_THROW(Read(), EReadError); }},
        {"archive cut inside the first header",
         [&] { testbed::WriteHostFile(HostArchive, good.substr(0, 100)); },
         [&] { EXPECT_THROW(Read(), EReadError); }},
        {"first header damaged", [&] { testbed::WriteHostFile(HostArchive, badChecksum); },
         [&] { EXPECT_THROW(Read(), EReadError); }},
        {"header before the record damaged",
         [&] { testbed::WriteHostFile(HostArchive, badSecond); },
         [&] { EXPECT_THROW(Read(), EReadError); }},
        {"not a tar archive",
         [&] { testbed::WriteHostFile(HostArchive, std::string(2000, 'x') + Record); },
         [&] { EXPECT_THROW(Read(), EReadError); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.What);
        k.Make();
        // Taken after the archive is written and before reading, so the comparison after the read
        // proves the reader changed nothing.
        const std::string before = testbed::ReadHostFile(HostArchive);
        k.Expect();
        EXPECT_TRUE(ArchiveIsClosed());
        EXPECT_EQ(testbed::ReadHostFile(HostArchive), before);
    }
}

// Records that claim or expand to far more than a record holds are refused by name, never held
// in memory (this test runs with allocations above 256 MiB failing).
TEST_F(RegistrationRecord, OversizedRecordIsRefusedNamingTheArchive) {
    // The message names the archive in the Windows form the reader was given, together with the
    // limit.
    const std::string tooLarge =
        platform::FormatText("The registration record in %s is larger than %lld bytes",
                             Archive.c_str(), static_cast<long long>(MaxRecordSize));
    const struct {
        const char* What;
        std::string Tar;
        std::string Error;
    } cases[] = {
        {"bzip2 bomb of 10 GiB",
         testbed::MakeTar(
             {RawMember("tmp.xml", testbed::MakeBZip2BombMember(uint64_t{10} << 30, Passphrase))},
             Passphrase),
         tooLarge},
        {"sparse claim of 10 GiB",
         testbed::MakeSparseTar("tmp.xml", uint64_t{10} << 30, {{0, "x"}}), tooLarge},
        {"member just beyond the limit",
         testbed::MakeTar({RawMember("tmp.xml", std::string(MaxRecordSize + 1, 'x'))}, Passphrase),
         tooLarge},
        {"content just beyond the limit",
         testbed::MakeTar({CompressedMember("tmp.xml", std::string(MaxRecordSize + 1, ' '))},
                          Passphrase),
         tooLarge},
        {"content at the limit",
         testbed::MakeTar(
             {CompressedMember("tmp.xml",
                               Record + std::string(MaxRecordSize - Record.size(), '\n'))},
             Passphrase),
         ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.What);
        testbed::WriteHostFile(HostArchive, k.Tar);
        std::string error;
        // Only the size error is caught; any other exception escapes and fails the case, and a
        // successful read leaves the error empty.
        try {
            Read();
        } catch (const ERecordTooLarge& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, k.Error);
        EXPECT_TRUE(ArchiveIsClosed());
    }
}

TEST_F(RegistrationRecord, EmptyFileIsAnArchiveWithoutRecord) {
    // A zero-length file reads as an archive with no members: no error, and the columns stay
    // untouched.
    testbed::WriteHostFile(HostArchive, "");
    EXPECT_EQ(Read(), Untouched);
}

TEST_F(RegistrationRecord, MissingArchiveIsTheFileOpenError) {
    try {
        Read();
        FAIL() << "no error for a missing archive";
    } catch (const EFOpenError& e) {
        // The message carries the Windows form of the path.
        EXPECT_EQ(e.Message(), "Cannot open file " + Archive);
    }
}

TEST_F(RegistrationRecord, ArchiveHeldByAnotherProcessCannotBeOpened) {
    Write({StoredMember("tmp.xml", Record)});
    // Another process reading the archive under a lock of its own.
    int ready[2];
    // The ready pipe tells the parent the child holds its lock; the release pipe keeps the child,
    // and so its lock, alive until the parent has tried to read.
    ASSERT_EQ(::pipe(ready), 0);
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(HostArchive.c_str(), O_RDONLY);
        // Reports 0 if opening or locking failed, so the parent's check below stops the test
        // rather than letting it pass without a lock held.
        const char ok = fd >= 0 && ::flock(fd, LOCK_SH) == 0 ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    // The reader's open fails while another process holds even a shared lock, so it must take a
    // lock of its own that conflicts with it.
    EXPECT_THROW(Read(), EFOpenError);
    (void)!::write(release[1], "x", 1);
    ::waitpid(holder, nullptr, 0);
    // Both ends of both pipes are closed in the parent; the child's copies closed when it exited.
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    // Once the child has exited and its lock is gone, the same archive reads fully.
    EXPECT_EQ(Read(), Full) << "readable again once the other process let go";
}

// The whole member name is compared, ignoring letter case only: a "./" prefix, a trailing slash, a
// leading blank, a shortened name and an empty name are all rejected.
TEST(RecordMemberName, WholeNameLetterCaseIgnored) {
    const struct {
        const char* Name;
        bool Record;
    } cases[] = {{"tmp.xml", true},   {"TMP.XML", true},   {"tMp.XmL", true}, {"./tmp.xml", false},
                 {"tmp.xml/", false}, {" tmp.xml", false}, {"tmp.xm", false}, {"", false}};
    for (const auto& k : cases)
        EXPECT_EQ(IsRecordMemberName(k.Name), k.Record) << k.Name;
}
