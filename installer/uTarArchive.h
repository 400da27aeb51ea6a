// Reading tar archives member by member, in stored order with their stored names: the installer
// reads its containers and its client-carrying packages through this.
#pragma once

#include "platform/FileStream.h"

#include <cstdint>
#include <functional>
#include <memory>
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
    // Opens the archive read-only without sharing: EFOpenError "Cannot open file %s" with the
    // name as given when it cannot be had.
    explicit TTarArchive(const std::string& fileName);
    TTarArchive(const TTarArchive&) = delete;
    TTarArchive& operator=(const TTarArchive&) = delete;

    // Steps to the next member; false at the archive's end. A damaged archive raises
    // EArchiveError naming the file.
    bool FindNext(TTarDirRec& rec);

    // Hands the current member's data to `sink` piece by piece (folders and links have none).
    // A member cut short raises EArchiveError naming the file.
    void ReadData(const std::function<void(std::string_view piece)>& sink);
    // The current member's data as a whole.
    void ReadToStream(TStream& target);

    const std::string& FileName() const { return FFileName; }

private:
    [[noreturn]] void Fail();

    struct TArchiveFree {
        void operator()(archive* a) const;
    };

    std::string FFileName;
    TFileStream FFile;
    std::unique_ptr<archive, TArchiveFree> FArchive;
};
