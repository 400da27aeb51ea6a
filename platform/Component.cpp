#include "platform/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : FOwner(owner) {
    if (FOwner)
        FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveOwned(this);
}

void TComponent::Free(TComponent* component) {
    if (!component)
        return;
    component->BeforeDestruction();
    delete component;
}

void TComponent::BeforeDestruction() {
    MarkDestroying();
}

void TComponent::MarkDestroying() {
    FDestroying = true;
    for (TComponent* owned : FComponents)
        owned->MarkDestroying();
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        FComponents.pop_back();
        last->FOwner = nullptr;
        Free(last);
    }
}

void TComponent::RemoveOwned(TComponent* component) {
    const auto it = std::find(FComponents.rbegin(), FComponents.rend(), component);
    if (it != FComponents.rend())
        FComponents.erase(std::next(it).base());
}
