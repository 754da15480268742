#pragma once
// Test helper: the values of some environment variables when the snapshot was made, put back
// (or, for one that was not set, unset again) when it goes. The environment is the process's:
// a test that sets a variable keeps one of these in its fixture. Main thread.

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class EnvironmentSnapshot {
public:
    EnvironmentSnapshot(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~EnvironmentSnapshot()
    {
        for (const auto& [name, value] : saved) {
            if (value.has_value())
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    EnvironmentSnapshot(const EnvironmentSnapshot&) = delete;
    EnvironmentSnapshot& operator=(const EnvironmentSnapshot&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
