/*
 * Creates a uniquely named folder under the system's temporary folder and removes it with
 * everything in it at destruction. RestoreOwnerRights runs before the removal, so a test that took
 * rights away from files or folders inside still leaves nothing behind.
 */
#include "tests/common/TemporaryFolder.h"

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrixtest {

namespace fs = std::filesystem;

TTemporaryFolder::TTemporaryFolder(std::string_view purpose, bool enterableByOthers) {
    std::string pattern =
        (fs::temp_directory_path() / ("veltrix-" + std::string(purpose) + "-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so `pattern` holds the real name
    // afterwards, and it creates the folder with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder " + pattern);
    // The canonical path, so host paths the suite reports (through /proc or realpath) compare
    // equal with the ones the test builds.
    FPath = fs::canonical(pattern);
    if (enterableByOthers)
        ::chmod(FPath.c_str(), 0755);
}

TTemporaryFolder::~TTemporaryFolder() {
    // remove_all cannot list or delete inside a folder whose owner lost read, write or enter
    // rights, so the rights come back first; errors are swallowed so the destructor never throws.
    RestoreOwnerRights(FPath);
    std::error_code ignored;
    fs::remove_all(FPath, ignored);
}

void RestoreOwnerRights(const fs::path& root) {
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(root, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_symlink(ignored))
            continue;
        // A folder's rights are added before increment() descends into it, which lets the
        // iteration enter folders that were closed. Links are skipped because permissions() would
        // change the file they point to.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

} // namespace veltrixtest
