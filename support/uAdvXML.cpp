// The XML node tree: children in document order, their name and value indexes, attributes and
// the result lists a node keeps.
#include "support/uAdvXML.h"

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/Text.h"

#include <algorithm>
#include <list>
#include <map>

namespace {

const char* const kTagMissing = "XML tag nem l\xE9tezik: ";
const char* const kValueMissing = "XML \xE9rt\xE9k nem l\xE9tezik: ";

} // namespace

// The attribute lines in the order in which their names came, with an index by name that
// compares names as the store does (letter case ignored in the user's locale), so that a tag
// with many attributes is stored in n log n time.
class TAttributeList {
public:
    void Set(const std::string& name, const std::string& value);
    std::vector<std::string> Lines() const { return {FLines.begin(), FLines.end()}; }

private:
    struct TNameOrder {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const {
            return platform::CompareTextLocale(a, b) < 0;
        }
    };
    std::list<std::string> FLines;
    std::map<std::string, std::list<std::string>::iterator, TNameOrder> FByName;
};

void TAttributeList::Set(const std::string& name, const std::string& value) {
    const auto found = FByName.find(name);
    if (value.empty()) {
        if (found != FByName.end()) {
            FLines.erase(found->second);
            FByName.erase(found);
        }
        return;
    }
    std::string line = name + "=" + value;
    if (found != FByName.end()) {
        *found->second = std::move(line);
        return;
    }
    FLines.push_back(std::move(line));
    FByName.emplace(name, std::prev(FLines.end()));
}

TAdvXML::TAdvXML(TComponent* owner) : TComponent(owner) {
    if (auto* parent = dynamic_cast<TAdvXML*>(owner))
        parent->AddChild(this);
}

void TAdvXML::BeforeDestruction() {
    if (FOnValueChange)
        FOnValueChange(FValue, std::string(), FTagName, Owner());
    if (FParent)
        FParent->RemoveChild(this);
    TComponent::BeforeDestruction();
}

TAdvXML::~TAdvXML() {
    // The handler may belong to an extension object that is about to go.
    FOnSkipBlock = nullptr;
    // Children (each with its subtree) and extension objects, the last created first. Every node
    // below is marked as being destroyed, so they leave no index entry by entry.
    DestroyComponents();
    // The children list owns nothing any more: the components are gone.
    FChildren.reset();
    FNameIndex.reset();
    FValueIndex.reset();
    FAttributes.reset();
    FreeGrabbed();
}

void TAdvXML::AddChild(TAdvXML* child) {
    child->FParent = this;
    child->FLevel = FLevel + 1;
    if (!FChildren)
        FChildren = std::make_unique<std::vector<TAdvXML*>>();
    FChildren->push_back(child);
}

void TAdvXML::RemoveChild(TAdvXML* child) {
    child->FParent = nullptr;
    if (IsDestroying())
        return;
    if (FChildren) {
        auto& children = *FChildren;
        const auto found = std::find(children.rbegin(), children.rend(), child);
        if (found != children.rend())
            children.erase(std::next(found).base());
    }
    if (FNameIndex)
        child->FNameEntry = FNameIndex->Remove(child, child->FNameEntry, skTagName);
    if (FValueIndex)
        child->FValueEntry = FValueIndex->Remove(child, child->FValueEntry, skValue);
}

void TAdvXML::Clear() {
    // The list reference goes first, so the children's RemoveChild calls only update the indexes.
    if (auto children = std::move(FChildren)) {
        for (auto it = children->rbegin(); it != children->rend(); ++it)
            TComponent::Free(*it);
    }
    FNameIndex.reset();
    FValueIndex.reset();
    FAttributes.reset();
    FreeGrabbed();
}

void TAdvXML::FreeGrabbed() {
    // The holding list goes first, so the dying lists' Ungrab calls find nothing to do.
    if (auto grabbed = std::move(FGrabbed)) {
        for (auto it = grabbed->rbegin(); it != grabbed->rend(); ++it)
            delete *it;
    }
}

// ---- texts and indexes ------------------------------------------------------------------------

TStringSort* TAdvXML::ParentIndex(int kind) const {
    if (!FParent || FParent->IsDestroying())
        return nullptr;
    return kind == skTagName ? &FParent->GetNameIndex() : &FParent->GetValueIndex();
}

void TAdvXML::ChangeIndexedText(std::string& field, TStringSortEntry*& entry, std::string text,
                                int kind) {
    TStringSort* index = ParentIndex(kind);
    if (index)
        entry = index->Remove(this, entry, kind);
    field = std::move(text);
    if (index)
        entry = index->Add(&field, this);
}

void TAdvXML::SetTagName(std::string text) {
    if (text == FTagName)
        return;
    ChangeIndexedText(FTagName, FNameEntry, std::move(text), skTagName);
}

void TAdvXML::SetValue(std::string text) {
    if (text == FValue)
        return;
    if (FOnValueChange)
        FOnValueChange(FValue, text, FTagName, Owner());
    ChangeIndexedText(FValue, FValueEntry, std::move(text), skValue);
}

std::string TAdvXML::GetPath() const {
    std::vector<const TAdvXML*> chain;
    for (const TAdvXML* node = this; node; node = node->FParent)
        chain.push_back(node);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty())
            path += '.';
        path += (*it)->FTagName;
    }
    return path;
}

// ---- look-ups ---------------------------------------------------------------------------------
// A node being destroyed answers none: its index may still refer to children already freed.

TAdvXML* TAdvXML::TagByName(const std::string& name) {
    if (IsDestroying())
        return nullptr;
    TAdvXML* node = GetNameIndex().FindFirst(name);
    if (!node && FAutoCreate)
        node = AddTag(name);
    if (!node && FRaiseIfMissing)
        throw Exception(kTagMissing + name + " (" + GetPath() + ": " + FValue + ")");
    return node;
}

TAdvXML* TAdvXML::TagByValue(const std::string& value) {
    if (IsDestroying())
        return nullptr;
    TAdvXML* node = GetValueIndex().FindFirst(value);
    if (!node && FRaiseIfMissing)
        throw Exception(kValueMissing + value + " (" + GetPath() + ")");
    return node;
}

bool TAdvXML::HasTag(const std::string& name) {
    return !IsDestroying() && GetNameIndex().FindFirst(name) != nullptr;
}

TGrabeList* TAdvXML::TagsByName(const std::string& name) {
    if (IsDestroying())
        return new TGrabeList(this);
    return GetNameIndex().FindAll(name, this);
}

TAdvXML* TAdvXML::AddTag(const std::string& name) {
    auto* node = new TAdvXML(this);
    try {
        node->SetTagName(name);
    } catch (...) {
        TComponent::Free(node);
        throw;
    }
    node->FAutoCreate = FAutoCreate;
    return node;
}

// ---- lists made on first use ------------------------------------------------------------------

const std::vector<TAdvXML*>& TAdvXML::GetChildren() {
    if (!FChildren)
        FChildren = std::make_unique<std::vector<TAdvXML*>>();
    return *FChildren;
}

const std::vector<TGrabeList*>& TAdvXML::GetGrabbed() {
    if (!FGrabbed)
        FGrabbed = std::make_unique<std::vector<TGrabeList*>>();
    return *FGrabbed;
}

TStringSort& TAdvXML::GetNameIndex() {
    if (!FNameIndex)
        FNameIndex = std::make_unique<TStringSort>();
    return *FNameIndex;
}

TStringSort& TAdvXML::GetValueIndex() {
    if (!FValueIndex)
        FValueIndex = std::make_unique<TStringSort>();
    return *FValueIndex;
}

// ---- attributes and result lists --------------------------------------------------------------

void TAdvXML::SetAttribute(const std::string& name, const std::string& value) {
    if (!FAttributes)
        FAttributes = std::make_unique<TAttributeList>();
    FAttributes->Set(platform::LowerCaseLocale(name), value);
}

std::vector<std::string> TAdvXML::GetAttributes() {
    if (!FAttributes)
        FAttributes = std::make_unique<TAttributeList>();
    return FAttributes->Lines();
}

void TAdvXML::Grab(TGrabeList* list) {
    if (!FGrabbed)
        FGrabbed = std::make_unique<std::vector<TGrabeList*>>();
    if (std::find(FGrabbed->rbegin(), FGrabbed->rend(), list) == FGrabbed->rend())
        FGrabbed->push_back(list);
}

void TAdvXML::Ungrab(TGrabeList* list) {
    if (!FGrabbed)
        return;
    const auto found = std::find(FGrabbed->rbegin(), FGrabbed->rend(), list);
    if (found != FGrabbed->rend())
        FGrabbed->erase(std::next(found).base());
}

// ---- loading from a file ----------------------------------------------------------------------

void TAdvXML::LoadFromFile(const std::string& fileName) {
    // Sharing that denies nothing: other processes may read and write the file meanwhile.
    TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(file);
}
