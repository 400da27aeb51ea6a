// The key index of a node's children and the result lists of multiple look-ups.
#include "support/uAdvXML.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"

#include <algorithm>
#include <bit>
#include <new>

namespace {

// A key being sought or added, with the start of its collation key worked out once.
struct TSoughtKey {
    std::string_view Text;
    uint64_t Order;
};

// The sought key first, the entry's key second: <0, 0 or >0, exactly as the locale-aware
// comparison of the texts. The collation key prefixes decide where they differ, or where both
// keys end inside them.
int CompareKey(const TSoughtKey& key, const TStringSortEntry* entry) {
    const uint64_t mine = key.Order >> 8;
    const uint64_t theirs = entry->Order >> 8;
    if (mine != theirs)
        return mine < theirs ? -1 : 1;
    if ((mine & 0xFF) == 0)
        return 0;
    return platform::CompareTextLocale(key.Text, *entry->Key);
}

} // namespace

// ---- TStringSortNodes -------------------------------------------------------------------------

std::vector<TAdvXML*>* TStringSortNodes::List() const {
    return reinterpret_cast<std::vector<TAdvXML*>*>(FBits & ~uintptr_t(1));
}

TStringSortNodes::~TStringSortNodes() {
    if (IsList())
        delete List();
}

size_t TStringSortNodes::size() const {
    if (IsList())
        return List()->size();
    return FBits ? 1 : 0;
}

TAdvXML* TStringSortNodes::operator[](size_t index) const {
    if (IsList())
        return (*List())[index];
    return index == 0 ? reinterpret_cast<TAdvXML*>(FBits) : nullptr;
}

void TStringSortNodes::push_back(TAdvXML* node) {
    if (IsList()) {
        List()->push_back(node);
    } else if (!FBits) {
        FBits = reinterpret_cast<uintptr_t>(node);
    } else {
        auto* list = new std::vector<TAdvXML*>{reinterpret_cast<TAdvXML*>(FBits), node};
        FBits = reinterpret_cast<uintptr_t>(list) | 1;
    }
}

void TStringSortNodes::erase(TAdvXML* node) {
    if (!IsList()) {
        if (reinterpret_cast<TAdvXML*>(FBits) == node)
            FBits = 0;
        return;
    }
    // Nodes leave mostly in reverse order (a cleared node frees its children last first).
    auto& nodes = *List();
    const auto found = std::find(nodes.rbegin(), nodes.rend(), node);
    if (found != nodes.rend())
        nodes.erase(std::next(found).base());
    if (nodes.size() == 1) {
        TAdvXML* only = nodes.front();
        delete List();
        FBits = reinterpret_cast<uintptr_t>(only);
    }
}

std::vector<TAdvXML*> TStringSortNodes::ToVector() const {
    if (IsList())
        return *List();
    if (!FBits)
        return {};
    return {reinterpret_cast<TAdvXML*>(FBits)};
}

// ---- TStringSort ------------------------------------------------------------------------------
// Lane 0 is the list of all entries (Next); lane k above it holds the entries whose height is
// above k, linked through the slots stored behind each entry.

TStringSort::~TStringSort() {
    Clear();
}

void TStringSort::Clear() {
    while (FFirst) {
        TStringSortEntry* next = FFirst->Next;
        FreeEntry(FFirst);
        FFirst = next;
    }
    FLast = nullptr;
    FUpperHeads.reset();
    FCount = 0;
    FHeight = 1;
}

TStringSortEntry*& TStringSort::Lane(TStringSortEntry* entry, int level) {
    if (level == 0)
        return entry->Next;
    return reinterpret_cast<TStringSortEntry**>(entry + 1)[level - 1];
}

TStringSortEntry* TStringSort::Lane(const TStringSortEntry* entry, int level) const {
    if (level == 0)
        return entry->Next;
    return reinterpret_cast<TStringSortEntry* const*>(entry + 1)[level - 1];
}

TStringSortEntry* TStringSort::Head(int level) const {
    return level == 0 ? FFirst : FUpperHeads[static_cast<size_t>(level - 1)];
}

TStringSortEntry* TStringSort::Search(std::string_view text, uint64_t order,
                                      TStringSortEntry** before) const {
    const TSoughtKey key{text, order};
    TStringSortEntry* at = nullptr; // none: in front of the first entry
    // The entry that stopped the walk in the lane above, which stops it here too when reached
    // again; its comparison is not made twice.
    const TStringSortEntry* stopper = nullptr;
    int stopperResult = 0;
    for (int level = FHeight - 1; level >= 0; --level) {
        TStringSortEntry* next = at ? Lane(at, level) : Head(level);
        while (next) {
            const int c = next == stopper ? stopperResult : CompareKey(key, next);
            if (c <= 0) {
                stopper = next;
                stopperResult = c;
                break;
            }
            at = next;
            next = Lane(at, level);
        }
        if (before)
            before[level] = at;
    }
    TStringSortEntry* candidate = at ? at->Next : FFirst;
    return candidate && candidate == stopper && stopperResult == 0 ? candidate : nullptr;
}

TStringSortEntry* TStringSort::Middle(TStringSortEntry* first, TStringSortEntry* stop) {
    if (!first)
        return nullptr;
    TStringSortEntry* slow = first;
    TStringSortEntry* fast = first->Next;
    while (fast != stop) {
        fast = fast->Next;
        if (fast != stop) {
            slow = slow->Next;
            fast = fast->Next;
        }
    }
    return slow;
}

TStringSortEntry* TStringSort::FindEntry(std::string_view key) const {
    if (!FFirst)
        return nullptr;
    return Search(key, platform::CollationKeyPrefix(key), nullptr);
}

TAdvXML* TStringSort::FindFirst(std::string_view key) const {
    const TStringSortEntry* entry = FindEntry(key);
    return entry ? entry->Nodes.front() : nullptr;
}

TGrabeList* TStringSort::FindAll(std::string_view key, iGrabeObjects* owner) const {
    auto* list = new TGrabeList(owner);
    if (const TStringSortEntry* entry = FindEntry(key))
        for (size_t i = 0; i < entry->Nodes.size(); ++i)
            list->Add(entry->Nodes[i]);
    return list;
}

// About one entry in four reaches the next lane up, and no lane is made for fewer entries than
// fill it: a small index keeps a single lane and entries without upper slots.
int TStringSort::NewHeight() {
    // splitmix64 of the count of entries made: a fixed sequence that no key can steer.
    uint64_t z = (static_cast<uint64_t>(FCount) + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const int drawn = 1 + std::countr_zero(z | (uint64_t(1) << 62)) / 2;
    const int fitting = 1 + (std::bit_width(FCount + 1u) - 1) / 2;
    return std::min({drawn, fitting, kMaxHeight});
}

TStringSortEntry* TStringSort::Add(const std::string* keyRef, TAdvXML* node) {
    if (!keyRef)
        return nullptr;
    const uint64_t order = platform::CollationKeyPrefix(*keyRef);
    TStringSortEntry* before[kMaxHeight];
    TStringSortEntry* entry = Search(*keyRef, order, before);
    if (!entry) {
        const int height = NewHeight();
        if (height > FHeight) {
            auto heads = std::make_unique<TStringSortEntry*[]>(static_cast<size_t>(height - 1));
            for (int level = 1; level < FHeight; ++level)
                heads[static_cast<size_t>(level - 1)] = FUpperHeads[static_cast<size_t>(level - 1)];
            for (int level = FHeight; level < height; ++level) {
                heads[static_cast<size_t>(level - 1)] = nullptr;
                before[level] = nullptr;
            }
            FUpperHeads = std::move(heads);
            FHeight = static_cast<uint16_t>(height);
        }
        const size_t bytes =
            sizeof(TStringSortEntry) + sizeof(TStringSortEntry*) * static_cast<size_t>(height - 1);
        entry = new (::operator new(bytes)) TStringSortEntry;
        entry->Key = keyRef;
        entry->Order = order | static_cast<uint64_t>(height);
        for (int level = 0; level < height; ++level) {
            TStringSortEntry*& link =
                before[level] ? Lane(before[level], level)
                              : (level == 0 ? FFirst : FUpperHeads[static_cast<size_t>(level - 1)]);
            Lane(entry, level) = link;
            link = entry;
        }
        entry->Prev = before[0];
        if (entry->Next)
            entry->Next->Prev = entry;
        else
            FLast = entry;
        ++FCount;
    }
    entry->Nodes.push_back(node);
    return entry;
}

TStringSortEntry* TStringSort::Remove(TAdvXML* node, TStringSortEntry* entry, int kind) {
    if (!entry)
        return nullptr;
    entry->Nodes.erase(node);
    if (entry->Nodes.empty()) {
        Unlink(entry);
        FreeEntry(entry);
    } else if (kind == skTagName || kind == skValue) {
        const TAdvXML* first = entry->Nodes.front();
        entry->Key = kind == skTagName ? &first->GetTagName() : &first->GetValue();
    }
    return nullptr;
}

void TStringSort::Unlink(TStringSortEntry* entry) {
    const int height = entry->Height();
    if (height > 1) {
        // The upper lanes link forward only: the entries in front of this one are found by a
        // search for its key, which is still that of its last node.
        TStringSortEntry* before[kMaxHeight];
        Search(*entry->Key, entry->Order & ~uint64_t(0xFF), before);
        for (int level = 1; level < height; ++level) {
            TStringSortEntry*& link = before[level] ? Lane(before[level], level)
                                                    : FUpperHeads[static_cast<size_t>(level - 1)];
            link = Lane(entry, level);
        }
    }
    if (entry->Prev)
        entry->Prev->Next = entry->Next;
    else
        FFirst = entry->Next;
    if (entry->Next)
        entry->Next->Prev = entry->Prev;
    else
        FLast = entry->Prev;
    --FCount;
}

void TStringSort::FreeEntry(TStringSortEntry* entry) {
    entry->~TStringSortEntry();
    ::operator delete(entry);
}

// ---- TGrabeList -------------------------------------------------------------------------------

TGrabeList::TGrabeList(iGrabeObjects* owner) : FOwner(owner) {
    if (FOwner)
        FOwner->Grab(this);
}

TGrabeList::~TGrabeList() {
    FItems.clear();
    if (FOwner)
        FOwner->Ungrab(this);
    FOwner = nullptr;
}

void TGrabeList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(platform::ListIndexErrorText(index));
}

TAdvXML* TGrabeList::Items(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)];
}

void TGrabeList::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}
