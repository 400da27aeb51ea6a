// One environment variable set (or unset) for a test's duration and restored afterwards. The
// programs a test starts inherit the environment, so this is how their settings reach them.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace e2etest {

class TEnvironmentVariable {
public:
    // `value` none: the variable is unset.
    TEnvironmentVariable(const char* name, const std::optional<std::string>& value) : FName(name) {
        if (const char* previous = std::getenv(name))
            FPrevious = previous;
        Set(value);
    }
    ~TEnvironmentVariable() { Set(FPrevious); }
    TEnvironmentVariable(const TEnvironmentVariable&) = delete;
    TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;

    void Set(const std::optional<std::string>& value) const {
        if (value)
            ::setenv(FName, value->c_str(), 1);
        else
            ::unsetenv(FName);
    }

private:
    const char* FName;
    std::optional<std::string> FPrevious;
};

} // namespace e2etest
