// Real Firebird databases for the checker's tests and benchmark: made through the client library
// by the embedded engine in temporary folders, readable by a local server too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace checker::testing {

// The client library the tests load (the setting's default).
inline constexpr const char* ClientLibrary = "libfbclient.so.2";
inline constexpr const char* LoginUser = "f831x";
inline constexpr const char* LoginPassword = "vermil";

// A temporary folder that the server's own user can enter; removed with everything in it.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

// Creates the database file `hostPath`, owned by LoginUser, holding table LINK (LINKID INTEGER)
// with `ids` (or no table at all when `withLinkTable` is false). The file is left readable and
// writable for a local server.
void CreateLinkDatabase(const std::string& hostPath, const std::vector<int32_t>& ids,
                        bool withLinkTable = true);

// True when a Firebird server accepts TCP connections on 127.0.0.1:3050.
bool ServerAcceptsConnections();

// A TCP port on 127.0.0.1 on which nothing listens.
int UnusedPort();

} // namespace checker::testing
