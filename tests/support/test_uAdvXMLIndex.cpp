// The key index of a node's children and the result lists.
#include "support/uAdvXML.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using platform::EListError;

namespace {

// Free-standing nodes whose tag names serve as keys; being roots, they touch no index themselves.
class IndexFixture : public ::testing::Test {
protected:
    // Each call makes a parentless node that FNodes owns until the fixture ends. The index keeps
    // pointers to the node and to its tag-name string, so the name is set before the node is
    // added.
    TAdvXML* Node(const std::string& name) {
        FNodes.emplace_back(new TAdvXML(nullptr));
        FNodes.back()->SetTagName(name);
        return FNodes.back().get();
    }
    // Passes the address of the node's own tag-name string, not a copy, so the entry's Key reads
    // whatever that string holds. Returns the entry the key went into, which keys that compare
    // equal share.
    TStringSortEntry* Add(TAdvXML* node) { return FIndex.Add(&node->GetTagName(), node); }

    // The keys from the first entry to the last, checking that the links agree both ways.
    std::vector<std::string> Chain() {
        std::vector<std::string> keys;
        TStringSortEntry* previous = nullptr;
        // previous trails e by one step, so each entry's Prev is compared with the entry reached
        // just before it, and the first entry must have a null Prev.
        for (TStringSortEntry* e = FIndex.GetFirst(); e; previous = e, e = e->Next) {
            // Streaming the key makes a broken link name the entry it was found on.
            EXPECT_EQ(e->Prev, previous) << *e->Key;
            keys.push_back(*e->Key);
        }
        return keys;
    }

    // FNodes is declared before FIndex, so FIndex is destroyed first, while the nodes and the
    // strings its keys point into still exist.
    std::vector<TAdvXMLPtr> FNodes;
    TStringSort FIndex;
};

// Ascending, descending and mixed insertion must all give the same a..f chain, and every key must
// lead back to the node added for it.
TEST_F(IndexFixture, InsertionOrderDoesNotChangeTheAscendingChain) {
    const std::vector<std::vector<std::string>> orders = {
        {"a", "b", "c", "d", "e", "f"},
        {"f", "e", "d", "c", "b", "a"},
        {"c", "a", "f", "b", "e", "d"},
    };
    for (const auto& order : orders) {
        // A fresh index and node set for each order, so no entries carry over from the previous
        // order.
        TStringSort index;
        std::vector<TAdvXMLPtr> nodes;
        for (const auto& key : order) {
            nodes.emplace_back(new TAdvXML(nullptr));
            nodes.back()->SetTagName(key);
            index.Add(&nodes.back()->GetTagName(), nodes.back().get());
        }
        std::vector<std::string> keys;
        TStringSortEntry* previous = nullptr;
        // The same two-way link check as Chain, written out because this index is local rather
        // than the fixture's.
        for (TStringSortEntry* e = index.GetFirst(); e; previous = e, e = e->Next) {
            EXPECT_EQ(e->Prev, previous);
            keys.push_back(*e->Key);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
        // With one node per key, FindFirst must give exactly the node added under that key,
        // whatever position it was added at.
        for (size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(index.FindFirst(order[i]), nodes[i].get()) << order[i];
        // Neither a key past the last one nor the empty key was added, so neither has an entry.
        EXPECT_EQ(index.FindEntry("g"), nullptr);
        EXPECT_EQ(index.FindEntry(""), nullptr);
    }
}

// Add returns the same entry for all three spellings. Its Nodes list keeps them in the order they
// were added, and the entry's key stays the first node's spelling, "Msg".
TEST_F(IndexFixture, KeysThatDifferOnlyInLetterCaseShareOneEntry) {
    TAdvXML* first = Node("Msg");
    TAdvXML* second = Node("MSG");
    TAdvXML* third = Node("msg");
    TStringSortEntry* entry = Add(first);
    EXPECT_EQ(Add(second), entry);
    EXPECT_EQ(Add(third), entry);
    EXPECT_EQ(entry->Nodes.ToVector(), (std::vector<TAdvXML*>{first, second, third}));
    // A lookup in a fourth casing still reaches the first node of the shared entry.
    EXPECT_EQ(FIndex.FindFirst("mSg"), first);
    EXPECT_EQ(Chain(), (std::vector<std::string>{"Msg"}));
}

// The accented key and the plain one must make two entries rather than fold together.
TEST_F(IndexFixture, AccentedKeysAreDistinctFromPlainOnes) {
    Add(Node("Verzio"));
    Add(Node("Verzi\xF3"));
    EXPECT_EQ(Chain().size(), 2u);
    // The upper-case spelling of the accented key finds the accented node, so case folding reaches
    // those bytes as well.
    EXPECT_EQ(FIndex.FindFirst("VERZI\xD3")->GetTagName(), "Verzi\xF3");
}

TEST_F(IndexFixture, LongKeysOrderAndMatchLikeShortOnes) {
    // A 300-byte common prefix, so the keys can only be told apart past their first 300 bytes.
    const std::string stem(300, 'v');
    TAdvXML* b = Node(stem + "b");
    TAdvXML* a = Node(stem + "\xE1");
    TAdvXML* upper = Node(stem + "B");
    TAdvXML* shorter = Node(stem);
    for (TAdvXML* node : {b, a, upper, shorter})
        Add(node);
    // The bare stem comes first because it is a prefix of the others. The stem+"B" node has no
    // entry of its own, because it compares equal to stem+"b".
    EXPECT_EQ(Chain(), (std::vector<std::string>{stem, stem + "\xE1", stem + "b"}));
    // The entry is found through the "B" spelling, and it holds b (added first) and then upper.
    EXPECT_EQ(FIndex.FindEntry(stem + "B")->Nodes.ToVector(), (std::vector<TAdvXML*>{b, upper}));
    EXPECT_EQ(FIndex.FindFirst(stem + "\xC1"), a);
    // stem+"a" was never added and does not compare equal to the accented key, so there is no
    // match.
    EXPECT_EQ(FIndex.FindFirst(stem + "a"), nullptr);
}

// One entry per class of keys that the locale-aware comparison calls equal, in its ascending
// order, however close the keys' collation keys come.
TEST_F(IndexFixture, EntriesFollowTheLocaleComparisonExactly) {
    // The keys built on this stem share a long prefix with accented bytes, dots and digits before
    // they differ.
    const std::string stem = "Verzi\xF3-2.1.0.108-k\xF6nyvt\xE1r-";
    const std::string longStem(300, 'v');
    // Letter-case pairs, accented letters, digit strings and a key with a control byte. The
    // literal "a\x01" "b" is split in two because a hex escape would otherwise also take the 'b'
    // as a hex digit. The list holds 31 keys here and 71 after the loop below adds 40 more.
    std::vector<std::string> keys = {"",
                                     "a",
                                     "A",
                                     "\xE1",
                                     "\xC1",
                                     "\xF6",
                                     "\xF5",
                                     "\xD5",
                                     "\xFB",
                                     "\x9A",
                                     "\x8A",
                                     "cs",
                                     "CS",
                                     "c",
                                     "ID",
                                     "id",
                                     "i d",
                                     "a\x01"
                                     "b",
                                     "ab",
                                     "10",
                                     "9",
                                     stem,
                                     stem + "a",
                                     stem + "A",
                                     stem + "\xE1",
                                     stem + "b",
                                     stem + "B",
                                     longStem,
                                     longStem + "b",
                                     longStem + "B",
                                     longStem + "\xC1"};
    // Enough keys besides for the index to keep its tree of collation key prefixes.
    for (int i = 0; i < 40; ++i)
        keys.push_back("\xE9rt\xE9k " + std::to_string(i));
    std::vector<TAdvXML*> nodes;
    // The index (3i + 70) % 71 visits each of the 71 keys exactly once, because 71 is prime. For
    // example, i = 0 gives key 70, i = 1 gives key 2 and i = 2 gives key 5.
    for (size_t i = 0; i < keys.size(); ++i) {
        // A fixed shuffle: every third key from the back.
        nodes.push_back(Node(keys[(i * 3 + keys.size() - 1) % keys.size()]));
        Add(nodes.back());
    }
    // Each neighbour must compare strictly less, so the chain is ascending and no two adjacent
    // entries belong to one class.
    const std::vector<std::string> chain = Chain();
    for (size_t i = 1; i < chain.size(); ++i)
        EXPECT_LT(platform::CompareTextLocale(chain[i - 1], chain[i]), 0) << chain[i];
    // Each node must be found through its own name. The entry's key must compare equal to that
    // name, and the node must be among the entry's members, though not necessarily its first.
    for (TAdvXML* node : nodes) {
        const TStringSortEntry* entry = FIndex.FindEntry(node->GetTagName());
        ASSERT_NE(entry, nullptr) << node->GetTagName();
        EXPECT_EQ(platform::CompareTextLocale(*entry->Key, node->GetTagName()), 0);
        const auto members = entry->Nodes.ToVector();
        EXPECT_NE(std::find(members.begin(), members.end(), node), members.end());
    }
    // Counts the keys that compare unequal to every earlier key, which is the number of equality
    // classes. The chain must have exactly one entry per class.
    size_t classes = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        bool first = true;
        for (size_t j = 0; j < i; ++j)
            first = first && platform::CompareTextLocale(keys[i], keys[j]) != 0;
        classes += first;
    }
    EXPECT_EQ(chain.size(), classes);
}

// Enough keys for the look-up lanes above the list, added in mixed order and half of them
// removed again, the entries that reach the upper lanes among them.
TEST_F(IndexFixture, ManyKeysStayOrderedThroughAddsAndRemovals) {
    constexpr size_t count = 3000;
    std::vector<TAdvXML*> nodes;
    std::vector<TStringSortEntry*> entries;
    for (size_t i = 0; i < count; ++i) {
        const size_t n = (i * 1237) % count; // a fixed permutation
        nodes.push_back(
            Node("Verzi\xF3 2.1." + std::to_string(n / 100) + "." + std::to_string(n % 100)));
        // Remove needs the entry Add gave for the node. All keys are distinct here, so each entry
        // holds exactly one node.
        entries.push_back(Add(nodes.back()));
    }
    for (size_t i = 0; i < count; i += 2)
        FIndex.Remove(nodes[i], entries[i], skTagName);
    // The loop above removed every even position, and each of those entries held a single node, so
    // half the entries are gone and 3000 / 2 = 1500 remain.
    const std::vector<std::string> chain = Chain();
    ASSERT_EQ(chain.size(), count / 2);
    for (size_t i = 1; i < chain.size(); ++i)
        EXPECT_LT(platform::CompareTextLocale(chain[i - 1], chain[i]), 0) << chain[i];
    for (size_t i = 0; i < count; ++i) {
        // The lookup uses the upper-cased name: odd positions must still find their node, and even
        // ones must find nothing.
        const std::string upper = platform::UpperCaseLocale(nodes[i]->GetTagName());
        EXPECT_EQ(FIndex.FindFirst(upper), i % 2 ? nodes[i] : nullptr) << upper;
    }
    // Removed keys come back as new entries in their place.
    for (size_t i = 0; i < count; i += 2)
        Add(nodes[i]);
    // Re-adding the 1500 removed nodes brings the chain back to all 3000 keys.
    EXPECT_EQ(Chain().size(), count);
    EXPECT_EQ(FIndex.FindFirst(nodes[0]->GetTagName()), nodes[0]);
}

// Random adds and removals against an ordered set under the same comparison: whole blocks of
// neighbouring keys go and come back, and the smallest key of a block leaves while its
// neighbours are looked up.
TEST_F(IndexFixture, RandomAddsAndRemovalsMatchAnOrderedSet) {
    // Orders the set by the same comparison the index uses, so keys the index would merge are also
    // one set element.
    struct TLocaleLess {
        bool operator()(const std::string& a, const std::string& b) const {
            return platform::CompareTextLocale(a, b) < 0;
        }
    };
    constexpr size_t pool = 4000;
    std::vector<TAdvXML*> nodes;
    // Two of three names use the lower-case prefix and one the upper-case prefix. The number makes
    // every name distinct, so letter case mixes the chain without merging any keys.
    for (size_t i = 0; i < pool; ++i)
        nodes.push_back(Node((i % 3 ? "k\xF6nyvt\xE1r-" : "K\xD6NYVT\xC1R-") + std::to_string(i)));
    // A null slot means the node is not in the index. The test relies on Remove returning null for
    // a single-node entry, so a removed node counts as absent and can be added again.
    std::vector<TStringSortEntry*> entries(pool, nullptr);
    std::set<std::string, TLocaleLess> expected;
    // A fixed seed makes the same 40 rounds run every time.
    std::mt19937 random(20140403);
    for (int round = 0; round < 40; ++round) {
        // A run of neighbouring numbers, added or removed together.
        const size_t from = random() % pool;
        // Each run starts anywhere in the pool, is 1 to 200 numbers long and is clipped at the
        // pool's end. About two rounds in three add.
        const size_t length = 1 + random() % 200;
        const bool adding = random() % 3 != 0;
        for (size_t i = from; i < std::min(pool, from + length); ++i) {
            // Only absent nodes are added and only present ones removed, so Add never gets a node
            // that is already indexed.
            if (adding && !entries[i]) {
                entries[i] = Add(nodes[i]);
                expected.insert(nodes[i]->GetTagName());
            } else if (!adding && entries[i]) {
                // Storing Remove's result keeps the slot in step with whether the node is still
                // indexed.
                entries[i] = FIndex.Remove(nodes[i], entries[i], skTagName);
                expected.erase(nodes[i]->GetTagName());
            }
        }
        // The whole chain is checked after every round, and ASSERT stops at the first round that
        // breaks, naming it.
        ASSERT_EQ(Chain(), std::vector<std::string>(expected.begin(), expected.end())) << round;
        // Every seventh node is looked up by its lower-cased name, both while present and while
        // removed.
        for (size_t i = 0; i < pool; i += 7) {
            const bool present = expected.count(nodes[i]->GetTagName()) > 0;
            EXPECT_EQ(FIndex.FindFirst(platform::LowerCaseLocale(nodes[i]->GetTagName())),
                      present ? nodes[i] : nullptr)
                << nodes[i]->GetTagName();
        }
    }
}

// Both spellings share one entry, whose Key at first points into the first node's tag-name string.
TEST_F(IndexFixture, TheKeyMovesToTheNextNodeWhenTheFirstLeaves) {
    TAdvXML* first = Node("ID");
    TAdvXML* second = Node("id");
    TStringSortEntry* entry = Add(first);
    Add(second);
    EXPECT_EQ(entry->Key, &first->GetTagName());
    // Remove returns null here because the entry survives with the second node still in it.
    EXPECT_EQ(FIndex.Remove(first, entry, skTagName), nullptr);
    EXPECT_EQ(entry->Key, &second->GetTagName());
    // Renaming the first node must not touch the entry: its Key now points into the second node's
    // string, so it still reads "id".
    first->SetTagName("Other");
    EXPECT_EQ(*entry->Key, "id");
    EXPECT_EQ(FIndex.FindFirst("ID"), second);
}

// Removing an entry's only node unlinks the entry, and b becomes first with a null Prev.
TEST_F(IndexFixture, RemovingTheLastNodeOfAnEntryFreesIt) {
    TAdvXML* a = Node("a");
    TAdvXML* b = Node("b");
    TStringSortEntry* entryA = Add(a);
    TStringSortEntry* entryB = Add(b);
    FIndex.Remove(a, entryA, skTagName);
    EXPECT_EQ(FIndex.GetFirst(), entryB);
    EXPECT_EQ(entryB->Prev, nullptr);
    EXPECT_EQ(FIndex.FindEntry("a"), nullptr);
    // With its last entry gone the index is empty.
    FIndex.Remove(b, entryB, skTagName);
    EXPECT_EQ(FIndex.GetFirst(), nullptr);
    // A key removed and added again makes a new entry that can be found.
    EXPECT_EQ(FIndex.FindFirst("a"), nullptr);
    // The key freed above goes into a new entry, which a different casing finds.
    Add(a);
    EXPECT_EQ(FIndex.FindFirst("A"), a);
}

// A null key makes Add return null without inserting anything, a null entry makes Remove return
// null, and the index stays empty.
TEST_F(IndexFixture, NoKeyOrNoEntryDoesNothing) {
    EXPECT_EQ(FIndex.Add(nullptr, Node("x")), nullptr);
    EXPECT_EQ(FIndex.Remove(Node("y"), nullptr, skTagName), nullptr);
    EXPECT_EQ(FIndex.GetFirst(), nullptr);
}

// Middle takes a run from its first entry up to, but not including, stop. A null stop means the
// end of the list.
TEST_F(IndexFixture, MiddleGivesTheLowerMiddleOfARun) {
    for (const char* key : {"a", "b", "c", "d", "e"})
        Add(Node(key));
    std::vector<TStringSortEntry*> entries;
    for (TStringSortEntry* e = FIndex.GetFirst(); e; e = e->Next)
        entries.push_back(e);
    // The expected offset is (length - 1) / 2, the lower middle. A run of 4 gives offset 1 and a
    // run of 5 gives offset 2.
    const size_t expected[] = {0, 0, 1, 1, 2};
    for (size_t length = 1; length <= 5; ++length) {
        // stop is the entry just past the run, or null when the run reaches the end of the list.
        TStringSortEntry* stop = length < entries.size() ? entries[length] : nullptr;
        EXPECT_EQ(TStringSort::Middle(entries[0], stop), entries[expected[length - 1]]) << length;
    }
    // From c to the end the run is c, d, e: a length of 3 gives offset 1, which is d, entries[3].
    EXPECT_EQ(TStringSort::Middle(entries[2], nullptr), entries[3]);
    EXPECT_EQ(TStringSort::Middle(nullptr, nullptr), nullptr);
}

// An owner that records what registers with it, as a node does.
struct RecordingOwner : iGrabeObjects {
    void Grab(TGrabeList* list) override { Held.push_back(list); }
    void Ungrab(TGrabeList* list) override { Released.push_back(list); }
    std::vector<TGrabeList*> Held;
    std::vector<TGrabeList*> Released;
};

// "a" and "A" share one entry, so FindAll("a") returns both nodes. FindAll must also register a
// list with the owner when nothing matches.
TEST_F(IndexFixture, FindAllRegistersEvenAnEmptyList) {
    TAdvXML* a = Node("a");
    TAdvXML* a2 = Node("A");
    Add(a);
    Add(a2);
    RecordingOwner owner;
    // The order of these two calls is the order the owner must see them in Held.
    TGrabeList* none = FIndex.FindAll("missing", &owner);
    TGrabeList* all = FIndex.FindAll("a", &owner);
    EXPECT_EQ(owner.Held, (std::vector<TGrabeList*>{none, all}));
    EXPECT_EQ(none->Count(), 0);
    ASSERT_EQ(all->Count(), 2);
    EXPECT_EQ(all->Items(0), a);
    EXPECT_EQ(all->Items(1), a2);
    // The caller deletes the lists, and each deletion must report to the owner through Ungrab, in
    // the same order as they were registered.
    delete none;
    delete all;
    EXPECT_EQ(owner.Released, owner.Held);
}

// The list has no owner to report to. Adding the same node twice gives two items, so valid indexes
// are 0 and 1.
TEST(GrabeList, ItemsOutsideTheListFailWithTheListError) {
    TGrabeList list(nullptr);
    TAdvXMLPtr node(new TAdvXML(nullptr));
    list.Add(node.get());
    list.Add(node.get());
    // Both -1 and Count() are one step outside the valid range, and the message must carry the
    // index that was asked for.
    for (int index : {-1, 2}) {
        try {
            list.Items(index);
            // Reached only if Items returned instead of throwing.
            ADD_FAILURE() << index;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
        }
        EXPECT_THROW(list.Delete(index), EListError);
    }
    // Consumed the way callers do: item 0, then delete item 0, until none are left.
    while (list.Count() > 0)
        list.Delete(0);
    // Deleting item 0 repeatedly empties the list, so Count falls to zero.
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
