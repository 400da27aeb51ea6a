// Loads arbitrary bytes as an XML document, looks the tree up and frees it.
#include "support/uAdvXML.h"

#include "platform/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using platform::Exception;
using platform::TComponent;
using platform::TStringStream;

namespace {

// Looks every node's children up by their own names and values, the way callers do.
void Query(TAdvXML* root) {
    std::vector<TAdvXML*> pending{root};
    while (!pending.empty()) {
        TAdvXML* node = pending.back();
        pending.pop_back();
        for (TAdvXML* child : node->GetChildren()) {
            node->TagByName(child->GetTagName());
            node->TagByValue(child->GetValue());
            node->HasTag(child->GetValue());
            TGrabeList* namesakes = node->TagsByName(child->GetTagName());
            while (namesakes->Count() > 0)
                namesakes->Delete(0);
            if (child->GetValue().size() % 2)
                delete namesakes; // the others are freed with their node
            pending.push_back(child);
        }
        node->GetPath();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the read buffer (small ones cross a block edge at every byte) and
    // whether a skip handler decides conditional blocks.
    const uint8_t options = data[0];
    TAdvXMLPtr root(new TAdvXML(nullptr));
    root->SetBufferSize(options & 1 ? 65535 : (options >> 1) % 16 + 1);
    if (options & 0x80)
        root->SetOnSkipBlock([](const std::string& symbol) { return symbol.size() % 2 == 1; });
    TStringStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        root->LoadFromStream(stream);
    } catch (const Exception&) {
        // The loader's own errors; the tree keeps what was read.
    }
    Query(root.get());
    if (!root->GetChildren().empty())
        TComponent::Free(root->GetChildren().front());
    Query(root.get());
    return 0;
}
