/*
 * Creates the ads package through one replaceable factory, falling back to NullAdsPackage when no
 * factory is set or it returns nothing, so callers never get nullptr.
 */
#include "online/ads/AdsPackage.h"

namespace Wispmarsh {

namespace {

// The function-local static is built on first use, so the factory can be set at any point of
// start-up.
AdsPackage::Factory& InstalledFactory() {
    static AdsPackage::Factory factory;
    return factory;
}

}  // namespace

std::unique_ptr<AdsPackage> AdsPackage::Create(Engine::Node& host) {
    if (const Factory& f = InstalledFactory())
        if (auto made = f(host)) return made;
    return std::make_unique<NullAdsPackage>();
}

void AdsPackage::SetFactory(Factory factory) {
    InstalledFactory() = std::move(factory);
}

}  // namespace Wispmarsh
