// The document loader: the lines of the suite's XML dialect parsed into a node tree, with the
// encoding declaration, "!BASE64!" values, constant references, attributes and "Class" elements.
#include "support/uAdvXML.h"
#include "support/uAdvXMLReader.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"

#include <algorithm>
#include <utility>

namespace {

const char* const kBase64Marker = "!BASE64!";

enum class TEncoding { Undetermined, Utf8, Other };

// The position (from 1) of the first occurrence of piece, or 0.
long Pos(const std::string& text, std::string_view piece) {
    const size_t at = text.find(piece);
    return at == std::string::npos ? 0 : static_cast<long>(at) + 1;
}

// The piece of text that begins at start (from 1) and is length long, clipped to the text.
std::string Copy(const std::string& text, long start, long length) {
    if (start < 1)
        start = 1;
    const auto from = static_cast<size_t>(start - 1);
    if (length < 1 || from >= text.size())
        return {};
    return text.substr(from, static_cast<size_t>(length));
}

std::string DecodedValue(const std::string& value) {
    if (!platform::StartsWith(value, kBase64Marker))
        return value;
    return platform::DecodeBase64(std::string_view(value).substr(8));
}

bool EndsWithLetters(const std::string& text, std::string_view ending) {
    return text.size() >= ending.size() &&
           platform::SameTextAscii(std::string_view(text).substr(text.size() - ending.size()),
                                   ending);
}

bool IsElementLine(const std::string& line) {
    return !platform::StartsWith(line, "//") && line.find("<?") == std::string::npos &&
           !platform::TrimView(line).empty();
}

// The state of one load: the line reader, the stack of open elements and the encoding.
class TDocumentLoader {
public:
    TDocumentLoader(TAdvXML& root, platform::TStream& stream) : FRoot(root), FReader(root, stream) {
        FReader.FBeforeCallOut = [this] { FlushText(); };
    }
    void Run();

private:
    bool HandleLine(std::string line);
    void DetectEncoding(const std::string& line);
    void Open(const std::string& line, long lessThan, long closing);
    void OpenRoot(const std::string& tagText, const std::string& value);
    void OpenChild(const std::string& tagText, std::string value);
    TAdvXML* MakeNode(const std::string& tagText, std::string& value, TAdvXML* parent);
    TAdvXML* MakeClassNode(std::string& value, TAdvXML* parent);
    bool Close();
    void AppendText(const std::string& line);
    void FlushText();

    TAdvXML& FRoot;
    TXMLLineReader FReader;
    std::vector<TAdvXML*> FStack;
    TEncoding FEncoding = TEncoding::Undetermined;
    // Text lines gathered for the innermost element and not yet given to it: appending them one
    // by one would copy and re-index its whole value per line. They are given to it before any
    // outside code could look at the tree, so nobody can tell the difference.
    TAdvXML* FPendingNode = nullptr;
    std::string FPendingText;
};

void TDocumentLoader::Run() {
    FRoot.Clear();
    try {
        for (std::string line = FReader.ReadLine(); !line.empty(); line = FReader.ReadLine())
            if (!HandleLine(std::move(line)))
                break;
        FlushText();
    } catch (...) {
        FlushText();
        throw;
    }
}

// Returns false once the root has closed.
bool TDocumentLoader::HandleLine(std::string line) {
    if (FEncoding == TEncoding::Utf8)
        line = platform::Utf8ToIso88592(line);
    if (!IsElementLine(line)) {
        if (FEncoding == TEncoding::Undetermined)
            DetectEncoding(line);
        return true;
    }
    const long lessThan = Pos(line, "<");
    long closing = Pos(line, "</");
    if (closing == 0) {
        // A self-closing "/>" reads ">" and closes the element at once.
        closing = Pos(line, "/>");
        if (closing > 0)
            line.erase(static_cast<size_t>(closing - 1), 1);
    }
    if (lessThan != closing)
        Open(line, lessThan, closing);
    else if (lessThan == 0)
        AppendText(line);
    return closing == 0 || Close();
}

void TDocumentLoader::DetectEncoding(const std::string& line) {
    std::string lower = platform::LowerCaseAscii(line);
    if (lower.find("<?") == std::string::npos || lower.find("encoding") == std::string::npos)
        return;
    lower.erase(std::remove(lower.begin(), lower.end(), ' '), lower.end());
    // What follows "encoding" and the two characters behind it (normally "=" and a quote).
    lower.erase(0, std::min(lower.size(), lower.find("encoding") + 10));
    FEncoding = platform::StartsWith(lower, "utf-8") ? TEncoding::Utf8 : TEncoding::Other;
}

void TDocumentLoader::Open(const std::string& line, long lessThan, long closing) {
    FlushText();
    const long greaterThan = Pos(line, ">");
    const std::string tagText = Copy(line, lessThan + 1, greaterThan - lessThan - 1);
    std::string value = platform::Trim(Copy(line, greaterThan + 1, static_cast<long>(line.size())));
    if (closing > 0) {
        const size_t cut = value.find('<');
        if (cut != std::string::npos)
            value.resize(cut);
    }
    if (FStack.empty())
        OpenRoot(tagText, value);
    else
        OpenChild(tagText, std::move(value));
}

void TDocumentLoader::OpenRoot(const std::string& tagText, const std::string& value) {
    FRoot.SetValue(FRoot.ResolveConst(DecodedValue(value)));
    FRoot.SetTagName(FRoot.ParseAttributes(tagText));
    FStack.push_back(&FRoot);
}

void TDocumentLoader::OpenChild(const std::string& tagText, std::string value) {
    TAdvXML* parent = FStack.back();
    TAdvXML* node = MakeNode(tagText, value, parent);
    node->FAutoCreate = parent->FAutoCreate;
    if (node->GetTagName().empty())
        node->SetTagName(node->ParseAttributes(tagText));
    if (node->GetValue().empty())
        node->SetValue(DecodedValue(value));
    node->SetValue(FRoot.ResolveConst(node->GetValue()));
    FStack.push_back(node);
}

TAdvXML* TDocumentLoader::MakeNode(const std::string& tagText, std::string& value,
                                   TAdvXML* parent) {
    if (FRoot.GetOnCreateTag()) {
        const TOnCreateTag handler = FRoot.GetOnCreateTag();
        if (TAdvXML* made = handler(tagText, value, parent))
            return made;
        // A handler that makes nothing leaves the element to the loader.
    }
    if (FRoot.FNoClassTags || !platform::SameTextAscii(tagText, "Class"))
        return new TAdvXML(parent);
    return MakeClassNode(value, parent);
}

// A "Class" element names its node class; a name ending in "Srv" or "Cli" that names none is
// tried with the other ending, and keeps that ending as its value.
TAdvXML* TDocumentLoader::MakeClassNode(std::string& value, TAdvXML* parent) {
    platform::TComponentFactory factory = platform::FindClass(value, typeid(TAdvXML));
    if (!factory) {
        if (EndsWithLetters(value, "SRV"))
            value.replace(value.size() - 3, 3, "Cli");
        else if (EndsWithLetters(value, "CLI"))
            value.replace(value.size() - 3, 3, "Srv");
        factory = platform::FindClass(value, typeid(TAdvXML));
    }
    if (factory) {
        platform::TComponent* made = factory(parent);
        if (auto* node = dynamic_cast<TAdvXML*>(made))
            return node;
        platform::TComponent::Free(made);
    }
    return new TAdvXML(parent);
}

// Returns false when the root has closed.
bool TDocumentLoader::Close() {
    FlushText();
    if (FStack.empty())
        throw platform::EListError(platform::ListIndexErrorText(-1));
    FStack.pop_back();
    return !FStack.empty();
}

void TDocumentLoader::AppendText(const std::string& line) {
    if (FStack.empty())
        return;
    TAdvXML* top = FStack.back();
    if (top->GetOnValueChange()) {
        // Its handler is told of each line.
        FlushText();
        top->SetValue(top->GetValue() + " " + line);
        return;
    }
    if (FPendingNode != top) {
        FlushText();
        FPendingNode = top;
        FPendingText = top->GetValue();
    }
    FPendingText += ' ';
    FPendingText += line;
}

void TDocumentLoader::FlushText() {
    if (!FPendingNode)
        return;
    TAdvXML* node = std::exchange(FPendingNode, nullptr);
    std::string text = std::exchange(FPendingText, std::string());
    node->SetValue(std::move(text));
}

} // namespace

void TAdvXML::LoadFromStream(platform::TStream& stream) {
    TDocumentLoader loader(*this, stream);
    loader.Run();
}

// ---- attributes, constants and the extension ------------------------------------------------

// Each pass takes the first "=" of the tag text, the name from the last blank before it (or from
// the start of the text when there is none, so that the pass removes its "="), the value from
// the second character behind it up to the next double quote, and removes the pair from that
// blank through the quote. The passes run left to right over the text once: what stands before
// a removed pair holds no "=", so the next "=" always lies behind it.
std::string TAdvXML::ParseAttributes(const std::string& tagText) {
    const std::string_view text = tagText;
    std::string kept; // what stays in front of the part not yet parsed
    size_t rest = 0;
    for (size_t equals = text.find('=', rest); equals != std::string::npos;
         equals = text.find('=', rest)) {
        const size_t valueStart = equals + 2;
        const size_t quote =
            valueStart < text.size() ? text.find('"', valueStart) : std::string::npos;
        const std::string_view value =
            valueStart < text.size()
                ? text.substr(valueStart,
                              quote == std::string::npos ? std::string::npos : quote - valueStart)
                : std::string_view();
        const std::string_view before = text.substr(rest, equals - rest);
        std::string name;
        if (const size_t blank = before.rfind(' '); blank != std::string_view::npos) {
            kept.append(before.substr(0, blank));
            name = before.substr(blank + 1);
        } else {
            const size_t keptBlank = kept.rfind(' ');
            const size_t nameStart = keptBlank == std::string::npos ? 0 : keptBlank + 1;
            name = kept.substr(nameStart);
            name.append(before);
            kept.resize(keptBlank == std::string::npos ? 0 : keptBlank);
        }
        SetAttribute(name, std::string(value));
        rest = quote == std::string::npos ? text.size() : quote + 1;
    }
    kept.append(text.substr(rest));
    return platform::Trim(kept);
}

std::string TAdvXML::ResolveConst(const std::string& value) {
    if (!platform::StartsWith(value, ":") || !HasTag("Const"))
        return value;
    TAdvXML* constants = TagByName("Const");
    const std::string name = value.substr(1);
    if (!constants || !constants->HasTag(name))
        return value;
    TAdvXML* constant = constants->TagByName(name);
    if (!GetOnSkipBlock() || !constant->HasTag("Route"))
        return constant->GetValue();
    std::string result = value;
    if (auto* extension = dynamic_cast<iOnSkipBlock*>(GetExtension()))
        extension->GetRouteValue(constant->TagByName("Route")->GetValue(), result);
    return result;
}
