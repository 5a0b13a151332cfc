// wispmarsh-sfxgen: synthesises every sound of the game into WAV files (16-bit PCM, 44.1 kHz, mono).
// The output depends on nothing but this program, so two runs write the same bytes.
//
//   wispmarsh-sfxgen --out build/content-generated/Audio     every sound, then the list "Sounds.txt"
//   wispmarsh-sfxgen --out DIR --only AudioWebShoot           one sound
//   wispmarsh-sfxgen --list                                   the names, one a line
//
// The build runs it (see tools/sfxgen/CMakeLists.txt); the list is written last and is the build's
// record that the folder is complete.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/sfxgen/Sounds.h"
#include "tools/sfxgen/WavWriter.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: wispmarsh-sfxgen --out <folder> [--only <name>]\n"
                 "       wispmarsh-sfxgen --list\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::string only;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--list") == 0) {
            list = true;
        } else {
            return Usage();
        }
    }
    if (list) {
        for (const Sfx::SoundDef& s : Sfx::AllSounds()) std::printf("%s\n", s.name);
        return 0;
    }
    if (out.empty()) return Usage();

    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "wispmarsh-sfxgen: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    std::string names;
    bool found = false;
    for (const Sfx::SoundDef& s : Sfx::AllSounds()) {
        names += std::string(s.name) + "\n";
        if (!only.empty() && only != s.name) continue;
        found = true;
        std::string error;
        const std::string path = (std::filesystem::path(out) / (std::string(s.name) + ".wav")).string();
        if (!Sfx::WriteFile(path, Sfx::EncodeWav(s.make()), error)) {
            std::fprintf(stderr, "wispmarsh-sfxgen: %s\n", error.c_str());
            return 1;
        }
    }
    if (!found) {
        std::fprintf(stderr, "wispmarsh-sfxgen: no sound is called \"%s\" (see --list)\n", only.c_str());
        return 1;
    }
    if (only.empty()) {
        std::string error;
        const std::string listPath = (std::filesystem::path(out) / "Sounds.txt").string();
        if (!Sfx::WriteFile(listPath, std::vector<std::uint8_t>(names.begin(), names.end()), error)) {
            std::fprintf(stderr, "wispmarsh-sfxgen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
