/*
 * Reads the registration record out of an installation's tar archive and writes its values into
 * the row. ReadRecord walks the members to the first one named tmp.xml and reads it into memory.
 * It deciphers the member with the reader's passphrase, unpacks the marked payload piece by piece
 * and parses the result as XML. ReadRegistration opens the archive exclusively, gets the record
 * and copies only the values it found into their sub-items.
 */
#include "checker/uRegistrationRecord.h"

#include "checker/Texts.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/Text.h"
#include "support/uAdvXML.h"
#include "support/uEncipheredMember.h"
#include "support/uMarkedPayload.h"
#include "support/uTarArchive.h"

#include <memory>

namespace checker {

namespace {

[[noreturn]] void RaiseReadError() {
    throw platform::EReadError(texts::StreamReadError);
}

// Returns none when the element is absent, which differs from an element whose text is empty.
std::optional<std::string> ChildValue(TAdvXML& root, const char* name) {
    if (!root.HasTag(name))
        return std::nullopt;
    return root.TagByName(name)->GetValue();
}

} // namespace

bool IsRecordMemberName(const std::string& storedName) {
    return platform::SameTextAscii(storedName, "tmp.xml");
}

TRegistration TRegistrationReader::ReadRecord(platform::TStream& archiveStream,
                                              const std::string& archiveName) const {
    const auto tooLarge = [&] {
        return ERecordTooLarge(platform::FormatText(texts::RecordTooLarge, archiveName.c_str(),
                                                    static_cast<long long>(MaxRecordSize)));
    };
    // Read failures inside the archive surface as EReadError through RaiseReadError.
    TTarArchive archive(archiveStream, RaiseReadError);
    TTarDirRec member;
    while (archive.FindNext(member)) {
        if (!IsRecordMemberName(member.Name))
            continue;
        // Both the stored member and what it unpacks to are held whole, so both are bounded.
        if (member.Size > MaxRecordSize)
            throw tooLarge();
        platform::TMemoryStream data;
        archive.ReadToStream(data);
        data.SetPosition(0);
        const std::unique_ptr<platform::TMemoryStream> payload = DecipherMember(data, FPassphrase);
        const auto content = std::make_unique<platform::TStringStream>();
        UnpackMarkedPayload(*payload, [&](std::string_view piece) {
            // The running total is checked before each append, so the unpacked text stays within
            // MaxRecordSize however the pieces are split.
            if (content->Memory().size() + piece.size() > static_cast<size_t>(MaxRecordSize))
                throw tooLarge();
            content->Memory().append(piece);
        });
        content->SetPosition(0);
        const TAdvXMLPtr root(new TAdvXML(nullptr));
        root->LoadFromStream(*content);
        // The first tmp.xml member decides the record, and any later one is never read.
        return {ChildValue(*root, "SerialNo"), ChildValue(*root, "company"),
                ChildValue(*root, "CompanyAddress")};
    }
    // An archive without a tmp.xml member gives a record whose three values are all none.
    return {};
}

void TRegistrationReader::ReadRegistration(const std::string& ArchivePath,
                                           TSubItems& SubItems) const {
    TRegistration record;
    {
        platform::TFileStream archiveFile(ArchivePath,
                                          platform::fmOpenRead | platform::fmShareExclusive);
        record = ReadRecord(archiveFile, ArchivePath);
    }
    // A missing value leaves the sub-item's earlier text in place rather than clearing it.
    if (record.SerialNo)
        SubItems.SetStrings(siSerialNo, *record.SerialNo);
    if (record.Company)
        SubItems.SetStrings(siCompany, *record.Company);
    if (record.CompanyAddress)
        SubItems.SetStrings(siCompanyAddress, *record.CompanyAddress);
}

} // namespace checker
