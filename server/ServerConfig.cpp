/*
 * Builds the server's settings from defaults, a config file, the environment and flags. Load
 * collects the flags first, then passes the text of each source to Set in rising priority, so a
 * later value simply overwrites an earlier one. Set is where text becomes a typed, range-checked
 * field. ResolvePaths runs last because the database and key paths depend on the final dataDir.
 * The Keys table drives the help text and the environment look-up, so a new setting needs a row
 * there as well as a branch in Set.
 */
#include "server/ServerConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>

// POSIX leaves this declaration to the program. The array holds "NAME=value" strings and ends with
// a null pointer.
extern char** environ;

namespace Wispmarsh::Server {
namespace {

// One row of the settings table; key must be spelled exactly as Set compares it.
struct KeyHelp {
    const char* key;
    const char* help;
};

// A key without a row here would still work in the file and as a flag, but its environment
// variable would not be read. The defaults in the texts are written by hand and have to follow
// those in ServerConfig.h.
constexpr KeyHelp Keys[] = {
    {"host", "address to listen on, TCP and UDP (default 0.0.0.0)"},
    {"port", "port to listen on, TCP and UDP (default 27800)"},
    {"dataDir", "folder for the database and the key (default $XDG_DATA_HOME/wispmarsh-server)"},
    {"database", "SQLite file (default <dataDir>/wispmarsh.db)"},
    {"keyFile", "RSA private key, PEM, mode 0600 (default <dataDir>/server-key.pem; created if missing)"},
    {"threads", "worker threads (default: one per core it may run on)"},
    {"connectionKey", "13-character UDP connection key (default: the game's)"},
    {"createPlayerProof", "proof text a client encrypts to create a player"},
    {"pingInterval", "ms between keep-alives sent to idle clients (default 3000)"},
    {"disconnectTimeout", "ms of silence after which a client is dropped (default 10000)"},
    {"maxConnections", "most clients at once, TCP and UDP together (default 10000)"},
    {"maxConnectionsPerAddress",
     "most clients from one address (one /64 for IPv6), TCP and UDP (default 1000)"},
    {"loginTimeout", "ms a client has to identify itself before it is dropped (default 15000)"},
    {"maxMessageBytes", "largest command accepted (default 65536)"},
    {"maxBufferedInputBytes", "incomplete commands of all clients together (default 67108864)"},
    {"handshakesPerSecond", "UDP handshakes accepted per source address and second (default 500)"},
    {"maxPendingHandshakes",
     "UDP clients answered and not yet heard from, remembered at once (default 65536)"},
    {"handshakeTimeout", "ms an answered UDP client has to send its first message (default 5000)"},
    {"leaderboardSize", "entries per leaderboard (default 100)"},
    {"cacheRows", "players kept in memory for look-ups (default 100000; about 500 bytes each)"},
    {"logLevel", "info, warning or error (default info)"},
};

// A text of blanks only leaves a == b and gives an empty string. The casts matter for bytes above
// 127, such as UTF-8 in a path: isspace is undefined for negative values.
std::string Trim(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return text.substr(a, b - a);
}

// from_chars takes no leading blank or plus sign and reports numbers beyond int32. Since it stops
// quietly at the first foreign character, p must have reached the end: "80x" is refused.
int32_t ParseInt(const std::string& key, const std::string& value, int32_t min, int32_t max) {
    int32_t result = 0;
    const auto* end = value.data() + value.size();
    auto [p, ec] = std::from_chars(value.data(), end, result);
    if (ec != std::errc() || p != end || result < min || result > max) {
        throw ConfigError(key + ": expected a whole number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ", got \"" + value + "\"");
    }
    return result;
}

double ParseDouble(const std::string& key, const std::string& value, double min, double max) {
    size_t used = 0;
    double result = 0;
    try {
        result = std::stod(value, &used);
    } catch (const std::exception&) {
        // No text has this length, so a failed conversion ends in the same error as trailing
        // characters do.
        used = std::string::npos;
    }
    // Written as a negated range so that "nan", which stod accepts, is refused: every comparison
    // with NaN is false, and result < min || result > max would let it through.
    if (used != value.size() || !(result >= min && result <= max)) {
        throw ConfigError(key + ": expected a number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ", got \"" + value + "\"");
    }
    return result;
}

// "dataDir" -> "DATA_DIR"
std::string EnvironmentName(const std::string& key) {
    std::string name = "WISPMARSH_SERVER_";
    for (char c : key) {
        // Each capital gets an underscore of its own, so a key like "useTCP" would end in
        // USE_T_C_P.
        if (std::isupper(static_cast<unsigned char>(c))) {
            name.push_back('_');
        }
        name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return name;
}

// Applies each line as it is read, so the last of several lines with the same key wins, and the
// first bad line ends the load.
void LoadFile(ServerConfig& config, const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        throw ConfigError("cannot read config file " + file.string());
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.size() > 4096) {
            throw ConfigError(file.string() + ":" + std::to_string(number) + ": line too long");
        }
        // This also drops the carriage return of a file with Windows line endings.
        line = Trim(line);
        // A '#' counts only at the start of a line. In "port = 4000 # main" it belongs to the
        // value, and ParseInt refuses it.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The first '=' splits the line, so a value may contain more of them.
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            throw ConfigError(file.string() + ":" + std::to_string(number) + ": expected key = value");
        }
        // Adds the place to the message, as in "server.conf:3: port: expected a whole number...".
        try {
            config.Set(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
        } catch (const ConfigError& e) {
            throw ConfigError(file.string() + ":" + std::to_string(number) + ": " + e.what());
        }
    }
}

}  // namespace

// Texts and paths are taken as they are. An empty path undoes an earlier source's, and
// ResolvePaths fills in the default. A number that fails its check throws before the assignment,
// so the field keeps its value.
void ServerConfig::Set(const std::string& key, const std::string& value) {
    if (key == "host")
        host = value;
    else if (key == "port")
        port = ParseInt(key, value, 0, 65535);
    else if (key == "dataDir")
        dataDir = value;
    else if (key == "database")
        database = value;
    else if (key == "keyFile")
        keyFile = value;
    else if (key == "threads")
        threads = ParseInt(key, value, 0, 1024);
    else if (key == "connectionKey")
        connectionKey = value;
    else if (key == "createPlayerProof")
        createPlayerProof = value;
    else if (key == "pingInterval")
        pingInterval = ParseDouble(key, value, 10, 3600e3);
    else if (key == "disconnectTimeout")
        disconnectTimeout = ParseDouble(key, value, 10, 3600e3);
    else if (key == "maxConnections")
        maxConnections = ParseInt(key, value, 1, 1000000);
    else if (key == "maxConnectionsPerAddress")
        maxConnectionsPerAddress = ParseInt(key, value, 1, 1000000);
    else if (key == "loginTimeout")
        loginTimeout = ParseDouble(key, value, 100, 3600e3);
    else if (key == "maxMessageBytes")
        maxMessageBytes = ParseInt(key, value, 1024, 16 << 20);
    else if (key == "maxBufferedInputBytes")
        maxBufferedInputBytes = ParseInt(key, value, 64 << 10, INT32_MAX);
    else if (key == "maxPendingHandshakes")
        maxPendingHandshakes = ParseInt(key, value, 16, 10000000);
    else if (key == "handshakeTimeout")
        handshakeTimeout = ParseDouble(key, value, 100, 600e3);
    else if (key == "handshakesPerSecond")
        handshakesPerSecond = ParseDouble(key, value, 0.01, 1e6);
    else if (key == "leaderboardSize")
        leaderboardSize = ParseInt(key, value, 1, 1000);
    else if (key == "cacheRows")
        cacheRows = ParseInt(key, value, 1, 100000000);
    else if (key == "logLevel") {
        // Case counts: "Info" is refused.
        if (value != "info" && value != "warning" && value != "error") {
            throw ConfigError("logLevel: expected info, warning or error, got \"" + value + "\"");
        }
        logLevel = value;
    } else {
        throw ConfigError("unknown setting \"" + key + "\" (see --help)");
    }
}

// The arguments must not include the program's own name, as a word without "--" that is not a
// flag's value is an error.
ServerConfig ServerConfig::Load(const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& environment) {
    // Flags first into a list, so the config file they name is read before they apply.
    std::vector<std::pair<std::string, std::string>> flags;
    // Only one file is read: a second --config replaces the first.
    std::optional<std::filesystem::path> configFile;
    ServerConfig config;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            // Leaves before any file or variable is read, so a broken configuration cannot keep
            // the help from being shown. The paths are still empty in this result.
            config.help = true;
            return config;
        }
        // rfind from position 0 can match only at the start, which makes this a "starts with"
        // test.
        if (argument.rfind("--", 0) != 0) {
            throw ConfigError("unexpected argument \"" + argument + "\" (see --help)");
        }
        std::string key = argument.substr(2), value;
        // "--port=4000" is split here. "--port 4000" takes the next argument, whatever it looks
        // like, and ++i keeps it from being read as a flag. "--port=" gives an empty value and
        // does not take the next argument.
        if (const auto eq = key.find('='); eq != std::string::npos) {
            value = key.substr(eq + 1);
            key = key.substr(0, eq);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            throw ConfigError("--" + key + " needs a value");
        }
        // Set does not know this key, so a config file cannot name another one.
        if (key == "config") {
            configFile = value;
        } else {
            flags.emplace_back(key, value);
        }
    }
    // The variable counts only when no flag named a file; an empty one is the same as none.
    if (!configFile) {
        if (auto it = environment.find("WISPMARSH_SERVER_CONFIG");
            it != environment.end() && !it->second.empty()) {
            configFile = it->second;
        }
    }
    if (configFile) {
        LoadFile(config, *configFile);
    }
    // Looks up the known names only, so a misspelled variable goes unnoticed, while a misspelled
    // key in the file or a flag throws. A variable that is set but empty still reaches Set, where
    // a number fails.
    for (const auto& entry : Keys) {
        if (auto it = environment.find(EnvironmentName(entry.key)); it != environment.end()) {
            try {
                config.Set(entry.key, it->second);
            } catch (const ConfigError& e) {
                throw ConfigError(EnvironmentName(entry.key) + ": " + e.what());
            }
        }
    }
    for (const auto& [key, value] : flags) {
        config.Set(key, value);
    }
    // Possible only now, as the two values may come from different sources. Equal values are
    // refused too: a pingInterval of 10000 fails with the default timeout.
    if (config.pingInterval >= config.disconnectTimeout) {
        throw ConfigError("pingInterval must be shorter than disconnectTimeout, or idle clients time out");
    }
    config.ResolvePaths(environment);
    return config;
}

// Only works out the path and creates nothing. Without both variables the folder is relative to
// the working directory.
std::filesystem::path ServerConfig::DefaultDataDir(const std::map<std::string, std::string>& environment) {
    if (auto it = environment.find("XDG_DATA_HOME"); it != environment.end() && !it->second.empty()) {
        return std::filesystem::path(it->second) / "wispmarsh-server";
    }
    if (auto it = environment.find("HOME"); it != environment.end() && !it->second.empty()) {
        return std::filesystem::path(it->second) / ".local" / "share" / "wispmarsh-server";
    }
    return "wispmarsh-server-data";
}

// dataDir has to be settled first, as the other two are built on it: "/srv/w" gives
// "/srv/w/wispmarsh.db". Paths already set stay, so a second call changes nothing.
void ServerConfig::ResolvePaths(const std::map<std::string, std::string>& environment) {
    if (dataDir.empty()) {
        dataDir = DefaultDataDir(environment);
    }
    if (database.empty()) {
        database = dataDir / "wispmarsh.db";
    }
    if (keyFile.empty()) {
        keyFile = dataDir / "server-key.pem";
    }
}

std::string ServerConfig::HelpText() {
    std::string text =
        "usage: wispmarsh-server [--config FILE] [--KEY VALUE | --KEY=VALUE]...\n\n"
        "The Wispmarsh game server: TCP and reliable UDP on one port, players in SQLite.\n"
        "With no settings it listens on port 27800 and keeps its database and key in its data folder.\n\n"
        "Settings (later sources win: defaults, config file, environment, flags):\n";
    for (const auto& entry : Keys) {
        std::string line = "  --" + std::string(entry.key);
        // "  --port" is filled up to 24 characters. "  --maxConnectionsPerAddress" has 28 already
        // and grows to 30, so two blanks still part it from its help.
        line.resize(std::max<size_t>(24, line.size() + 2), ' ');  // long keys are not cut
        text += line + entry.help + "\n";
    }
    text +=
        "\n  --config FILE         read key = value lines ('#' starts a comment); also "
        "WISPMARSH_SERVER_CONFIG\n"
        "  --help                this text\n\n"
        "Environment: WISPMARSH_SERVER_<KEY> for every key, e.g. WISPMARSH_SERVER_PORT=4000,\n"
        "WISPMARSH_SERVER_DATA_DIR=/var/lib/wispmarsh.\n"
        "SIGINT or SIGTERM stop the server after the commands in progress are stored.\n";
    return text;
}

std::map<std::string, std::string> CurrentEnvironment() {
    std::map<std::string, std::string> environment;
    // environ itself can be null, for example after clearenv.
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        // Splits at the first '=', so values keep their own; entries without one are skipped.
        if (const auto eq = entry.find('='); eq != std::string::npos) {
            environment.emplace(entry.substr(0, eq), entry.substr(eq + 1));
        }
    }
    return environment;
}

}  // namespace Wispmarsh::Server
