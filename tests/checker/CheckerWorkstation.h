// The workstation of a checker test: the test workstation with what the checker meets there. The
// user's documents folder is D:\Users\me\Documents: HOME points at its parent and the XDG
// variables at nothing of the host user's, so the host's own folders play no part. The checker's
// folder C:\VeltrixCheck\ holds a program file of version 1.0.0.56 (on a workstation with drive
// C:), and the test lays out the manifest, the notes page and installations.
#pragma once

#include "testbed/workstation/uWorkstation.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/TestWorkstation.h"

#include <optional>
#include <string>

namespace veltrixtest {

class TCheckerWorkstation : public TTestWorkstation {
public:
    static constexpr const char* CheckerFolder = "C:\\VeltrixCheck\\";
    static constexpr const char* CheckerProgram = "C:\\VeltrixCheck\\veltrixcheck.exe";
    static constexpr const char* DocumentsFolder = "D:\\Users\\me\\Documents";

    // `driveLetters` include D:, which holds the documents folder.
    explicit TCheckerWorkstation(const std::string& driveLetters = "CD");

    // An installation: server settings naming no database, a registration record and, when a
    // version is given, the client program.
    void AddInstallation(const std::string& folder, std::optional<testbed::TVersionNumbers> client,
                         const testbed::TRegistrationRecord& record) const;
    // The manifest and the notes page beside the checker; none removes the file.
    void WriteManifest(const std::optional<std::string>& xml) const;
    void WriteNotesPage(const std::optional<std::string>& html) const;
    // HOME moved to a folder that lies on no drive, so no documents folder can be had.
    void MoveHomeOffTheDrives() const;

private:
    TScopedEnv FHome;
    TScopedEnv FConfigHome;
    TScopedEnv FDocuments;
};

} // namespace veltrixtest
