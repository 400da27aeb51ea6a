// The listing page scan on any page: every name found is a link of one kind only, the name it
// is stored under never leads out of the package folder, and the address it is requested at
// holds no byte that cannot stand raw on a request line yet decodes to what the page wrote.
#include "checker/uHttpClient.h"
#include "checker/uListingPage.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using checker::PackageLinks;
using checker::PercentDecode;
using checker::RequestAddress;
using checker::StoredPackageName;

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool StandsRawOnARequestLine(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == '#' || byte >= 0x7F)
            return false;
    }
    return true;
}

// The address as sent: the host part untouched, the rest encoded only where it must be, nothing
// encoded twice, and decoding gives back what was written.
void CheckRequestAddress(std::string_view hostPart, std::string_view address) {
    const std::string sent = RequestAddress(address);
    Check(std::string_view(sent).substr(0, hostPart.size()) == hostPart);
    Check(StandsRawOnARequestLine(std::string_view(sent).substr(hostPart.size())));
    Check(PercentDecode(sent) == PercentDecode(address));
    Check(RequestAddress(sent) == sent);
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
        const std::string_view listing = "http://h/list/";
        CheckRequestAddress(listing, std::string(listing) + name);
    }
    // The page itself as an address, with any host part: encoding keeps what it decodes to and
    // is done once.
    const std::string sent = RequestAddress(page);
    Check(PercentDecode(sent) == PercentDecode(page));
    Check(RequestAddress(sent) == sent);
    return 0;
}
