#include "support/uLargeBuffer.h"

#include "tests/common/ProgramLikeContent.h"

#include <gtest/gtest.h>

namespace {

// Pieces of every alignment and length around the 16- and 64-byte steps of the copy, then pieces
// that carry the text past the large-buffer size and through several growths.
TEST(AppendLarge, KeepsEveryByteAcrossGrowths) {
    const std::string source = veltrixtest::ProgramLikeContent(7u << 20);
    std::string text;
    std::string expected;
    size_t from = 0;
    const size_t sizes[] = {0,   1,    15,    16,    17,       3,        63,    64, 65,
                            127, 1000, 65535, 65535, 1u << 20, 3u << 20, 65535, 1,  2u << 20};
    for (size_t size : sizes) {
        AppendLarge(text, source.data() + from, size);
        expected.append(source, from, size);
        from = (from + size + 7) % 1024; // a new source alignment each time
        ASSERT_EQ(text.size(), expected.size());
    }
    EXPECT_TRUE(text == expected);
}

TEST(ReserveLarge, KeepsTheContentAndNeverShrinks) {
    std::string text = "kept";
    ReserveLarge(text, 5u << 20);
    EXPECT_EQ(text, "kept");
    EXPECT_GE(text.capacity(), 5u << 20);
    const size_t capacity = text.capacity();
    ReserveLarge(text, 10);
    EXPECT_EQ(text.capacity(), capacity);
}

} // namespace
