// Installation databases for the sample workstation and the tests: a Firebird database file, made
// by the embedded engine (no server needed), holding table LINK with the given ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testbed {

// Creates the database file at a host path (replacing none: an existing file is an error),
// character set WIN1250, owned by `owner` (the checker's login, so it may read LINK), with
// table LINK (LINKID INTEGER) holding `ids`. The file is made
// readable and writable by everyone, so a Firebird server running as its own user can open it
// too. Throws std::runtime_error with the engine's text on failure.
void CreateLinkDatabase(const std::string& hostPath, const std::vector<int32_t>& ids,
                        const std::string& owner = "f831x");
// The same database without table LINK.
void CreateDatabaseWithoutLinkTable(const std::string& hostPath,
                                    const std::string& owner = "f831x");

} // namespace testbed
