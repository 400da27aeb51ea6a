// A workstation of its own for each window or search test: drive folders under a temporary
// root, the settings file that maps them (VELTRIX_CONFIG for the test's duration), and the
// checker's folder C:\VeltrixCheck\ with a program file of version 1.0.0.56.
#pragma once

#include "testbed/workstation/uWorkstation.h"

#include <optional>
#include <string>

namespace checker::testing {

inline constexpr const char* CheckerProgram = "C:\\VeltrixCheck\\veltrixcheck.exe";
inline constexpr const char* CheckerFolder = "C:\\VeltrixCheck\\";

class TTestWorkstation {
public:
    explicit TTestWorkstation(const std::string& driveLetters = "CD");
    ~TTestWorkstation();
    TTestWorkstation(const TTestWorkstation&) = delete;
    TTestWorkstation& operator=(const TTestWorkstation&) = delete;

    const testbed::TWorkstation& Drives() const { return FWorkstation; }

    // An installation: server settings naming no database, a registration record and, when a
    // version is given, the client program.
    void AddInstallation(const std::string& folder, std::optional<testbed::TVersionNumbers> client,
                         const testbed::TRegistrationRecord& record) const;
    // The manifest and the notes page beside the checker; none removes the file.
    void WriteManifest(const std::optional<std::string>& xml) const;
    void WriteNotesPage(const std::optional<std::string>& html) const;
    void Remove(const std::string& windowsPath) const;

private:
    static std::string MakeRoot();

    std::string FPreviousConfig;
    bool FHadPreviousConfig = false;
    testbed::TWorkstation FWorkstation;
};

} // namespace checker::testing
