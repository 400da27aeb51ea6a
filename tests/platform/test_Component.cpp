/*
 * Tests component ownership and the class registry. A Probe writes one entry to a shared log when
 * its BeforeDestruction hook runs and another when it is destroyed, so a whole Free can be
 * compared against an expected list. Owned components are created with new and handed to their
 * owner, and only the root is freed by the test. The registry test registers a factory under one
 * name, looks it up in other letter cases, and then unregisters it.
 */
#include "platform/ClassRegistry.h"
#include "platform/Component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::TComponent;

namespace {

// Records the order of destruction and the destroying state seen by each component.
struct Probe : TComponent {
    Probe(TComponent* owner, std::string name, std::vector<std::string>& log)
        : TComponent(owner), FName(std::move(name)), FLog(log) {}
    ~Probe() override {
        // Frees this probe's own children before logging its name, so a child's entry always comes
        // before its owner's.
        DestroyComponents();
        FLog.push_back(FName);
    }
    void BeforeDestruction() override {
        TComponent::BeforeDestruction();
        // The " (not marked)" suffix shows up only if the destroying flag is still unset when the
        // hook runs.
        FLog.push_back("before " + FName + (IsDestroying() ? "" : " (not marked)"));
    }
    std::string FName;
    std::vector<std::string>& FLog;
};

TEST(Component, OwnedComponentsAreDestroyedLastFirstAfterTheWholeTreeIsMarked) {
    std::vector<std::string> log;
    auto* root = new Probe(nullptr, "root", log);
    auto* a = new Probe(root, "a", log);
    new Probe(a, "a1", log);
    new Probe(root, "b", log);
    TComponent::Free(root);
    // No entry carries " (not marked)", so each component already reported IsDestroying in its
    // hook. Children go last-created first: b before a, and a1 inside a.
    const std::vector<std::string> expected = {"before root", "before b", "b", "before a",
                                               "before a1",   "a1",       "a", "root"};
    EXPECT_EQ(log, expected);
}

TEST(Component, FreeingAnOwnedComponentLeavesItsOwner) {
    std::vector<std::string> log;
    auto* root = new Probe(nullptr, "root", log);
    auto* a = new Probe(root, "a", log);
    new Probe(root, "b", log);
    TComponent::Free(a);
    // Freeing a detaches it from root: one child is left, and root itself is not marked as
    // destroying.
    EXPECT_EQ(root->ComponentCount(), 1);
    EXPECT_FALSE(root->IsDestroying());
    TComponent::Free(root);
}

TEST(ClassRegistry, FindsClassesIgnoringLetterCase) {
    platform::RegisterClass("TProbeClass", [](TComponent* owner) { return new TComponent(owner); });
    EXPECT_TRUE(static_cast<bool>(platform::FindClass("tprobeclass")));
    EXPECT_FALSE(static_cast<bool>(platform::FindClass("TOther")));
    TComponent owner(nullptr);
    TComponent* made = platform::FindClass("TPROBECLASS")(&owner);
    EXPECT_EQ(made->Owner(), &owner);
    platform::UnregisterClass("TProbeClass");
    EXPECT_FALSE(static_cast<bool>(platform::FindClass("TProbeClass")));
}

} // namespace
