/*
 * Loads a Firebird client shared library with dlopen and resolves the fifteen entry points the
 * database components call into a TFirebirdApi table. Load keeps one client per library name in a
 * static map guarded by a mutex, so later calls with that name reuse it; a failed load stores
 * nothing, and the next call tries again.
 */
#include "checker/uFirebirdClient.h"

#include "checker/Texts.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace checker {

namespace {

template <typename Entry>
void Resolve(void* handle, const std::string& library, const char* name, Entry& entry) {
    // A null symbol raises ClientEntryMissing, naming the library and the entry point.
    entry = reinterpret_cast<Entry>(::dlsym(handle, name));
    if (entry == nullptr)
        throw EIBError(platform::FormatText(texts::ClientEntryMissing, library.c_str(), name));
}

} // namespace

TFirebirdClient::TFirebirdClient(const std::string& libraryName, void* handle) {
    const std::string& n = libraryName;
    Resolve(handle, n, "isc_attach_database", FApi.attach_database);
    Resolve(handle, n, "isc_detach_database", FApi.detach_database);
    Resolve(handle, n, "isc_drop_database", FApi.drop_database);
    Resolve(handle, n, "isc_start_transaction", FApi.start_transaction);
    Resolve(handle, n, "isc_commit_transaction", FApi.commit_transaction);
    Resolve(handle, n, "isc_rollback_transaction", FApi.rollback_transaction);
    Resolve(handle, n, "isc_dsql_allocate_statement", FApi.dsql_allocate_statement);
    Resolve(handle, n, "isc_dsql_prepare", FApi.dsql_prepare);
    Resolve(handle, n, "isc_dsql_describe", FApi.dsql_describe);
    Resolve(handle, n, "isc_dsql_describe_bind", FApi.dsql_describe_bind);
    Resolve(handle, n, "isc_dsql_execute", FApi.dsql_execute);
    Resolve(handle, n, "isc_dsql_execute_immediate", FApi.dsql_execute_immediate);
    Resolve(handle, n, "isc_dsql_fetch", FApi.dsql_fetch);
    Resolve(handle, n, "isc_dsql_free_statement", FApi.dsql_free_statement);
    Resolve(handle, n, "fb_interpret", FApi.interpret);
}

const TFirebirdClient& TFirebirdClient::Load(const std::string& libraryName) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<TFirebirdClient>> loaded;
    // The lock spans the look-up, dlopen and the insertion, so two threads asking for one name
    // cannot both load and store it.
    const std::lock_guard<std::mutex> lock(guard);
    if (const auto found = loaded.find(libraryName); found != loaded.end())
        return *found->second;

    void* handle = ::dlopen(libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        throw EIBError(platform::FormatText(texts::ClientLibraryMissing, libraryName.c_str(),
                                            reason != nullptr ? reason : ""));
    }
    std::unique_ptr<TFirebirdClient> client;
    try {
        client = std::make_unique<TFirebirdClient>(libraryName, handle);
    } catch (...) {
        // A library without the entry points is not a client library; it may be unloaded.
        ::dlclose(handle);
        throw;
    }
    // A client is stored only after every entry point resolved, and the static map is never
    // erased, so the returned reference stays valid for the rest of the process.
    return *(loaded[libraryName] = std::move(client));
}

std::string TFirebirdClient::ErrorText(const ISC_STATUS* status) const {
    std::string text;
    char line[1024];
    const ISC_STATUS* cursor = status;
    // fb_interpret writes one message per call and moves the cursor on, returning 0 at the
    // vector's end: messages "a" and "b" give "a; b", and no message at all gives DatabaseFailed.
    while (FApi.interpret(line, sizeof line, &cursor) > 0) {
        if (!text.empty())
            text += "; ";
        text += line;
    }
    return text.empty() ? std::string(texts::DatabaseFailed) : text;
}

void TFirebirdClient::Check(const ISC_STATUS* status) const {
    if (StatusFailed(status))
        throw EIBError(ErrorText(status));
}

} // namespace checker
