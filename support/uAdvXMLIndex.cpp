// The key index of a node's children and the result lists of multiple look-ups.
#include "support/uAdvXML.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"

#include <algorithm>
#include <vector>

// A key being sought or added, with the start of its collation key worked out once.
struct TSoughtKey {
    std::string_view Text;
    uint64_t Order;
};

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

namespace {

// A block splits when it would hold more slots than this.
constexpr int kBlockSlots = 16;
// An index keeps its tree from this many entries on.
constexpr uint32_t kTreeFrom = 32;
// Blocks split only when full, so the tree cannot grow taller than this for any count of
// entries an index can hold; a taller one is rebuilt.
constexpr int kMaxTreeHeight = 24;

// The sought key first, an entry's key (with its order) second: <0, 0 or >0, exactly as the
// locale-aware comparison of the texts. The collation key prefixes decide where they differ, or
// where both keys end inside them.
int CompareKey(const TSoughtKey& key, uint64_t order, const TStringSortEntry* entry) {
    const uint64_t mine = key.Order >> 8;
    const uint64_t theirs = order >> 8;
    if (mine != theirs)
        return mine < theirs ? -1 : 1;
    if ((mine & 0xFF) == 0)
        return 0;
    return platform::CompareTextLocale(key.Text, *entry->Key);
}

} // namespace

// A block of the tree: a run of keys in ascending order, each with its order kept in the block
// itself. In a leaf block slot i is an entry; in an inner block it is the child block whose
// smallest key is that entry's (slot 0's key is never compared).
struct TStringSortBlock {
    int Count = 0;
    bool Leaf = true;
    uint64_t Orders[kBlockSlots + 1];
    TStringSortEntry* Entries[kBlockSlots + 1];

    void Insert(int slot, uint64_t order, TStringSortEntry* entry) {
        std::copy_backward(Orders + slot, Orders + Count, Orders + Count + 1);
        std::copy_backward(Entries + slot, Entries + Count, Entries + Count + 1);
        Orders[slot] = order;
        Entries[slot] = entry;
        ++Count;
    }
    void Erase(int slot) {
        std::copy(Orders + slot + 1, Orders + Count, Orders + slot);
        std::copy(Entries + slot + 1, Entries + Count, Entries + slot);
        --Count;
    }
};

struct TStringSortInner : TStringSortBlock {
    TStringSortBlock* Children[kBlockSlots + 1];

    TStringSortInner() { Leaf = false; }
    void Insert(int slot, uint64_t order, TStringSortEntry* entry, TStringSortBlock* child) {
        std::copy_backward(Children + slot, Children + Count, Children + Count + 1);
        Children[slot] = child;
        TStringSortBlock::Insert(slot, order, entry);
    }
    void Erase(int slot) {
        std::copy(Children + slot + 1, Children + Count, Children + slot);
        TStringSortBlock::Erase(slot);
    }
};

namespace {

TStringSortInner* AsInner(TStringSortBlock* block) {
    return static_cast<TStringSortInner*>(block);
}

void FreeBlock(TStringSortBlock* block) {
    if (block->Leaf)
        delete block;
    else
        delete AsInner(block);
}

// Moves the upper half of a full block into a new one and returns it.
TStringSortBlock* SplitBlock(TStringSortBlock* block) {
    const int keep = block->Count / 2;
    const int move = block->Count - keep;
    TStringSortBlock* right;
    if (block->Leaf) {
        right = new TStringSortBlock;
    } else {
        auto* inner = new TStringSortInner;
        std::copy(AsInner(block)->Children + keep, AsInner(block)->Children + block->Count,
                  inner->Children);
        right = inner;
    }
    std::copy(block->Orders + keep, block->Orders + block->Count, right->Orders);
    std::copy(block->Entries + keep, block->Entries + block->Count, right->Entries);
    right->Count = move;
    block->Count = keep;
    return right;
}

} // namespace

// Where a key belongs: the blocks from the root down to a leaf, the slot taken in each (in the
// leaf: where the key stands or would go), and the entries with the next smaller and the next
// greater key. Taken from the leaf, the neighbours are linked to a new entry without reading them.
struct TStringSort::TPlace {
    // The sought key's order, worked out where the tree is searched.
    uint64_t Order = 0;
    TStringSortEntry* Predecessor = nullptr;
    TStringSortEntry* Successor = nullptr;
    int Depth = 0;
    TStringSortBlock* Blocks[kMaxTreeHeight];
    int Slots[kMaxTreeHeight];
};

TStringSort::~TStringSort() {
    Clear();
}

void TStringSort::Clear() {
    while (FFirst) {
        TStringSortEntry* next = FFirst->Next;
        delete FFirst;
        FFirst = next;
    }
    FLast = nullptr;
    FCount = 0;
    FreeTree();
}

void TStringSort::FreeTree() {
    if (!FTree)
        return;
    std::vector<TStringSortBlock*> pending{FTree};
    while (!pending.empty()) {
        TStringSortBlock* block = pending.back();
        pending.pop_back();
        if (!block->Leaf)
            pending.insert(pending.end(), AsInner(block)->Children,
                           AsInner(block)->Children + block->Count);
        FreeBlock(block);
    }
    FTree = nullptr;
    FTreeHeight = 0;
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

// The halving search along the list: all entries in front of start are below the key, stop and
// all behind it above. A small index compares the texts themselves, with no collation keys.
TStringSortEntry* TStringSort::SearchList(std::string_view key,
                                          TStringSortEntry** successor) const {
    TStringSortEntry* start = FFirst;
    TStringSortEntry* stop = nullptr;
    while (!stop || start != stop) {
        TStringSortEntry* middle = Middle(start, stop);
        if (!middle)
            break;
        const int c = platform::CompareTextLocale(key, *middle->Key);
        if (c == 0)
            return middle;
        if (c > 0)
            start = middle->Next;
        else
            stop = middle;
    }
    *successor = start;
    return nullptr;
}

TStringSortEntry* TStringSort::Search(std::string_view key, TPlace* place) const {
    if (FTree) {
        const uint64_t order = platform::CollationKeyPrefix(key);
        if (place)
            place->Order = order;
        return SearchTree(TSoughtKey{key, order}, place);
    }
    TStringSortEntry* successor = nullptr;
    TStringSortEntry* found = SearchList(key, &successor);
    if (place) {
        place->Successor = successor;
        place->Predecessor = successor ? successor->Prev : FLast;
    }
    return found;
}

TStringSortEntry* TStringSort::SearchTree(const TSoughtKey& key, TPlace* place) const {
    TStringSortBlock* block = FTree;
    for (int level = 0;; ++level) {
        int slot = 0;
        if (block->Leaf) {
            int c = 1;
            for (; slot < block->Count; ++slot) {
                c = CompareKey(key, block->Orders[slot], block->Entries[slot]);
                if (c <= 0)
                    break;
            }
            if (place) {
                place->Blocks[level] = block;
                place->Slots[level] = slot;
                place->Depth = level + 1;
                const bool atEnd = slot == block->Count;
                place->Successor = atEnd ? block->Entries[slot - 1]->Next : block->Entries[slot];
                if (slot > 0)
                    place->Predecessor = block->Entries[slot - 1];
                else
                    place->Predecessor = place->Successor ? place->Successor->Prev : FLast;
            }
            return slot < block->Count && c == 0 ? block->Entries[slot] : nullptr;
        }
        for (int next = 1; next < block->Count; ++next) {
            if (CompareKey(key, block->Orders[next], block->Entries[next]) < 0)
                break;
            slot = next;
        }
        if (place) {
            place->Blocks[level] = block;
            place->Slots[level] = slot;
        }
        block = AsInner(block)->Children[slot];
    }
}

TStringSortEntry* TStringSort::FindEntry(std::string_view key) const {
    if (!FFirst)
        return nullptr;
    return Search(key, nullptr);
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

TStringSortEntry* TStringSort::Add(const std::string* keyRef, TAdvXML* node) {
    if (!keyRef)
        return nullptr;
    TPlace place;
    TStringSortEntry* entry = Search(*keyRef, &place);
    if (!entry) {
        entry = new TStringSortEntry;
        entry->Key = keyRef;
        entry->Order = place.Order;
        LinkBetween(entry, place.Predecessor, place.Successor);
        ++FCount;
        if (FTree)
            InsertIntoTree(place, entry);
        else if (FCount >= kTreeFrom)
            BuildTree();
    }
    entry->Nodes.push_back(node);
    return entry;
}

void TStringSort::InsertIntoTree(TPlace& place, TStringSortEntry* entry) {
    int level = place.Depth - 1;
    TStringSortBlock* block = place.Blocks[level];
    block->Insert(place.Slots[level], entry->Order, entry);
    while (block->Count > kBlockSlots) {
        TStringSortBlock* right = SplitBlock(block);
        if (level == 0) {
            auto* root = new TStringSortInner;
            root->Insert(0, block->Orders[0], block->Entries[0], block);
            root->Insert(1, right->Orders[0], right->Entries[0], right);
            FTree = root;
            if (++FTreeHeight > kMaxTreeHeight) {
                FreeTree();
                BuildTree();
            }
            return;
        }
        --level;
        auto* parent = AsInner(place.Blocks[level]);
        parent->Insert(place.Slots[level] + 1, right->Orders[0], right->Entries[0], right);
        block = parent;
    }
}

void TStringSort::RemoveFromTree(TStringSortEntry* entry) {
    TPlace place;
    if (SearchTree(TSoughtKey{*entry->Key, entry->Order}, &place) != entry) {
        // The key's text was changed behind the index's back: the tree is made anew without it.
        FreeTree();
        return;
    }
    int level = place.Depth - 1;
    TStringSortBlock* block = place.Blocks[level];
    block->Erase(place.Slots[level]);
    // Whether the entry was the smallest key below the block that is left.
    bool smallest = place.Slots[level] == 0;
    while (block->Count == 0) {
        FreeBlock(block);
        if (level == 0) {
            FTree = nullptr;
            FTreeHeight = 0;
            return;
        }
        --level;
        block = place.Blocks[level];
        AsInner(block)->Erase(place.Slots[level]);
        smallest = smallest && place.Slots[level] == 0;
    }
    // The one block above that names the entry as the smallest key of a child gets the key that
    // now comes first there: the entry's successor.
    if (!smallest)
        return;
    for (int above = level - 1; above >= 0; --above) {
        const int slot = place.Slots[above];
        if (slot > 0) {
            place.Blocks[above]->Entries[slot] = entry->Next;
            place.Blocks[above]->Orders[slot] = entry->Next->Order;
            return;
        }
    }
}

void TStringSort::BuildTree() {
    // Leaves from the list, then each level from the one below, until one block is left.
    std::vector<TStringSortBlock*> level;
    for (TStringSortEntry* e = FFirst; e; e = e->Next) {
        e->Order = platform::CollationKeyPrefix(*e->Key);
        if (level.empty() || level.back()->Count == kBlockSlots)
            level.push_back(new TStringSortBlock);
        level.back()->Insert(level.back()->Count, e->Order, e);
    }
    if (level.empty())
        return;
    int height = 1;
    while (level.size() > 1) {
        std::vector<TStringSortBlock*> above;
        for (TStringSortBlock* child : level) {
            if (above.empty() || above.back()->Count == kBlockSlots)
                above.push_back(new TStringSortInner);
            AsInner(above.back())
                ->Insert(above.back()->Count, child->Orders[0], child->Entries[0], child);
        }
        level = std::move(above);
        ++height;
    }
    FTree = level.front();
    FTreeHeight = static_cast<uint16_t>(height);
}

TStringSortEntry* TStringSort::Remove(TAdvXML* node, TStringSortEntry* entry, int kind) {
    if (!entry)
        return nullptr;
    entry->Nodes.erase(node);
    if (entry->Nodes.empty()) {
        if (FTree)
            RemoveFromTree(entry);
        Unlink(entry);
        --FCount;
        delete entry;
        if (!FTree && FCount >= kTreeFrom)
            BuildTree();
    } else if (kind == skTagName || kind == skValue) {
        const TAdvXML* first = entry->Nodes.front();
        entry->Key = kind == skTagName ? &first->GetTagName() : &first->GetValue();
    }
    return nullptr;
}

void TStringSort::LinkBetween(TStringSortEntry* entry, TStringSortEntry* predecessor,
                              TStringSortEntry* successor) {
    entry->Next = successor;
    entry->Prev = predecessor;
    if (predecessor)
        predecessor->Next = entry;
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
        throw platform::EListError(platform::ListIndexErrorText(index));
}

TAdvXML* TGrabeList::Items(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)];
}

void TGrabeList::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}
