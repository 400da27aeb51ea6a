// Finds the fixed file information (VS_FIXEDFILEINFO) of the version block in an executable
// image: the RT_VERSION resource of a PE32 or PE32+ file, or the version section that our build
// stamps into ELF programs. Every offset is checked against the image's bounds, so any bytes are
// read safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The ELF section that carries the stamped version block (see veltrix_stamp_version).
inline constexpr std::string_view ElfVersionSection = ".veltrix_version";

// Random access to an image's bytes.
class TImageBytes {
public:
    virtual ~TImageBytes() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly `count` bytes at `offset`; false when they do not all lie in the image.
    virtual bool ReadAt(uint64_t offset, void* buffer, size_t count) const = 0;
};

class TImageInMemory : public TImageBytes {
public:
    explicit TImageInMemory(std::string_view bytes) : FBytes(bytes) {}
    uint64_t Size() const override { return FBytes.size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t count) const override;

private:
    std::string_view FBytes;
};

// A regular file opened read-only by host path; IsOpen() is false for anything else.
class TImageFile : public TImageBytes {
public:
    explicit TImageFile(const std::string& hostPath);
    ~TImageFile() override;
    TImageFile(const TImageFile&) = delete;
    TImageFile& operator=(const TImageFile&) = delete;

    bool IsOpen() const { return FHandle >= 0; }
    uint64_t Size() const override { return FSize; }
    bool ReadAt(uint64_t offset, void* buffer, size_t count) const override;

private:
    int FHandle = -1;
    uint64_t FSize = 0;
};

// The two file-version words of the fixed file information.
struct TFixedFileVersion {
    uint32_t FileVersionMS = 0;
    uint32_t FileVersionLS = 0;
};

// Where the fixed file information starts in the image, when the image carries a version block
// whose root block has room for the file version words.
std::optional<uint64_t> LocateFixedFileInfo(const TImageBytes& image);

// The file version words, read from the fixed file information.
std::optional<TFixedFileVersion> ReadFixedFileVersion(const TImageBytes& image);
