// A drive-mapped workstation for the command tests: drives C and D are fresh host folders, the
// settings file is the test's own, boxes are recorded and the shell records what it would open.
#pragma once

#include "platform/Processes.h"
#include "tests/common/DriveSettings.h"
#include "tests/common/RecordingDialogs.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class RecordingShell : public platform::IShell {
public:
    RecordingShell() { platform::SetShell(this); }
    ~RecordingShell() override { platform::SetShell(nullptr); }
    bool Open(const std::string& pathOrFile, const std::string& workingDir) override {
        Opened.emplace_back(pathOrFile, workingDir);
        return true;
    }
    std::vector<std::pair<std::string, std::string>> Opened;
};

class CommandsWorkstation {
public:
    // `extraSettings`: further "name=value" lines of section Settings. Drives C and D exist
    // unless `withDriveC` is false.
    explicit CommandsWorkstation(const std::string& extraSettings = "", bool withDriveC = true);
    ~CommandsWorkstation();
    CommandsWorkstation(const CommandsWorkstation&) = delete;
    CommandsWorkstation& operator=(const CommandsWorkstation&) = delete;

    // The host folder that holds the drives and the settings file.
    const std::string& Root() const { return FRoot; }
    std::string Host(const std::string& windowsPath) const;

    // Files and folders by Windows path; folders of a written file are made as needed.
    void WriteFile(const std::string& windowsPath, const std::string& content) const;
    std::string ReadFile(const std::string& windowsPath) const;
    bool Exists(const std::string& windowsPath) const;
    void MakeFolder(const std::string& windowsPath) const;
    void SetReadOnly(const std::string& windowsPath, bool readOnly) const;
    bool IsReadOnly(const std::string& windowsPath) const;
    // The names in a folder, sorted, hidden ones included.
    std::vector<std::string> Names(const std::string& windowsFolder) const;

    // The user's documents folder, D:\Users\me\Documents (HOME points at its parent).
    static constexpr const char* DocumentsFolder = "D:\\Users\\me\\Documents";
    // HOME moved to a folder that lies on no drive, so no documents folder can be had.
    void MoveHomeOffTheDrives() const;

    veltrixtest::TRecordingDialogs Boxes;
    RecordingShell Shell;

private:
    std::string FRoot;
    std::vector<std::unique_ptr<veltrixtest::TScopedEnv>> FEnvironment;
    std::unique_ptr<veltrixtest::TDriveSettings> FSettings;
};
