/*
 * Checks which Translation the registry hands out as implementations come and go: the role's
 * fallback, then the registered one, then a scoped one on top. Identity is compared by address,
 * since two German objects translate alike.
 */
#include <gtest/gtest.h>

#include "shell/ServiceRegistry.h"
#include "shell/roles/Translation.h"

using namespace Wispmarsh;

namespace {
struct German : Translation {
    std::string Translate(const std::string& key) override { return key == "#Level" ? "Stufe" : key; }
};
}  // namespace

TEST(ServiceRegistry, FallbackUntilRegisteredScopedRestoresAndStaleUnregisterIsIgnored) {
    ASSERT_FALSE(Services::IsRegistered<Translation>());
    // The fallback only drops the leading "#" of this key.
    EXPECT_EQ(Services::Get<Translation>().Translate("#Level"), "Level") << "the role's own fallback";

    German outer, inner;
    Services::Register<Translation>(outer);
    {
        Services::Scoped<Translation> scoped(inner);
        EXPECT_EQ(&Services::Get<Translation>(), &inner);
        // Someone else's unregister must not remove the current implementation.
        Services::Unregister<Translation>(outer);
        EXPECT_EQ(&Services::Get<Translation>(), &inner);
    }
    EXPECT_EQ(&Services::Get<Translation>(), &outer) << "the scope put the previous one back";
    EXPECT_EQ(Services::Get<Translation>().Translate("#Level"), "Stufe");
    // The registry refers to this local object, so it must be unregistered before the test
    // returns.
    Services::Unregister<Translation>(outer);
    EXPECT_FALSE(Services::IsRegistered<Translation>());
}
