// The XML document component: a node tree read from the suite's line-oriented XML dialect, with a
// case-insensitive index of every node's children by tag name and by value, and result lists
// that the node which made them frees unless their caller frees them first.
#pragma once

#include "platform/ClassRegistry.h"
#include "platform/Component.h"
#include "platform/Streams.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

class TAdvXML;
class TAttributeList;
class TGrabeList;

// The interface through which a result list registers with the node that made it. References
// through it are not counted: the node's owner alone decides how long the node lives.
class iGrabeObjects {
public:
    // Takes the list into the implementer's keeping; the implementer frees it later.
    virtual void Grab(TGrabeList* list) = 0;
    // Lets go of the list without freeing it.
    virtual void Ungrab(TGrabeList* list) = 0;

protected:
    ~iGrabeObjects() = default;
};
inline constexpr std::string_view IID_iGrabeObjects = "{20140403-0000-0000-1000-000000000012}";

// A list of nodes handed out by a multiple lookup. It never owns its nodes. While its owner node
// keeps it, the owner frees it when cleared or destroyed; a caller that frees it earlier (with
// delete) takes it out of the owner's keeping.
class TGrabeList {
public:
    explicit TGrabeList(iGrabeObjects* owner);
    ~TGrabeList();
    TGrabeList(const TGrabeList&) = delete;
    TGrabeList& operator=(const TGrabeList&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Item and Delete fail with EListError "List index out of bounds (%d)" outside 0..Count-1.
    TAdvXML* Items(int index) const;
    void Delete(int index);
    void Add(TAdvXML* node) { FItems.push_back(node); }
    void Clear() { FItems.clear(); }
    iGrabeObjects* Owner() const { return FOwner; }

private:
    void CheckIndex(int index) const;

    // A deque, because callers consume a list front to back by deleting item 0.
    std::deque<TAdvXML*> FItems;
    iGrabeObjects* FOwner = nullptr;
};

// Which text of a node an index entry's key refers to.
enum : int { skTagName = 1, skValue = 2 };

// The nodes of one index entry in the order in which they took its key: the only node held in
// place, two or more in a list of their own, since most keys are carried by one node.
class TStringSortNodes {
public:
    TStringSortNodes() = default;
    ~TStringSortNodes();
    TStringSortNodes(const TStringSortNodes&) = delete;
    TStringSortNodes& operator=(const TStringSortNodes&) = delete;

    size_t size() const;
    bool empty() const { return FBits == 0; }
    TAdvXML* front() const { return (*this)[0]; }
    TAdvXML* operator[](size_t index) const;
    void push_back(TAdvXML* node);
    // Takes one occurrence of the node out, searching from the back.
    void erase(TAdvXML* node);
    std::vector<TAdvXML*> ToVector() const;

private:
    bool IsList() const { return (FBits & 1) != 0; }
    std::vector<TAdvXML*>* List() const;

    // A TAdvXML*, or a std::vector<TAdvXML*>* with its lowest bit set; 0 when empty.
    uintptr_t FBits = 0;
};

// One distinct key of an index with the nodes that carry it, in the order in which they took it.
struct TStringSortEntry {
    // Never empty while the entry exists; the nodes are not owned.
    TStringSortNodes Nodes;
    // The tag name or the value of the first node of Nodes: a reference, not a copy.
    const std::string* Key = nullptr;
    // The entries with the next greater and the next smaller key.
    TStringSortEntry* Next = nullptr;
    TStringSortEntry* Prev = nullptr;
    // The key's order: the first seven bytes of its collation key (platform::CollationKeyPrefix),
    // worked out once the index keeps its tree.
    uint64_t Order = 0;
};

struct TStringSortBlock;
struct TSoughtKey;

// The sorted key index of a node's children: a doubly linked list of entries in ascending key
// order. A small index is searched by repeatedly taking the middle of a run of the list; a
// large one also keeps a tree of blocks over the list (each block holds the keys' orders side
// by side), so that a look-up or an insertion reaches a key in a logarithmic number of steps
// that touch few places in memory. Keys are compared by the first bytes of their collation keys,
// and only where those agree by the full locale-aware comparison, so the order is exactly that
// of the comparison.
class TStringSort {
public:
    TStringSort() = default;
    ~TStringSort();
    TStringSort(const TStringSort&) = delete;
    TStringSort& operator=(const TStringSort&) = delete;

    // Puts the node at the end of the entry of the key at keyRef (the location of the node's own
    // tag name or value), making the entry when the key is new. Returns the entry, or none when
    // keyRef is none.
    TStringSortEntry* Add(const std::string* keyRef, TAdvXML* node);
    // Takes the node out of the entry and frees the entry when it is left empty; otherwise the
    // entry's key moves to the text (kind skTagName or skValue) of its new first node. Always
    // returns none, which callers store as the node's link to its entry.
    TStringSortEntry* Remove(TAdvXML* node, TStringSortEntry* entry, int kind);
    TStringSortEntry* FindEntry(std::string_view key) const;
    // The first node of the key's entry, or none.
    TAdvXML* FindFirst(std::string_view key) const;
    // A new list, registered with owner before the search, of every node of the key's entry.
    TGrabeList* FindAll(std::string_view key, iGrabeObjects* owner) const;
    // The lower middle entry of the run from first up to, not including, stop (none: the end).
    static TStringSortEntry* Middle(TStringSortEntry* first, TStringSortEntry* stop);

    // The entry with the smallest key, or none when the index is empty.
    TStringSortEntry* GetFirst() const { return FFirst; }
    // Frees every entry; the nodes themselves are never freed by the index.
    void Clear();

private:
    struct TPlace;

    // The entry with the key, or none; `place`, when given, tells where the key belongs.
    TStringSortEntry* Search(std::string_view key, TPlace* place) const;
    TStringSortEntry* SearchList(std::string_view key, TStringSortEntry** successor) const;
    TStringSortEntry* SearchTree(const TSoughtKey& key, TPlace* place) const;
    void InsertIntoTree(TPlace& place, TStringSortEntry* entry);
    void RemoveFromTree(TStringSortEntry* entry);
    void BuildTree();
    void FreeTree();
    void LinkBetween(TStringSortEntry* entry, TStringSortEntry* predecessor,
                     TStringSortEntry* successor);
    void Unlink(TStringSortEntry* entry);

    TStringSortEntry* FFirst = nullptr;
    TStringSortEntry* FLast = nullptr;
    // The tree over the list once it is large, or none; FTreeHeight levels of blocks.
    TStringSortBlock* FTree = nullptr;
    uint32_t FCount = 0;
    uint16_t FTreeHeight = 0;
};

// Decides a conditional block of a document: given the block's symbol, True skips the block.
using TOnSkipBlock = std::function<bool(const std::string& symbol)>;
// Told of each change of a node's value, and of the node's end (new value empty). Owner is the
// node's component owner (none while its owner destroys it).
using TOnValueChange = std::function<void(const std::string& oldValue, const std::string& newValue,
                                          const std::string& tagName, platform::TComponent* owner)>;
// Makes the node for an element below the root: given the tag text (attributes included), the
// value text of the opening line and the parent, it returns a node created with the parent as
// owner. A handler that returns none leaves the loader to make the node itself.
using TOnCreateTag =
    std::function<TAdvXML*(const std::string& tagText, const std::string& value, TAdvXML* parent)>;

// What the extension class of a document supplies: the skip handler, routed constants and the
// texts of include lines. The extension class is the component class registered under
// kOnSkipBlockClassName; a node creates it with itself as owner when it needs a skip handler.
class iOnSkipBlock {
public:
    // Gives back the skip handler to use.
    virtual void GetOnSkipBlock(TOnSkipBlock& handler) = 0;
    // May replace value (which holds the constant reference on entry) for a constant that has a
    // "Route" child whose value is routeValue.
    virtual void GetRouteValue(const std::string& routeValue, std::string& value) = 0;
    // The text to read in place of an include line.
    virtual std::string GetIncludeText(const std::string& line, TAdvXML* node) = 0;

protected:
    ~iOnSkipBlock() = default;
};
inline constexpr std::string_view IID_iOnSkipBlock = "{34543456-0000-0000-1000-000000000012}";
inline constexpr const char* kOnSkipBlockClassName = "TOnSkipBlockDefault";

struct TAdvXMLLists;

// One element of an XML document held in memory: a tag name, a value, attributes and the child
// elements in document order. A node created with a node as owner becomes that node's last child
// and is freed with it; free a root with TComponent::Free (or hold it in a TAdvXMLPtr), which
// frees the whole tree and every result list that any of its nodes still keeps.
//
// A leaf carries only its texts and links: the children with their indexes, the attributes,
// the result lists, the events and the loader's settings live in a part made on first use, and
// tag names are shared between the nodes that carry the same one.
class TAdvXML : public iGrabeObjects, public platform::TComponent {
    friend class TXMLLineReader;

public:
    explicit TAdvXML(platform::TComponent* owner);
    void BeforeDestruction() override;

    // Adopts a child; the constructor calls it, so a node becomes a child only by being created
    // with its parent as owner.
    virtual void AddChild(TAdvXML* child);
    // The first child that took the tag name (letter case ignored) and still carries it, or none.
    virtual TAdvXML* TagByName(const std::string& name);
    // The first child whose value equals the text, letter case ignored, or none.
    virtual TAdvXML* TagByValue(const std::string& value);
    // Frees the children, both indexes, the attributes and the result lists still kept; the
    // node's own texts, flags and events stay.
    virtual void Clear();
    // Empties the node and reads a document into it from the stream's current position.
    virtual void LoadFromStream(platform::TStream& stream);
    // The same from a file (a Windows path), which fails with EFOpenError "Cannot open file %s"
    // before anything is cleared when it cannot be opened.
    virtual void LoadFromFile(const std::string& fileName);
    // Detaches a child from this node's children list and indexes; its BeforeDestruction calls it.
    virtual void RemoveChild(TAdvXML* child);

    bool HasTag(const std::string& name);
    // A new list of all children with the tag name, in the order in which they took it. The
    // caller may delete it; otherwise this node frees it when cleared or destroyed.
    TGrabeList* TagsByName(const std::string& name);
    // Creates a child with the tag name; it takes this node's FAutoCreate.
    TAdvXML* AddTag(const std::string& name);

    const std::string& GetTagName() const { return *FTagName; }
    void SetTagName(std::string text);
    const std::string& GetValue() const { return FValue; }
    void SetValue(std::string text);
    // The tag names from the root down to this node, joined by ".".
    std::string GetPath() const;
    TAdvXML* GetParent() const { return FParent; }
    int GetLevel() const { return FLevel; }

    // Attributes, one line each: the name in lower case, "=", the value. An empty value deletes.
    void SetAttribute(const std::string& name, const std::string& value);
    // The attribute lines in the order in which their names first came.
    std::vector<std::string> GetAttributes();

    const std::vector<TAdvXML*>& GetChildren();
    const std::vector<TGrabeList*>& GetGrabbed();
    TStringSort& GetNameIndex();
    TStringSort& GetValueIndex();

    // The skip handler, from the extension class when none is set (see iOnSkipBlock).
    TOnSkipBlock GetOnSkipBlock();
    // Decides conditional blocks during a load; when none, the extension class may supply one.
    void SetOnSkipBlock(TOnSkipBlock handler);
    // When set, makes every node below the root during a load.
    const TOnCreateTag& GetOnCreateTag() const;
    void SetOnCreateTag(TOnCreateTag handler);
    // Told of every change of this node's value and of its end.
    const TOnValueChange& GetOnValueChange() const;
    void SetOnValueChange(TOnValueChange handler);
    // The extension object this node created last, or none.
    platform::TComponent* GetExtension() const;
    bool IsSkipping() const;
    // Resolves a constant reference (":" and a name) against this node's first "Const" child.
    std::string ResolveConst(const std::string& value);
    // Moves the name="value" pairs of a tag text into the attributes; returns the tag name.
    std::string ParseAttributes(const std::string& tagText);

    // Size in bytes of the read buffer that a load allocates (at least 1). An include text longer
    // than the buffer raises it, and the node keeps the raised size for its later loads.
    int GetBufferSize() const;
    void SetBufferSize(int size);

    void Grab(TGrabeList* list) override;
    void Ungrab(TGrabeList* list) override;

    // When set, TagByName and TagByValue raise Exception instead of answering none.
    bool FRaiseIfMissing = false;
    // When set, TagByName creates a missing child; children made by AddTag and by a load take it.
    bool FAutoCreate = false;
    // When set, a load reads "Class" elements as ordinary elements.
    bool FNoClassTags = false;

protected:
    // Nodes are freed through TComponent::Free, never with a plain delete.
    ~TAdvXML() override;

private:
    TAdvXMLLists& Lists();
    TStringSort* ParentIndex(int kind) const;
    // Takes this node out of its entry in the parent's index of the kind, when the parent keeps
    // its indexes up; returns that index for JoinParentIndex, or none.
    TStringSort* LeaveParentIndex(TStringSortEntry*& entry, int kind);
    void JoinParentIndex(TStringSort* index, TStringSortEntry*& entry, const std::string* keyRef);
    void CallOnValueChange(const std::string& newValue);
    void FreeGrabbed();
    void SetSkipping(bool skipping);

    int FLevel = 0;
    TAdvXML* FParent = nullptr;
    // Shared with every node of the same tag name (see TTagNames).
    const std::string* FTagName;
    std::string FValue;
    TStringSortEntry* FNameEntry = nullptr;
    TStringSortEntry* FValueEntry = nullptr;
    std::unique_ptr<TAdvXMLLists> FLists;
};

using TAdvXMLPtr = std::unique_ptr<TAdvXML, platform::TComponentDeleter>;

// Registers a node class for "Class" elements under its class name (letter case ignored).
template <class T> void RegisterXMLClass(const std::string& className) {
    static_assert(std::is_base_of_v<TAdvXML, T>, "only node classes stand for Class elements");
    platform::RegisterClass(
        className,
        [](platform::TComponent* owner) -> platform::TComponent* { return new T(owner); },
        typeid(TAdvXML));
}
