// The listing page scan on any page: every name found is a link of one kind only, and the name
// it is stored under never leads out of the package folder.
#include "checker/uListingPage.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using checker::PackageLinks;
using checker::PercentDecode;
using checker::StoredPackageName;

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const auto names = PackageLinks(page);
    const bool vnp = page.find(".vnp\"") != std::string_view::npos;
    for (const auto& name : names) {
        Check(EndsWith(name, vnp ? ".vnp" : ".tar"));
        Check(name.find('"') == std::string::npos);
        const std::string stored = StoredPackageName(name);
        Check(!stored.empty());
        Check(stored.find_first_of("/\\:") == std::string::npos);
        Check(PercentDecode(name).size() <= name.size());
    }
    return 0;
}
