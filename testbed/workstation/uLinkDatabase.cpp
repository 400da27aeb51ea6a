#include "testbed/workstation/uLinkDatabase.h"

#include "platform/StopSignals.h"

#include <ibase.h>

#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>

namespace testbed {
namespace {

std::string StatusText(const ISC_STATUS* status) {
    std::string text;
    char line[512];
    const ISC_STATUS* cursor = status;
    while (fb_interpret(line, sizeof line, &cursor) > 0) {
        if (!text.empty())
            text += "; ";
        text += line;
    }
    return text;
}

void Check(const ISC_STATUS* status, const std::string& what) {
    if (status[0] == 1 && status[1] != 0)
        throw std::runtime_error(what + ": " + StatusText(status));
}

// One attachment, detached on every path.
class TAttachment {
public:
    TAttachment(const std::string& hostPath, const std::string& owner) {
        // The embedded engine trusts the operating system user; the name makes the owner, who
        // may read every table without grants.
        const std::string sql = "CREATE DATABASE '" + Quoted(hostPath) + "' USER '" +
                                Quoted(owner) + "' PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1250";
        isc_tr_handle none = 0;
        {
            // The client library takes SIGTERM and SIGINT for itself at its first attach and
            // then only shuts its engine down: the program's own actions stay in force.
            const platform::TKeepStopSignals keep;
            isc_dsql_execute_immediate(FStatus, &FHandle, &none, 0, sql.c_str(), 3, nullptr);
        }
        Check(FStatus, "CREATE DATABASE " + hostPath);
    }
    ~TAttachment() {
        if (FHandle)
            isc_detach_database(FStatus, &FHandle);
    }
    TAttachment(const TAttachment&) = delete;
    TAttachment& operator=(const TAttachment&) = delete;

    // Runs one statement in a transaction of its own and commits it.
    void Execute(const std::string& sql) {
        isc_tr_handle transaction = 0;
        isc_start_transaction(FStatus, &transaction, 1, &FHandle, 0, nullptr);
        Check(FStatus, "start transaction");
        isc_dsql_execute_immediate(FStatus, &FHandle, &transaction, 0, sql.c_str(), 3, nullptr);
        if (FStatus[0] == 1 && FStatus[1] != 0) {
            const std::string failure = StatusText(FStatus);
            isc_rollback_transaction(FStatus, &transaction);
            throw std::runtime_error(sql + ": " + failure);
        }
        isc_commit_transaction(FStatus, &transaction);
        Check(FStatus, "commit");
    }

private:
    static std::string Quoted(const std::string& text) {
        std::string quoted;
        for (char c : text) {
            quoted += c;
            if (c == '\'')
                quoted += '\'';
        }
        return quoted;
    }

    ISC_STATUS_ARRAY FStatus{};
    isc_db_handle FHandle = 0;
};

// Makes the database and runs `statements` in it, each in a transaction of its own.
void CreateDatabase(const std::string& hostPath, const std::string& owner,
                    const std::vector<std::string>& statements) {
    if (std::filesystem::exists(hostPath))
        throw std::runtime_error("database exists: " + hostPath);
    // A stop signal takes effect once the database stands whole in its place and the scratch
    // folder is gone.
    const platform::THoldStopSignals hold;
    // The engine takes the file name of CREATE DATABASE in the system's character set, which
    // cannot hold every folder name of a workstation: the file is made under a plain name and
    // moved into place (the file does not record its own path).
    char scratch[] = "/tmp/veltrix-database-XXXXXX";
    if (!mkdtemp(scratch))
        throw std::runtime_error("cannot make a scratch folder for " + hostPath);
    const std::filesystem::path made = std::filesystem::path(scratch) / "LINK.FDB";
    try {
        {
            TAttachment database(made.string(), owner);
            for (const std::string& statement : statements)
                database.Execute(statement);
        }
        std::filesystem::copy_file(made, hostPath);
    } catch (...) {
        std::filesystem::remove_all(scratch);
        throw;
    }
    std::filesystem::remove_all(scratch);
    chmod(hostPath.c_str(), 0666);
}

} // namespace

void CreateLinkDatabase(const std::string& hostPath, const std::vector<int32_t>& ids,
                        const std::string& owner) {
    std::vector<std::string> statements{"CREATE TABLE LINK (LINKID INTEGER)"};
    for (int32_t id : ids)
        statements.push_back("INSERT INTO LINK (LINKID) VALUES (" + std::to_string(id) + ")");
    CreateDatabase(hostPath, owner, statements);
}

void CreateDatabaseWithoutLinkTable(const std::string& hostPath, const std::string& owner) {
    CreateDatabase(hostPath, owner, {});
}

} // namespace testbed
