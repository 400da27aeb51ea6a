// The class registry: component classes found by name (letter case ignored) and created with an
// owner.
#pragma once

#include "platform/Component.h"

#include <functional>
#include <string>

namespace platform {

using TComponentFactory = std::function<TComponent*(TComponent* owner)>;

void RegisterClass(const std::string& className, TComponentFactory factory);
void UnregisterClass(const std::string& className);
// The factory registered under that name, or an empty function.
TComponentFactory FindClass(const std::string& className);

} // namespace platform
