/*
 * Makes real Firebird databases for the tests through the loaded client library, inside temporary
 * folders that another user can enter. A small statement runner owns one attachment and one
 * transaction handle. It releases whatever is still open when it goes out of scope.
 * CreateLinkDatabase uses it to create the file, then the table, then the rows. Two socket probes
 * report whether a server listens on the standard port and find a port where nothing does.
 */
#include "FirebirdFixture.h"

#include "checker/uFirebirdClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace checker::testing {

TTempFolder::TTempFolder() {
    // The filesystem path converts to std::string so mkdtemp can fill the XXXXXX part in place.
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrix-checker-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    FPath = pattern;
    // The server runs as its own user and must reach the databases made here.
    ::chmod(FPath.c_str(), 0755);
}

TTempFolder::~TTempFolder() {
    std::error_code ignored;
    // Removes the folder with every database in it; errors are ignored so the destructor cannot
    // throw.
    std::filesystem::remove_all(FPath, ignored);
}

namespace {

// Handles start at 0, meaning "none". The first statement, CREATE DATABASE, attaches and fills
// FDatabase, and later transactions run on that attachment.
class TScript {
public:
    explicit TScript(const TFirebirdClient& client) : FClient(client) {}

    void Run(const std::string& statement) {
        ISC_STATUS_ARRAY status{};
        // The 3 is the SQL dialect. For CREATE DATABASE FTransaction is still 0, and the new
        // attachment is written into FDatabase.
        FClient.Api().dsql_execute_immediate(status, &FDatabase, &FTransaction, 0,
                                             statement.c_str(), 3, nullptr);
        FClient.Check(status);
    }
    void Start() {
        ISC_STATUS_ARRAY status{};
        // One database in the transaction and no parameter block, so the client's default
        // transaction options apply.
        FClient.Api().start_transaction(status, &FTransaction, 1, &FDatabase, 0, nullptr);
        FClient.Check(status);
    }
    void Commit() {
        ISC_STATUS_ARRAY status{};
        // A successful commit sets FTransaction back to 0, so the destructor rolls back only a
        // transaction left open by a failed step.
        FClient.Api().commit_transaction(status, &FTransaction);
        FClient.Check(status);
    }
    // Status is not checked here. The handles are released in order: transaction first, then
    // attachment.
    ~TScript() {
        ISC_STATUS_ARRAY status{};
        if (FTransaction != 0)
            FClient.Api().rollback_transaction(status, &FTransaction);
        if (FDatabase != 0)
            FClient.Api().detach_database(status, &FDatabase);
    }

private:
    const TFirebirdClient& FClient;
    isc_db_handle FDatabase = 0;
    isc_tr_handle FTransaction = 0;
};

} // namespace

// The table is committed in its own transaction before the rows go in. Ids go in as given: {5, 12,
// 12} gives two rows for 12, since LINK has no key, and an empty list leaves the table empty.
void CreateLinkDatabase(const std::string& hostPath, const std::vector<int32_t>& ids,
                        bool withLinkTable) {
    const TFirebirdClient& client = TFirebirdClient::Load(ClientLibrary);
    {
        // The inner scope ends the attachment before the file's mode is widened.
        TScript script(client);
        script.Run("CREATE DATABASE '" + hostPath + "' USER '" + LoginUser + "' PASSWORD '" +
                   LoginPassword + "' DEFAULT CHARACTER SET WIN1250");
        if (withLinkTable) {
            script.Start();
            script.Run("CREATE TABLE LINK (LINKID INTEGER)");
            script.Commit();
            script.Start();
            for (const int32_t id : ids)
                script.Run("INSERT INTO LINK (LINKID) VALUES (" + std::to_string(id) + ")");
            script.Commit();
        }
    }
    ::chmod(hostPath.c_str(), 0666);
}

bool ServerAcceptsConnections() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(3050);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// sin_port stays 0 after zeroing, so bind lets the kernel pick a free port. getsockname reads that
// port back, and ntohs turns it into host order. The socket never listens.
int UnusedPort() {
    // A port the kernel hands out and that is closed again at once: nothing listens there.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

} // namespace checker::testing
