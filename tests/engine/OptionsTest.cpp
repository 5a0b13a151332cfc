// The frame loop's command line.
#include <gtest/gtest.h>

#include "engine/app/Options.h"

namespace {
// Feeds argument lists to the option parser and checks the parsed values, the unknown options it
// passes on, and the error texts. Parse puts a program name in front, as a real command line has
// one in the first place.
Engine::ParsedOptions Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "wispmarsh");
    return Engine::ParseOptions(static_cast<int>(args.size()), args.data());
}
}  // namespace

TEST(OptionsTest, UnderstoodOptionsAndTheGameExtras) {
    auto p = Parse({"--headless", "--frames", "120", "--seconds", "2.5", "--scene", "Scenes/Game", "--seed",
                    "42", "--trace-navigation"});
    // Stops the test on an error, because the checks below dereference optional values that may
    // then be unset.
    ASSERT_TRUE(p.error.empty()) << p.error;
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(*p.options.frames, 120u);
    EXPECT_DOUBLE_EQ(*p.options.seconds, 2.5);
    EXPECT_EQ(p.options.scene, "Scenes/Game");
    EXPECT_EQ(*p.options.seed, 42u);
    EXPECT_EQ(p.options.extra, std::vector<std::string>{"--trace-navigation"});
}

TEST(OptionsTest, BadValuesAreExplained) {
    const std::vector<std::vector<const char*>> bad = {
        {"--frames"},          {"--frames", "ten"}, {"--frames", "-3"},   {"--seconds", "-1"},
        {"--frame-time", "0"}, {"--seed", "1.5"},   {"--seconds", "nan"},
    };
    for (const auto& args : bad) {
        auto p = Parse(args);
        EXPECT_FALSE(p.error.empty()) << args[0] << (args.size() > 1 ? args[1] : "");
        // The message must name the option at fault: for "--frames ten" it has to contain
        // "--frames".
        EXPECT_NE(p.error.find(args[0]), std::string::npos) << p.error;
    }
}
