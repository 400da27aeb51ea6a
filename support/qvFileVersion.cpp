/*
 * Turns a Windows path into the four version numbers of an executable and keeps them as a dotted
 * text plus a separate build number. GetVersionNumbers maps the path to a host file, opens it and
 * takes the two fixed version words. ReadFromFile fills the fields from that read or clears them,
 * and the two text methods build on whatever it left.
 */
#include "support/qvFileVersion.h"

#include "platform/Exceptions.h"
#include "platform/Paths.h"
#include "support/qvFileVersionImage.h"

bool TqvFileVersion::GetVersionNumbers(const std::string& FileName, uint16_t* Major,
                                       uint16_t* Minor, uint16_t* Release, uint16_t* Build) {
    std::string hostPath;
    try {
        hostPath = platform::HostPathForFile(FileName);
    } catch (const platform::Exception&) {
        return false; // on no mapped drive: there is no such file
    }
    const TImageFile image(hostPath);
    if (!image.IsOpen())
        return false;
    const auto version = ReadFixedFileVersion(image);
    if (!version)
        return false;
    // The high half of FileVersionMS is the major number and its low half the minor; FileVersionLS
    // splits the same way into release and build, so 0x00020001 and 0x0000006C give 2, 1, 0 and
    // 108.
    if (Major)
        *Major = static_cast<uint16_t>(version->FileVersionMS >> 16);
    if (Minor)
        *Minor = static_cast<uint16_t>(version->FileVersionMS & 0xFFFF);
    if (Release)
        *Release = static_cast<uint16_t>(version->FileVersionLS >> 16);
    if (Build)
        *Build = static_cast<uint16_t>(version->FileVersionLS & 0xFFFF);
    return true;
}

bool TqvFileVersion::ReadFromFile(const std::string& FileName) {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t release = 0;
    uint16_t build = 0;
    if (!GetVersionNumbers(FileName, &major, &minor, &release, &build)) {
        Clear();
        return false;
    }
    FMajor = major;
    FMinor = minor;
    FRelease = release;
    FBuild = build;
    FVersion =
        std::to_string(FMajor) + "." + std::to_string(FMinor) + "." + std::to_string(FRelease);
    return true;
}

void TqvFileVersion::Clear() {
    FVersion.clear();
    FMajor = FMinor = FRelease = FBuild = 0;
}

std::string TqvFileVersion::CaptionSuffix() const {
    return " - " + FVersion + " (" + std::to_string(FBuild) + ")";
}

std::string TqvFileVersion::FourPartVersion() const {
    return FVersion + "." + std::to_string(FBuild);
}
