// The class registry: component classes found by name (letter case ignored) and created with an
// owner.
#pragma once

#include "platform/Component.h"

#include <functional>
#include <string>
#include <typeindex>

namespace platform {

using TComponentFactory = std::function<TComponent*(TComponent* owner)>;

void RegisterClass(const std::string& className, TComponentFactory factory);
// Registers a class whose instances derive from `base`, so that a look-up which accepts only
// that kind of class finds it.
void RegisterClass(const std::string& className, TComponentFactory factory, std::type_index base);
void UnregisterClass(const std::string& className);
// The factory registered under that name, or an empty function.
TComponentFactory FindClass(const std::string& className);
// The factory registered under that name with that base, or an empty function.
TComponentFactory FindClass(const std::string& className, std::type_index base);

} // namespace platform
