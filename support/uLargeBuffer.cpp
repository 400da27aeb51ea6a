/*
 * Grows std::string buffers that hold large content. Reservations under 4 MiB go straight to
 * reserve. Larger ones get a fresh buffer, advised for large pages before the old content is
 * copied in. AppendLarge at least doubles capacity, and makes it at least 1 MiB, then copies the
 * new bytes with non-temporal SSE2 stores where they are available.
 */
#include "support/uLargeBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kLargeBufferSize = size_t{4} << 20;
constexpr size_t kFirstGrowth = size_t{1} << 20;

// Advice only: where the system has no large pages nothing changes.
void AdviseLargePages(char* data, size_t size) {
    const auto begin = reinterpret_cast<uintptr_t>(data);
    // The start is rounded up and the end rounded down to 2 MiB, so only whole large pages inside
    // the buffer are advised: a 4 MiB buffer starting 1 MiB past a boundary advises just the page
    // 2 to 4 MiB past it.
    const uintptr_t first = (begin + kLargePage - 1) & ~uintptr_t{kLargePage - 1};
    const uintptr_t last = (begin + size) & ~uintptr_t{kLargePage - 1};
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void CopyAroundCache(char* target, const char* source, size_t count) {
#if defined(__SSE2__)
    // head copies bytes until target is 16-byte aligned, as _mm_stream_si128 requires; the outer &
    // 15 makes an aligned target give 0 rather than 16.
    const size_t head = std::min(count, (16 - (reinterpret_cast<uintptr_t>(target) & 15)) & 15);
    std::memcpy(target, source, head);
    target += head;
    source += head;
    count -= head;
    for (; count >= 64; count -= 64, target += 64, source += 64) {
        const auto* from = reinterpret_cast<const __m128i*>(source);
        auto* to = reinterpret_cast<__m128i*>(target);
        const __m128i a = _mm_loadu_si128(from);
        const __m128i b = _mm_loadu_si128(from + 1);
        const __m128i c = _mm_loadu_si128(from + 2);
        const __m128i d = _mm_loadu_si128(from + 3);
        _mm_stream_si128(to, a);
        _mm_stream_si128(to + 1, b);
        _mm_stream_si128(to + 2, c);
        _mm_stream_si128(to + 3, d);
    }
    std::memcpy(target, source, count);
    // The fence orders the streamed stores before any later store to the buffer.
    _mm_sfence();
#else
    std::memcpy(target, source, count);
#endif
}

} // namespace

void ReserveLarge(std::string& text, size_t capacity) {
    if (capacity <= text.capacity())
        return;
    if (capacity < kLargeBufferSize) {
        text.reserve(capacity);
        return;
    }
    // A fresh buffer is advised before its first touch, which the copy of the old content is.
    std::string bigger;
    bigger.reserve(capacity);
    AdviseLargePages(bigger.data(), bigger.capacity());
    bigger.assign(text);
    text.swap(bigger);
}

void AppendLarge(std::string& text, const char* bytes, size_t count) {
    const size_t used = text.size();
    if (count > text.capacity() - used)
        ReserveLarge(text, std::max({used + count, 2 * text.capacity(), kFirstGrowth}));
    text.resize(used + count);
    CopyAroundCache(text.data() + used, bytes, count);
}
