#include "checker/uRegistrationRecord.h"

#include "checker/Texts.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/Text.h"
#include "support/uAdvXML.h"
#include "support/uEncipheredMember.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace checker {

namespace {

// libarchive reading from one of our streams. An exception of the stream is kept here and raised
// again once libarchive has returned, so it never crosses the library's C frames.
class TArchiveSource {
public:
    explicit TArchiveSource(TStream& stream) : FStream(stream), FBuffer(65536) {}

    static la_ssize_t Read(archive*, void* self, const void** buffer) {
        auto* source = static_cast<TArchiveSource*>(self);
        *buffer = source->FBuffer.data();
        return source->Guard([&] {
            return static_cast<la_ssize_t>(
                source->FStream.Read(source->FBuffer.data(), source->FBuffer.size()));
        });
    }

    // Skips data of members that are not the record without reading it.
    static la_int64_t Skip(archive*, void* self, la_int64_t request) {
        auto* source = static_cast<TArchiveSource*>(self);
        return source->Guard([&]() -> la_int64_t {
            const int64_t position = source->FStream.GetPosition();
            const int64_t size = source->FStream.GetSize();
            const int64_t skipped =
                std::min<int64_t>(request, std::max<int64_t>(size - position, 0));
            source->FStream.Seek(skipped, TSeekOrigin::soCurrent);
            return skipped;
        });
    }

    void RethrowFailure() const {
        if (FFailure)
            std::rethrow_exception(FFailure);
    }

private:
    template <typename F> auto Guard(F&& f) -> decltype(f()) {
        try {
            return f();
        } catch (...) {
            FFailure = std::current_exception();
            return ARCHIVE_FATAL;
        }
    }

    TStream& FStream;
    std::exception_ptr FFailure;
    std::vector<char> FBuffer;
};

struct TArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
using TArchivePtr = std::unique_ptr<archive, TArchiveDeleter>;

[[noreturn]] void RaiseReadError(const TArchiveSource& source) {
    source.RethrowFailure();
    throw EReadError(texts::StreamReadError);
}

TArchivePtr OpenTar(TArchiveSource& source) {
    TArchivePtr reader(archive_read_new());
    if (!reader)
        throw EReadError(texts::StreamReadError);
    // Plain tar only, as the installations store it; an empty file is an archive without members.
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_empty(reader.get());
    archive_read_set_read_callback(reader.get(), &TArchiveSource::Read);
    archive_read_set_skip_callback(reader.get(), &TArchiveSource::Skip);
    archive_read_set_callback_data(reader.get(), &source);
    if (archive_read_open1(reader.get()) != ARCHIVE_OK)
        RaiseReadError(source);
    return reader;
}

// The current member's whole data.
std::unique_ptr<TMemoryStream> CopyMember(archive* reader, const TArchiveSource& source) {
    auto member = std::make_unique<TMemoryStream>();
    std::vector<char> buffer(65536);
    for (;;) {
        const la_ssize_t n = archive_read_data(reader, buffer.data(), buffer.size());
        if (n < 0)
            RaiseReadError(source);
        if (n == 0)
            break;
        member->WriteBuffer(buffer.data(), n);
    }
    member->SetPosition(0);
    return member;
}

std::optional<std::string> ChildValue(TAdvXML& root, const char* name) {
    if (!root.HasTag(name))
        return std::nullopt;
    return root.TagByName(name)->GetValue();
}

} // namespace

bool IsRecordMemberName(const std::string& storedName) {
    return platform::SameTextAscii(storedName, "tmp.xml");
}

TRegistration TRegistrationReader::ReadRecord(TStream& archiveStream) const {
    TArchiveSource source(archiveStream);
    const TArchivePtr reader = OpenTar(source);
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return {};
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            RaiseReadError(source);
        const char* name = archive_entry_pathname(entry);
        if (name == nullptr || !IsRecordMemberName(name))
            continue;

        const std::unique_ptr<TMemoryStream> member = CopyMember(reader.get(), source);
        const std::unique_ptr<TStringStream> content = ReadEncipheredMember(*member, FPassphrase);
        content->SetPosition(0);
        const TAdvXMLPtr root(new TAdvXML(nullptr));
        root->LoadFromStream(*content);
        return {ChildValue(*root, "SerialNo"), ChildValue(*root, "company"),
                ChildValue(*root, "CompanyAddress")};
    }
}

void TRegistrationReader::ReadRegistration(const std::string& ArchivePath,
                                           TSubItems& SubItems) const {
    TRegistration record;
    {
        TFileStream archiveFile(ArchivePath, fmOpenRead | fmShareExclusive);
        record = ReadRecord(archiveFile);
    }
    if (record.SerialNo)
        SubItems.SetStrings(siSerialNo, *record.SerialNo);
    if (record.Company)
        SubItems.SetStrings(siCompany, *record.Company);
    if (record.CompanyAddress)
        SubItems.SetStrings(siCompanyAddress, *record.CompanyAddress);
}

} // namespace checker
