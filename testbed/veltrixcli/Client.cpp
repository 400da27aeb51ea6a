/*
 * Runs one invocation of the client program. It reads key=value settings from veltrixcli.control
 * beside the program, picks a branch from the first argument, appends one log line to
 * veltrixcli.log and returns an exit code. The version in each log line is read from the program's
 * own file by scanning for the fixed version information. An update run counts how often its exact
 * log line already appears, and moves the package into ok/ once that count reaches ApplyOnRun,
 * unless Keep names the package.
 */
#include "testbed/veltrixcli/Client.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Strips spaces, tabs, CR and LF at both ends; an empty or all-blank text gives an empty string,
// because find_first_not_of then returns npos.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Splits on commas and trims each item, dropping blank ones, so "a,,b ," gives two items.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');)
        if (!Trim(item).empty())
            items.push_back(Trim(item));
    return items;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Sizes the buffer from the file's size on disk, then shrinks it to the bytes the read
    // actually delivered.
    std::string bytes(static_cast<size_t>(fs::file_size(path)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// key=value lines; section headers and anything else are passed over. Keys ignore letter case.
std::map<std::string, std::string> ReadControl(const fs::path& path) {
    std::map<std::string, std::string> control;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            control[Lower(Trim(line.substr(0, equals)))] = Trim(line.substr(equals + 1));
    }
    return control;
}

// Missing or empty values give the fallback; other text goes through std::stoi, which takes a
// leading integer ("3ms" gives 3) and throws on text that starts with no number.
int IntValue(const std::map<std::string, std::string>& control, const std::string& key,
             int fallback) {
    const auto it = control.find(key);
    if (it == control.end() || it->second.empty())
        return fallback;
    return std::stoi(it->second);
}

// Assembles the four bytes at `at` least significant first: it starts from the byte at at+3 and
// shifts each earlier byte in below, so bytes 6C 00 00 00 give 108.
uint32_t LittleEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// The version the build stamped into this program (or that a test stamped over it): the file
// version words of the fixed version information, found by its signature.
std::string OwnVersion(const fs::path& self) {
    const std::string image = ReadFile(self);
    // Built at run time, so that the signature's bytes appear in this program only in the block.
    volatile unsigned char mask = 0x5A;
    std::string signature;
    for (const unsigned char masked : {0xBD ^ 0x5A, 0x04 ^ 0x5A, 0xEF ^ 0x5A, 0xFE ^ 0x5A})
        signature.push_back(static_cast<char>(masked ^ mask));
    const auto at = image.find(signature);
    // A program without the block, or one whose block is cut off before its first 16 bytes end,
    // reports its version as "?".
    if (at == std::string::npos || at + 16 > image.size())
        return "?";
    const uint32_t high = LittleEndian32(image, at + 8);
    const uint32_t low = LittleEndian32(image, at + 12);
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
           std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
}

void AppendLine(const fs::path& path, const std::string& line) {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << line << "\n";
}

// Counts lines equal to `line` exactly; RunClient calls it after appending, so the first update
// run on a package counts 1.
int CountLines(const fs::path& path, const std::string& line) {
    std::ifstream in(path, std::ios::binary);
    int count = 0;
    for (std::string text; std::getline(in, text);)
        count += text == line ? 1 : 0;
    return count;
}

// Keep lists package file names compared without letter case, or "*" for every package; only the
// file name is compared, not its folder.
bool IsKept(const std::map<std::string, std::string>& control, const fs::path& package) {
    const auto it = control.find("keep");
    if (it == control.end())
        return false;
    for (const auto& name : SplitList(it->second))
        if (name == "*" || Lower(name) == Lower(package.filename().string()))
            return true;
    return false;
}

// Each NewFiles name becomes a file beside the program holding "new " and that name; Notes text
// becomes veltrixmanual/update.html, and the folder is made first.
void WriteUpdateResults(const std::map<std::string, std::string>& control, const fs::path& home) {
    if (const auto it = control.find("newfiles"); it != control.end())
        for (const auto& name : SplitList(it->second))
            std::ofstream(home / name, std::ios::binary) << "new " << name;
    if (const auto it = control.find("notes"); it != control.end()) {
        fs::create_directories(home / "veltrixmanual");
        std::ofstream(home / "veltrixmanual" / "update.html", std::ios::binary) << it->second;
    }
}

void ApplyPackage(const fs::path& package) {
    const fs::path ok = package.parent_path() / "ok";
    fs::create_directories(ok);
    // A failed move throws; RunClient catches it, prints the message and returns 1.
    fs::rename(package, ok / package.filename());
}

std::string Arg(int argc, char** argv, int index) {
    return index < argc ? Trim(argv[index]) : std::string();
}

} // namespace

namespace testbed {

int RunClient(const fs::path& self, int argc, char** argv, const THostPath& hostPath) {
    const fs::path home = self.parent_path();
    const auto control = ReadControl(home / "veltrixcli.control");
    // ExitEarly is checked before the sleep and before any log line, so such a run leaves no
    // trace.
    if (IntValue(control, "exitearly", 0) != 0)
        return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(IntValue(control, "sleep", 0)));

    const fs::path log = home / "veltrixcli.log";
    const std::string version = OwnVersion(self);
    const std::string option = Arg(argc, argv, 1);
    try {
        if (option == "-b") {
            AppendLine(log, "backup " + version);
            // HoldUntil polls every 5 ms, at most 12000 times (one minute), then carries on
            // whether or not the file appeared.
            if (const auto it = control.find("holduntil"); it != control.end())
                for (int i = 0; i < 12000 && !fs::exists(it->second); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else if (option == "-u" && argc > 2) {
            const fs::path package = hostPath(Arg(argc, argv, 2));
            const std::string line = "update " + package.string() + " " + version;
            AppendLine(log, line);
            WriteUpdateResults(control, home);
            // Counting after the append makes this the run number for this package and version:
            // with ApplyOnRun=3, runs 1 and 2 leave the package where it is, and run 3 moves it.
            const int run = CountLines(log, line);
            if (!IsKept(control, package) && run >= IntValue(control, "applyonrun", 1))
                ApplyPackage(package);
        } else if (option.empty()) {
            AppendLine(log, "start " + version);
            std::this_thread::sleep_for(
                std::chrono::milliseconds(IntValue(control, "startsleep", 0)));
        } else {
            // Unknown options, and -u given without a package, are logged and end with code 2.
            AppendLine(log, "unknown " + option);
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltrixcli.exe: %s\n", e.what());
        return 1;
    }
    // Only the three known branches reach here; ExitCode defaults to 0.
    return IntValue(control, "exitcode", 0);
}

} // namespace testbed
