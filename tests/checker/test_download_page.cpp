// The listing page scan and the names packages are requested and stored under.
#include "checker/uListingPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using checker::PackageLinks;
using checker::PercentDecode;
using checker::StoredPackageName;

using Names = std::vector<std::string>;

struct LinkCase {
    const char* page;
    Names links;
};

TEST(ListingPage, PackageLinks) {
    const LinkCase cases[] = {
        // .vnp links win over .tar links wherever they stand.
        {R"(<a href="b.tar">b</a> <a href="a.vnp">a</a>)", {"a.vnp"}},
        {R"(<a href="b.tar">b</a><a href="c.tar">c</a>)", {"b.tar", "c.tar"}},
        // The search counts letter case: capitals are no links, and no .tar fallback to them.
        {R"(<a href="A.TAR">A</a> <a href="B.VNP">B</a>)", {}},
        {R"(<a href="x.VNP">x</a> <a href="y.tar">y</a>)", {"y.tar"}},
        // A path inside the quotes belongs to the name, still percent-encoded.
        {R"(<a href="sub/x%20y.vnp">x</a>)", {"sub/x%20y.vnp"}},
        {R"(<a href="http://h/p/a.tar">a</a>)", {"http://h/p/a.tar"}},
        // The quote that closes one name may open the next.
        {R"("a.vnp"b.vnp")", {"a.vnp", "b.vnp"}},
        {R"("a.vnp""b.vnp")", {"a.vnp", "b.vnp"}},
        {R"("a.vnp.vnp")", {"a.vnp.vnp"}},
        // An ending without a quote before it is passed over; the scan goes on behind it.
        {R"(a.vnp" then "b.vnp")", {"b.vnp"}},
        {R"(.vnp")", {}},
        // ".vnp" not followed by a quote is no link, so the page falls back to .tar links.
        {R"(x.vnp <a href="b.tar">)", {"b.tar"}},
        {"", {}},
        {"no links at all", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackageLinks(c.page), c.links) << c.page;
}

TEST(ListingPage, StoredNameNeverLeavesThePackageFolder) {
    const struct {
        const char* linked;
        const char* stored;
    } cases[] = {
        {"a.vnp", "a.vnp"},     {"sub/x%20y.vnp", "x y.vnp"},        {"../x.vnp", "x.vnp"},
        {"..\\x.vnp", "x.vnp"}, {"%2E%2E%2Fx.vnp", "x.vnp"},         {"..%5Cx.vnp", "x.vnp"},
        {"C:x.vnp", "x.vnp"},   {"C%3A%5Cwindows%5Cx.tar", "x.tar"}, {"http://h/p/a.tar", "a.tar"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoredPackageName(c.linked), c.stored) << c.linked;
}

TEST(ListingPage, PercentDecode) {
    const struct {
        const char* encoded;
        const char* decoded;
    } cases[] = {
        {"a%20b", "a b"},   {"a+b", "a+b"},   {"%41%4a%4A", "AJJ"}, {"%e9", "\xE9"},
        {"%zz%4", "%zz%4"}, {"100%", "100%"}, {"%%41", "%A"},       {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentDecode(c.encoded), c.decoded) << c.encoded;
    EXPECT_EQ(PercentDecode("a%00b"), std::string("a\0b", 3));
}

} // namespace
