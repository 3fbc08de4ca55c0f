/*
 * Saves what a variable held before this process first changed it, and builds the environment for
 * children from the live one with those values put back. Both functions take the same lock, so the
 * walk over environ does not meet a setenv made here.
 */
#include "platform/environment.hpp"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

extern char** environ;

namespace planefe {
namespace {

std::mutex mu;

// The first value of each variable set, none where it was not set.
std::map<std::string, std::optional<std::string>>& remembered() {
    static std::map<std::string, std::optional<std::string>> first;
    return first;
}

}  // namespace

void set_for_libraries(const char* name, const char* value) {
    std::lock_guard<std::mutex> lock(mu);
    auto& first = remembered();
    // A second call for a name would find the value set here, not the one at the start.
    if (!first.count(name)) {
        const char* now = std::getenv(name);
        first[name] = now ? std::optional<std::string>(now) : std::nullopt;
    }
    ::setenv(name, value, 1);
}

std::vector<std::string> environment_for_children() {
    std::lock_guard<std::mutex> lock(mu);
    const auto& first = remembered();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        std::string name(*e, eq ? static_cast<std::size_t>(eq - *e) : std::strlen(*e));
        auto it = first.find(name);
        if (it == first.end())
            env.emplace_back(*e);
        else if (it->second)
            env.push_back(name + "=" + *it->second);
    }
    return env;
}

}  // namespace planefe
