// The key index of a node's children and the result lists of multiple look-ups.
#include "support/uAdvXML.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"

#include <algorithm>

namespace {

// The sought key first, the entry's key second: <0, 0 or >0.
int CompareKey(std::string_view key, const std::string* entryKey) {
    return platform::CompareTextLocale(key, *entryKey);
}

} // namespace

// ---- TStringSortKeyOrder ----------------------------------------------------------------------

bool TStringSortKeyOrder::operator()(const TStringSortSlot& a, const TStringSortSlot& b) const {
    return CompareKey(*a.Key, b.Key) < 0;
}

bool TStringSortKeyOrder::operator()(std::string_view key, const TStringSortSlot& slot) const {
    return CompareKey(key, slot.Key) < 0;
}

bool TStringSortKeyOrder::operator()(const TStringSortSlot& slot, std::string_view key) const {
    return CompareKey(key, slot.Key) > 0;
}

// ---- TStringSort ------------------------------------------------------------------------------

TStringSort::~TStringSort() {
    // The set holds the same entries; clearing it first keeps it from holding freed ones.
    FOrder.clear();
    while (FFirst) {
        TStringSortEntry* next = FFirst->Next;
        delete FFirst;
        FFirst = next;
    }
    FLast = nullptr;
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
    const auto it = FOrder.find(key);
    return it == FOrder.end() ? nullptr : it->Entry;
}

TAdvXML* TStringSort::FindFirst(std::string_view key) const {
    const TStringSortEntry* entry = FindEntry(key);
    return entry ? entry->Nodes.front() : nullptr;
}

TGrabeList* TStringSort::FindAll(std::string_view key, iGrabeObjects* owner) const {
    auto* list = new TGrabeList(owner);
    if (const TStringSortEntry* entry = FindEntry(key))
        for (TAdvXML* node : entry->Nodes)
            list->Add(node);
    return list;
}

TStringSortEntry* TStringSort::Add(const std::string* keyRef, TAdvXML* node) {
    if (!keyRef)
        return nullptr;
    const std::string_view key = *keyRef;
    auto position = FOrder.lower_bound(key);
    TStringSortEntry* entry = nullptr;
    if (position != FOrder.end() && CompareKey(key, position->Key) == 0) {
        entry = position->Entry;
    } else {
        auto made = std::make_unique<TStringSortEntry>();
        made->Key = keyRef;
        made->OrderPosition = FOrder.insert(position, TStringSortSlot{keyRef, made.get()});
        entry = made.release();
        LinkBefore(entry, position == FOrder.end() ? nullptr : position->Entry);
    }
    entry->Nodes.push_back(node);
    return entry;
}

TStringSortEntry* TStringSort::Remove(TAdvXML* node, TStringSortEntry* entry, int kind) {
    if (!entry)
        return nullptr;
    // Nodes leave mostly in reverse order (a cleared node frees its children last first), so the
    // search runs from the back; a node stands in an entry at most once.
    auto& nodes = entry->Nodes;
    const auto found = std::find(nodes.rbegin(), nodes.rend(), node);
    if (found != nodes.rend())
        nodes.erase(std::next(found).base());
    if (nodes.empty()) {
        FOrder.erase(entry->OrderPosition);
        Unlink(entry);
        delete entry;
    } else if (kind == skTagName || kind == skValue) {
        const TAdvXML* first = nodes.front();
        entry->Key = kind == skTagName ? &first->GetTagName() : &first->GetValue();
        entry->OrderPosition->Key = entry->Key;
    }
    return nullptr;
}

void TStringSort::LinkBefore(TStringSortEntry* entry, TStringSortEntry* successor) {
    entry->Next = successor;
    entry->Prev = successor ? successor->Prev : FLast;
    if (entry->Prev)
        entry->Prev->Next = entry;
    else
        FFirst = entry;
    if (successor)
        successor->Prev = entry;
    else
        FLast = entry;
}

void TStringSort::Unlink(TStringSortEntry* entry) {
    if (entry->Prev)
        entry->Prev->Next = entry->Next;
    else
        FFirst = entry->Next;
    if (entry->Next)
        entry->Next->Prev = entry->Prev;
    else
        FLast = entry->Prev;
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
