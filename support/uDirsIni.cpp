#include "support/uDirsIni.h"

#include "platform/IniFiles.h"
#include "support/uAdvXML.h"
#include "support/uFolderChain.h"

namespace {

constexpr const char* MetadataFile = "VeltrixMetaData.xml";
constexpr const char* BaseFolderElement = "SajatKonyvtarKiindulasiPontja";
constexpr const char* Section = "DIRS";

bool IsDelimiter(char c) {
    return c == '\\' || c == '/';
}

bool HasDrive(const std::string& path) {
    const auto letter = static_cast<unsigned char>(path.size() >= 2 ? path[0] : 0);
    return path.size() >= 2 && path[1] == ':' &&
           ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'));
}

// The base folder as the metadata names it, anchored where it names no drive.
std::string AnchoredBase(const std::string& base, const std::string& installationFolder) {
    if (HasDrive(base))
        return base;
    if (base.size() >= 2 && IsDelimiter(base[0]) && IsDelimiter(base[1]))
        return base; // UNC: no drive holds it, so writing it fails with the ini error
    if (!base.empty() && IsDelimiter(base[0]))
        return HasDrive(installationFolder) ? installationFolder.substr(0, 2) + base : base;
    return installationFolder + base;
}

} // namespace

std::string ParamsFolder(const std::string& baseFolder, const std::string& installationFolder) {
    std::string folder = AnchoredBase(baseFolder, installationFolder);
    if (folder.empty() || !IsDelimiter(folder.back()))
        folder += '\\';
    return folder + "params\\";
}

void WriteUpdateDir(const std::string& Key, const std::string& Value,
                    const std::string& InstallationFolder) {
    const TAdvXMLPtr metadata(new TAdvXML(nullptr));
    metadata->LoadFromFile(InstallationFolder + MetadataFile);
    // Set after the load, so only this look-up raises the node tree's missing-element error.
    metadata->FRaiseIfMissing = true;
    const TAdvXML* base = metadata->TagByName(BaseFolderElement);

    const std::string params = ParamsFolder(base->GetValue(), InstallationFolder);
    // A level that cannot be made shows as the failed write below.
    CreateFolderChain(params);
    platform::TIniFile ini(params + "dirs.ini");
    ini.WriteString(Section, Key, Value);
    ini.UpdateFile();
}
