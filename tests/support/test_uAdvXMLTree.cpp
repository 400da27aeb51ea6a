// The XML node tree: look-ups, renames, ownership of children and result lists, events.
#include "support/uAdvXML.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::Exception;
using platform::TComponent;

namespace {

class TreeFixture : public ::testing::Test {
protected:
    TAdvXML* Child(TAdvXML* parent, const std::string& name, const std::string& value = {}) {
        TAdvXML* node = parent->AddTag(name);
        node->SetValue(value);
        return node;
    }
    TAdvXMLPtr FRoot{new TAdvXML(nullptr)};
};

// TagByName returns the first child created under any letter case of the name, and TagsByName
// returns every such child in creation order. Here "Verzio", "verzio" and "VERZIO" all count as
// one name, and the child "Msg" between them is skipped.
TEST_F(TreeFixture, NameLookupsIgnoreLetterCaseAndKeepCreationOrder) {
    TAdvXML* verzio = Child(FRoot.get(), "Verzio");
    Child(FRoot.get(), "Msg");
    TAdvXML* lower = Child(FRoot.get(), "verzio");
    TAdvXML* upper = Child(FRoot.get(), "VERZIO");
    EXPECT_EQ(FRoot->TagByName("VERZIO"), verzio);
    EXPECT_TRUE(FRoot->HasTag("verzio"));
    EXPECT_FALSE(FRoot->HasTag("Dir"));
    EXPECT_EQ(FRoot->TagByName("Dir"), nullptr);
    // TagsByName hands back a new list that the caller deletes. Until then the node also lists it
    // in GetGrabbed, as the ownership tests below show.
    TGrabeList* all = FRoot->TagsByName("Verzio");
    ASSERT_EQ(all->Count(), 3);
    EXPECT_EQ(all->Items(0), verzio);
    EXPECT_EQ(all->Items(1), lower);
    EXPECT_EQ(all->Items(2), upper);
    delete all;
}

// Values match without regard to letter case, and the earliest child wins. "Veltrix" was made
// before "veltrix", so a search for "VELTRIX" gives the second child, not the third.
TEST_F(TreeFixture, ValueLookupsIgnoreLetterCase) {
    Child(FRoot.get(), "ID", "10");
    TAdvXML* named = Child(FRoot.get(), "ID", "Veltrix");
    Child(FRoot.get(), "ID", "veltrix");
    EXPECT_EQ(FRoot->TagByValue("VELTRIX"), named);
    EXPECT_EQ(FRoot->TagByValue("11"), nullptr);
}

// After a rename the node ranks as the newest of its namesakes, even when the new name differs
// only in case. After "Msg" becomes "MSG", a search for "msg" finds the sibling made after it.
TEST_F(TreeFixture, RenamesMoveANodeBehindItsNamesakes) {
    TAdvXML* id1 = Child(FRoot.get(), "ID");
    TAdvXML* id2 = Child(FRoot.get(), "ID");
    id1->SetTagName("Other");
    EXPECT_EQ(FRoot->TagByName("ID"), id2);

    TAdvXML* msg = Child(FRoot.get(), "Msg");
    TAdvXML* sibling = Child(FRoot.get(), "msg");
    msg->SetTagName("MSG");
    EXPECT_EQ(FRoot->TagByName("msg"), sibling);
}

// A node made with FRoot as its owner becomes a child, but the search for "" finds it only after
// SetTagName has run. Setting "Dir" and then "" makes it findable under the empty name.
TEST_F(TreeFixture, AnEmptyTagNameIsFoundOnlyOnceAssigned) {
    TAdvXML* node = new TAdvXML(FRoot.get());
    EXPECT_EQ(FRoot->TagByName(""), nullptr);
    node->SetTagName("Dir");
    node->SetTagName("");
    EXPECT_EQ(FRoot->TagByName(""), node);
}

// Each event gets the old value, the new value, the tag name and the owning component.
TEST_F(TreeFixture, ValueEventsFireOnlyForRealChanges) {
    TAdvXML* node = Child(FRoot.get(), "Msg", "a");
    std::vector<std::string> events;
    node->SetOnValueChange([&](const std::string& oldValue, const std::string& newValue,
                               const std::string& tagName, TComponent* owner) {
        events.push_back(oldValue + ">" + newValue + " " + tagName +
                         (owner == FRoot.get() ? " root" : " ?"));
    });
    // Setting the same value again, or the same tag name, must fire nothing. So only the change
    // from "a" to "A" and the one at freeing are logged.
    node->SetValue("a");
    node->SetValue("A");
    node->SetTagName("Msg");
    // Freeing the node reports its value going from "A" to empty, with the root still given as
    // owner.
    TComponent::Free(node);
    EXPECT_EQ(events, (std::vector<std::string>{"a>A Msg root", "A> Msg root"}));
}

// Freeing a child takes it out of every look-up, the children list and the component count. After
// that, the search for "Dir" falls through to the later "dir".
TEST_F(TreeFixture, FreeingAChildRemovesItFromItsParent) {
    TAdvXML* first = Child(FRoot.get(), "Dir", "x");
    TAdvXML* second = Child(FRoot.get(), "dir", "y");
    TComponent::Free(first);
    EXPECT_EQ(FRoot->TagByName("Dir"), second);
    EXPECT_EQ(FRoot->TagByValue("x"), nullptr);
    EXPECT_EQ(FRoot->GetChildren(), std::vector<TAdvXML*>{second});
    EXPECT_EQ(FRoot->ComponentCount(), 1);
    TComponent::Free(second);
    EXPECT_EQ(FRoot->TagByName("Dir"), nullptr);
    EXPECT_TRUE(FRoot->GetChildren().empty());
}

// Clear frees the children, any result lists still held and the attributes. The node's own tag
// name and value stay.
TEST_F(TreeFixture, ClearFreesChildrenAndListsButKeepsTheNodesTexts) {
    FRoot->SetTagName("root");
    FRoot->SetValue("v");
    FRoot->SetAttribute("Id", "1");
    TAdvXML* child = Child(FRoot.get(), "Verzio");
    Child(child, "ID", "1");
    // This list is left undeleted on purpose, so Clear must free it; the empty GetGrabbed below
    // confirms that.
    FRoot->TagsByName("Verzio"); // left to the node
    child->TagsByName("ID");     // kept by the child, freed with it
    FRoot->Clear();
    EXPECT_TRUE(FRoot->GetChildren().empty());
    EXPECT_EQ(FRoot->ComponentCount(), 0);
    EXPECT_FALSE(FRoot->HasTag("Verzio"));
    EXPECT_TRUE(FRoot->GetGrabbed().empty());
    EXPECT_TRUE(FRoot->GetAttributes().empty());
    EXPECT_EQ(FRoot->GetTagName(), "root");
    EXPECT_EQ(FRoot->GetValue(), "v");
    // The node works as before.
    TAdvXML* again = Child(FRoot.get(), "Verzio");
    EXPECT_EQ(FRoot->TagByName("verzio"), again);
}

// Each TagsByName call adds one list to GetGrabbed, so there are two here. Deleting one early
// takes it off, leaving 1, and freeing the root must then free only what is left, including the
// entry's list.
TEST(TreeOwnership, FreeingARootFreesListsNotYetFreedAndNoneTwice) {
    TAdvXML* root = new TAdvXML(nullptr);
    TAdvXML* entry = root->AddTag("Verzio");
    entry->AddTag("ID");
    root->TagsByName("Verzio"); // freed with the root
    entry->TagsByName("ID");    // freed with the entry that made it
    TGrabeList* early = root->TagsByName("Verzio");
    EXPECT_EQ(root->GetGrabbed().size(), 2u);
    delete early; // the caller frees one first
    EXPECT_EQ(root->GetGrabbed().size(), 1u);
    TComponent::Free(root); // the sanitizers catch a leak or a second free
}

// An owner that is a plain TComponent is not an XML parent: the root has no parent and level 0,
// and its grandchild has level 2.
TEST(TreeOwnership, ARootOwnedByAnotherComponentIsFreedWithIt) {
    auto* form = new TComponent(nullptr);
    auto* root = new TAdvXML(form);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(root->GetLevel(), 0);
    root->AddTag("Msg")->AddTag("x");
    EXPECT_EQ(root->TagByName("Msg")->TagByName("x")->GetLevel(), 2);
    TComponent::Free(form);
}

// Every event after the root's own sees a1 marked as destroying, so the whole subtree is marked
// before any child is freed. Children then go last first: b before a, and a before its child a1.
TEST(TreeOwnership, ChildrenGoLastFirstAfterTheWholeTreeIsMarked) {
    std::vector<std::string> log;
    TAdvXML* root = new TAdvXML(nullptr);
    TAdvXML* a = root->AddTag("a");
    TAdvXML* a1 = a->AddTag("a1");
    TAdvXML* b = root->AddTag("b");
    for (TAdvXML* node : {root, a, a1, b})
        node->SetOnValueChange([&log, node, a1](const std::string&, const std::string&,
                                                const std::string& tag, TComponent*) {
            log.push_back(tag + (a1->IsDestroying() ? "" : " (a1 not marked)"));
        });
    root->SetTagName("root");
    TComponent::Free(root);
    // The root's own event comes before its subtree is marked; every later one after.
    EXPECT_EQ(log, (std::vector<std::string>{"root (a1 not marked)", "b", "a", "a1"}));
}

// The lambda captures root and found by reference. While the root is being destroyed, TagByName
// must give nullptr rather than the already freed "last", and the list made in the event is
// deleted there.
TEST(TreeOwnership, ANodeBeingDestroyedFindsNothing) {
    TAdvXML* root = new TAdvXML(nullptr);
    TAdvXML* first = root->AddTag("first");
    root->AddTag("last");
    TAdvXML* found = root;
    // The last child goes first, so when the first one's event runs, the index of its parent
    // still refers to the freed sibling.
    first->SetOnValueChange(
        [&](const std::string&, const std::string&, const std::string&, TComponent*) {
            found = root->TagByName("last");
            delete root->TagsByName("last");
        });
    TComponent::Free(root);
    EXPECT_EQ(found, nullptr);
}

// With FRaiseIfMissing set, a miss throws Exception. The message carries the sought text and the
// node's path in parentheses, and for a name look-up also the node's value after a colon.
TEST_F(TreeFixture, MissingChildrenRaiseWhenAsked) {
    FRoot->SetTagName("Root");
    TAdvXML* entry = Child(FRoot.get(), "Verzio", "2.1");
    entry->FRaiseIfMissing = true;
    try {
        entry->TagByName("Dir");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "XML tag nem l\xE9tezik: Dir (Root.Verzio: 2.1)");
    }
    try {
        entry->TagByValue("x");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "XML \xE9rt\xE9k nem l\xE9tezik: x (Root.Verzio)");
    }
}

// With FAutoCreate, a missing name gets a new child at the end of the children, which inherits
// FAutoCreate. A missing value still throws, because FRaiseIfMissing is set too.
TEST_F(TreeFixture, AutoCreateMakesOneMissingChildThatCarriesTheFlag) {
    FRoot->FAutoCreate = true;
    FRoot->FRaiseIfMissing = true;
    Child(FRoot.get(), "Msg");
    TAdvXML* made = FRoot->TagByName("Dir");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(FRoot->GetChildren().back(), made);
    EXPECT_EQ(made->GetTagName(), "Dir");
    EXPECT_TRUE(made->FAutoCreate);
    EXPECT_EQ(FRoot->TagByName("dir"), made);
    EXPECT_THROW(FRoot->TagByValue("none"), Exception);
}

// The path joins tag names with dots. An unnamed root adds nothing and no leading dot, and once it
// is named it leads the path.
TEST_F(TreeFixture, PathsJoinTagNamesBelowAnUnnamedRoot) {
    TAdvXML* grandchild = Child(Child(FRoot.get(), "Verzio"), "Linkin");
    EXPECT_EQ(grandchild->GetPath(), "Verzio.Linkin");
    FRoot->SetTagName("Root");
    EXPECT_EQ(grandchild->GetPath(), "Root.Verzio.Linkin");
}

// Attribute names are lower-cased, including the 8-bit capital at the start of "\xC1rt". A later
// "ID" therefore overwrites "Id", and GetAttributes gives "name=value" texts.
TEST_F(TreeFixture, AttributesAreStoredUnderLowerCaseNames) {
    FRoot->SetAttribute("Id", "1");
    FRoot->SetAttribute("\xC1rt", "x");
    FRoot->SetAttribute("ID", "2");
    EXPECT_EQ(FRoot->GetAttributes(), (std::vector<std::string>{"id=2", "\xE1rt=x"}));
    // An empty value removes the attribute, and removing one that does not exist changes nothing.
    FRoot->SetAttribute("id", "");
    FRoot->SetAttribute("missing", "");
    EXPECT_EQ(FRoot->GetAttributes(), (std::vector<std::string>{"\xE1rt=x"}));
}

} // namespace
