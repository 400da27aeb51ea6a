/*
 * Checks that a tar member's stored name stays inside the folder it is unpacked into, then writes
 * each member through a confined file that refuses paths running through links. UnpackContainer
 * checks the name, refuses folder entries and checks the room on the drive before any data is
 * read, and it commits each file only after its whole content is written. A failure therefore
 * keeps the members already committed and leaves the current one unwritten.
 */
#include "installer/uContainer.h"

#include "installer/Texts.h"
#include "installer/uPackageArchive.h"
#include "platform/ConfinedFile.h"
#include "platform/Exceptions.h"

#include <optional>

namespace installer {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Windows drops trailing dots and blanks from a path part, so ".. " climbs like "..".
bool ClimbsToParent(std::string_view part) {
    int dots = 0;
    for (const char c : part) {
        if (c == '.')
            ++dots;
        else if (c != ' ')
            return false;
    }
    // Only parts made of dots and blanks reach this point: "..", ".. " and "..." climb, while "."
    // and the empty part do not.
    return dots >= 2;
}

bool HasDrive(std::string_view name) {
    if (name.size() < 2 || name[1] != ':')
        return false;
    const char letter = name[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

} // namespace

bool IsNameInsideFolder(std::string_view storedName) {
    if (!storedName.empty() && IsSeparator(storedName.front()))
        return false;
    if (HasDrive(storedName))
        return false;
    size_t start = 0;
    // The bound includes the size so that the last part is checked too: "a/.." yields "a", then
    // ".." from start 2, and a trailing separator yields an empty part.
    while (start <= storedName.size()) {
        size_t end = start;
        while (end < storedName.size() && !IsSeparator(storedName[end]))
            ++end;
        if (ClimbsToParent(storedName.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

void UnpackContainer(const std::string& folder, const std::string& containerName) {
    TPackageArchive container(folder + containerName);
    TTarDirRec member;
    while (container.FindNext(member)) {
        if (!IsNameInsideFolder(member.Name))
            throw platform::EFCreateError(texts::MemberOutsideFolder + member.Name + " (" +
                                          containerName + ")");
        if (member.Kind == TTarDirRec::tkFolder)
            throw platform::EFCreateError(platform::FileCreateErrorText(folder + member.Name));
        // Held in an optional so that only the constructor sits inside the try, and a link in the
        // path becomes the installer's own message.
        std::optional<platform::TConfinedFile> file;
        try {
            file.emplace(folder, member.Name);
        } catch (const platform::ELinkInPathError&) {
            throw platform::EFCreateError(texts::MemberThroughLink + member.Name + " (" +
                                          containerName + ")");
        }
        // A sparse member is written as holes; what it claims must still fit the drive.
        if (!file->HasRoomFor(member.Size))
            throw platform::EFCreateError(texts::MemberTooLarge + member.Name + " (" +
                                          containerName + ")");
        container.ReadData([&](std::string_view piece) { file->Write(piece); },
                           [&](int64_t length) { file->Skip(length); });
        file->Commit();
    }
}

} // namespace installer
