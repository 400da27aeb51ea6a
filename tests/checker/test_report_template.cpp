// Filling the report template: the row block, the placeholders in their order, letter case, and
// the CR LF line ends of the report.
#include "checker/uReportTemplate.h"

#include <gtest/gtest.h>

namespace {

using checker::FillReportTemplate;
using checker::TReportRowValues;
using checker::WithCrLfLines;

// The eight fields line up with the placeholders in the order EveryRowPlaceholder lists them; &, <
// and > and non-ASCII bytes pass into the report unchanged.
const TReportRowValues FirstRow = {"2.1.0.108",
                                   "K12",
                                   "Friss\xEDteni kell",
                                   "http://h/u/",
                                   "C:\\V1\\",
                                   "S-01",
                                   "Alfa & <B\xE9ta>",
                                   "P\xE9"
                                   "cs"};
// Its empty third and fourth fields show that an empty value replaces its placeholder with
// nothing.
const TReportRowValues SecondRow = {"2.0.0.1",  "K3",   "ok",    "",
                                    "D:\\V2\\", "S-02", "Gamma", "Gy\xF5r"};

// Fixes the made-at text so each case can spell out where $Keszult lands.
std::string Fill(const char* templateText, const std::vector<TReportRowValues>& rows) {
    return FillReportTemplate(templateText, rows, "2026.11.01. 9:05:03");
}

struct TemplateCase {
    const char* name;
    const char* templateText;
    std::vector<TReportRowValues> rows;
    const char* report;
};

// Each TemplateCase becomes its own test, named by the case's name field through the lambda below.
class ReportTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(ReportTemplate, Fills) {
    const TemplateCase& c = GetParam();
    EXPECT_EQ(Fill(c.templateText, c.rows), c.report);
}

// Taken together: only the first lower-case {repeat}…{/repeat} pair after its start is a block,
// repeated once per row in list order and dropped for an empty list; row placeholders outside it
// stay, $Keszult is filled anywhere; names match in any letter case; placeholders are replaced one
// after another over the text built so far, but a value is not searched again for its own
// placeholder.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTemplate,
    ::testing::Values(
        TemplateCase{"RowsInListOrder",
                     "<t>\n{repeat}<r>$SerialNo</r>{/repeat}\n</t>\n",
                     {FirstRow, SecondRow},
                     "<t>\r\n<r>S-01</r><r>S-02</r>\r\n</t>\r\n"},
        TemplateCase{"EveryRowPlaceholder",
                     "{repeat}$Exeverzio|$Konfigverzio|$Uzenet|$Url|$Utvonal|$SerialNo|"
                     "$Felhasznalo|$Cim{/repeat}",
                     {FirstRow},
                     "2.1.0.108|K12|Friss\xEDteni kell|http://h/u/|C:\\V1\\|S-01|Alfa & "
                     "<B\xE9ta>|P\xE9"
                     "cs\r\n"},
        TemplateCase{"NoRowBlock",
                     "a $Url {/repeat} $Keszult\n",
                     {FirstRow},
                     "a $Url {/repeat} 2026.11.01. 9:05:03\r\n"},
        TemplateCase{"EmptyList", "a{repeat}\n<r>$Url</r>\n{/repeat}b", {}, "ab\r\n"},
        TemplateCase{"PlaceholdersOutsideTheBlockStay",
                     "$Cim{repeat}[$Cim $Keszult]{/repeat}$Cim",
                     {FirstRow, SecondRow},
                     "$Cim[P\xE9"
                     "cs 2026.11.01. 9:05:03][Gy\xF5r 2026.11.01. 9:05:03]$Cim\r\n"},
        TemplateCase{"PlaceholdersInAnyLetterCase",
                     "{repeat}$url $URL $sErIaLnO{/repeat} $KESZULT",
                     {FirstRow},
                     "http://h/u/ http://h/u/ S-01 2026.11.01. 9:05:03\r\n"},
        TemplateCase{"MarkersOnlyAsWritten",
                     "{Repeat}$Url{/Repeat}",
                     {FirstRow},
                     "{Repeat}$Url{/Repeat}\r\n"},
        TemplateCase{"OnlyTheFirstBlockCounts",
                     "{repeat}<$Url>{/repeat}{repeat}<$Url>{/repeat}",
                     {FirstRow},
                     "<http://h/u/>{repeat}<$Url>{/repeat}\r\n"},
        // "$Url" comes after "$Uzenet" in the order, "$Uzenet" before "$Url".
        TemplateCase{"LaterPlaceholdersReachIntoInsertedValues",
                     "{repeat}$Uzenet|$Url{/repeat}",
                     {{"", "", "see $Url", "http://h/$Uzenet/", "", "", "", ""}},
                     "see http://h/$Uzenet/|http://h/$Uzenet/\r\n"},
        TemplateCase{"InsertedTextIsNotSearchedForTheSamePlaceholder",
                     "{repeat}$Cim{/repeat}",
                     {{"", "", "", "", "", "", "", "$Cim$Cim"}},
                     "$Cim$Cim\r\n"},
        TemplateCase{"EndMarkerMissing", "a{repeat}$Url", {FirstRow}, "a{repeat}$Url\r\n"},
        TemplateCase{"EndMarkerBeforeTheStartIsText",
                     "{/repeat}{repeat}$Cim{/repeat}!",
                     {SecondRow},
                     "{/repeat}Gy\xF5r!\r\n"},
        TemplateCase{"LineBreaksOfValuesBecomeCrLf",
                     "{repeat}$Uzenet{/repeat}",
                     {{"", "", "a\nb\rc", "", "", "", "", ""}},
                     "a\r\nb\r\nc\r\n"},
        TemplateCase{"EmptyTemplate", "", {FirstRow}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// LF, CR and CR LF each count as one line end, so "\n\r" is two; text without a final line end
// gets a CR LF, while empty text stays empty.
TEST(ReportTemplateLines, EveryLineEndsInCrLf) {
    const struct {
        const char* text;
        const char* lines;
    } cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\n", "a\r\n"},
        {"a\r", "a\r\n"},
        {"a\r\n", "a\r\n"},
        {"a\n\r", "a\r\n\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"a\r\r\nb", "a\r\n\r\nb\r\n"},
        {"a\nb\nc", "a\r\nb\r\nc\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithCrLfLines(c.text), c.lines) << c.text;
}

} // namespace
