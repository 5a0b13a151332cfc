/*
 * Gives the whole process one set of platform services. Preferences, locale and URL opener are
 * made on first use as desktop versions unless one was installed before. The getters release the
 * lock before the caller uses the returned reference, so installing a replacement invalidates
 * references obtained earlier. Pending preferences are written by Flush when due, by Shutdown and
 * by an exit hook.
 */
#include "engine/platform/Platform.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "engine/core/Log.h"
#include "engine/platform/DesktopPreferenceStore.h"
#include "engine/platform/Folders.h"

namespace Engine {
namespace {

struct PlatformState {
    std::recursive_mutex lock;  // recursive: the default store asks for ConfigFolder() as it is made
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<DeviceLocale> locale;
    std::unique_ptr<UrlOpener> urlOpener;
    AppLifecycle lifecycle;
    std::filesystem::path dataFolderOverride;
    std::filesystem::path configFolderOverride;
    std::filesystem::path dataFolderMade;  // the folder last created or found, so it is checked once
    bool exitHookInstalled = false;
};

// Never destroyed: other threads and exit handlers may still reach the platform during exit.
PlatformState& State() {
    // Initialisation of a function's static is thread-safe, so simultaneous first calls still get
    // one state.
    static PlatformState* state = new PlatformState();
    return *state;
}

void SavePendingPreferences() {
    PlatformState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Does nothing when the store is clean, so the exit hook adds no second write after a
    // successful one in Shutdown.
    if (s.preferences && s.preferences->HasUnsavedChanges()) s.preferences->Save();
}

// Call with the lock held. Each atexit call would register another run, hence the flag.
void InstallExitHookLocked(PlatformState& s) {
    if (s.exitHookInstalled) return;
    s.exitHookInstalled = true;
    std::atexit([] { SavePendingPreferences(); });
}

}  // namespace

PreferenceStore& Platform::Preferences() {
    PlatformState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.preferences) {
        s.preferences =
            std::make_unique<DesktopPreferenceStore>(ConfigFolder() / DesktopPreferenceStore::kFileName);
        InstallExitHookLocked(s);
    }
    return *s.preferences;
}

void Platform::InstallPreferences(std::unique_ptr<PreferenceStore> store) {
    PlatformState& s = State();
    std::unique_ptr<PreferenceStore> old;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        old = std::move(s.preferences);
        // Null is allowed: the next Preferences() call then makes the desktop store.
        s.preferences = std::move(store);
        if (s.preferences) InstallExitHookLocked(s);
    }
    // `old` writes its pending changes as it is destroyed, outside the lock.
}

DeviceLocale& Platform::Locale() {
    PlatformState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.locale) s.locale = std::make_unique<DesktopLocale>();
    return *s.locale;
}

void Platform::InstallLocale(std::unique_ptr<DeviceLocale> locale) {
    PlatformState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // As with the other services, null brings the desktop version back on the next request.
    s.locale = std::move(locale);
}

UrlOpener& Platform::Urls() {
    PlatformState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.urlOpener) s.urlOpener = std::make_unique<DesktopUrlOpener>();
    return *s.urlOpener;
}

void Platform::InstallUrlOpener(std::unique_ptr<UrlOpener> opener) {
    PlatformState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.urlOpener = std::move(opener);
}

AppLifecycle& Platform::Lifecycle() {
    // Needs no lock: the object is part of the state and is never replaced.
    return State().lifecycle;
}

std::filesystem::path Platform::DataFolder() {
    PlatformState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    std::filesystem::path folder =
        s.dataFolderOverride.empty() ? ResolveDataFolder(SystemEnvironment()) : s.dataFolderOverride;
    if (folder != s.dataFolderMade) {
        // Remembered before the attempt, so a folder that cannot be made is reported once and not
        // on every call. The path is returned even then.
        s.dataFolderMade = folder;
        std::string error;
        if (!EnsurePrivateFolder(folder, error)) Log::Warning("Data folder not available: " + error);
    }
    return folder;
}

void Platform::SetDataFolder(const std::filesystem::path& folder) {
    PlatformState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.dataFolderOverride = folder;
}

std::filesystem::path Platform::ConfigFolder() {
    PlatformState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Creates nothing; the preference store makes the folder when it first writes.
    return s.configFolderOverride.empty() ? ResolveConfigFolder(SystemEnvironment()) : s.configFolderOverride;
}

void Platform::SetConfigFolder(const std::filesystem::path& folder) {
    PlatformState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // An existing default store keeps the path it was made with, so set this before the first
    // Preferences() call.
    s.configFolderOverride = folder;
}

void Platform::Flush() {
    PlatformState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Does not create a store merely to flush it.
    if (s.preferences) s.preferences->Flush();
}

void Platform::Shutdown() {
    // Comes before the save so that preferences changed by listeners during the call are written
    // too.
    State().lifecycle.Notify(AppEvent::Quit);
    SavePendingPreferences();
}

}  // namespace Engine
