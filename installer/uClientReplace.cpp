#include "installer/uClientReplace.h"

#include "installer/uPackageArchive.h"
#include "platform/ReplacingFile.h"
#include "platform/Text.h"
#include "support/uEncipheredMember.h"

#include <algorithm>

namespace {

constexpr char ClientMemberName[] = "Veltrixcli.exe";

// The stored size only sizes the buffer ahead; a damaged header must not make it huge.
constexpr int64_t MaxReserve = int64_t{256} << 20;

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
            platform::ReplaceFileContent(clientExe, content->Memory(), true);
            return;
        }
    }
}
