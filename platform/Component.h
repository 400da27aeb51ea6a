// Owned components: a component created with an owner is destroyed with it (the last created
// first), and its destruction begins by marking it and everything it owns as being destroyed.
#pragma once

#include <cstddef>

namespace platform {

class TComponent {
public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    // Frees a component the way the class library does: BeforeDestruction, then the owned
    // components (the last created first, each with everything it owns), then the destructor.
    // Every destruction of a component must go through here. It takes no stack per level of
    // ownership, so a tree of any depth can be freed.
    static void Free(TComponent* component);

    TComponent* Owner() const { return FOwner; }
    bool IsDestroying() const { return FDestroying; }
    // The owned components in the order of their creation (a walk: meant for inspection).
    int ComponentCount() const;
    TComponent* Component(int index) const;

    // Sets the destroying state on this component and on everything it owns. A component that
    // is marked already has its owned components marked, so nothing is walked twice.
    virtual void BeforeDestruction();

protected:
    // Destroys the owned components, the last created first.
    void DestroyComponents();

private:
    void MarkDestroying();
    void RemoveOwned(TComponent* component);
    // Takes the last created of the owned components out of this one's keeping.
    TComponent* TakeLastOwned();

    TComponent* FOwner = nullptr;
    // The owned components as a chain from the last created back to the first: a leaf carries
    // no list of its own, and the last one, which goes first, leaves in constant time.
    TComponent* FLastOwned = nullptr;
    TComponent* FPrevOwned = nullptr;
    bool FDestroying = false;
};

// Deleter for std::unique_ptr that frees a component through TComponent::Free.
struct TComponentDeleter {
    void operator()(TComponent* component) const { TComponent::Free(component); }
};

} // namespace platform
