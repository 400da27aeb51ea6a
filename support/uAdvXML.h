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
#include <set>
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

struct TStringSortEntry;

// An entry as the ordered look-up set holds it: with a copy of the entry's key reference, so that
// a look-up reaches each key it compares without a detour through the entry.
struct TStringSortSlot {
    mutable const std::string* Key;
    TStringSortEntry* Entry;
};

// Orders index entries by their keys in the user's locale, letter case ignored. A sought key is
// always the first operand of the comparison.
struct TStringSortKeyOrder {
    using is_transparent = void;
    bool operator()(const TStringSortSlot& a, const TStringSortSlot& b) const;
    bool operator()(std::string_view key, const TStringSortSlot& slot) const;
    bool operator()(const TStringSortSlot& slot, std::string_view key) const;
};
using TStringSortOrder = std::set<TStringSortSlot, TStringSortKeyOrder>;

// One distinct key of an index with the nodes that carry it, in the order in which they took it.
struct TStringSortEntry {
    // Never empty while the entry exists; the nodes are not owned.
    std::vector<TAdvXML*> Nodes;
    // The tag name or the value of the first node of Nodes: a reference, not a copy.
    const std::string* Key = nullptr;
    // The entries with the next greater and the next smaller key.
    TStringSortEntry* Next = nullptr;
    TStringSortEntry* Prev = nullptr;
    // Where the entry stands in the index's ordered look-up set.
    TStringSortOrder::iterator OrderPosition;
};

// The sorted key index of a node's children: a doubly linked list of entries in ascending key
// order. Look-ups and insertions go through an ordered set that holds the same entries, so each
// takes a logarithmic number of key comparisons and no walk along the list.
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

private:
    void LinkBefore(TStringSortEntry* entry, TStringSortEntry* successor);
    void Unlink(TStringSortEntry* entry);

    TStringSortEntry* FFirst = nullptr;
    TStringSortEntry* FLast = nullptr;
    TStringSortOrder FOrder;
};

// Decides a conditional block of a document: given the block's symbol, True skips the block.
using TOnSkipBlock = std::function<bool(const std::string& symbol)>;
// Told of each change of a node's value, and of the node's end (new value empty). Owner is the
// node's component owner (none while its owner destroys it).
using TOnValueChange = std::function<void(const std::string& oldValue, const std::string& newValue,
                                          const std::string& tagName, TComponent* owner)>;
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

// One element of an XML document held in memory: a tag name, a value, attributes and the child
// elements in document order. A node created with a node as owner becomes that node's last child
// and is freed with it; free a root with TComponent::Free (or hold it in a TAdvXMLPtr), which
// frees the whole tree and every result list that any of its nodes still keeps.
class TAdvXML : public TComponent, public iGrabeObjects {
    friend class TXMLLineReader;

public:
    explicit TAdvXML(TComponent* owner);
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
    virtual void LoadFromStream(TStream& stream);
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

    const std::string& GetTagName() const { return FTagName; }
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
    // The extension object this node created last, or none.
    TComponent* GetExtension() const { return FExtension; }
    bool IsSkipping() const { return FSkipping; }
    // Resolves a constant reference (":" and a name) against this node's first "Const" child.
    std::string ResolveConst(const std::string& value);
    // Moves the name="value" pairs of a tag text into the attributes; returns the tag name.
    std::string ParseAttributes(const std::string& tagText);

    // Size in bytes of the read buffer that a load allocates (at least 1). An include text longer
    // than the buffer raises it, and the node keeps the raised size for its later loads.
    int GetBufferSize() const { return FBufferSize; }
    void SetBufferSize(int size) { FBufferSize = size < 1 ? 1 : size; }

    void Grab(TGrabeList* list) override;
    void Ungrab(TGrabeList* list) override;

    // When set, TagByName and TagByValue raise Exception instead of answering none.
    bool FRaiseIfMissing = false;
    // When set, TagByName creates a missing child; children made by AddTag and by a load take it.
    bool FAutoCreate = false;
    // When set, a load reads "Class" elements as ordinary elements.
    bool FNoClassTags = false;
    // Decides conditional blocks during a load; when none, the extension class may supply one.
    TOnSkipBlock FOnSkipBlock;
    // When set, makes every node below the root during a load.
    TOnCreateTag FOnCreateTag;
    // Told of every change of this node's value and of its end.
    TOnValueChange FOnValueChange;

protected:
    // Nodes are freed through TComponent::Free, never with a plain delete.
    ~TAdvXML() override;

private:
    TStringSort* ParentIndex(int kind) const;
    void ChangeIndexedText(std::string& field, TStringSortEntry*& entry, std::string text,
                           int kind);
    void FreeGrabbed();

    int FBufferSize = 65535;
    std::unique_ptr<std::vector<TAdvXML*>> FChildren;
    TStringSortEntry* FNameEntry = nullptr;
    TStringSortEntry* FValueEntry = nullptr;
    std::unique_ptr<TStringSort> FNameIndex;
    std::unique_ptr<TStringSort> FValueIndex;
    int FLevel = 0;
    TAdvXML* FParent = nullptr;
    std::string FTagName;
    TComponent* FExtension = nullptr;
    std::unique_ptr<TAttributeList> FAttributes;
    std::unique_ptr<std::vector<TGrabeList*>> FGrabbed;
    bool FSkipping = false;
    std::string FValue;
};

using TAdvXMLPtr = std::unique_ptr<TAdvXML, TComponentDeleter>;

// Registers a node class for "Class" elements under its class name (letter case ignored).
template <class T> void RegisterXMLClass(const std::string& className) {
    static_assert(std::is_base_of_v<TAdvXML, T>, "only node classes stand for Class elements");
    platform::RegisterClass(
        className, [](TComponent* owner) -> TComponent* { return new T(owner); }, typeid(TAdvXML));
}
