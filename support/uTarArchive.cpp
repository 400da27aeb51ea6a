#include "support/uTarArchive.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

// Large reads from files: the containers can be hundreds of megabytes.
constexpr size_t FileBlockSize = 1 << 20;
constexpr size_t StreamBlockSize = 64 * 1024;
constexpr char Zeros[64 * 1024] = {};

// Stored names are taken as the bytes the header holds, as the Windows programs do; a name that
// only a UTF-8 pax header carries is converted to the suite's code page.
std::string StoredName(archive_entry* entry) {
    if (const char* raw = archive_entry_pathname(entry))
        return raw;
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return platform::Utf8ToCp1250(utf8);
    return {};
}

TTarDirRec::TKind KindOf(archive_entry* entry) {
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return archive_entry_hardlink(entry) ? TTarDirRec::tkOther : TTarDirRec::tkFile;
    case AE_IFDIR:
        return TTarDirRec::tkFolder;
    default:
        return TTarDirRec::tkOther;
    }
}

} // namespace

// libarchive reading from one of our streams. An exception of the stream is kept here and raised
// again once libarchive has returned, so it never crosses the library's C frames.
class TTarArchive::TStreamSource {
public:
    explicit TStreamSource(TStream& stream) : FStream(stream), FBuffer(StreamBlockSize) {}

    static la_ssize_t Read(archive*, void* self, const void** buffer) {
        auto* source = static_cast<TStreamSource*>(self);
        *buffer = source->FBuffer.data();
        return source->Guard([&] {
            return static_cast<la_ssize_t>(
                source->FStream.Read(source->FBuffer.data(), source->FBuffer.size()));
        });
    }

    // Passes over the data of members that are not read without reading it.
    static la_int64_t Skip(archive*, void* self, la_int64_t request) {
        auto* source = static_cast<TStreamSource*>(self);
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

TTarArchive::TTarArchive(const std::string& fileName, TRaiseDamaged raiseDamaged)
    : FRaiseDamaged(std::move(raiseDamaged)) {
    FFile.emplace(fileName, fmOpenRead | fmShareExclusive);
    Start();
    if (archive_read_open_fd(FArchive.get(), FFile->Handle(), FileBlockSize) != ARCHIVE_OK)
        Fail();
}

TTarArchive::TTarArchive(TStream& source, TRaiseDamaged raiseDamaged)
    : FRaiseDamaged(std::move(raiseDamaged)), FSource(std::make_unique<TStreamSource>(source)) {
    Start();
    archive_read_set_read_callback(FArchive.get(), &TStreamSource::Read);
    archive_read_set_skip_callback(FArchive.get(), &TStreamSource::Skip);
    archive_read_set_callback_data(FArchive.get(), FSource.get());
    if (archive_read_open1(FArchive.get()) != ARCHIVE_OK)
        Fail();
}

TTarArchive::~TTarArchive() = default;

void TTarArchive::TArchiveFree::operator()(archive* a) const {
    archive_read_free(a);
}

void TTarArchive::Start() {
    FArchive.reset(archive_read_new());
    if (!FArchive)
        throw std::bad_alloc();
    // Only plain tar: anything else is not ours to unpack. An empty file is an archive without
    // members.
    archive_read_support_format_tar(FArchive.get());
    archive_read_support_format_gnutar(FArchive.get());
    archive_read_support_format_empty(FArchive.get());
}

void TTarArchive::Fail() {
    if (FSource)
        FSource->RethrowFailure();
    FRaiseDamaged();
    throw EArchiveError("Damaged tar archive"); // a caller's raiser that did not throw
}

bool TTarArchive::FindNext(TTarDirRec& rec) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(FArchive.get(), &entry);
    if (r == ARCHIVE_EOF)
        return false;
    // ARCHIVE_RETRY is a header that fails its checksum: the archive is damaged there.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
        Fail();
    rec.Name = StoredName(entry);
    rec.Kind = KindOf(entry);
    rec.Size = rec.Kind == TTarDirRec::tkFile ? archive_entry_size(entry) : 0;
    return true;
}

void TTarArchive::ReadData(const std::function<void(std::string_view piece)>& sink) {
    // Sparse members come in blocks with gaps; the gaps are zeros of the member's content.
    int64_t position = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(FArchive.get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return;
        if (r < ARCHIVE_WARN)
            Fail();
        while (position < offset) {
            const auto gap = static_cast<size_t>(
                std::min<int64_t>(offset - position, static_cast<int64_t>(sizeof Zeros)));
            sink(std::string_view(Zeros, gap));
            position += static_cast<int64_t>(gap);
        }
        position = offset + static_cast<int64_t>(size);
        if (size > 0)
            sink(std::string_view(static_cast<const char*>(block), size));
    }
}

void TTarArchive::ReadToStream(TStream& target) {
    ReadData([&](std::string_view piece) {
        target.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
    });
}
