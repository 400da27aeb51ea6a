// The XML node tree: children in document order, their name and value indexes, attributes and
// the result lists a node keeps.
#include "support/uAdvXML.h"

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/Text.h"

#include <algorithm>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

const char* const kTagMissing = "XML tag nem l\xE9tezik: ";
const char* const kValueMissing = "XML \xE9rt\xE9k nem l\xE9tezik: ";
constexpr int kDefaultBufferSize = 65535;

// The tag names of the process: a document repeats a few names over and over, so each text is
// held once, with the number of nodes that carry it.
class TTagNames {
public:
    static const std::string* Empty() {
        static const std::string empty;
        return &empty;
    }
    const std::string* Acquire(std::string text) {
        if (text.empty())
            return Empty();
        std::lock_guard<std::mutex> hold(FLock);
        auto& entry = *FCounts.try_emplace(std::move(text), 0).first;
        ++entry.second;
        return &entry.first;
    }
    void Release(const std::string* name) {
        if (name == Empty())
            return;
        std::lock_guard<std::mutex> hold(FLock);
        const auto found = FCounts.find(*name);
        if (found != FCounts.end() && --found->second == 0)
            FCounts.erase(found);
    }

private:
    std::mutex FLock;
    // Elements of an unordered map stay where they are, so nodes can point at the keys.
    std::unordered_map<std::string, size_t> FCounts;
};

// Never destroyed: a node held by a static object may go after the others are gone.
TTagNames& TagNames() {
    static auto* names = new TTagNames;
    return *names;
}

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

// What few nodes need: the loader's settings and state, the events, attributes and result lists.
struct TAdvXMLRare {
    int BufferSize = kDefaultBufferSize;
    bool Skipping = false;
    platform::TComponent* Extension = nullptr;
    std::unique_ptr<TAttributeList> Attributes;
    std::unique_ptr<std::vector<TGrabeList*>> Grabbed;
    TOnSkipBlock OnSkipBlock;
    TOnCreateTag OnCreateTag;
    TOnValueChange OnValueChange;
};

// What a node with children needs, made on first use; a leaf has none of it.
struct TAdvXMLLists {
    std::vector<TAdvXML*> Children;
    TStringSort NameIndex;
    TStringSort ValueIndex;
    std::unique_ptr<TAdvXMLRare> Rare;

    TAdvXMLRare& GetRare() {
        if (!Rare)
            Rare = std::make_unique<TAdvXMLRare>();
        return *Rare;
    }
};

TAdvXML::TAdvXML(platform::TComponent* owner)
    : platform::TComponent(owner), FTagName(TTagNames::Empty()) {
    if (auto* parent = dynamic_cast<TAdvXML*>(owner))
        parent->AddChild(this);
}

void TAdvXML::BeforeDestruction() {
    CallOnValueChange(std::string());
    if (FParent)
        FParent->RemoveChild(this);
    platform::TComponent::BeforeDestruction();
}

TAdvXML::~TAdvXML() {
    // The owned components (children with their subtrees, extension objects) are gone already:
    // TComponent::Free destroys them before the destructor runs, and every node below was marked
    // as being destroyed, so they left no index entry by entry.
    DestroyComponents();
    if (FLists) {
        FLists->Children.clear();
        FLists->NameIndex.Clear();
        FLists->ValueIndex.Clear();
        if (FLists->Rare) {
            // The handler may belong to an extension object that is gone.
            FLists->Rare->OnSkipBlock = nullptr;
            FLists->Rare->Attributes.reset();
        }
        FreeGrabbed();
    }
    TagNames().Release(FTagName);
}

TAdvXMLLists& TAdvXML::Lists() {
    if (!FLists)
        FLists = std::make_unique<TAdvXMLLists>();
    return *FLists;
}

void TAdvXML::AddChild(TAdvXML* child) {
    child->FParent = this;
    child->FLevel = FLevel + 1;
    Lists().Children.push_back(child);
}

void TAdvXML::RemoveChild(TAdvXML* child) {
    child->FParent = nullptr;
    if (IsDestroying() || !FLists)
        return;
    auto& children = FLists->Children;
    const auto found = std::find(children.rbegin(), children.rend(), child);
    if (found != children.rend())
        children.erase(std::next(found).base());
    child->FNameEntry = FLists->NameIndex.Remove(child, child->FNameEntry, skTagName);
    child->FValueEntry = FLists->ValueIndex.Remove(child, child->FValueEntry, skValue);
}

void TAdvXML::Clear() {
    if (!FLists)
        return;
    // The list goes first, so the children's RemoveChild calls only update the indexes.
    const std::vector<TAdvXML*> children = std::move(FLists->Children);
    FLists->Children.clear();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        platform::TComponent::Free(*it);
    FLists->NameIndex.Clear();
    FLists->ValueIndex.Clear();
    if (FLists->Rare)
        FLists->Rare->Attributes.reset();
    FreeGrabbed();
}

void TAdvXML::FreeGrabbed() {
    if (!FLists || !FLists->Rare)
        return;
    // The holding list goes first, so the dying lists' Ungrab calls find nothing to do.
    if (auto grabbed = std::move(FLists->Rare->Grabbed)) {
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

TStringSort* TAdvXML::LeaveParentIndex(TStringSortEntry*& entry, int kind) {
    TStringSort* index = ParentIndex(kind);
    if (index)
        entry = index->Remove(this, entry, kind);
    return index;
}

void TAdvXML::JoinParentIndex(TStringSort* index, TStringSortEntry*& entry,
                              const std::string* keyRef) {
    if (index)
        entry = index->Add(keyRef, this);
}

void TAdvXML::SetTagName(std::string text) {
    if (text == *FTagName)
        return;
    TStringSort* index = LeaveParentIndex(FNameEntry, skTagName);
    const std::string* old = FTagName;
    FTagName = TagNames().Acquire(std::move(text));
    TagNames().Release(old);
    JoinParentIndex(index, FNameEntry, FTagName);
}

void TAdvXML::SetValue(std::string text) {
    if (text == FValue)
        return;
    CallOnValueChange(text);
    TStringSort* index = LeaveParentIndex(FValueEntry, skValue);
    FValue = std::move(text);
    JoinParentIndex(index, FValueEntry, &FValue);
}

void TAdvXML::CallOnValueChange(const std::string& newValue) {
    if (const TOnValueChange& handler = GetOnValueChange(); handler) {
        // A copy: the handler may replace itself.
        const TOnValueChange call = handler;
        call(FValue, newValue, *FTagName, Owner());
    }
}

std::string TAdvXML::GetPath() const {
    std::vector<const TAdvXML*> chain;
    for (const TAdvXML* node = this; node; node = node->FParent)
        chain.push_back(node);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty())
            path += '.';
        path += *(*it)->FTagName;
    }
    return path;
}

// ---- look-ups ---------------------------------------------------------------------------------
// A node being destroyed answers none: its index may still refer to children already freed.
// A node without children answers without making its lists.

TAdvXML* TAdvXML::TagByName(const std::string& name) {
    if (IsDestroying())
        return nullptr;
    TAdvXML* node = FLists ? FLists->NameIndex.FindFirst(name) : nullptr;
    if (!node && FAutoCreate)
        node = AddTag(name);
    if (!node && FRaiseIfMissing)
        throw platform::Exception(kTagMissing + name + " (" + GetPath() + ": " + FValue + ")");
    return node;
}

TAdvXML* TAdvXML::TagByValue(const std::string& value) {
    if (IsDestroying())
        return nullptr;
    TAdvXML* node = FLists ? FLists->ValueIndex.FindFirst(value) : nullptr;
    if (!node && FRaiseIfMissing)
        throw platform::Exception(kValueMissing + value + " (" + GetPath() + ")");
    return node;
}

bool TAdvXML::HasTag(const std::string& name) {
    return !IsDestroying() && FLists && FLists->NameIndex.FindFirst(name) != nullptr;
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
        platform::TComponent::Free(node);
        throw;
    }
    node->FAutoCreate = FAutoCreate;
    return node;
}

// ---- lists made on first use ------------------------------------------------------------------

const std::vector<TAdvXML*>& TAdvXML::GetChildren() {
    return Lists().Children;
}

const std::vector<TGrabeList*>& TAdvXML::GetGrabbed() {
    auto& grabbed = Lists().GetRare().Grabbed;
    if (!grabbed)
        grabbed = std::make_unique<std::vector<TGrabeList*>>();
    return *grabbed;
}

TStringSort& TAdvXML::GetNameIndex() {
    return Lists().NameIndex;
}

TStringSort& TAdvXML::GetValueIndex() {
    return Lists().ValueIndex;
}

// ---- events and the loader's settings ---------------------------------------------------------

TOnSkipBlock TAdvXML::GetOnSkipBlock() {
    if (FLists && FLists->Rare && FLists->Rare->OnSkipBlock)
        return FLists->Rare->OnSkipBlock;
    const platform::TComponentFactory factory = platform::FindClass(kOnSkipBlockClassName);
    if (!factory)
        return {};
    platform::TComponent* made = factory(this);
    TAdvXMLRare& rare = Lists().GetRare();
    rare.Extension = made;
    if (auto* extension = dynamic_cast<iOnSkipBlock*>(made)) {
        TOnSkipBlock handler;
        extension->GetOnSkipBlock(handler);
        rare.OnSkipBlock = std::move(handler);
    }
    return rare.OnSkipBlock;
}

void TAdvXML::SetOnSkipBlock(TOnSkipBlock handler) {
    Lists().GetRare().OnSkipBlock = std::move(handler);
}

const TOnCreateTag& TAdvXML::GetOnCreateTag() const {
    static const TOnCreateTag none;
    return FLists && FLists->Rare ? FLists->Rare->OnCreateTag : none;
}

void TAdvXML::SetOnCreateTag(TOnCreateTag handler) {
    Lists().GetRare().OnCreateTag = std::move(handler);
}

const TOnValueChange& TAdvXML::GetOnValueChange() const {
    static const TOnValueChange none;
    return FLists && FLists->Rare ? FLists->Rare->OnValueChange : none;
}

void TAdvXML::SetOnValueChange(TOnValueChange handler) {
    Lists().GetRare().OnValueChange = std::move(handler);
}

platform::TComponent* TAdvXML::GetExtension() const {
    return FLists && FLists->Rare ? FLists->Rare->Extension : nullptr;
}

bool TAdvXML::IsSkipping() const {
    return FLists && FLists->Rare && FLists->Rare->Skipping;
}

void TAdvXML::SetSkipping(bool skipping) {
    if (skipping || IsSkipping())
        Lists().GetRare().Skipping = skipping;
}

int TAdvXML::GetBufferSize() const {
    return FLists && FLists->Rare ? FLists->Rare->BufferSize : kDefaultBufferSize;
}

void TAdvXML::SetBufferSize(int size) {
    Lists().GetRare().BufferSize = size < 1 ? 1 : size;
}

// ---- attributes and result lists --------------------------------------------------------------

void TAdvXML::SetAttribute(const std::string& name, const std::string& value) {
    auto& attributes = Lists().GetRare().Attributes;
    if (!attributes)
        attributes = std::make_unique<TAttributeList>();
    attributes->Set(platform::LowerCaseLocale(name), value);
}

std::vector<std::string> TAdvXML::GetAttributes() {
    auto& attributes = Lists().GetRare().Attributes;
    if (!attributes)
        attributes = std::make_unique<TAttributeList>();
    return attributes->Lines();
}

void TAdvXML::Grab(TGrabeList* list) {
    auto& grabbed = Lists().GetRare().Grabbed;
    if (!grabbed)
        grabbed = std::make_unique<std::vector<TGrabeList*>>();
    if (std::find(grabbed->rbegin(), grabbed->rend(), list) == grabbed->rend())
        grabbed->push_back(list);
}

void TAdvXML::Ungrab(TGrabeList* list) {
    if (!FLists || !FLists->Rare || !FLists->Rare->Grabbed)
        return;
    auto& grabbed = *FLists->Rare->Grabbed;
    const auto found = std::find(grabbed.rbegin(), grabbed.rend(), list);
    if (found != grabbed.rend())
        grabbed.erase(std::next(found).base());
}

// ---- loading from a file ----------------------------------------------------------------------

void TAdvXML::LoadFromFile(const std::string& fileName) {
    // Sharing that denies nothing: other processes may read and write the file meanwhile.
    platform::TFileStream file(fileName, platform::fmOpenRead | platform::fmShareDenyNone);
    LoadFromStream(file);
}
