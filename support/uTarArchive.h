// Reading tar archives member by member, in stored order with their stored names: the installer
// reads its containers and its client-carrying packages through this, the checker the
// registration records of the installations.
#pragma once

#include "platform/FileStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct archive;

// One member's directory entry.
struct TTarDirRec {
    enum TKind { tkFile, tkFolder, tkOther };
    std::string Name; // as stored, code page 1250 bytes
    int64_t Size = 0;
    TKind Kind = tkFile;
};

class TTarArchive {
public:
    // Raises the caller's own error for an archive that is no readable tar archive, or one that
    // is damaged or cut short; it must throw.
    using TRaiseDamaged = std::function<void()>;

    // Opens the archive file read-only without sharing: EFOpenError "Cannot open file %s" with
    // the name as given when it cannot be had.
    TTarArchive(const std::string& fileName, TRaiseDamaged raiseDamaged);
    // Reads the archive from the stream's current position; the data of members that are not
    // read is skipped by seeking. What the stream raises is passed on as it was raised.
    TTarArchive(platform::TStream& source, TRaiseDamaged raiseDamaged);
    ~TTarArchive();
    TTarArchive(const TTarArchive&) = delete;
    TTarArchive& operator=(const TTarArchive&) = delete;

    // Steps to the next member; false at the archive's end.
    bool FindNext(TTarDirRec& rec);

    // Hands the current member's data to `sink` piece by piece, in order (folders and links have
    // none). A sparse member's holes, the one at its end included, go to `hole` as their
    // lengths, so the member's pieces and holes always add up to its size.
    void ReadData(const std::function<void(std::string_view piece)>& sink,
                  const std::function<void(int64_t length)>& hole);
    // The same with holes given to `sink` as zero bytes, a bounded piece at a time.
    void ReadData(const std::function<void(std::string_view piece)>& sink);
    // The current member's data as a whole.
    void ReadToStream(platform::TStream& target);

private:
    class TStreamSource;
    struct TArchiveFree {
        void operator()(archive* a) const;
    };

    void Start();
    [[noreturn]] void Fail();

    TRaiseDamaged FRaiseDamaged;
    std::optional<platform::TFileStream> FFile;
    std::unique_ptr<TStreamSource> FSource;
    std::unique_ptr<archive, TArchiveFree> FArchive;
    int64_t FMemberSize = 0;
};
