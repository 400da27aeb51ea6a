#include "installer/uRunning.h"

#include "platform/Exceptions.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <filesystem>

namespace installer {

platform::TFileMapping hRunningMap;
platform::TMappedView pRunningView;
platform::TFolderLock hPackageFolderLock;

namespace {

std::vector<std::string> gArguments;

constexpr uint32_t NoWindow = 0;

// The file name part of the program's own path; the host name when it lies on no drive, since
// the guard must decide before anything could show that error.
std::string OwnProgramFileName() {
    try {
        return platform::ExtractFileName(platform::ModuleFileName());
    } catch (const platform::Exception&) {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
    }
}

// The host folder of the program's own file, which the kernel names whatever the drive map says.
std::string OwnProgramHostFolder() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}

// What a second copy tells the running one before it ends: message 1, then the LinkID of the ini
// file that its first argument names.
void PostToRunningCopy(uint32_t window) {
    const int32_t linkId = gArguments.empty() ? -1 : ReadLinkId(gArguments.front());
    platform::PostMessage(window, 1, 0, 0);
    platform::PostMessage(window, WM_LINKID, 0, linkId);
}

} // namespace

void SetRunningArguments(std::vector<std::string> args) {
    gArguments = std::move(args);
}

int32_t ReadLinkId(const std::string& iniFile) {
    try {
        const std::string path =
            platform::StartsWith(iniFile, "/") ? platform::WindowsPathForHost(iniFile) : iniFile;
        return platform::TIniFile(path).ReadInteger("GENERAL", "LinkID", -1);
    } catch (const std::exception&) {
        return -1;
    }
}

bool IsAlreadyRunning(const std::string& Name) {
    const std::string name = platform::ReplaceAll(Name, "\\", "_");
    hRunningMap = platform::TFileMapping::Create(name, RunningBlockSize);
    if (!hRunningMap.AlreadyExists()) {
        pRunningView = hRunningMap.MapView(true, RunningBlockSize);
        return false;
    }
    hRunningMap = platform::TFileMapping::Open(name, false);
    pRunningView = hRunningMap.MapView(false, RunningBlockSize);
    // A block that could not be read names no window; the messages then go to handle 0 too.
    const uint32_t window = pRunningView.IsValid() ? pRunningView.ReadUInt32(0) : NoWindow;
    PostToRunningCopy(window);
    return true;
}

bool IsPackageFolderTaken(const std::string& hostFolder) {
    if (hPackageFolderLock.Take(hostFolder) != platform::TFolderLock::flHeldByAnother)
        return false;
    // The running copy lives in another session, so no block of ours names its window.
    PostToRunningCopy(NoWindow);
    return true;
}

TRunningUnit::TRunningUnit(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(platform::Utf8ToCp1250(argv[i]));
    SetRunningArguments(std::move(args));
    FAnotherCopyRuns =
        IsAlreadyRunning(OwnProgramFileName()) || IsPackageFolderTaken(OwnProgramHostFolder());
}

TRunningUnit::~TRunningUnit() {
    hPackageFolderLock.Release();
    pRunningView.Unmap();
    hRunningMap.Close();
}

} // namespace installer
