#include "shell/placeholders/Placeholders.h"

#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

void AdServiceStandIn::Describe(Engine::TypeBuilder<AdServiceStandIn>& t) {
    t.Field("videoAdsRewardModel", &AdServiceStandIn::videoAdsRewardModel)
        .Field("writeLog", &AdServiceStandIn::writeLog);
}

void AdNetworkStandIn::Describe(Engine::TypeBuilder<AdNetworkStandIn>& t) {
    t.Field("gameIdAndroid", &AdNetworkStandIn::gameIdAndroid)
        .Field("gameIdIOS", &AdNetworkStandIn::gameIdIOS)
        .Field("writeLog", &AdNetworkStandIn::writeLog);
}

void RegisterPlaceholderTypes() {
    Engine::TypeRegistry::RegisterComponent<ServerConnectionStandIn>("PlayerServerService");
    Engine::TypeRegistry::RegisterComponent<AdServiceStandIn>("AdService");
    Engine::TypeRegistry::RegisterComponent<AdNetworkStandIn>("AdNetworkService");
}

}  // namespace Wispmarsh
