// Folders: where the game keeps its private data and its configuration on a desktop.
//
// Data   : $WISPMARSH_DATA_DIR, else $XDG_DATA_HOME/wispmarsh, else ~/.local/share/wispmarsh
// Config : $WISPMARSH_CONFIG_DIR, else $XDG_CONFIG_HOME/wispmarsh, else ~/.config/wispmarsh
//
// The WISPMARSH_* variables name the folder itself (no "wispmarsh" appended), so tests and a
// portable install can point both anywhere. Relative XDG values are ignored, as the XDG base
// directory rules require. The game reaches these through Platform::DataFolder()/ConfigFolder().
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace Engine {

// Reads one environment variable; an empty result means "not set".
using EnvironmentLookup = std::function<std::string(const char* name)>;

EnvironmentLookup SystemEnvironment();

std::filesystem::path ResolveDataFolder(const EnvironmentLookup& env);
std::filesystem::path ResolveConfigFolder(const EnvironmentLookup& env);

// Creates `folder` if missing: parents with the usual mode, the folder itself with 0700 so other
// users cannot read the player's files. An existing folder is left as it is. On failure returns
// false and puts the reason in `error`.
bool EnsurePrivateFolder(const std::filesystem::path& folder, std::string& error);

}  // namespace Engine
