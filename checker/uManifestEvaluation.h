// The checker's judgement of one installation: the update manifest's Verzio entries are tested
// in document order against the installation's client version and against the ids of its
// database's table LINK, and the first entry the installation does not satisfy fills the row's
// configuration version, message and download address (with the entry's Dir node attached).
#pragma once

#include "checker/uIBComponents.h"
#include "checker/uInstallationRow.h"

#include <cstdint>
#include <string>

class TAdvXML;

namespace checker {

class TManifestEvaluation {
public:
    // The main window's connection and query, shared by every evaluation.
    TManifestEvaluation(TIBDatabase& database, TIBQuery& query);

    // The root of the current check's manifest (the window's FManifest); none: no entries.
    void SetManifest(TAdvXML* manifest) { FManifest = manifest; }
    TAdvXML* Manifest() const { return FManifest; }

    // Evaluates one installation whose row holds its client version text as its last sub-item.
    // Appends the three manifest sub-items before anything can fail; the connection is opened by
    // the first look-up and closed on every way out. An entry that cannot be tested marks the
    // configuration version "HIBA!! - " and its label, and the walk goes on. Raises
    // EConvertError only when ClientVersion cannot be split (the three sub-items then stay
    // empty).
    void CheckInstallation(const std::string& DatabaseName, const std::string& ClientVersion,
                           TSubItems& SubItems);

    // The link test over the ID children of a Linkin (WantPresent) or LinkNotIn element: one
    // query per id until the first id that decides; true for no ids. Raises what the id
    // conversion or the database raise.
    bool LinksMatch(TAdvXML* Container, bool WantPresent);

private:
    struct TInstalled {
        int32_t Major = 0, Minor = 0, Release = 0, Build = 0;
    };
    bool EntrySatisfied(TAdvXML* entry, const TInstalled& installed);
    static void FillRow(TAdvXML* entry, TSubItems& subItems, int first);

    TIBDatabase& FDatabase;
    TIBQuery& FQuery;
    TAdvXML* FManifest = nullptr;
};

// The id cleaning: while the text holds "#", the first "#" goes, and then the first "(...)"
// remark when a "(" stands before the first ")". Plain character searches.
std::string StripIdDecoration(const std::string& text);

// The cleaned id as a signed 32-bit integer, by StrToInt's rules; raises EConvertError.
int32_t LinkIdToInt(const std::string& text);

} // namespace checker
