// Anchors in the game tree for components that other modules fill in. A type lives here, under
// the name its module will register, so that the shell's lookups find it in the content until
// that module is built; it is then removed from here and from RegisterPlaceholderTypes.
//
// Two stay for good: the boot scene's server connection service and its ads services. Programs
// and tests built without the online module (the shell's, the player record's, the run's and the
// screens' tests) boot the same scene, and find these empty stand-ins under the names; the online
// module's registration takes the names over where it is linked.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "shell/Models.h"

namespace Wispmarsh {

// Stands for "PlayerServerService" on the boot scene's "Services" root: no connection.
class ServerConnectionStandIn : public Engine::Behaviour<ServerConnectionStandIn> {};

// Stand for "AdService" and "AdNetworkService" on the boot scene's "Services/Ads", with their
// settings: no ads.
class AdServiceStandIn : public Engine::Behaviour<AdServiceStandIn> {
public:
    std::shared_ptr<VideoAdsRewardModel> videoAdsRewardModel;
    bool writeLog = false;
    static void Describe(Engine::TypeBuilder<AdServiceStandIn>& t);
};
class AdNetworkStandIn : public Engine::Behaviour<AdNetworkStandIn> {
public:
    std::string gameIdAndroid;
    std::string gameIdIOS;
    bool writeLog = false;
    static void Describe(Engine::TypeBuilder<AdNetworkStandIn>& t);
};

void RegisterPlaceholderTypes();

}  // namespace Wispmarsh
