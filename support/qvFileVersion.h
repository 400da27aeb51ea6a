// Reads the fixed file version of an executable: major, minor and release as a dotted text, and
// the build number apart from it.
#pragma once

#include <cstdint>
#include <string>

class TqvFileVersion {
public:
    TqvFileVersion() = default;

    // Reads the version of the file named by a Windows path. True when it was read; false when the
    // file is missing, unreadable or carries no version block, and then the reader is cleared, so
    // no values of an earlier read stay behind.
    bool ReadFromFile(const std::string& FileName);
    void Clear();

    // The raw read behind ReadFromFile: stores each number only where a pointer is passed and
    // touches no field of a reader.
    static bool GetVersionNumbers(const std::string& FileName, uint16_t* Major = nullptr,
                                  uint16_t* Minor = nullptr, uint16_t* Release = nullptr,
                                  uint16_t* Build = nullptr);

    // " - 2.1.0 (108)", which the main windows append to their captions.
    std::string CaptionSuffix() const;
    // "2.1.0.108", the client program's version as it is listed and compared.
    std::string FourPartVersion() const;

    // Read directly by the users after a successful ReadFromFile.
    std::string FVersion; // "major.minor.release"; never holds the build number
    int32_t FMajor = 0;
    int32_t FMinor = 0;
    int32_t FRelease = 0;
    int32_t FBuild = 0;
};
