#include "installer/uClientReplace.h"

#include "installer/uPackageArchive.h"
#include "platform/Exceptions.h"
#include "platform/Processes.h"
#include "platform/ReplacingFile.h"
#include "platform/Text.h"
#include "support/uEncipheredMember.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr char ClientMemberName[] = "Veltrixcli.exe";

// The stored size only sizes the buffer ahead; a damaged header must not make it huge.
constexpr int64_t MaxReserve = int64_t{256} << 20;

// Wine's server lets go of a Windows program's file a moment after the program has ended, so a
// client that the run has just waited for may still look held for that long.
constexpr auto ClientReleaseGrace = std::chrono::seconds(2);
constexpr auto ClientReleasePoll = std::chrono::milliseconds(50);

// Wine runs a Windows client from a mapping of its file, which writing over it would tear; only a
// native program makes the kernel refuse the write, so look for the others first.
void RefuseClientInUse(const std::string& clientExe) {
    const auto deadline = std::chrono::steady_clock::now() + ClientReleaseGrace;
    while (platform::IsFileInUseByAnotherProcess(clientExe)) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw EFCreateError(platform::FileCreateErrorText(clientExe));
        std::this_thread::sleep_for(ClientReleasePoll);
    }
}

} // namespace

void ReplaceClientFromPackage(const std::string& packageName, const std::string& clientExe,
                              std::string_view passphrase) {
    TPackageArchive package(packageName);
    TTarDirRec member;
    while (package.FindNext(member)) {
        TMemoryStream data;
        data.Memory().reserve(static_cast<size_t>(std::clamp<int64_t>(member.Size, 0, MaxReserve)));
        package.ReadToStream(data);
        if (data.GetSize() == 0)
            continue;
        data.SetPosition(0);
        const auto content = ReadEncipheredMember(data, passphrase);
        if (platform::SameTextLocale(member.Name, ClientMemberName)) {
            RefuseClientInUse(clientExe);
            platform::ReplaceFileContent(clientExe, content->Memory(), true);
            return;
        }
    }
}
