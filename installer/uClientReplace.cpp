#include "installer/uClientReplace.h"

#include "installer/Texts.h"
#include "installer/uPackageArchive.h"
#include "platform/ConfinedFile.h"
#include "platform/Exceptions.h"
#include "platform/HostFiles.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/ReplacingFile.h"
#include "platform/Text.h"
#include "support/uEncipheredMember.h"
#include "support/uMarkedPayload.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace installer {

namespace {

constexpr char ClientMemberName[] = "Veltrixcli.exe";

// A deciphered member on disk while it is unpacked: an unnamed file in the package's folder,
// gone with its descriptor, so a member of any size never has to fit in memory and nothing is
// left behind by a run that is killed.
class TScratchStream : public platform::TStream {
public:
    // `folder` names the scratch file's folder in errors.
    TScratchStream(const std::string& hostFolder, std::string folder) : FFolder(std::move(folder)) {
        FHandle = ::open(hostFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (FHandle < 0) {
            // Not every file system has unnamed files: a named one, removed at once.
            std::string name = hostFolder + "/" + platform::ReplacementTemporaryTemplate;
            FHandle = ::mkostemp(name.data(), O_CLOEXEC);
            if (FHandle >= 0)
                ::unlink(name.c_str());
        }
        if (FHandle < 0)
            throw platform::EFCreateError(platform::FileCreateErrorText(FFolder));
    }
    ~TScratchStream() override { ::close(FHandle); }

    int Handle() const { return FHandle; }

    int64_t Read(void* buffer, int64_t count) override {
        ssize_t got;
        do
            got = ::read(FHandle, buffer, static_cast<size_t>(count));
        while (got < 0 && errno == EINTR);
        if (got < 0)
            throw platform::EReadError("Stream read error");
        return got;
    }
    int64_t Write(const void* buffer, int64_t count) override {
        if (!platform::WriteAll(FHandle, std::string_view(static_cast<const char*>(buffer),
                                                          static_cast<size_t>(count))))
            throw platform::EWriteError(platform::WriteErrorText(FFolder, errno));
        return count;
    }
    int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override {
        const int whence = origin == platform::TSeekOrigin::soBeginning ? SEEK_SET
                           : origin == platform::TSeekOrigin::soEnd     ? SEEK_END
                                                                        : SEEK_CUR;
        const off_t at = ::lseek(FHandle, offset, whence);
        if (at < 0)
            throw platform::EReadError("Stream read error");
        return at;
    }
    void SetSize(int64_t size) override {
        if (::ftruncate(FHandle, size) != 0)
            throw platform::EWriteError(platform::WriteErrorText(FFolder, errno));
    }

private:
    std::string FFolder;
    int FHandle = -1;
};

std::string HostFolderOf(const std::string& fileName) {
    const std::string host = platform::HostPathForFile(platform::ExpandFileName(fileName));
    const size_t slash = host.rfind('/');
    return slash == std::string::npos ? std::string(".")
                                      : host.substr(0, std::max<size_t>(slash, 1));
}

constexpr auto ClientReleasePoll = std::chrono::milliseconds(50);

// Wine runs a Windows client from a mapping of its file, which writing over it would tear; only a
// native program makes the kernel refuse the write, so look for the others first.
void RefuseClientInUse(const std::string& clientExe, const TClientReleaseWait& wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait.Grace;
    while (platform::IsFileInUseByAnotherProcess(clientExe)) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw platform::EFCreateError(platform::FileCreateErrorText(clientExe));
        if (wait.StillHeld)
            wait.StillHeld();
        std::this_thread::sleep_for(ClientReleasePoll);
    }
}

} // namespace

void ReplaceClientFromPackage(const std::string& packageName, const std::string& clientExe,
                              std::string_view passphrase, const TClientReleaseWait& wait) {
    TPackageArchive package(packageName);
    const std::string scratchFolder = HostFolderOf(packageName);
    TTarDirRec member;
    while (package.FindNext(member)) {
        if (member.Size == 0)
            continue;
        TScratchStream payload(scratchFolder,
                               platform::ExtractFilePath(platform::ExpandFileName(packageName)));
        // The deciphered payload is as large as the member claims, holes and all.
        if (!platform::HasRoomFor(payload.Handle(), member.Size))
            throw platform::EFCreateError(texts::MemberTooLarge + member.Name + " (" + packageName +
                                          ")");
        TMemberDecipher decipher(passphrase, [&](std::string_view plain) {
            payload.WriteBuffer(plain.data(), static_cast<int64_t>(plain.size()));
        });
        package.ReadData([&](std::string_view piece) { decipher.Feed(piece); },
                         [&](int64_t length) { decipher.FeedZeros(length); });
        if (platform::SameTextLocale(member.Name, ClientMemberName)) {
            RefuseClientInUse(clientExe, wait);
            platform::TReplacingFile client(clientExe);
            UnpackMarkedPayload(payload, [&](std::string_view piece) { client.Write(piece); });
            client.Commit(true);
            return;
        }
        // Members before the client program are unpacked too, so a damaged one fails the run.
        UnpackMarkedPayload(payload, [](std::string_view) {});
    }
}

} // namespace installer
