/*
 * Tests one installation against the manifest's Verzio entries and fills the row's three manifest
 * sub-items from the first entry it fails. CheckInstallation points the shared connection at the
 * installation's database and walks the entries in document order. For each entry it asks
 * EntrySatisfied, which tests the client version and then runs LinksMatch's look-ups through the
 * shared query. Two guard objects close the query after each id and the connection after the walk,
 * whether the walk ends by return or by exception. Each id passes through StripIdDecoration and
 * LinkIdToInt before it becomes the query's parameter.
 */
#include "checker/uManifestEvaluation.h"

#include "checker/Texts.h"
#include "platform/Convert.h"
#include "support/uAdvXML.h"
#include "support/uVersionCompare.h"

#include <exception>
#include <memory>

namespace checker {

namespace {

// The child of that name when there is one (asked with HasTag first), else none.
TAdvXML* Child(TAdvXML* node, const char* name) {
    return node->HasTag(name) ? node->TagByName(name) : nullptr;
}

// Closes the connection when the evaluation ends, whichever way it ends.
class TConnectionCloser {
public:
    explicit TConnectionCloser(TIBDatabase& database) : FDatabase(database) {}
    ~TConnectionCloser() { FDatabase.Close(); }
    TConnectionCloser(const TConnectionCloser&) = delete;
    TConnectionCloser& operator=(const TConnectionCloser&) = delete;

private:
    TIBDatabase& FDatabase;
};

// Closes the query after each id, also after an error.
class TQueryCloser {
public:
    explicit TQueryCloser(TIBQuery& query) : FQuery(query) {}
    ~TQueryCloser() { FQuery.Close(); }
    TQueryCloser(const TQueryCloser&) = delete;
    TQueryCloser& operator=(const TQueryCloser&) = delete;

private:
    TIBQuery& FQuery;
};

} // namespace

TManifestEvaluation::TManifestEvaluation(TIBDatabase& database, TIBQuery& query)
    : FDatabase(database), FQuery(query) {}

void TManifestEvaluation::CheckInstallation(const std::string& DatabaseName,
                                            const std::string& ClientVersion, TSubItems& SubItems) {
    // The name is changed only on a closed connection, and the guard below closes whatever the
    // look-ups open.
    FDatabase.Close();
    FDatabase.SetDatabaseName(DatabaseName);
    const TConnectionCloser closer(FDatabase);

    // The sub-items are appended before SplitVersion can raise, so the row always gets its three
    // cells, which stay empty when nothing fills them.
    const int first = SubItems.Count();
    for (int i = 0; i < 3; ++i)
        SubItems.Add("");

    TInstalled installed;
    SplitVersion(ClientVersion, installed.Major, installed.Minor, installed.Release,
                 installed.Build);
    if (FManifest == nullptr)
        return;

    const std::unique_ptr<TGrabeList> entries(FManifest->TagsByName("Verzio"));
    for (int i = 0; i < entries->Count(); ++i) {
        TAdvXML* entry = entries->Items(i);
        // An entry that raises marks the first cell and the walk goes on, so a later unsatisfied
        // entry overwrites that mark with its own version.
        try {
            if (!EntrySatisfied(entry, installed)) {
                FillRow(entry, SubItems, first);
                return;
            }
        } catch (const std::exception&) {
            // The reason is not shown; the row only says which entry could not be tested.
            SubItems.SetStrings(first, texts::EntryErrorPrefix + entry->GetValue());
        }
    }
}

bool TManifestEvaluation::EntrySatisfied(TAdvXML* entry, const TInstalled& installed) {
    // Fixed order, each test skipped once one has failed: an entry decided by the client
    // version makes no database query.
    if (TAdvXML* minBuild = Child(entry, "MinBuild"))
        if (!VersionAtLeast(installed.Major, installed.Minor, installed.Release, installed.Build,
                            minBuild->GetValue()))
            return false;
    if (TAdvXML* linkIn = Child(entry, "Linkin"))
        if (!LinksMatch(linkIn, true))
            return false;
    if (TAdvXML* linkNotIn = Child(entry, "LinkNotIn"))
        if (!LinksMatch(linkNotIn, false))
            return false;
    return true;
}

void TManifestEvaluation::FillRow(TAdvXML* entry, TSubItems& subItems, int first) {
    TAdvXML* message = Child(entry, "Msg");
    TAdvXML* address = Child(entry, "url");
    subItems.SetStrings(first, entry->GetValue());
    subItems.SetStrings(first + 1, message != nullptr ? message->GetValue() : texts::NoMessage);
    subItems.SetStrings(first + 2, address != nullptr ? address->GetValue() : "");
    // The Dir node rides on the address cell as its object, and the download reads its text from
    // there.
    subItems.SetObjects(first + 2, Child(entry, "Dir"));
}

bool TManifestEvaluation::LinksMatch(TAdvXML* Container, bool WantPresent) {
    // Starts true, so a container with no ID children passes.
    bool result = true;
    const std::unique_ptr<TGrabeList> ids(Container->TagsByName("ID"));
    for (int i = 0; i < ids->Count(); ++i) {
        FQuery.SetSQL(texts::LinkQuery);
        {
            // The query is closed at the end of this block, also when the conversion or Open
            // raises, before the next id sets the SQL.
            const TQueryCloser closer(FQuery);
            FQuery.ParamByName(texts::LinkParameter)
                .SetAsInteger(LinkIdToInt(ids->Items(i)->GetValue()));
            FQuery.Open();
            const bool present = !FQuery.Eof();
            // For a LinkNotIn id that the table holds, present is true and WantPresent false, so
            // the entry fails and no further id is queried.
            result = present == WantPresent;
        }
        if (!result)
            break;
    }
    return result;
}

std::string StripIdDecoration(const std::string& text) {
    std::string cleaned = text;
    // The brackets are searched in the whole text, not after the "#": "#12(old)" becomes "12(old)"
    // and then "12".
    for (auto hash = cleaned.find('#'); hash != std::string::npos; hash = cleaned.find('#')) {
        cleaned.erase(hash, 1);
        const auto open = cleaned.find('(');
        const auto close = cleaned.find(')');
        if (open != std::string::npos && close != std::string::npos && open < close)
            cleaned.erase(open, close - open + 1);
    }
    return cleaned;
}

int32_t LinkIdToInt(const std::string& text) {
    return platform::StrToInt(StripIdDecoration(text));
}

} // namespace checker
