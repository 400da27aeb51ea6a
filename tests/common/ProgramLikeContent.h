// Content for the payload tests and benchmarks that compresses about as well as a program file:
// deterministic bytes that mix runs, repeated text and noise, so bzip2 works on more than one
// block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veltrixtest {

inline std::string ProgramLikeContent(size_t size, uint32_t seed = 1) {
    std::string content;
    content.reserve(size);
    uint32_t state = seed;
    while (content.size() < size) {
        state = state * 1664525u + 1013904223u;
        switch (state >> 30) {
        case 0:
            content.append((state >> 8) % 64, static_cast<char>(state >> 16));
            break;
        case 1:
            content += "MOV EAX, [EBP+08]; CALL Veltrix.Update; ";
            break;
        default:
            content += static_cast<char>(state >> 12);
            content += static_cast<char>(state >> 20);
        }
    }
    content.resize(size);
    return content;
}

} // namespace veltrixtest
