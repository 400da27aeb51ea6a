#include "support/uAdvXMLReader.h"

#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Bytes that end a line (CR, LF, form feed) or vanish from it (NUL).
const std::array<bool, 256>& StopBytes() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        t[0] = t[10] = t[12] = t[13] = true;
        return t;
    }();
    return table;
}

bool Contains(const std::string& text, const char* piece) {
    return text.find(piece) != std::string::npos;
}

// True when the text from its third character up to its first "}" reads "endif".
bool EndsSkippedBlock(const std::string& line) {
    const size_t close = line.find('}');
    return close != std::string::npos && close >= 3 &&
           platform::LowerCaseAscii(line.substr(2, close - 2)) == "endif";
}

struct TDirective {
    std::string Name;   // lower case
    std::string Symbol; // empty when there is none
};

// Splits a "{$" line. A word between "{$" and the first blank makes the directive, and the line
// keeps only what stands behind that blank; otherwise the directive runs up to the first "}".
TDirective ParseDirective(std::string& line) {
    TDirective directive;
    const size_t blank = line.find(' ');
    if (blank != std::string::npos && blank > 2) {
        directive.Name = platform::LowerCaseAscii(line.substr(2, blank - 2));
        line.erase(0, blank + 1);
        const size_t close = line.find('}');
        directive.Symbol = close == std::string::npos ? std::string() : line.substr(0, close);
    } else {
        const size_t close = line.find('}');
        if (close != std::string::npos && close > 2)
            directive.Name = platform::LowerCaseAscii(line.substr(2, close - 2));
    }
    return directive;
}

} // namespace

TXMLLineReader::TXMLLineReader(TAdvXML& node, platform::TStream& stream)
    : FNode(node), FStream(stream), FBuffer(static_cast<size_t>(node.GetBufferSize())) {}

TXMLLineReader::~TXMLLineReader() {
    FNode.SetSkipping(false);
}

std::string TXMLLineReader::ReadLine() {
    std::string line;
    for (;;) {
        if (!ReadTrimmedLine(line)) {
            EndSkipping();
            return {};
        }
        if (DropsCommentOpener(line) || ExpandsInclude(line))
            continue;
        if (platform::StartsWith(line, "{$") && !KeepsDirective(line))
            continue;
        if (AbsorbedByOpenBlock(line))
            continue;
        return line;
    }
}

void TXMLLineReader::FillBuffer() {
    const int64_t read = FStream.Read(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
    FCount = read > 0 ? static_cast<size_t>(read) : 0;
    FPosition = 0;
    FBufferFromStream = true;
}

// The next non-empty trimmed line, or false once the data has ended.
bool TXMLLineReader::ReadTrimmedLine(std::string& result) {
    const auto& stops = StopBytes();
    std::string line;
    for (;;) {
        line.clear();
        if (FPosition == FCount)
            FillBuffer();
        while (FPosition < FCount) {
            const char* data = FBuffer.data();
            size_t end = FPosition;
            while (end < FCount && !stops[static_cast<unsigned char>(data[end])])
                ++end;
            line.append(data + FPosition, end - FPosition);
            FPosition = end;
            if (FPosition == FCount) {
                FillBuffer();
                continue;
            }
            const char byte = data[FPosition++];
            if (FPosition == FCount)
                FillBuffer();
            if (byte != 0)
                break;
        }
        const std::string_view trimmed = platform::TrimView(line);
        if (!trimmed.empty()) {
            result.assign(trimmed);
            return true;
        }
        if (FPosition >= FCount)
            return false;
    }
}

// A line that begins "<!--" opens a comment that lasts up to the first line holding "-->".
bool TXMLLineReader::DropsCommentOpener(const std::string& line) {
    if (!platform::StartsWith(line, "<!--"))
        return false;
    if (!Contains(line, "-->"))
        ++(FNode.IsSkipping() ? FInnerComments : FOuterComments);
    return true;
}

// Hands a line to the innermost open comment or skipped block, if any; true when it took it.
bool TXMLLineReader::AbsorbedByOpenBlock(const std::string& line) {
    uint64_t& comments = FNode.IsSkipping() ? FInnerComments : FOuterComments;
    if (comments > 0) {
        if (Contains(line, "-->"))
            --comments;
        return true;
    }
    if (!FNode.IsSkipping())
        return false;
    if (EndsSkippedBlock(line)) {
        if (FNestedBlocks == 0)
            EndSkipping();
        else
            --FNestedBlocks;
    }
    return true;
}

TOnSkipBlock TXMLLineReader::SkipHandler() {
    if (FBeforeCallOut)
        FBeforeCallOut();
    return FNode.GetOnSkipBlock();
}

bool TXMLLineReader::ExpandsInclude(const std::string& line) {
    if (!platform::StartsWith(line, "<XML_INCLUDE"))
        return false;
    const TOnSkipBlock handler = SkipHandler();
    auto* extension = dynamic_cast<iOnSkipBlock*>(FNode.GetExtension());
    if (!handler || !extension)
        return false;
    InjectText(extension->GetIncludeText(line, &FNode));
    return true;
}

// Puts an include text in front of the bytes not yet read. Text read ahead from the stream goes
// back to the stream; the rest of an earlier include text stays behind the new one.
void TXMLLineReader::InjectText(std::string text) {
    const size_t unread = FCount - FPosition;
    if (FBufferFromStream)
        FStream.Seek(-static_cast<int64_t>(unread), platform::TSeekOrigin::soCurrent);
    else
        text.append(FBuffer.data() + FPosition, unread);
    if (text.size() > FBuffer.size()) {
        FBuffer.assign(text.size(), 0);
        FNode.SetBufferSize(static_cast<int>(std::min<size_t>(text.size(), INT32_MAX)));
    }
    std::memcpy(FBuffer.data(), text.data(), text.size());
    FPosition = 0;
    FCount = text.size();
    FBufferFromStream = false;
}

// Applies a "{$" line; false when the line is dropped.
bool TXMLLineReader::KeepsDirective(std::string& line) {
    const TDirective directive = ParseDirective(line);
    if (directive.Name == "ifdef" && !directive.Symbol.empty()) {
        if (FNode.IsSkipping()) {
            // A block inside a skipped block is skipped whole, up to its own "endif".
            if (FInnerComments == 0)
                ++FNestedBlocks;
            return false;
        }
        const TOnSkipBlock handler = SkipHandler();
        if (handler && handler(directive.Symbol))
            StartSkipping(line);
        return false;
    }
    if (!FNode.IsSkipping() && platform::LowerCaseAscii(line) == "{$endif}")
        return false;
    return true;
}

// The rest of the "{$ifdef" line is the first one tested for the block's end.
void TXMLLineReader::StartSkipping(const std::string& rest) {
    FNode.SetSkipping(true);
    FNestedBlocks = 0;
    FInnerComments = 0;
    if (EndsSkippedBlock(rest))
        EndSkipping();
}

void TXMLLineReader::EndSkipping() {
    FNode.SetSkipping(false);
    FInnerComments = 0;
    FNestedBlocks = 0;
}
