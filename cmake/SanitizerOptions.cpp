// Linked into every program of the sanitizer build; ASAN_OPTIONS set by hand still win.
//
// The runtime's tracking of blocks that __tls_get_addr hands out guesses a block's bounds from
// the 16 bytes before it when the block starts 16 bytes into a page, and on this glibc those bytes
// are the allocator's own chunk header: the leak check then scans a made-up range and crashes.
// The Firebird client and its engine get their thread-local blocks that way. Without the tracking
// the blocks stay reachable through each thread's block table, which the check reaches from the
// thread's own area, so it finds the same leaks.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
