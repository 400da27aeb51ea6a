// The manifest evaluation at the size of a large workstation: 200 installations, each with its
// own embedded database, against a manifest of 20 entries with 10 ids each, every entry
// satisfied so that every id is looked up (200 queries per installation). The same look-ups
// made by one isql-fb session (a CONNECT per installation, one SELECT per id) are the yardstick;
// the run ends with the ratio of the two.
#include "checker/Texts.h"
#include "checker/uManifestEvaluation.h"
#include "platform/Paths.h"
#include "support/uAdvXML.h"
#include "testbed/workstation/uLinkDatabase.h"
#include "tests/common/DriveSettings.h"
#include "tests/common/Firebird.h"
#include "tests/common/TemporaryFolder.h"

#include "BenchRounds.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>

using platform::TStringStream;

using namespace checker;
using veltrixtest::LoginPassword;
using veltrixtest::LoginUser;

namespace {

const int Installations = veltrixbench::Sized(200, 2);
constexpr int Entries = 20;
constexpr int IdsPerEntry = 10;

// Built once for the whole run: the databases, the manifest and the isql-fb script.
class TWorkload {
public:
    static TWorkload& Get() {
        static TWorkload workload;
        return workload;
    }

    std::vector<std::string> DatabaseNames; // as the installations' settings give them
    std::string Manifest;
    std::string IsqlScript; // host path
    int64_t QueriesPerRun = 0;

private:
    TWorkload() {
        // Half the entries want ids that LINK holds, half want ids it lacks.
        std::vector<int32_t> present;
        for (int entry = 0; entry < Entries; ++entry) {
            const bool wanted = entry < Entries / 2;
            Manifest += "<Verzio>2.1." + std::to_string(entry) + "\n";
            Manifest += wanted ? "<Linkin>\n" : "<LinkNotIn>\n";
            for (int i = 0; i < IdsPerEntry; ++i) {
                const int32_t id = (wanted ? 1 : 100001) + entry * IdsPerEntry + i;
                if (wanted)
                    present.push_back(id);
                Manifest += "<ID>" + std::to_string(id) + "</ID>\n";
                Ids.push_back(id);
            }
            Manifest += wanted ? "</Linkin>\n" : "</LinkNotIn>\n";
            Manifest += "<Msg>m</Msg>\n</Verzio>\n";
        }
        Manifest = "<veltrixcheck>\n" + Manifest + "</veltrixcheck>\n";

        std::ofstream script(Folder.File("session.sql"));
        for (int n = 0; n < Installations; ++n) {
            const std::string host = Folder.File("inst" + std::to_string(n) + ".fdb");
            testbed::CreateLinkDatabase(host, present);
            DatabaseNames.push_back(platform::WindowsPathForHost(host));
            script << "CONNECT '" << host << "' USER '" << LoginUser << "' PASSWORD '"
                   << LoginPassword << "';\n";
            for (const int32_t id : Ids)
                script << "SELECT LINKID FROM LINK WHERE LINKID=" << id << ";\n";
        }
        script << "EXIT;\n";
        IsqlScript = Folder.File("session.sql");
        QueriesPerRun = static_cast<int64_t>(Installations) * Entries * IdsPerEntry;
    }

    veltrixtest::TDriveSettings Settings{"C=/"}; // host paths under /tmp are C:\tmp\...
    veltrixtest::TTemporaryFolder Folder{"bench-evaluation"};
    std::vector<int32_t> Ids;
};

double BestEvaluation = std::numeric_limits<double>::infinity();
double BestIsql = std::numeric_limits<double>::infinity();
// The times of each run, paired by run for the ratio.
std::vector<double> EvaluationRuns;
std::vector<double> IsqlRuns;

void BM_EvaluateInstallations(benchmark::State& state) {
    TWorkload& workload = TWorkload::Get();
    TIBDatabase database(veltrixtest::FirebirdClientLibrary);
    database.Params() = {std::string("user_name=") + LoginUser,
                         std::string("password=") + LoginPassword, "lc_ctype=WIN1250"};
    TIBTransaction transaction(database);
    TIBQuery query(database, transaction);
    TManifestEvaluation evaluation(database, query);
    TAdvXMLPtr manifest(new TAdvXML(nullptr));
    TStringStream text(workload.Manifest);
    manifest->LoadFromStream(text);
    evaluation.SetManifest(manifest.get());

    int64_t queries = 0;
    int64_t connections = 0;
    for (auto _ : state) {
        const int64_t queriesBefore = database.QueryCount();
        const int64_t connectionsBefore = database.ConnectionCount();
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& name : workload.DatabaseNames) {
            TSubItems row;
            row.Add("2.1.0.108");
            evaluation.CheckInstallation(name, "2.1.0.108", row);
            if (!row.Strings(siConfigVersion).empty())
                throw std::runtime_error("an installation did not satisfy the manifest: " +
                                         row.Strings(siConfigVersion));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        BestEvaluation = std::min(BestEvaluation, seconds);
        EvaluationRuns.push_back(seconds);
        queries = database.QueryCount() - queriesBefore;
        connections = database.ConnectionCount() - connectionsBefore;
    }
    if (queries != workload.QueriesPerRun)
        state.SkipWithError("the evaluation made another number of queries than the manifest asks");
    state.counters["installations"] = Installations;
    state.counters["queries"] = static_cast<double>(queries);
    state.counters["connections"] = static_cast<double>(connections);
    state.counters["ms_per_installation"] = BestEvaluation * 1000.0 / Installations;
}

// Processor time used by finished child processes so far, in seconds.
double ChildCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_IsqlSession(benchmark::State& state) {
    TWorkload& workload = TWorkload::Get();
    const double cpuBefore = ChildCpuSeconds();
    const std::string command =
        "isql-fb -q -ch WIN1250 -i '" + workload.IsqlScript + "' >/dev/null 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("isql-fb failed (firebird3.0-utils installed?)");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        BestIsql = std::min(BestIsql, seconds);
        IsqlRuns.push_back(seconds);
    }
    state.counters["installations"] = Installations;
    state.counters["queries"] = static_cast<double>(workload.QueriesPerRun);
    state.counters["ms_per_installation"] = BestIsql * 1000.0 / Installations;
    // The session runs in a child process, so the CPU column above does not see it.
    state.counters["isql_cpu_s_per_run"] =
        (ChildCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_EvaluateInstallations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(veltrixbench::Sized(5, 1));
BENCHMARK(BM_IsqlSession)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(veltrixbench::Sized(5, 1));

} // namespace

int main(int argc, char** argv) {
    return veltrixbench::RunBenchmarks(
        argc, argv, [] {},
        [] {
            for (size_t k = 0; k < std::min(EvaluationRuns.size(), IsqlRuns.size()); ++k)
                veltrixbench::Comparisons().Add("evaluation / isql-fb session", 1.5,
                                                EvaluationRuns[k], IsqlRuns[k]);
            veltrixbench::Comparisons().Print();
        });
}
