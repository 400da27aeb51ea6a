/*
 * Provides the suite's CP1250 text helpers: code page conversion through ICU converters, locale
 * collation and case mapping, ASCII case handling, Base64 and trimming. Collation and case mapping
 * read CP1250 bytes through a 256-entry table to UTF-16 that is built once from ICU. The collator,
 * its case-only table and the case tables are static locals, built on first use and shared by
 * every thread, while comparison buffers and the comparison counter are per thread.
 * CompareTextLocale settles identical texts and ASCII texts equal but for case by itself, and
 * hands other texts to the collator: short ones as converted buffers, long ones as on-demand
 * iterators.
 */
#include "platform/Text.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace platform {
namespace {

// Converts through ICU in one call, with an output buffer of four bytes per input byte plus 16. An
// empty input gives an empty result without opening any converter. If either open fails, status
// stays failed, so no conversion runs, the result is empty, and only the handles that were opened
// are closed.
std::string Convert(const char* to, const char* from, std::string_view text) {
    if (text.empty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    UConverter* source = ucnv_open(from, &status);
    UConverter* target = ucnv_open(to, &status);
    std::string result;
    if (U_SUCCESS(status)) {
        // The substitution character of both directions is "?".
        ucnv_setSubstChars(target, "?", 1, &status);
        // The status is reset after each setter, so a setter that fails does not stop the
        // conversion.
        status = U_ZERO_ERROR;
        UChar uSubst = u'?';
        ucnv_setSubstString(source, &uSubst, 1, &status);
        status = U_ZERO_ERROR;
        result.resize(text.size() * 4 + 16);
        char* out = result.data();
        const char* in = text.data();
        // reset and flush are both true, so the converters start clean and the whole input is
        // finished in this one call.
        ucnv_convertEx(target, source, &out, result.data() + result.size(), &in,
                       text.data() + text.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                       &status);
        // out marks the end of what was written; a failed conversion, for example output that does
        // not fit, gives an empty string rather than partial text.
        result.resize(U_SUCCESS(status) ? static_cast<size_t>(out - result.data()) : 0);
    }
    if (source)
        ucnv_close(source);
    if (target)
        ucnv_close(target);
    return result;
}

// CP1250 byte -> UTF-16 code unit, built once from ICU's table.
const std::array<UChar, 256>& Cp1250Table() {
    // The status is reset for each byte so that one failure does not affect the rest. A result of
    // exactly one unit fills the one-unit buffer, which ICU reports as an unterminated-string
    // warning; that warning counts as success. A byte that maps to nothing, or to more than one
    // unit, becomes U+FFFD.
    static const std::array<UChar, 256> table = [] {
        std::array<UChar, 256> t{};
        UErrorCode status = U_ZERO_ERROR;
        UConverter* conv = ucnv_open("windows-1250", &status);
        for (int b = 0; b < 256; ++b) {
            char byte = static_cast<char>(b);
            UChar out = u'?';
            status = U_ZERO_ERROR;
            const int32_t n = ucnv_toUChars(conv, &out, 1, &byte, 1, &status);
            t[static_cast<size_t>(b)] =
                (U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING) && n == 1
                    ? out
                    : static_cast<UChar>(0xFFFD);
        }
        ucnv_close(conv);
        return t;
    }();
    return table;
}

// Byte-to-byte lower and upper mappings within CP1250.
struct CaseTables {
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> upper{};
};

const CaseTables& Cp1250CaseTables() {
    static const CaseTables tables = [] {
        const auto& toUnicode = Cp1250Table();
        // back maps each UTF-16 unit to the lowest byte that produces it, or -1 where no byte
        // does.
        std::array<int, 0x10000> back{};
        back.fill(-1);
        for (int b = 0; b < 256; ++b)
            if (back[toUnicode[static_cast<size_t>(b)]] < 0)
                back[toUnicode[static_cast<size_t>(b)]] = b;
        CaseTables t;
        for (int b = 0; b < 256; ++b) {
            const UChar32 c = toUnicode[static_cast<size_t>(b)];
            // A byte whose case partner has no CP1250 byte maps to itself. For example, 0x41 gives
            // U+0041, whose lower form U+0061 is found at byte 0x61.
            const int lo = back[static_cast<UChar>(u_tolower(c))];
            const int up = back[static_cast<UChar>(u_toupper(c))];
            t.lower[static_cast<size_t>(b)] = static_cast<unsigned char>(lo >= 0 ? lo : b);
            t.upper[static_cast<size_t>(b)] = static_cast<unsigned char>(up >= 0 ? up : b);
        }
        return t;
    }();
    return tables;
}

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// The bytes that the collator tells apart only by letter case: ASCII letters and digits that
// the locale's tailoring touches in neither case (as it does Turkish I, Hungarian "sz", Czech
// "ch"), under a collator without a case level. Texts made of these alone that are equal but for
// ASCII letter case are equal under the collator too.
using TCaseOnlyTable = std::array<bool, 256>;

TCaseOnlyTable CaseOnlyAsciiOf(const UCollator* collator) {
    TCaseOnlyTable caseOnly{};
    UErrorCode status = U_ZERO_ERROR;
    // With a case level on, case differences count, so the shortcut would be wrong and no byte is
    // marked; a failed query marks none either.
    if (ucol_getAttribute(collator, UCOL_CASE_LEVEL, &status) == UCOL_ON || U_FAILURE(status))
        return caseOnly;
    USet* tailored = ucol_getTailoredSet(collator, &status);
    if (U_FAILURE(status))
        return caseOnly;
    std::array<bool, 128> touched{};
    const auto touch = [&touched](UChar32 c) {
        if (c >= 0 && c < 128)
            touched[static_cast<size_t>(c)] = true;
    };
    const int32_t items = uset_getItemCount(tailored);
    for (int32_t i = 0; i < items; ++i) {
        UChar32 first = 0;
        UChar32 last = -1;
        std::array<UChar, 64> text{};
        UErrorCode itemStatus = U_ZERO_ERROR;
        const int32_t length = uset_getItem(tailored, i, &first, &last, text.data(),
                                            static_cast<int32_t>(text.size()), &itemStatus);
        // A length of 0 means the item is the code point range first..last, and only the points
        // below 128 in it are marked.
        if (length == 0) {
            for (UChar32 c = first; c <= last && c < 128; ++c)
                touch(c);
        } else if (U_FAILURE(itemStatus)) {
            touched.fill(true); // a sequence too long to read: trust no letter
        } else {
            // A contraction or context: every letter in it is touched.
            for (int32_t k = 0; k < length; ++k)
                touch(text[static_cast<size_t>(k)]);
        }
    }
    uset_close(tailored);
    // A letter qualifies only if neither of its forms was touched: for ASCII letters c | 0x20 is
    // the lower form and c & ~0x20 the upper, e.g. 0x69 and 0x49 for i and I. Every other byte
    // stays false.
    for (int c = 0; c < 128; ++c) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        if (digit)
            caseOnly[static_cast<size_t>(c)] = !touched[static_cast<size_t>(c)];
        else if (letter)
            caseOnly[static_cast<size_t>(c)] =
                !touched[static_cast<size_t>(c | 0x20)] && !touched[static_cast<size_t>(c & ~0x20)];
    }
    return caseOnly;
}

// The collator and its case-only table are built together, so the table always matches the
// collator it came from.
struct TUserCollation {
    std::unique_ptr<UCollator, CollatorCloser> Collator;
    TCaseOnlyTable CaseOnly;
};

const TUserCollation& UserCollation() {
    static const TUserCollation collation = [] {
        // The C and POSIX locales map to ICU's en_US_POSIX, whose tailoring orders letter case
        // at the primary level; they get the root collation instead.
        const std::string locale = uloc_getDefault();
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open(locale == "en_US_POSIX" ? "" : locale.c_str(), &status);
        // An unknown locale falls back to the root collation.
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            c = ucol_open("", &status);
        }
        // Secondary strength drops the tertiary level, where letter case lives, so comparisons
        // ignore case but still tell accents apart.
        ucol_setStrength(c, UCOL_SECONDARY);
        return TUserCollation{std::unique_ptr<UCollator, CollatorCloser>(c), CaseOnlyAsciiOf(c)};
    }();
    return collation;
}

UCollator* UserCollator() {
    return UserCollation().Collator.get();
}

// Each byte becomes exactly one code unit, so offsets in out match byte offsets; out is resized
// and overwritten, not freshly allocated.
void ToUtf16(std::string_view text, std::vector<UChar>& out) {
    const auto& table = Cp1250Table();
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = table[static_cast<unsigned char>(text[i])];
}

// Hands CP1250 text to the collator as UTF-16, one code unit per byte, read on demand: comparing
// long texts then reads only as far as the collator needs to decide, not both texts whole.
struct Cp1250Iterator {
    // The iterator only points at the caller's bytes, so the view must outlive the comparison;
    // start stays 0 from the value-initialisation.
    static void Set(UCharIterator& iter, std::string_view text) {
        iter = UCharIterator{};
        iter.context = text.data();
        iter.length = static_cast<int32_t>(text.size());
        iter.limit = iter.length;
        iter.getIndex = GetIndex;
        iter.move = Move;
        iter.hasNext = [](UCharIterator* i) -> UBool { return i->index < i->limit; };
        iter.hasPrevious = [](UCharIterator* i) -> UBool { return i->index > i->start; };
        iter.current = [](UCharIterator* i) -> UChar32 {
            return i->index < i->limit ? At(i, i->index) : U_SENTINEL;
        };
        iter.next = [](UCharIterator* i) -> UChar32 {
            return i->index < i->limit ? At(i, i->index++) : U_SENTINEL;
        };
        iter.previous = [](UCharIterator* i) -> UChar32 {
            return i->index > i->start ? At(i, --i->index) : U_SENTINEL;
        };
        iter.reservedFn = [](UCharIterator*, int32_t) -> int32_t { return 0; };
        iter.getState = [](const UCharIterator* i) -> uint32_t {
            return static_cast<uint32_t>(i->index);
        };
        // The state is the index alone, because each byte is one code unit; a state past the limit
        // is rejected.
        iter.setState = [](UCharIterator* i, uint32_t state, UErrorCode* status) {
            if (U_FAILURE(*status))
                return;
            if (state > static_cast<uint32_t>(i->limit))
                *status = U_INDEX_OUTOFBOUNDS_ERROR;
            else
                i->index = static_cast<int32_t>(state);
        };
    }

private:
    static UChar32 At(const UCharIterator* i, int32_t index) {
        const auto* bytes = static_cast<const unsigned char*>(i->context);
        return Cp1250Table()[bytes[index]];
    }
    static int32_t GetIndex(UCharIterator* i, UCharIteratorOrigin origin) {
        switch (origin) {
        case UITER_START:
            return i->start;
        case UITER_CURRENT:
            return i->index;
        case UITER_LIMIT:
            return i->limit;
        case UITER_ZERO:
            return 0;
        case UITER_LENGTH:
            return i->length;
        }
        return -1;
    }
    // The position is computed in 64 bits and clamped to start..limit, so a large delta can
    // neither overflow nor leave the text; e.g. delta -5 from index 3 gives 0.
    static int32_t Move(UCharIterator* i, int32_t delta, UCharIteratorOrigin origin) {
        int64_t position = 0;
        switch (origin) {
        case UITER_ZERO:
        case UITER_START:
            position = delta;
            break;
        case UITER_CURRENT:
            position = static_cast<int64_t>(i->index) + delta;
            break;
        case UITER_LIMIT:
        case UITER_LENGTH:
            position = static_cast<int64_t>(i->length) + delta;
            break;
        }
        i->index = static_cast<int32_t>(std::clamp<int64_t>(position, i->start, i->limit));
        return i->index;
    }
};

// Texts up to this length are converted whole, which is faster than reading them on demand.
constexpr size_t kShortText = 256;

// The comparisons of this thread that went to the collator (CollatorComparisons).
thread_local uint64_t tCollatorComparisons = 0;

} // namespace

std::string Utf8ToIso88592(std::string_view utf8) {
    return Convert("ISO-8859-2", "UTF-8", utf8);
}
std::string Cp1250ToUtf8(std::string_view cp1250) {
    return Convert("UTF-8", "windows-1250", cp1250);
}
std::string Utf8ToCp1250(std::string_view utf8) {
    return Convert("windows-1250", "UTF-8", utf8);
}
std::string Iso88592ToCp1250(std::string_view latin2) {
    return Convert("windows-1250", "ISO-8859-2", latin2);
}

uint64_t CollatorComparisons() {
    return tCollatorComparisons;
}

int CompareTextLocale(std::string_view a, std::string_view b) {
    // The same bytes are the same text in every collation: the common case of a name looked up,
    // which in a locale that tailors ASCII letters (Hungarian "sz", "gy", "ly") would otherwise
    // go to the collator.
    if (a == b)
        return 0;
    // Texts made only of ASCII letters and digits that are equal but for letter case need no
    // collator either, as long as the locale treats those letters as case pairs and nothing
    // more.
    if (a.size() == b.size()) {
        // The loop stops at the first byte that is not case-only, or at a case-only pair that
        // differs beyond case. Only a full run of case-only pairs that are equal under | 0x20
        // returns 0. Digits are unchanged by | 0x20, and a digit never equals a letter, since
        // digits are 0x30 to 0x39 and lowered letters are 0x61 to 0x7a.
        const TCaseOnlyTable& caseOnly = UserCollation().CaseOnly;
        bool simple = true;
        bool equal = true;
        for (size_t i = 0; i < a.size() && simple; ++i) {
            const auto ca = static_cast<unsigned char>(a[i]);
            const auto cb = static_cast<unsigned char>(b[i]);
            simple = caseOnly[ca] && caseOnly[cb];
            equal = equal && (ca | 0x20) == (cb | 0x20);
            if (simple && !equal)
                break;
        }
        if (simple && equal)
            return 0;
    }
    // Counted once for each comparison that reaches the collator, whichever of the two paths below
    // decides it.
    ++tCollatorComparisons;
    // If either text is longer than kShortText, it goes through the on-demand iterators; if that
    // comparison reports an error, control falls through to the converted-buffer comparison below.
    if (a.size() > kShortText || b.size() > kShortText) {
        UCharIterator ia;
        UCharIterator ib;
        Cp1250Iterator::Set(ia, a);
        Cp1250Iterator::Set(ib, b);
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r = ucol_strcollIter(UserCollator(), &ia, &ib, &status);
        if (U_SUCCESS(status))
            return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
    }
    // Per-thread buffers keep short comparisons from allocating on every call.
    thread_local std::vector<UChar> ua, ub;
    ToUtf16(a, ua);
    ToUtf16(b, ub);
    const UCollationResult r =
        ucol_strcoll(UserCollator(), ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                     static_cast<int32_t>(ub.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

bool SameTextLocale(std::string_view a, std::string_view b) {
    return CompareTextLocale(a, b) == 0;
}

namespace {

// The collation key into `key` (resized to hold it, terminating 0 included).
void FillCollationKey(std::string_view text, std::string& key) {
    // Short texts, the common case, reuse one buffer; a long one is not kept afterwards.
    thread_local std::vector<UChar> shortUnits;
    std::vector<UChar> longUnits;
    std::vector<UChar>& units = text.size() <= kShortText ? shortUnits : longUnits;
    ToUtf16(text, units);
    const auto length = static_cast<int32_t>(units.size());
    // The key starts at no fewer than 32 bytes. ucol_getSortKey returns the full length it needs,
    // terminating 0 included, even when the buffer is too small, so the second pass fits. For
    // example, if 45 bytes are needed with 32 present, the key is resized to 45, the call is
    // retried, and the key is returned with size 45.
    if (key.size() < 32)
        key.resize(32);
    for (;;) {
        const int32_t needed = ucol_getSortKey(UserCollator(), units.data(), length,
                                               reinterpret_cast<uint8_t*>(key.data()),
                                               static_cast<int32_t>(key.size()));
        if (needed == 0) // the collator could not work: out of memory
            throw std::bad_alloc();
        if (needed <= static_cast<int32_t>(key.size())) {
            key.resize(static_cast<size_t>(needed));
            return;
        }
        key.resize(static_cast<size_t>(needed));
    }
}

} // namespace

// Returns a fresh key on each call, while CollationKeyPrefix reuses a per-thread buffer for short
// texts.
std::string CollationKey(std::string_view text) {
    std::string key;
    FillCollationKey(text, key);
    return key;
}

// Packs the key's first seven bytes big-endian, so comparing prefixes as integers orders them as
// the keys compare bytewise. For example, key bytes 0x41 0x42 0x00 give 0x41420000000000, which
// the final shift turns into 0x4142000000000000.
uint64_t CollationKeyPrefix(std::string_view text) {
    thread_local std::string shortKey;
    std::string longKey;
    std::string& key = text.size() <= kShortText ? shortKey : longKey;
    FillCollationKey(text, key);
    uint64_t prefix = 0;
    for (size_t i = 0; i < 7; ++i)
        prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return prefix << 8;
}

// Each byte is looked up in the precomputed table, so the result has the input's length and any
// byte without a CP1250 case partner is unchanged.
std::string LowerCaseLocale(std::string_view text) {
    const auto& t = Cp1250CaseTables();
    std::string r(text);
    for (auto& c : r)
        c = static_cast<char>(t.lower[static_cast<unsigned char>(c)]);
    return r;
}

std::string UpperCaseLocale(std::string_view text) {
    const auto& t = Cp1250CaseTables();
    std::string r(text);
    for (auto& c : r)
        c = static_cast<char>(t.upper[static_cast<unsigned char>(c)]);
    return r;
}

// Only A..Z change, by +32 to a..z; bytes 128 and above are kept.
std::string LowerCaseAscii(std::string_view text) {
    std::string r(text);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return r;
}

// Equal length is checked first, so both copies are skipped when the lengths differ.
bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && LowerCaseAscii(a) == LowerCaseAscii(b);
}

// Bits are gathered six at a time; whenever eight or more are held, the top eight leave as a byte
// and bits keeps the remainder, and the high bits shifted out of accumulator are no longer needed.
// Bits that never make up a full byte are dropped. For example, "TQ==" gives T=19 and Q=16, which
// is 12 bits and one byte 0x4D, with 4 bits left over.
std::string DecodeBase64(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned int accumulator = 0;
    int bits = 0;
    for (const char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+')
            v = 62;
        else if (ch == '/')
            v = 63;
        else
            continue;
        accumulator = (accumulator << 6) | static_cast<unsigned int>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
        }
    }
    return out;
}

// Each full three-byte group becomes four characters. A leftover single byte gives two characters
// and "==", and two leftover bytes give three characters and "=". For example, byte 0x4D gives
// v=0x4D0000 and the output "TQ==". Testing i + 2 < size keeps the unsigned arithmetic from
// wrapping.
std::string EncodeBase64(std::string_view bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Bytes up to 32 count as space, NUL and control characters included. The result is a view into
// the caller's text, empty when every byte is space.
std::string_view TrimView(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

// substr clamps to the text, so a prefix longer than the text never matches.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Scans left to right and replaces non-overlapping matches, resuming after each replacement, so
// replaced text is never scanned again; "aaa" with from "aa" gives one replacement followed by the
// lone "a". With ignoreCase, each candidate is from's byte length, so a match must have exactly
// that many bytes. An empty from returns the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                       bool ignoreCase) {
    if (from.empty())
        return std::string(text);
    std::string result;
    size_t i = 0;
    while (i < text.size()) {
        const bool match = i + from.size() <= text.size() &&
                           (ignoreCase ? SameTextLocale(text.substr(i, from.size()), from)
                                       : text.substr(i, from.size()) == from);
        if (match) {
            result += to;
            i += from.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

} // namespace platform
