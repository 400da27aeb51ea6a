#include "checker/uDatabaseName.h"

#include "checker/Texts.h"
#include "checker/uFirebirdClient.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace checker {

namespace {

// A colon after a single letter is a drive ("C:\data\veltrix.fdb", "C:veltrix.fdb"); after two or
// more characters it ends a server's host name, as the client library reads such names.
bool NamesServer(const std::string& name) {
    const auto colon = name.find(':');
    return colon != std::string::npos && colon >= 2;
}

} // namespace

TDatabaseTarget ResolveDatabaseName(const std::string& databaseName) {
    if (databaseName.empty())
        throw EIBError(texts::DatabaseNameMissing);
    TDatabaseTarget target;
    if (NamesServer(databaseName)) {
        target.ClientName = platform::Cp1250ToUtf8(databaseName);
        return target;
    }
    target.Embedded = true;
    try {
        target.ClientName = platform::HostPathForFile(platform::ExpandFileName(databaseName));
    } catch (const platform::Exception& e) {
        // A path on no mapped drive, or a UNC path: there is no file to open.
        throw EIBError(e.Message());
    }
    return target;
}

} // namespace checker
