// One environment variable set (or unset) for a scope and put back afterwards. The programs a
// test starts inherit the environment, so this is also how their settings reach them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace veltrixtest {

class TScopedEnv {
public:
    // `value` none: the variable is unset.
    TScopedEnv(std::string name, const std::optional<std::string>& value) : FName(std::move(name)) {
        if (const char* previous = std::getenv(FName.c_str()))
            FPrevious = previous;
        Set(value);
    }
    // Unsetting is said with std::nullopt; a null pointer would make a string of nothing.
    TScopedEnv(std::string name, std::nullptr_t) = delete;
    ~TScopedEnv() { Set(FPrevious); }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

    // A new value within the same scope; the one from before the scope still comes back.
    void Set(const std::optional<std::string>& value) const {
        if (value)
            ::setenv(FName.c_str(), value->c_str(), 1);
        else
            ::unsetenv(FName.c_str());
    }

private:
    std::string FName;
    std::optional<std::string> FPrevious;
};

} // namespace veltrixtest
