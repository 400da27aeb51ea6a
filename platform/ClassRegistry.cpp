#include "platform/ClassRegistry.h"

#include "platform/Text.h"

#include <map>

namespace platform {
namespace {

std::map<std::string, TComponentFactory>& Registry() {
    static std::map<std::string, TComponentFactory> registry;
    return registry;
}

std::string RegistryKey(const std::string& className) { return LowerCaseAscii(className); }

} // namespace

void RegisterClass(const std::string& className, TComponentFactory factory) {
    Registry()[RegistryKey(className)] = std::move(factory);
}

void UnregisterClass(const std::string& className) { Registry().erase(RegistryKey(className)); }

TComponentFactory FindClass(const std::string& className) {
    const auto it = Registry().find(RegistryKey(className));
    return it == Registry().end() ? TComponentFactory{} : it->second;
}

} // namespace platform
