// Compiled into every test and benchmark program. The Firebird client keeps its character set
// converters for the life of the process, and on X the D-Bus library its connection data; in the
// sanitizer build those are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\nleak:libdbus-1.so";
}
