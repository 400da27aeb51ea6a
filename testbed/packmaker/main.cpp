// veltrix-packmaker: makes packages, registration records, containers and versioned executables
// for tests and the demo. All paths are host paths.
#include "platform/HostNames.h"
#include "testbed/packmaker/PackageMaker.h"
#include "testbed/packmaker/VersionedImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const kUsage = R"(usage:
  veltrix-packmaker tar OUTPUT --passphrase TEXT [--marker XYZ] MEMBER...
      MEMBER is FORM:NAME=FILE with FORM one of
        stored   enciphered payload, body stored ("NCO")
        bzip2    enciphered payload, body compressed
        raw      the file's bytes as they are (container members)
      or dir:NAME for a folder entry. NAME is the stored name; FILE is read from the host.
  veltrix-packmaker sparse OUTPUT NAME SIZE [OFFSET=FILE]...
      a GNU tar of one sparse member claiming SIZE bytes, holes but for the files' bytes
  veltrix-packmaker bomb OUTPUT NAME SIZE --passphrase TEXT
      a tar of one enciphered member whose bzip2 body expands to SIZE zero bytes
  veltrix-packmaker pe OUTPUT MAJOR.MINOR.RELEASE.BUILD [--pe32plus]
      a PE image carrying only a version resource
  veltrix-packmaker restamp FILE MAJOR.MINOR.RELEASE.BUILD
      rewrites the version of a stamped program or a PE image in place
A passphrase TEXT is UTF-8; its code page 1250 bytes key the cipher, as in the suite's settings.
)";

// Exit code 2 marks a usage error, against 1 for a failure caught in main. std::exit does not
// unwind, so it never reaches that catch.
[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << "veltrix-packmaker: " << problem << "\n" << kUsage;
    std::exit(2);
}

// The passphrase as the suite takes it from its settings: the argument's UTF-8 in CP1250, so a
// package made here deciphers with the same text in the settings file.
std::string PassphraseArgument(const std::string& utf8) {
    const auto text = platform::WindowsTextFromHost(utf8);
    if (!text)
        Usage("--passphrase holds a character outside code page 1250");
    return *text;
}

testbed::TPackageMember ParseMember(const std::string& spec, const std::string& marker) {
    const size_t colon = spec.find(':');
    if (colon == std::string::npos)
        Usage("member '" + spec + "' has no FORM:");
    const std::string form = spec.substr(0, colon);
    const std::string rest = spec.substr(colon + 1);
    // A folder entry needs no '=' or file; the rest is its name as given.
    if (form == "dir")
        return {rest, {}, testbed::TMemberForm::Directory};
    const size_t equals = rest.find('=');
    if (equals == std::string::npos || equals == 0)
        Usage("member '" + spec + "' is not FORM:NAME=FILE");
    testbed::TPackageMember member;
    member.Name = rest.substr(0, equals);
    // The file is read before the form is checked, so a bad form with an unreadable file reports
    // the read error and exits with 1.
    member.Content = testbed::ReadHostFile(rest.substr(equals + 1));
    if (form == "stored")
        member.Form = testbed::TMemberForm::Stored;
    else if (form == "bzip2")
        member.Form = testbed::TMemberForm::Compressed;
    else if (form == "raw")
        member.Form = testbed::TMemberForm::Raw;
    else
        Usage("unknown member form '" + form + "'");
    // Every member gets the marker, though only Compressed members use it.
    member.Marker = marker;
    return member;
}

int MakeTarCommand(const std::vector<std::string>& args) {
    if (args.empty())
        Usage("tar needs an OUTPUT");
    std::string passphrase;
    bool passphraseGiven = false;
    std::string marker(testbed::CompressedPayloadMarker);
    std::vector<std::string> specs;
    // Options may appear anywhere after OUTPUT. Members are parsed after this loop, so the last
    // --marker applies to all of them.
    for (size_t k = 1; k < args.size(); ++k) {
        if ((args[k] == "--passphrase" || args[k] == "--marker") && k + 1 >= args.size())
            Usage(args[k] + " needs a value");
        if (args[k] == "--passphrase") {
            passphrase = PassphraseArgument(args[++k]);
            passphraseGiven = true;
        } else if (args[k] == "--marker") {
            marker = args[++k];
        } else {
            specs.push_back(args[k]);
        }
    }
    std::vector<testbed::TPackageMember> members;
    for (const auto& spec : specs)
        members.push_back(ParseMember(spec, marker));
    // A passphrase is demanded only when some member is enciphered, so raw and folder members
    // alone need none.
    const bool enciphers = std::any_of(members.begin(), members.end(), [](const auto& m) {
        return m.Form == testbed::TMemberForm::Stored || m.Form == testbed::TMemberForm::Compressed;
    });
    if (enciphers && !passphraseGiven)
        Usage("enciphered members need --passphrase");
    // With a Compressed member present, an unfit marker makes MakeCompressedPayload throw
    // std::invalid_argument, which main reports with exit code 1.
    testbed::WriteTar(args[0], members, passphrase);
    return 0;
}

uint64_t ParseSize(const std::string& text) {
    size_t used = 0;
    uint64_t value = 0;
    try {
        // stoull throws when there are no digits or on overflow; both count as no size.
        value = std::stoull(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // Trailing text is refused: "10k" uses 2 of its 3 characters.
    if (used == 0 || used != text.size())
        Usage("'" + text + "' is no size in bytes");
    return value;
}

int MakeSparseCommand(const std::vector<std::string>& args) {
    if (args.size() < 3)
        Usage("sparse needs OUTPUT, NAME and SIZE");
    std::vector<testbed::TSparseRegion> regions;
    // Regions are kept in command-line order. MakeSparseTar throws on more than four.
    for (size_t k = 3; k < args.size(); ++k) {
        const size_t equals = args[k].find('=');
        if (equals == std::string::npos)
            Usage("region '" + args[k] + "' is not OFFSET=FILE");
        regions.push_back({ParseSize(args[k].substr(0, equals)),
                           testbed::ReadHostFile(args[k].substr(equals + 1))});
    }
    testbed::WriteHostFile(args[0], testbed::MakeSparseTar(args[1], ParseSize(args[2]), regions));
    return 0;
}

int MakeBombCommand(const std::vector<std::string>& args) {
    // The positions are fixed: the passphrase option must be the fourth argument and its text the
    // fifth.
    if (args.size() != 5 || args[3] != "--passphrase")
        Usage("bomb needs OUTPUT, NAME, SIZE and --passphrase TEXT");
    // The member is enciphered already, so it goes in Raw and the archive passphrase stays empty.
    testbed::WriteTar(
        args[0],
        {testbed::RawMember(args[1], testbed::MakeBZip2BombMember(ParseSize(args[2]),
                                                                  PassphraseArgument(args[4])))},
        "");
    return 0;
}

int MakePeCommand(const std::vector<std::string>& args) {
    // Only --pe32plus may follow the version.
    if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "--pe32plus"))
        Usage("pe needs OUTPUT and a version");
    const auto kind = args.size() == 3 ? testbed::TPeKind::Pe32Plus : testbed::TPeKind::Pe32;
    testbed::WriteHostFile(
        args[0], testbed::MakeVersionedPeImage(testbed::ParseVersionNumbers(args[1]), kind));
    return 0;
}

int RestampCommand(const std::vector<std::string>& args) {
    if (args.size() != 2)
        Usage("restamp needs FILE and a version");
    // The version is parsed before RestampVersionFile is called, so bad text leaves the file as it
    // was.
    testbed::RestampVersionFile(args[0], testbed::ParseVersionNumbers(args[1]));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        Usage("no command");
    const std::string command = argv[1];
    // The program name and the command are dropped, so each command's arguments start with its
    // OUTPUT or FILE.
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "tar")
            return MakeTarCommand(args);
        if (command == "sparse")
            return MakeSparseCommand(args);
        if (command == "bomb")
            return MakeBombCommand(args);
        if (command == "pe")
            return MakePeCommand(args);
        if (command == "restamp")
            return RestampCommand(args);
        // Usage exits, so nothing after this call runs.
        Usage("unknown command '" + command + "'");
    } catch (const std::exception& e) {
        std::cerr << "veltrix-packmaker: " << e.what() << "\n";
        return 1;
    }
}
