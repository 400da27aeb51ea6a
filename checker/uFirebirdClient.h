// The Firebird client library, loaded at run time by its file name (setting
// DatabaseClientLibrary), so the checker starts and evaluates manifests on a machine without it:
// a missing library is only an error of the manifest entries that need the database.
#pragma once

#include "platform/Exceptions.h"

#include <ibase.h>

#include <string>

namespace checker {

// Every failure of the database components: a missing library, a missing name, a refused login,
// an unreachable server, a failing statement. The message is the client library's own text (it
// never holds the password).
class EIBError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// The entry points the suite calls, resolved from the loaded library.
struct TFirebirdApi {
    decltype(&isc_attach_database) attach_database = nullptr;
    decltype(&isc_detach_database) detach_database = nullptr;
    decltype(&isc_drop_database) drop_database = nullptr;
    decltype(&isc_start_transaction) start_transaction = nullptr;
    decltype(&isc_commit_transaction) commit_transaction = nullptr;
    decltype(&isc_rollback_transaction) rollback_transaction = nullptr;
    decltype(&isc_dsql_allocate_statement) dsql_allocate_statement = nullptr;
    decltype(&isc_dsql_prepare) dsql_prepare = nullptr;
    decltype(&isc_dsql_describe) dsql_describe = nullptr;
    decltype(&isc_dsql_describe_bind) dsql_describe_bind = nullptr;
    decltype(&isc_dsql_execute) dsql_execute = nullptr;
    decltype(&isc_dsql_execute_immediate) dsql_execute_immediate = nullptr;
    decltype(&isc_dsql_fetch) dsql_fetch = nullptr;
    decltype(&isc_dsql_free_statement) dsql_free_statement = nullptr;
    decltype(&fb_interpret) interpret = nullptr;
};

class TFirebirdClient {
public:
    // The library of that name (a bare name is searched like any shared library, a name with a
    // "/" is a host file), loaded on first use and kept for the rest of the process: the library
    // starts threads and registers exit handlers of its own, so it is never unloaded. Raises
    // EIBError when the library or one of its entry points is missing; a later call tries again.
    static const TFirebirdClient& Load(const std::string& libraryName);

    const TFirebirdApi& Api() const { return FApi; }

    // Raises EIBError with the library's text when the status vector holds an error.
    void Check(const ISC_STATUS* status) const;
    // The library's text for a status vector, its lines joined by "; ".
    std::string ErrorText(const ISC_STATUS* status) const;

    TFirebirdClient(const std::string& libraryName, void* handle);
    TFirebirdClient(const TFirebirdClient&) = delete;
    TFirebirdClient& operator=(const TFirebirdClient&) = delete;

private:
    TFirebirdApi FApi;
};

// True when a status vector reports an error.
inline bool StatusFailed(const ISC_STATUS* status) {
    return status[0] == 1 && status[1] != 0;
}

} // namespace checker
