// Collaborators of the installation run for tests: a window and a client runner that note what
// happens, in order, in one journal.
#pragma once

#include "installer/uClientRunner.h"
#include "installer/uInstallRun.h"

#include <functional>
#include <string>
#include <vector>

namespace veltrixtest {

using TJournal = std::vector<std::string>;

class TRecordingWindow : public installer::IRunWindow {
public:
    explicit TRecordingWindow(TJournal& journal) : FJournal(journal) {}
    void ShowPackageName(const std::string& name) override { FJournal.push_back("label " + name); }
    void ShowUpdateNotes(const std::string& pagePath) override {
        FJournal.push_back("notes " + pagePath);
        if (OnNotes)
            OnNotes(pagePath);
    }
    void ProcessMessages() override { FJournal.push_back("messages"); }

    // Runs while the notes window would be shown.
    std::function<void(const std::string& pagePath)> OnNotes;

private:
    TJournal& FJournal;
};

// Real client processes, each run noted before it starts.
class TRecordingClientRunner : public installer::IClientRunner {
public:
    explicit TRecordingClientRunner(TJournal& journal) : FJournal(journal) {}
    bool RunAndWait(const std::string& program, const std::vector<std::string>& args) override {
        std::string entry = "run";
        for (const auto& arg : args)
            entry += " " + arg;
        FJournal.push_back(entry);
        return FProcesses.RunAndWait(program, args);
    }

private:
    TJournal& FJournal;
    installer::TProcessClientRunner FProcesses;
};

} // namespace veltrixtest
