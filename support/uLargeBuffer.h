// Helpers for the large in-memory buffers that members and their content are assembled in. On
// this platform first touches of fresh memory are costly, and a content stream of many
// megabytes pushes the decompressor's tables out of the cache; these keep both costs down.
#pragma once

#include <cstddef>
#include <string>

// Gives `text` room for `capacity` bytes (its content kept), asking the system to back a large
// buffer with large pages.
void ReserveLarge(std::string& text, size_t capacity);

// Appends `count` bytes to `text`, growing it geometrically through ReserveLarge; the copy goes
// around the cache, since the appended bytes are not read again soon.
void AppendLarge(std::string& text, const char* bytes, size_t count);
