/*
 * Turns text from a JSON file, stored preferences, the environment and the command line into
 * checked changes to one PlayerServerSettings object. ParseOnlineOptions keeps the --server value
 * in a file-level string, OverrideSources::Current gathers that string with the other sources, and
 * ApplyOverrides writes them over the settings from weakest to strongest. So the options must be
 * parsed before Current is called, or --server has no effect. Address texts from the four sources
 * all pass through ServerAddress::Parse, and a value that fails its check leaves the earlier one
 * standing.
 */
#include "online/PlayerServerSettings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "online/ads/AdsChoice.h"

namespace Wispmarsh {

namespace {

// A settings file is a handful of lines; anything larger is not one.
constexpr std::uintmax_t kMaxConfigFileSize = 64 * 1024;

// Empty means no --server was given. ParseOnlineOptions stores only text that parsed, while
// SetCommandLineServerAddress stores whatever it gets.
std::string g_commandLineAddress;

// inet_pton needs a terminated string, which a string_view doesn't promise, hence the copy.
// Brackets or a port make the text fail.
bool IsIpv6Literal(std::string_view text) {
    in6_addr ignored{};
    return inet_pton(AF_INET6, std::string(text).c_str(), &ignored) == 1;
}

// The number must fill the whole text: "27800x" stops early and is refused, as are an empty text,
// "0" and "65536".
std::optional<int32_t> ParsePort(std::string_view text) {
    int32_t port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

bool Printable(std::string_view text) {
    for (unsigned char c : text) {
        if (c <= ' ' || c >= 0x7f) return false;
    }
    return true;
}

void ApplyAddress(PlayerServerSettings& settings, const std::string& text, std::string_view source) {
    const auto address = ServerAddress::Parse(text);
    if (!address) {
        Engine::Log::Warning("Server address \"" + text + "\" from " + std::string(source) +
                             " is not host:port; ignored");
        return;
    }
    settings.host = address->host;
    if (address->port) settings.port = *address->port;
}

// False covers both a missing key and a value of the wrong kind. The target is assigned only after
// the conversion succeeds, so callers can pass a settings field directly and keep its earlier
// value on failure.
template <class T>
bool Take(const nlohmann::json& j, const char* key, T& target, const std::string& file) {
    const auto it = j.find(key);
    if (it == j.end()) return false;
    try {
        target = it->get<T>();
        return true;
    } catch (const nlohmann::json::exception&) {
        Engine::Log::Warning(file + ": \"" + key + "\" has the wrong kind of value; ignored");
        return false;
    }
}

// Fields are applied one by one, so a bad value costs only its own field. A missing file is normal
// and passes silently; an oversized, unreadable or non-object one is skipped whole with a warning.
void ApplyConfigFile(PlayerServerSettings& s, const std::filesystem::path& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return;
    const std::string name = path.string();
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before reading, so a huge file is never loaded into memory.
    if (ec || size > kMaxConfigFileSize) {
        Engine::Log::Warning(name + " is not a server settings file (too large or unreadable); ignored");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns parse exceptions off; broken JSON comes back as a discarded value,
    // tested next.
    const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Engine::Log::Warning(name + " is not a JSON object; its server settings are ignored");
        return;
    }
    static const char* const known[] = {"host",
                                        "port",
                                        "netProtocol",
                                        "fallbackIpv4",
                                        "fallbackIpv6",
                                        "logConnection",
                                        "logSend",
                                        "logSendProblem",
                                        "logReceive",
                                        "logKeepalive",
                                        "logError",
                                        "pingInterval",
                                        "disconnectTimeout",
                                        "connectionWindow",
                                        "reconnectionInterval",
                                        "maxReconnectionAttempts"};
    // An unknown key only warns, which makes a misspelt name visible while the rest of the file
    // still applies.
    for (const auto& [key, value] : j.items()) {
        if (std::find(std::begin(known), std::end(known), key) == std::end(known)) {
            Engine::Log::Warning(name + ": unknown server setting \"" + key + "\"");
        }
    }
    // The host goes first because it may carry a port, which the separate "port" key then
    // overrides: "example.org:9000" with port 27800 ends at 27800.
    std::string host;
    if (Take(j, "host", host, name)) ApplyAddress(s, host, name);
    int32_t port = 0;
    if (Take(j, "port", port, name)) {
        if (port >= 1 && port <= 65535)
            s.port = port;
        else
            Engine::Log::Warning(name + ": port " + std::to_string(port) + " is out of range; ignored");
    }
    std::string protocol;
    if (Take(j, "netProtocol", protocol, name)) {
        if (auto p = NetProtocolFromName(protocol))
            s.netProtocol = *p;
        else
            Engine::Log::Warning(name + ": netProtocol must be UDP, TCP or Initial");
    }
    // The fallbacks are stored as given, without an address check.
    Take(j, "fallbackIpv4", s.fallbackIpv4, name);
    Take(j, "fallbackIpv6", s.fallbackIpv6, name);
    Take(j, "logConnection", s.logConnection, name);
    Take(j, "logSend", s.logSend, name);
    Take(j, "logSendProblem", s.logSendProblem, name);
    Take(j, "logReceive", s.logReceive, name);
    Take(j, "logKeepalive", s.logKeepalive, name);
    Take(j, "logError", s.logError, name);
    // Durations below a frame would make every check fire at once; keep them sensible.
    auto duration = [&](const char* key, float& target) {
        // The value lands in a local first, so an out-of-range one never reaches the setting: 5 is
        // refused and the earlier duration stays, while 10 and 600000 are both accepted.
        float value = 0;
        if (!Take(j, key, value, name)) return;
        if (value >= 10 && value <= 600000)
            target = value;
        else
            Engine::Log::Warning(name + ": " + key + " must be 10 to 600000 ms; ignored");
    };
    duration("pingInterval", s.pingInterval);
    duration("disconnectTimeout", s.disconnectTimeout);
    duration("connectionWindow", s.connectionWindow);
    duration("reconnectionInterval", s.reconnectionInterval);
    int32_t attempts = 0;
    if (Take(j, "maxReconnectionAttempts", attempts, name)) {
        if (attempts >= 1 && attempts <= 1000)
            s.maxReconnectionAttempts = attempts;
        else
            Engine::Log::Warning(name + ": maxReconnectionAttempts must be 1 to 1000; ignored");
    }
}

// As in the config file, the host is applied before the port, so serverPort beats a port written
// inside serverHost.
void ApplyPreferences(PlayerServerSettings& s, const Engine::PreferenceStore& prefs) {
    const std::string source = "the preference serverHost";
    if (prefs.HasKey("serverHost")) ApplyAddress(s, prefs.GetString("serverHost"), source);
    if (prefs.HasKey("serverPort")) {
        const int32_t port = prefs.GetInt("serverPort");
        if (port >= 1 && port <= 65535)
            s.port = port;
        else
            Engine::Log::Warning("The preference serverPort is not a port; ignored");
    }
    if (prefs.HasKey("serverProtocol")) {
        if (auto p = NetProtocolFromName(prefs.GetString("serverProtocol")))
            s.netProtocol = *p;
        else
            Engine::Log::Warning("The preference serverProtocol must be UDP, TCP or Initial; ignored");
    }
    if (prefs.HasKey("serverFallbackIpv4")) s.fallbackIpv4 = prefs.GetString("serverFallbackIpv4");
    if (prefs.HasKey("serverFallbackIpv6")) s.fallbackIpv6 = prefs.GetString("serverFallbackIpv6");
}

}  // namespace

// Case doesn't matter: "Tcp" and "TCP" give the same protocol. The cast to unsigned char is needed
// because std::tolower is undefined for negative values.
std::optional<NetProtocol> NetProtocolFromName(std::string_view name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "udp") return NetProtocol::UDP;
    if (lower == "tcp") return NetProtocol::TCP;
    if (lower == "initial") return NetProtocol::Initial;
    return std::nullopt;
}

// The switches combine as independent bits. The defaults, with only logError on, give 4096; adding
// logSend gives 4160. logSendProblem sets two bits at once.
int32_t PlayerServerSettings::LogMask() const {
    int32_t mask = 0;
    if (logConnection) mask |= 1;
    if (logKeepalive) mask |= 2;
    if (logReceive) mask |= 4;
    if (logSend) mask |= 64;
    if (logSendProblem) mask |= 1024 | 2048;
    if (logError) mask |= 4096;
    return mask;
}

// Tries the forms in order: bracketed IPv6, bare IPv6, then a name or IPv4 address with an
// optional port. Empty text, more than 260 characters, spaces and non-ASCII bytes are refused
// first. The host name itself is not looked up or checked further.
std::optional<ServerAddress> ServerAddress::Parse(std::string_view text) {
    if (text.empty() || text.size() > 253 + 7 || !Printable(text)) return std::nullopt;
    ServerAddress address;
    if (text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:27800" the bracket closes at index 4, so the host is the 3 characters "::1"
        // and the rest is ":27800".
        address.host = std::string(text.substr(1, close - 1));
        if (!IsIpv6Literal(address.host)) return std::nullopt;
        std::string_view rest = text.substr(close + 1);
        if (rest.empty()) return address;
        if (rest.front() != ':') return std::nullopt;
        address.port = ParsePort(rest.substr(1));
        if (!address.port) return std::nullopt;
        return address;
    }
    // This must come before the split at the colon, since "::1" has several colons and would be
    // refused below.
    if (IsIpv6Literal(text)) {
        address.host = std::string(text);
        return address;
    }
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        address.host = std::string(text);
        return address;
    }
    // A single colon with something before it is required, so "a:b:1" and ":27800" fail.
    // "example.org:" fails one step later, on its empty port.
    if (text.find(':') != colon || colon == 0) return std::nullopt;
    address.host = std::string(text.substr(0, colon));
    address.port = ParsePort(text.substr(colon + 1));
    if (!address.port) return std::nullopt;
    return address;
}

// The preference store is borrowed, not copied, so the result must not outlive it. The environment
// text is copied.
OverrideSources OverrideSources::Current() {
    OverrideSources sources;
    sources.configFile = Engine::Platform::ConfigFolder() / "server.json";
    sources.preferences = &Engine::Platform::Preferences();
    if (const char* env = std::getenv("WISPMARSH_SERVER_ADDRESS")) sources.environmentAddress = env;
    sources.commandLineAddress = g_commandLineAddress;
    return sources;
}

// The order of these calls is the precedence, as later ones overwrite earlier ones. A null store
// or empty address skips that source.
void ApplyOverrides(PlayerServerSettings& settings, const OverrideSources& sources) {
    ApplyConfigFile(settings, sources.configFile);
    if (sources.preferences) ApplyPreferences(settings, *sources.preferences);
    if (!sources.environmentAddress.empty())
        ApplyAddress(settings, sources.environmentAddress, "WISPMARSH_SERVER_ADDRESS");
    if (!sources.commandLineAddress.empty()) ApplyAddress(settings, sources.commandLineAddress, "--server");
}

// Options not recognised here are collected in order and replace args only once the whole list has
// passed. When --server is repeated, the last one wins.
bool ParseOnlineOptions(std::vector<std::string>& args, std::string& error) {
    if (!ParseAdsOptions(args, error)) return false;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string value;
        if (args[i] == "--server") {
            if (i + 1 >= args.size()) {
                error = "--server needs host:port";
                return false;
            }
            // Stepping i also consumes the value, so it doesn't end up among the remaining
            // arguments.
            value = args[++i];
        } else if (args[i].rfind("--server=", 0) == 0) {
            value = args[i].substr(9);
        } else {
            rest.push_back(args[i]);
            continue;
        }
        // A bad address here stops parsing with an error, whereas ApplyAddress only warns and
        // carries on. "--server=" with nothing after it is refused too, because Parse rejects
        // empty text.
        if (!ServerAddress::Parse(value)) {
            error = "--server needs host:port, not \"" + value + "\"";
            return false;
        }
        g_commandLineAddress = value;
    }
    args = std::move(rest);
    return true;
}

std::string OnlineOptionsHelp() {
    return "  --server HOST:PORT  the game server (default 127.0.0.1:27800, or WISPMARSH_SERVER_ADDRESS)\n" +
           AdsOptionsHelp();
}

const std::string& CommandLineServerAddress() {
    return g_commandLineAddress;
}

// Nothing is checked here; a malformed address is only noticed, with a warning, when
// ApplyOverrides uses it. An empty string withdraws the override.
void SetCommandLineServerAddress(std::string address) {
    g_commandLineAddress = std::move(address);
}

}  // namespace Wispmarsh
