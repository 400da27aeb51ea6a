// Owned components: a component created with an owner is destroyed with it (the last created
// first), and its destruction begins by marking it and everything it owns as being destroyed.
#pragma once

#include <cstddef>
#include <vector>

class TComponent {
public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    // Frees a component the way the class library does: BeforeDestruction, then the destructor.
    // Every destruction of a component must go through here.
    static void Free(TComponent* component);

    TComponent* Owner() const { return FOwner; }
    bool IsDestroying() const { return FDestroying; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Component(int index) const { return FComponents.at(static_cast<size_t>(index)); }

    // Sets the destroying state on this component and, recursively, on everything it owns.
    virtual void BeforeDestruction();

protected:
    // Destroys the owned components, the last created first.
    void DestroyComponents();

private:
    void MarkDestroying();
    void RemoveOwned(TComponent* component);

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    bool FDestroying = false;
};

// Deleter for std::unique_ptr that frees a component through TComponent::Free.
struct TComponentDeleter {
    void operator()(TComponent* component) const { TComponent::Free(component); }
};
