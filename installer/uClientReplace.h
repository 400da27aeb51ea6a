// Client program replacement: a package whose name carries "EXEUPD" brings a new client program
// as its member Veltrixcli.exe.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace installer {

// Wine's server lets go of a Windows program's file a moment after the program has ended, so a
// client found held is looked at again for a grace period before it is refused.
struct TClientReleaseWait {
    std::chrono::milliseconds Grace{2000};
    // Told each time the client is found held, before it is looked at again.
    std::function<void()> StillHeld;
};

// Opens the package by its bare name against the current directory and takes its members in
// stored order: each non-empty one is deciphered with the passphrase and unpacked, until the first
// member named Veltrixcli.exe in any letter case, whose content then replaces the client program
// at `clientExe`. The program file is replaced whole or not at all, and a client program in use
// (after the grace of `wait`) is refused with "Cannot create file %s": a native one running, or
// one that another process has mapped or open (a Windows client runs under Wine so). A package
// without that member changes nothing.
void ReplaceClientFromPackage(const std::string& packageName, const std::string& clientExe,
                              std::string_view passphrase, const TClientReleaseWait& wait = {});

} // namespace installer
