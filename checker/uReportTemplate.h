// The report template and its filling: pure text functions, no files.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace checker {

// Sub-items 0 to 7 of one installation row, as the report shows them.
using TReportRowValues = std::array<std::string, 8>;

// The row placeholders in the order they are replaced, each standing for the sub-item of its
// index; "$Keszult" follows all of them.
inline constexpr std::array<const char*, 8> RowPlaceholders = {
    "$Exeverzio", "$Konfigverzio", "$Uzenet",      "$Url",
    "$Utvonal",   "$SerialNo",     "$Felhasznalo", "$Cim"};
inline constexpr const char* MadeAtPlaceholder = "$Keszult";
inline constexpr const char* RowBlockStart = "{repeat}";
inline constexpr const char* RowBlockEnd = "{/repeat}";

// Text taken line by line: every line break (CR LF, a lone CR, a lone LF) becomes CR LF, and a
// last line without one gets it too. Empty text stays empty.
std::string WithCrLfLines(std::string_view text);

// Every occurrence of `placeholder`, letter case ignored in the user's locale, replaced by
// `value`; the inserted text is not searched again.
std::string ReplacePlaceholder(std::string_view text, std::string_view placeholder,
                               std::string_view value);

// One copy of the row block filled with the values of one row.
std::string FillRow(std::string_view rowBlock, const TReportRowValues& row);

// The report made from `templateText`: the row block between the first "{repeat}" and the
// first "{/repeat}" after it is cut out with both markers and replaced by one filled copy per
// row, in row order; then "$Keszult" everywhere becomes `madeAt`. Without such a pair the
// template is taken as it stands. Values go in unescaped; the lines of the result end in CR LF.
std::string FillReportTemplate(std::string_view templateText,
                               const std::vector<TReportRowValues>& rows, std::string_view madeAt);

} // namespace checker
