// One installation row of the checker's list, as plain data: an empty caption and the sub-items
// in their fixed order, each with the object attached to it (only the download address carries
// one: the manifest entry's Dir node). The window's list shows rows; the search builds them, the
// evaluation and the registration reader fill them, download and report read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TAdvXML;

namespace checker {

// The sub-items of a row, in order.
enum TSubItem : int {
    siClientVersion = 0,
    siConfigVersion = 1,
    siMessage = 2,
    siDownloadAddress = 3, // carries the manifest entry's Dir node, or none
    siFolder = 4,          // installation folder, with trailing backslash
    siSerialNo = 5,
    siCompany = 6,
    siCompanyAddress = 7,
    siFile = 8, // always empty
    SubItemCount = 9,
};

// A row's sub-item list: texts with an attached object each. The objects are not owned: a Dir
// node belongs to the manifest document that the check loaded, which outlives the rows.
class TSubItems {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // Appends a text with no object; returns its index.
    int Add(const std::string& text) {
        FItems.push_back({text, nullptr});
        return Count() - 1;
    }
    // Index outside 0..Count-1 throws std::out_of_range: a row's layout is fixed, so that is a
    // fault of the caller.
    const std::string& Strings(int index) const { return FItems.at(Slot(index)).Text; }
    void SetStrings(int index, const std::string& text) { FItems.at(Slot(index)).Text = text; }
    TAdvXML* Objects(int index) const { return FItems.at(Slot(index)).Object; }
    void SetObjects(int index, TAdvXML* object) { FItems.at(Slot(index)).Object = object; }
    void Clear() { FItems.clear(); }

private:
    struct TItem {
        std::string Text;
        TAdvXML* Object;
    };
    static size_t Slot(int index) { return index < 0 ? SIZE_MAX : static_cast<size_t>(index); }
    std::vector<TItem> FItems;
};

struct TInstallationRow {
    std::string Caption; // always empty
    TSubItems SubItems;
};

} // namespace checker
