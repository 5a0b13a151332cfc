// Platform: the access point through which the game reaches the device's services.
//
// Each service is an interface with a desktop implementation, created on first use; tests and
// other platforms install their own (Install*). Install at start-up or in a test's set-up only:
// references handed out earlier point at the replaced object.
//
//   Engine::Platform::Preferences().SetString("language", "German");
//   std::filesystem::path file = Engine::Platform::DataFolder() / "player.gd";
//   if (Engine::Platform::Lifecycle().QuitRequested()) ...
//
// The frame loop calls Flush() once per frame (preference auto-save) and Shutdown() as it ends.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/platform/AppLifecycle.h"
#include "engine/platform/DeviceLocale.h"
#include "engine/platform/PreferenceStore.h"
#include "engine/platform/UrlOpener.h"

namespace Engine {

class Platform {
public:
    // The preference store; by default a DesktopPreferenceStore on ConfigFolder()/"prefs.json".
    static PreferenceStore& Preferences();
    // Replaces the store (the old one writes its pending changes as it goes); nullptr = default again.
    static void InstallPreferences(std::unique_ptr<PreferenceStore> store);

    static DeviceLocale& Locale();
    static void InstallLocale(std::unique_ptr<DeviceLocale> locale);
    static std::string DeviceLanguage() { return Locale().LanguageName(); }
    static std::string CultureName() { return Locale().CultureName(); }

    static UrlOpener& Urls();
    static void InstallUrlOpener(std::unique_ptr<UrlOpener> opener);
    static bool OpenUrl(std::string_view url) { return Urls().Open(url); }

    static AppLifecycle& Lifecycle();

    // The private data folder, created (0700) on first use. A failure to create it is warned about
    // once; the path is returned anyway and file operations in it then report their own errors.
    static std::filesystem::path DataFolder();
    // Overrides the environment; an empty path returns to it.
    static void SetDataFolder(const std::filesystem::path& folder);
    // The configuration folder (created when the preferences are first written).
    static std::filesystem::path ConfigFolder();
    static void SetConfigFolder(const std::filesystem::path& folder);

    static void Flush();
    // Sends the Quit notice and writes pending preferences. Pending preferences are also written
    // at process exit if Shutdown was never reached (no notice is sent then).
    static void Shutdown();
};

}  // namespace Engine
