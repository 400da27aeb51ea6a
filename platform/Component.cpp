/*
 * Keeps ownership as an intrusive chain: each owner points at its last created child, and each
 * child points at its previous sibling. Construction pushes the new component onto its owner's
 * chain. Free marks the whole subtree as destroying, then detaches and deletes the children
 * last-first using an explicit stack instead of recursion. Each child is already detached when it
 * is deleted, so its destructor has nothing left to unlink.
 */
#include "platform/Component.h"

#include <stdexcept>
#include <vector>

namespace platform {

TComponent::TComponent(TComponent* owner) : FOwner(owner) {
    if (FOwner) {
        FPrevOwned = FOwner->FLastOwned;
        FOwner->FLastOwned = this;
    }
}

TComponent::~TComponent() {
    DestroyComponents();
    // Under Free only the root still has an owner here, because TakeLastOwned cleared FOwner on
    // every other component, so only the root searches its owner's chain.
    if (FOwner)
        FOwner->RemoveOwned(this);
}

void TComponent::Free(TComponent* component) {
    if (!component)
        return;
    component->BeforeDestruction();
    // With nothing owned there is no subtree to walk, so the component is deleted at once.
    if (!component->FLastOwned) {
        delete component;
        return;
    }
    // A component is deleted once everything it owns is gone; the ones still waiting for that
    // stand on this stack, the innermost last.
    std::vector<TComponent*> waiting{component};
    while (!waiting.empty()) {
        TComponent* top = waiting.back();
        // Each child is detached before it is pushed. Trace for A owning B and B owning C: the
        // stack goes [A], [A,B], [A,B,C]; then C, B and A are deleted in that order.
        if (TComponent* last = top->TakeLastOwned()) {
            last->BeforeDestruction();
            waiting.push_back(last);
        } else {
            waiting.pop_back();
            delete top;
        }
    }
}

void TComponent::BeforeDestruction() {
    MarkDestroying();
}

void TComponent::MarkDestroying() {
    if (FDestroying)
        return;
    FDestroying = true;
    if (!FLastOwned)
        return;
    std::vector<TComponent*> pending;
    for (TComponent* owned = FLastOwned; owned; owned = owned->FPrevOwned)
        pending.push_back(owned);
    while (!pending.empty()) {
        TComponent* next = pending.back();
        pending.pop_back();
        // A component already marked had its own subtree marked with it, so its subtree is not
        // pushed again.
        if (next->FDestroying)
            continue;
        next->FDestroying = true;
        for (TComponent* owned = next->FLastOwned; owned; owned = owned->FPrevOwned)
            pending.push_back(owned);
    }
}

TComponent* TComponent::TakeLastOwned() {
    TComponent* last = FLastOwned;
    if (last) {
        FLastOwned = last->FPrevOwned;
        last->FPrevOwned = nullptr;
        last->FOwner = nullptr;
    }
    return last;
}

void TComponent::DestroyComponents() {
    while (TComponent* last = TakeLastOwned())
        Free(last);
}

void TComponent::RemoveOwned(TComponent* component) {
    // Mostly the last one leaves; any other is found from the back.
    TComponent** link = &FLastOwned;
    while (*link && *link != component)
        link = &(*link)->FPrevOwned;
    if (*link) {
        *link = component->FPrevOwned;
        component->FPrevOwned = nullptr;
    }
}

int TComponent::ComponentCount() const {
    int count = 0;
    for (const TComponent* owned = FLastOwned; owned; owned = owned->FPrevOwned)
        ++count;
    return count;
}

TComponent* TComponent::Component(int index) const {
    const int count = ComponentCount();
    if (index < 0 || index >= count)
        throw std::out_of_range("component index");
    TComponent* owned = FLastOwned;
    // The chain runs newest first, so index i counted from the oldest is count-1-i steps from
    // FLastOwned; with count 3, index 0 takes 2 steps.
    for (int steps = count - 1 - index; steps > 0; --steps)
        owned = owned->FPrevOwned;
    return owned;
}

} // namespace platform
