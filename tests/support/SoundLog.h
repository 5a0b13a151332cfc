// SoundLog: a Sounds role that records every sound and music started or stopped, as "play X" /
// "stop X" ("play <node>" for a node's own sound, asked for without a name).
#pragma once

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "shell/roles/Sounds.h"

namespace WispmarshTest {

struct SoundLog : Wispmarsh::Sounds {
    std::vector<std::string> lines;
    void PlaySound(const std::string& n) override { lines.push_back("play " + n); }
    void PlayObjectSound(Engine::Node& o, const std::string& n) override {
        lines.push_back("play " + (n.empty() ? "<" + o.Name() + ">" : n));
    }
    void StopObjectSound(Engine::Node& o, const std::string& n) override {
        lines.push_back("stop " + (n.empty() ? "<" + o.Name() + ">" : n));
    }
    void PlayGlobalMusic(const std::string& n) override { lines.push_back("play " + n); }
    void StopGlobalMusic(const std::string& n) override { lines.push_back("stop " + n); }
    void PlayObjectMusic(Engine::Node&, const std::string& n) override { lines.push_back("play " + n); }
    void StopObjectMusic(Engine::Node&, const std::string& n) override { lines.push_back("stop " + n); }
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& l : lines) n += l == line;
        return n;
    }
};

}  // namespace WispmarshTest
