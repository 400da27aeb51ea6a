/*
 * Keeps one process-wide map from a lower-cased class name to a factory and an optional base type.
 * Registering under a name that differs only in letter case replaces the earlier entry. The
 * base-checked look-up finds only entries registered with exactly that base.
 */
#include "platform/ClassRegistry.h"

#include "platform/Text.h"

#include <map>
#include <optional>

namespace platform {
namespace {

struct TRegisteredClass {
    TComponentFactory Factory;
    std::optional<std::type_index> Base;
};

std::map<std::string, TRegisteredClass>& Registry() {
    // A function-local static is built on its first call, so it already exists whatever order the
    // callers' static initialisers run in.
    static std::map<std::string, TRegisteredClass> registry;
    return registry;
}

std::string RegistryKey(const std::string& className) {
    return LowerCaseAscii(className);
}

} // namespace

void RegisterClass(const std::string& className, TComponentFactory factory) {
    Registry()[RegistryKey(className)] = TRegisteredClass{std::move(factory), std::nullopt};
}

void RegisterClass(const std::string& className, TComponentFactory factory, std::type_index base) {
    Registry()[RegistryKey(className)] = TRegisteredClass{std::move(factory), base};
}

void UnregisterClass(const std::string& className) {
    Registry().erase(RegistryKey(className));
}

TComponentFactory FindClass(const std::string& className) {
    const auto it = Registry().find(RegistryKey(className));
    return it == Registry().end() ? TComponentFactory{} : it->second.Factory;
}

TComponentFactory FindClass(const std::string& className, std::type_index base) {
    const auto it = Registry().find(RegistryKey(className));
    // An entry registered without a base holds nullopt, which never equals a type_index, so this
    // look-up never finds it.
    if (it == Registry().end() || it->second.Base != base)
        return {};
    return it->second.Factory;
}

} // namespace platform
