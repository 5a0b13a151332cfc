/*
 * Carries out what animation clips and the store button ask for by name: hiding a node, playing
 * the cheer sound and opening the store page. The Describe functions bind those names to methods
 * and fields, so the strings there must match the ones used in content.
 */
#include "shell/UIAnimationUtil.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/platform/Platform.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Sounds.h"

namespace Wispmarsh {

void UIAnimationUtil::OnUIClose() {
    GetNode().SetShown(false);
}

void UIAnimationUtil::OnCheerSoundPlay() {
    Services::Get<Sounds>().PlaySound("Cheering");
}

void UIAnimationUtil::Describe(Engine::TypeBuilder<UIAnimationUtil>& t) {
    t.Operation("OnAnimationStarted", &UIAnimationUtil::OnAnimationStarted)
        .Operation("OnAnimationFinished", &UIAnimationUtil::OnAnimationFinished)
        .Operation("OnUIClose", &UIAnimationUtil::OnUIClose)
        .Operation("OnCheerSoundPlay", &UIAnimationUtil::OnCheerSoundPlay);
}

std::string RateUsUtil::StoreAddress(const std::string& playID) {
    // A store identifier is a package name: letters, digits, '_' and '.'; anything else would let
    // content smuggle other parameters into the address.
    if (playID.empty() || playID.size() > 256) return {};
    for (char c : playID) {
        // The ranges are spelled out so that the result does not depend on the locale.
        // "com.example.game" passes, while "my game" is refused at the space.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '.';
        if (!ok) return {};
    }
    return kStorePrefix + playID;
}

void RateUsUtil::RateUs() {
    std::string address = StoreAddress(playID);
    if (address.empty()) {
        // Cut to 64 characters, since a refused identifier can be of any length and would
        // otherwise fill the log.
        Engine::Log::Warning("RateUs: \"" + playID.substr(0, 64) + "\" is not a store identifier");
        return;
    }
    Engine::Platform::OpenUrl(address);
}

void RateUsUtil::Describe(Engine::TypeBuilder<RateUsUtil>& t) {
    t.Field("playID", &RateUsUtil::playID)
        .Field("appleID", &RateUsUtil::appleID)
        .Operation("RateUs", &RateUsUtil::RateUs);
}

}  // namespace Wispmarsh
