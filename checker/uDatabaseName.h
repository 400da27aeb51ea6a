// Where a database name of an installation's server settings leads: a local Windows path is a
// file on one of the mapped drives, opened by the embedded engine; "host:path" (a host name of
// two or more characters before the first colon, "host/port:path" included) is handed to a
// Firebird server over TCP unchanged.
#pragma once

#include <string>

namespace checker {

struct TDatabaseTarget {
    bool Embedded = false;
    // The name as the client library takes it, in UTF-8: the host file for an embedded database,
    // the "host:path" text for a server.
    std::string ClientName;
};

// A local path is made absolute against the current directory (GetFullPathNameA's rules) and
// mapped through the drive map. Raises EIBError for an empty name and for a local path that no
// mapped drive holds (UNC paths included), with the drive map's message.
TDatabaseTarget ResolveDatabaseName(const std::string& databaseName);

} // namespace checker
