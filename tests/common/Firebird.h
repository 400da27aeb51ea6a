// Firebird for the checker's tests and benchmarks: the client library and login they use, and
// what they ask of the local server. The databases themselves are made by the testbed
// (testbed/workstation/uLinkDatabase.h), in a folder the server's own user can enter
// (TTemporaryFolder with `enterableByOthers`).
#pragma once

namespace veltrixtest {

// The client library the tests load (the setting's default), and the checker's login.
inline constexpr const char* FirebirdClientLibrary = "libfbclient.so.2";
inline constexpr const char* LoginUser = "f831x";
inline constexpr const char* LoginPassword = "vermil";

// True when a Firebird server accepts TCP connections on 127.0.0.1:3050.
bool ServerAcceptsConnections();

} // namespace veltrixtest
