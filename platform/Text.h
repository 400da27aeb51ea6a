// 8-bit text of the suite: std::string holding Windows code page 1250 bytes. Conversions to other
// code pages happen only at the edges (display, host file names, UTF-8 XML lines).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Code page conversions (ICU). Characters the target lacks become "?".
std::string Utf8ToIso88592(std::string_view utf8);
std::string Cp1250ToUtf8(std::string_view cp1250);
std::string Utf8ToCp1250(std::string_view utf8);
std::string Iso88592ToCp1250(std::string_view latin2);

// Locale-aware, case-insensitive comparison of two CP1250 texts over their full length (the
// stand-in for CompareStringA with NORM_IGNORECASE in the user's locale): <0, 0 or >0.
int CompareTextLocale(std::string_view a, std::string_view b);
bool SameTextLocale(std::string_view a, std::string_view b);
// How many of the comparisons above the calling thread has handed to the collator so far: the
// probe that tells a comparison decided without it, for tests and benchmarks.
uint64_t CollatorComparisons();
// The collation key of a CP1250 text under that comparison: comparing two keys byte by byte
// (as unsigned bytes, the shorter one first where one is the start of the other) orders and
// equates the texts exactly as CompareTextLocale does. It ends with its only 0 byte.
std::string CollationKey(std::string_view text);
// The first seven bytes of CollationKey (zero-filled behind its end) in the upper 56 bits of the
// result, the lowest byte 0: two prefixes that differ order their texts; equal prefixes whose
// seventh byte is 0 hold both keys whole, so the texts are equal; otherwise only the full
// comparison decides.
uint64_t CollationKeyPrefix(std::string_view text);

// Locale lower-casing of CP1250 text (the stand-in for CharLowerBuffA) and its upper twin.
std::string LowerCaseLocale(std::string_view text);
std::string UpperCaseLocale(std::string_view text);

// ASCII-only case mapping and comparison (letters a-z only).
std::string LowerCaseAscii(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);

// Base64 of the standard alphabet; characters outside the alphabet (padding included) are skipped.
std::string DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view bytes);

// Removes leading and trailing bytes whose code is 32 or less.
std::string Trim(std::string_view text);
std::string_view TrimView(std::string_view text);

bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

// Replaces every occurrence of `from` (letter case ignored in the user's locale when
// `ignoreCase` is set) by `to`.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                       bool ignoreCase = false);

} // namespace platform
