#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ShownList.h"

namespace {

struct Marker : Engine::Drawable<Marker> {
    std::string payload = "drawn";  // a derived part that is destroyed before the base
};

bool Listed(const Marker* m) {
    const auto& items = Engine::ShownList<Marker>::Items();
    return std::find(items.begin(), items.end(), m) != items.end();
}

// Each way a drawn component stops being shown takes it off the list; the last (a component
// released while shown, e.g. with its detached tree) used to cast `this` down to the part already
// destroyed, which the undefined-behaviour sanitizer reports.
TEST(ShownList, AComponentLeavesTheListHoweverItStopsBeingShown) {
    const std::vector<std::pair<const char*, std::function<void(std::shared_ptr<Marker>&)>>> ways = {
        {"hidden", [](std::shared_ptr<Marker>& m) { m->OnHidden(); }},
        {"destroyed", [](std::shared_ptr<Marker>& m) { m->OnDestroy(); }},
        {"released", [](std::shared_ptr<Marker>& m) { m.reset(); }},
    };
    for (const auto& [way, stop] : ways) {
        auto marker = std::make_shared<Marker>();
        const Marker* address = marker.get();
        marker->OnShown();
        ASSERT_TRUE(Listed(address)) << way;
        stop(marker);
        EXPECT_FALSE(Listed(address)) << way;
        EXPECT_TRUE(Engine::ShownList<Marker>::Items().empty()) << way;
    }
}

TEST(ShownList, ACopyOfAShownComponentIsNotListedAndLeavesTheOriginalListed) {
    auto original = std::make_shared<Marker>();
    original->OnShown();
    {
        auto copy = std::static_pointer_cast<Marker>(original->Clone());
        EXPECT_FALSE(Listed(copy.get()));
        copy->OnHidden();
    }
    EXPECT_TRUE(Listed(original.get()));
    original.reset();
    EXPECT_TRUE(Engine::ShownList<Marker>::Items().empty());
}

}  // namespace
