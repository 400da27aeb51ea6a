// The report template filled from any template text: the report's lines all end in CR LF, and
// values that hold placeholders or markers never make the filling run away.
#include "checker/uReportTemplate.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using checker::FillReportTemplate;
using checker::TReportRowValues;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool LinesEndInCrLf(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return text.empty() || (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string templateText(reinterpret_cast<const char*>(data), size);
    const std::vector<TReportRowValues> rows = {
        {"2.1.0.1", "K1", "see $Url", "http://h/$Uzenet/", "C:\\V\\", "{repeat}", "<&>", "$Cim"},
        {"", "", "", "", "", "", "", "{/repeat}"},
    };
    const std::string report = FillReportTemplate(templateText, rows, "2026.11.01. 9:05:03");
    Check(LinesEndInCrLf(report));
    return 0;
}
