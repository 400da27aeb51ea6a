#include "installer/uTarArchive.h"

#include "installer/Texts.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <new>
#include <string>

namespace {

// Large reads: the containers can be hundreds of megabytes.
constexpr size_t ReadBlockSize = 1 << 20;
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

TTarArchive::TTarArchive(const std::string& fileName)
    : FFileName(fileName), FFile(fileName, fmOpenRead | fmShareExclusive) {
    FArchive.reset(archive_read_new());
    if (!FArchive)
        throw std::bad_alloc();
    // Only plain tar: anything else in a package folder is not ours to unpack.
    archive_read_support_format_tar(FArchive.get());
    archive_read_support_format_gnutar(FArchive.get());
    archive_read_support_format_empty(FArchive.get());
    if (archive_read_open_fd(FArchive.get(), FFile.Handle(), ReadBlockSize) != ARCHIVE_OK)
        Fail();
}

void TTarArchive::TArchiveFree::operator()(archive* a) const {
    archive_read_free(a);
}

void TTarArchive::Fail() {
    throw EArchiveError(installer_texts::ArchiveDamaged + FFileName);
}

bool TTarArchive::FindNext(TTarDirRec& rec) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(FArchive.get(), &entry);
    if (r == ARCHIVE_EOF)
        return false;
    if (r < ARCHIVE_WARN)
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
