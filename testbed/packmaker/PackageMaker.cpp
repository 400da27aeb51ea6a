#include "testbed/packmaker/PackageMaker.h"

#include "support/uEncipheredMember.h"
#include "support/uMarkedPayload.h"

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace testbed {

TPackageMember StoredMember(std::string name, std::string content) {
    return {std::move(name), std::move(content), TMemberForm::Stored};
}

TPackageMember CompressedMember(std::string name, std::string content) {
    return {std::move(name), std::move(content), TMemberForm::Compressed};
}

TPackageMember RawMember(std::string name, std::string bytes) {
    return {std::move(name), std::move(bytes), TMemberForm::Raw};
}

std::string CompressBZip2(std::string_view content, int blockSize100k) {
    bz_stream stream{};
    if (BZ2_bzCompressInit(&stream, blockSize100k, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2 compressor could not be set up");
    std::string out;
    stream.next_in = const_cast<char*>(content.data());
    stream.avail_in = static_cast<unsigned>(content.size());
    int code = BZ_RUN_OK;
    do {
        const size_t used = out.size();
        out.resize(used + 1024 * 1024);
        stream.next_out = out.data() + used;
        stream.avail_out = static_cast<unsigned>(out.size() - used);
        code = BZ2_bzCompress(&stream, BZ_FINISH);
        out.resize(out.size() - stream.avail_out);
    } while (code == BZ_FINISH_OK);
    BZ2_bzCompressEnd(&stream);
    if (code != BZ_STREAM_END)
        throw std::runtime_error("bzip2 compression failed");
    return out;
}

std::string MakeStoredPayload(std::string_view content) {
    std::string payload(content);
    payload += StoredPayloadMarker;
    return payload;
}

std::string MakeCompressedPayload(std::string_view content, std::string_view marker,
                                  int blockSize100k) {
    if (marker.size() != PayloadMarkerSize || marker == StoredPayloadMarker)
        throw std::invalid_argument("a compressed body needs a 3-byte marker other than NCO");
    return CompressBZip2(content, blockSize100k) + std::string(marker);
}

std::string MakeMemberData(const TPackageMember& member, std::string_view passphrase) {
    switch (member.Form) {
    case TMemberForm::Stored:
        return CipherMemberBytes(MakeStoredPayload(member.Content), passphrase);
    case TMemberForm::Compressed:
        return CipherMemberBytes(MakeCompressedPayload(member.Content, member.Marker), passphrase);
    case TMemberForm::Raw:
        return member.Content;
    case TMemberForm::Directory:
        return {};
    }
    return {};
}

namespace {

struct TArchiveDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct TEntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

la_ssize_t AppendToString(archive*, void* client, const void* buffer, size_t length) {
    static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

void Check(archive* a, int code, const std::string& what) {
    if (code < ARCHIVE_WARN)
        throw std::runtime_error(what + ": " + archive_error_string(a));
}

void WriteMember(archive* a, const TPackageMember& member, std::string_view passphrase) {
    const std::string data = MakeMemberData(member, passphrase);
    std::unique_ptr<archive_entry, TEntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), member.Name.c_str());
    const bool folder = member.Form == TMemberForm::Directory;
    archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry.get(), folder ? 0755 : 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
    // A fixed time keeps the archives reproducible.
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    Check(a, archive_write_header(a, entry.get()), "member " + member.Name);
    if (!data.empty() &&
        archive_write_data(a, data.data(), data.size()) != static_cast<la_ssize_t>(data.size()))
        throw std::runtime_error("member " + member.Name + ": " + archive_error_string(a));
}

} // namespace

std::string MakeTar(const std::vector<TPackageMember>& members, std::string_view passphrase) {
    std::string bytes;
    std::unique_ptr<archive, TArchiveDeleter> a(archive_write_new());
    Check(a.get(), archive_write_set_format_ustar(a.get()), "tar format");
    Check(a.get(), archive_write_open(a.get(), &bytes, nullptr, AppendToString, nullptr),
          "tar archive");
    for (const auto& member : members)
        WriteMember(a.get(), member, passphrase);
    Check(a.get(), archive_write_close(a.get()), "tar archive");
    return bytes;
}

std::string ReadHostFile(const std::filesystem::path& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + hostPath.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read " + hostPath.string());
    return bytes;
}

void WriteHostFile(const std::filesystem::path& hostPath, std::string_view bytes) {
    auto temporary = hostPath;
    temporary += ".part-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + hostPath.string());
        }
    }
    std::filesystem::rename(temporary, hostPath);
}

void WriteTar(const std::filesystem::path& hostPath, const std::vector<TPackageMember>& members,
              std::string_view passphrase) {
    WriteHostFile(hostPath, MakeTar(members, passphrase));
}

} // namespace testbed
