/*
 * Works out the data and config folders from an environment lookup and creates private folders on
 * request. Both resolvers share Resolve, which tries the game's own variable, then the XDG one,
 * then a path below the home folder. Resolving creates nothing; callers use EnsurePrivateFolder
 * for that.
 */
#include "engine/platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace Engine {
namespace {

std::filesystem::path HomeFolder(const EnvironmentLookup& env) {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    // No HOME (some service managers): ask the user database.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // A return of 0 with a null result means the user has no entry. pw_dir points into buffer, so
    // it is copied into the returned path before buffer goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return std::filesystem::current_path();
}

std::filesystem::path Resolve(const EnvironmentLookup& env, const char* overrideName, const char* xdgName,
                              const char* homeRelative) {
    std::string own = env(overrideName);
    if (!own.empty()) {
        std::error_code ec;
        // A relative override is taken from the current directory at the time of the call.
        std::filesystem::path absolute = std::filesystem::absolute(own, ec);
        return ec ? std::filesystem::path(own) : absolute;
    }
    std::string xdg = env(xdgName);
    std::filesystem::path base;
    if (!xdg.empty() && std::filesystem::path(xdg).is_absolute())
        base = xdg;
    else
        base = HomeFolder(env) / homeRelative;
    return base / "wispmarsh";
}

}  // namespace

EnvironmentLookup SystemEnvironment() {
    return [](const char* name) {
        // getenv gives null for an unset variable, from which a std::string must not be built.
        const char* value = std::getenv(name);
        return value ? std::string(value) : std::string();
    };
}

std::filesystem::path ResolveDataFolder(const EnvironmentLookup& env) {
    return Resolve(env, "WISPMARSH_DATA_DIR", "XDG_DATA_HOME", ".local/share");
}

std::filesystem::path ResolveConfigFolder(const EnvironmentLookup& env) {
    return Resolve(env, "WISPMARSH_CONFIG_DIR", "XDG_CONFIG_HOME", ".config");
}

bool EnsurePrivateFolder(const std::filesystem::path& folder, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::filesystem::path parent = folder.parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ec);
        if (ec) {
            error = "cannot create folder " + parent.string() + ": " + ec.message();
            return false;
        }
    }
    // EEXIST is no failure yet: another process may have made the folder since the first check.
    // The check below tells a folder from a file of that name.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create folder " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        error = folder.string() + " exists but is not a folder";
        return false;
    }
    return true;
}

}  // namespace Engine
