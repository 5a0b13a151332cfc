// Fixtures for the audio tests: a scene whose sound is the null backend, clips made in memory, and
// nodes carrying sources.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioBackend.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "tests/support/LogCatcher.h"

namespace AudioTest {

// A quiet sine of the given length, mono 44.1 kHz.
inline std::shared_ptr<const Engine::AudioClip> MakeClip(double seconds, int channels = 1,
                                                         const std::string& name = "Test") {
    Engine::WavData wav;
    wav.sampleRate = 44100;
    wav.channels = channels;
    const auto frames = static_cast<std::size_t>(std::llround(seconds * wav.sampleRate));
    wav.samples.resize(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < wav.samples.size(); ++i)
        wav.samples[i] = static_cast<std::int16_t>(3000 * std::sin(0.06 * static_cast<double>(i)));
    return std::make_shared<const Engine::AudioClip>(name, std::move(wav));
}

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Time::Reset();
        Engine::Scene::SetCurrent(&scene);
    }
    void TearDown() override {
        scene.Clear();
        Engine::Scene::SetCurrent(nullptr);
    }
    // Frames of 0.1 s of real time; the audio phase moves the null backend's clock on by as much.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.RunFrame(0.1f);
    }
    Engine::NullAudioBackend& Backend() {
        return dynamic_cast<Engine::NullAudioBackend&>(scene.System<Engine::AudioSystem>().Backend());
    }
    // A child of parent with a source of a clip of that length.
    Engine::AudioSource& AddSource(Engine::Node& parent, const std::string& name, double seconds,
                                   bool loop = false, float volume = 1) {
        auto node = Engine::Node::Create(name);
        auto* source = node->AddComponent<Engine::AudioSource>();
        source->SetClip(MakeClip(seconds, 1, name));
        source->loop = loop;
        source->volume = volume;
        parent.AddChild(std::move(node));
        return *source;
    }

    Engine::Scene scene;
};

}  // namespace AudioTest
