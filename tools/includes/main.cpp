// wispmarsh-check-includes: fails when a source file includes a header of a folder its layer may
// not see. The build runs it as a test over the whole tree, so a forbidden arrow is a red build,
// not a review comment.
//
//   wispmarsh-check-includes <repository root>
//
// Every .h/.cpp below each folder of the table is read; each quoted include ("...") is resolved
// the way the compiler does (next to the including file first, then from the repository root)
// and its first folder looked up. System includes (<...>) are free, and so is a quoted include
// that is neither next to the file nor below a known folder (a system or generated header).
// Prints one line per forbidden include, "file:line: forbidden include from -> to: "path"", and
// exits with 1 when there is any.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kNoLevel = -1;
const std::string kAnything = "*";

// Who may include whom. A folder always may include itself. Game folders have a level: they may
// also include the game folders of lower levels (never a peer of their own level, never upwards).
// "may also include" names folders or longer path prefixes.
struct Rule {
    std::string folder;
    int level;
    std::vector<std::string> mayAlsoInclude;
};
// clang-format off
const std::vector<Rule> kRules = {
    // folder          level      may also include
    {"engine",         kNoLevel,  {}},
    {"net",            kNoLevel,  {}},
    {"server",         kNoLevel,  {"net"}},
    {"shell",          0,         {"engine"}},
    {"player",         1,         {"engine", "net"}},  // the player file holds the network records
    {"localisation",   1,         {"engine"}},
    {"audio",          1,         {"engine"}},
    {"online",         2,         {"engine", "net"}},
    {"gameplay",       3,         {"engine", "net/Vantorel.Wispmarsh.Common/"}},  // the records' enums
    {"screens",        4,         {"engine"}},
    {"game",           5,         {kAnything}},
};
// clang-format on
// Not checked: they may include anything.
const std::vector<std::string> kFree = {"tests", "bench", "fuzz", "tools"};

bool IsSource(const fs::path& p) {
    static const std::vector<std::string> extensions = {".h", ".hpp", ".inl", ".cpp", ".cc", ".cxx"};
    return std::find(extensions.begin(), extensions.end(), p.extension().string()) != extensions.end();
}

std::string FirstFolder(const std::string& path) {
    return path.substr(0, path.find('/'));
}

const Rule* RuleOf(const std::string& folder) {
    for (const Rule& r : kRules) {
        if (r.folder == folder) {
            return &r;
        }
    }
    return nullptr;
}

bool Known(const std::string& folder) {
    return RuleOf(folder) || std::find(kFree.begin(), kFree.end(), folder) != kFree.end();
}

bool Allowed(const Rule& from, const std::string& target) {
    const std::string to = FirstFolder(target);
    if (to == from.folder) {
        return true;
    }
    for (const std::string& prefix : from.mayAlsoInclude) {
        if (prefix == kAnything || prefix == to || (prefix.back() == '/' && target.starts_with(prefix))) {
            return true;
        }
    }
    const Rule* other = RuleOf(to);
    return from.level != kNoLevel && other && other->level != kNoLevel && other->level < from.level;
}

// The included file as a path from the root, or "" when it lies outside the known folders.
std::string Resolve(const fs::path& root, const fs::path& includer, const std::string& included) {
    const fs::path beside = (includer.parent_path() / included).lexically_normal();
    std::error_code ignored;
    if (fs::exists(root / beside, ignored)) {
        const std::string rel = beside.generic_string();
        return rel.starts_with("../") ? "" : rel;
    }
    const std::string fromRoot = fs::path(included).lexically_normal().generic_string();
    return Known(FirstFolder(fromRoot)) ? fromRoot : "";
}

struct Violation {
    std::string file;
    int line;
    std::string text;
};

void CheckFile(const fs::path& root, const fs::path& file, const Rule& rule, std::vector<Violation>& out) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::ifstream in(root / file);
    std::string line;
    std::smatch m;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!std::regex_search(line, m, include)) {
            continue;
        }
        const std::string target = Resolve(root, file, m[1].str());
        if (target.empty() || Allowed(rule, target)) {
            continue;
        }
        out.push_back(
            {file.generic_string(), number,
             "forbidden include " + rule.folder + " -> " + FirstFolder(target) + ": \"" + m[1].str() + "\""});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: wispmarsh-check-includes <repository root>\n";
        return 2;
    }
    const fs::path root = argv[1];
    if (!fs::is_directory(root)) {
        std::cerr << "wispmarsh-check-includes: " << root << " is not a folder\n";
        return 2;
    }
    std::vector<Violation> violations;
    int files = 0;
    for (const Rule& rule : kRules) {
        if (!fs::is_directory(root / rule.folder)) {
            continue;
        }
        std::vector<fs::path> sources;
        for (const auto& entry : fs::recursive_directory_iterator(root / rule.folder)) {
            if (entry.is_regular_file() && IsSource(entry.path())) {
                sources.push_back(fs::relative(entry.path(), root));
            }
        }
        std::sort(sources.begin(), sources.end());
        for (const fs::path& file : sources) {
            CheckFile(root, file, rule, violations);
            ++files;
        }
    }
    for (const Violation& v : violations) {
        std::cout << v.file << ":" << v.line << ": " << v.text << "\n";
    }
    if (!violations.empty()) {
        std::cout << violations.size() << " forbidden include(s) in " << files << " files\n";
        return 1;
    }
    std::cout << "no forbidden include in " << files << " files\n";
    return 0;
}
