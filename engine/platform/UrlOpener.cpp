/*
 * Checks an address, rewrites store addresses for the desktop and hands the result to an external
 * launcher program. Open runs these steps in order: IsAllowedUrl decides, DesktopAddressFor
 * translates, then posix_spawnp starts the launcher with the address as its last argument. A
 * refusal or a failed start is logged and returns false, while the launcher's own exit status is
 * collected in the background and not reported.
 */
#include "engine/platform/UrlOpener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/core/Log.h"

extern char** environ;

namespace Engine {
namespace {

constexpr std::string_view kStoreDetails = "market://details?";
constexpr std::string_view kStoreWebDetails = "https://play.google.com/store/apps/details?";

// Only text is folded to lower case, so prefix must already be lower case. Folding covers ASCII
// letters alone and does not depend on the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// For log lines: at most 200 characters, control characters shown as '?'.
std::string Printable(std::string_view url) {
    std::string out;
    for (char c : url.substr(0, 200)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (url.size() > 200) out += "...";
    return out;
}

}  // namespace

bool IsAllowedUrl(std::string_view url, std::string& reason) {
    if (url.size() > kMaxUrlLength) {
        reason = "it is longer than " + std::to_string(kMaxUrlLength) + " characters";
        return false;
    }
    for (char c : url) {
        // The cast matters where char is signed: bytes of 0x80 and above would be negative there
        // and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            reason = "it contains control characters";
            return false;
        }
    }
    for (std::string_view scheme : {"http://", "https://", "market://"}) {
        if (StartsWithNoCase(url, scheme)) {
            // A bare scheme is refused here with its own reason, before the general match below
            // accepts the address.
            if (url.size() == scheme.size()) {
                reason = "it has nothing after the scheme";
                return false;
            }
            return true;
        }
    }
    reason = "only http, https and market addresses are opened";
    return false;
}

// Whatever follows the question mark is carried over as it stands, so id=X stays id=X behind the
// web prefix. An address without the store details prefix comes back unchanged.
std::string DesktopAddressFor(std::string_view url) {
    if (StartsWithNoCase(url, kStoreDetails))
        return std::string(kStoreWebDetails) + std::string(url.substr(kStoreDetails.size()));
    return std::string(url);
}

DesktopUrlOpener::DesktopUrlOpener(std::vector<std::string> launcher) : _launcher(std::move(launcher)) {}

bool DesktopUrlOpener::Open(std::string_view url) {
    std::string reason;
    if (!IsAllowedUrl(url, reason)) {
        Log::Warning("Refused to open the address \"" + Printable(url) + "\": " + reason);
        return false;
    }
    if (_launcher.empty()) {
        Log::Warning("Cannot open \"" + Printable(url) + "\": no launcher is configured");
        return false;
    }
    std::string address = DesktopAddressFor(url);
    // The array holds pointers into _launcher and the local address, so neither may change until
    // the spawn call has returned. The closing null marks the end of the arguments.
    std::vector<char*> argv;
    for (std::string& arg : _launcher) argv.push_back(arg.data());
    argv.push_back(address.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Own process group: a Ctrl+C in the game's terminal must not take the browser with it.
    // Signals the game blocks or ignores are reset so the launcher behaves as from a shell.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
    // Group 0 means a new group whose id is the child's own process id.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Each attribute set above takes effect only if its flag is given here.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // Looks the program up on PATH. The error number is the return value, not errno, which is why
    // strerror gets error below.
    int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        Log::Warning("Cannot open \"" + Printable(url) + "\": starting " + _launcher[0] +
                     " failed: " + std::strerror(error));
        return false;
    }
    // Reap the launcher whenever it ends so it does not linger as a zombie; nobody waits for it.
    try {
        // pid is captured by value because the detached thread outlives this call.
        std::thread([pid] {
            int status = 0;
            // A signal can interrupt the wait before the launcher has ended, so EINTR means wait
            // again; any other failure ends the loop.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the finished launcher stays a zombie until the game exits; harmless.
    }
    // True means the launcher was started, not that a page was shown.
    return true;
}

}  // namespace Engine
