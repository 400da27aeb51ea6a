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

bool IsUtf8(std::string_view text) {
    for (size_t k = 0; k < text.size();) {
        const auto lead = static_cast<unsigned char>(text[k]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || k + length > text.size())
            return false;
        for (size_t n = 1; n < length; ++n)
            if ((static_cast<unsigned char>(text[k + n]) & 0xC0) != 0x80)
                return false;
        k += length;
    }
    return true;
}

// Stored names are taken as the bytes the header holds, as the Windows programs do. A pax
// header holds its name in UTF-8, which is converted to the suite's code page once; libarchive
// hands it on unconverted where the locale cannot take it, converted where it can, so the UTF-8
// form is asked for first.
std::string StoredName(archive* a, archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    if (archive_format(a) == ARCHIVE_FORMAT_TAR_PAX_INTERCHANGE) {
        const char* utf8 = archive_entry_pathname_utf8(entry);
        if (utf8 == nullptr)
            utf8 = raw;
        if (utf8 != nullptr && IsUtf8(utf8))
            return platform::Utf8ToCp1250(utf8);
    }
    return raw != nullptr ? raw : std::string();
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
    explicit TStreamSource(platform::TStream& stream) : FStream(stream), FBuffer(StreamBlockSize) {}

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
            source->FStream.Seek(skipped, platform::TSeekOrigin::soCurrent);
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

    platform::TStream& FStream;
    std::exception_ptr FFailure;
    std::vector<char> FBuffer;
};

TTarArchive::TTarArchive(const std::string& fileName, TRaiseDamaged raiseDamaged)
    : FRaiseDamaged(std::move(raiseDamaged)) {
    FFile.emplace(fileName, platform::fmOpenRead | platform::fmShareExclusive);
    Start();
    if (archive_read_open_fd(FArchive.get(), FFile->Handle(), FileBlockSize) != ARCHIVE_OK)
        Fail();
}

TTarArchive::TTarArchive(platform::TStream& source, TRaiseDamaged raiseDamaged)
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
    throw platform::EArchiveError("Damaged tar archive"); // a caller's raiser that did not throw
}

bool TTarArchive::FindNext(TTarDirRec& rec) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(FArchive.get(), &entry);
    if (r == ARCHIVE_EOF)
        return false;
    // ARCHIVE_RETRY is a header that fails its checksum: the archive is damaged there.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
        Fail();
    rec.Name = StoredName(FArchive.get(), entry);
    rec.Kind = KindOf(entry);
    rec.Size = rec.Kind == TTarDirRec::tkFile ? std::max<int64_t>(archive_entry_size(entry), 0) : 0;
    // Only a file's size says how far its data and holes reach.
    FMemberSize = rec.Kind == TTarDirRec::tkFile ? rec.Size : -1;
    return true;
}

void TTarArchive::ReadData(const std::function<void(std::string_view piece)>& sink,
                           const std::function<void(int64_t length)>& hole) {
    // Sparse members come in blocks with gaps: the gaps, and what follows the last block up to
    // the member's size, are holes of its content.
    int64_t position = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(FArchive.get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        // A sparse map whose pieces overlap or run past the member's size is damaged.
        if (r < ARCHIVE_WARN || offset < position ||
            (FMemberSize >= 0 &&
             static_cast<uint64_t>(offset) + size > static_cast<uint64_t>(FMemberSize)))
            Fail();
        if (position < offset)
            hole(offset - position);
        position = offset + static_cast<int64_t>(size);
        if (size > 0)
            sink(std::string_view(static_cast<const char*>(block), size));
    }
    if (position < FMemberSize)
        hole(FMemberSize - position);
}

void TTarArchive::ReadData(const std::function<void(std::string_view piece)>& sink) {
    ReadData(sink, [&](int64_t length) {
        for (; length > 0; length -= static_cast<int64_t>(sizeof Zeros))
            sink(std::string_view(Zeros,
                                  static_cast<size_t>(std::min<int64_t>(length, sizeof Zeros))));
    });
}

void TTarArchive::ReadToStream(platform::TStream& target) {
    ReadData([&](std::string_view piece) {
        target.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
    });
}
