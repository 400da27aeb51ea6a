// A workstation of its own for each test: drive C: is a fresh temporary folder (mapped through a
// settings file that VELTRIX_CONFIG names), holding the installation C:\Veltrix\ with its package
// folder C:\Veltrix\VNP\ and, on request, the stand-in client program.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltrixtest {
class TDriveSettings;
}

namespace installertest {

namespace fs = std::filesystem;

inline constexpr char InstallDir[] = "C:\\Veltrix\\";
inline constexpr char PackageDir[] = "C:\\Veltrix\\VNP\\";
inline constexpr char ClientExe[] = "C:\\Veltrix\\veltrixcli.exe";

class TWorkstation {
public:
    // `settings`: further lines for the settings file's section, e.g. "PackagePassphrase=x\n".
    explicit TWorkstation(const std::string& settings = "");
    ~TWorkstation();
    TWorkstation(const TWorkstation&) = delete;
    TWorkstation& operator=(const TWorkstation&) = delete;

    // The host path of a Windows path on drive C: ("C:\Veltrix\VNP\a.tar").
    fs::path Host(std::string_view windowsPath) const;
    const fs::path& Root() const { return FRoot; }
    const fs::path& SettingsFile() const { return FSettings; }

    // The stand-in client as C:\Veltrix\veltrixcli.exe, stamped with a version ("2.1.0.108").
    void InstallClient(const std::string& version);
    // The stand-in client's control file (its lines, "[Control]" added in front).
    void ControlClient(const std::string& lines);
    // The lines the stand-in client logged, with the host folder of drive C: shown as "C:".
    std::vector<std::string> ClientLog() const;
    // VeltrixMetaData.xml in the installation folder, naming `baseFolder` for its settings.
    void WriteMetadata(const std::string& baseFolder);

    // Whole files, by Windows path on drive C:.
    void Write(std::string_view windowsPath, std::string_view bytes) const;
    std::string Read(std::string_view windowsPath) const;
    bool Exists(std::string_view windowsPath) const;
    // The names in a folder, sorted; "" for none.
    std::vector<std::string> List(std::string_view windowsFolder) const;

private:
    fs::path FBase;
    fs::path FRoot;
    fs::path FSettings;
    std::unique_ptr<veltrixtest::TDriveSettings> FDrives;
};

// Makes a Windows folder the process's current directory while it lives.
class TCurrentDirectory {
public:
    explicit TCurrentDirectory(const std::string& windowsFolder);
    ~TCurrentDirectory();
    TCurrentDirectory(const TCurrentDirectory&) = delete;
    TCurrentDirectory& operator=(const TCurrentDirectory&) = delete;

private:
    fs::path FPrevious;
};

// The stand-in client program the build made.
fs::path StandInClient();

} // namespace installertest
