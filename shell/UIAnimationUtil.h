// UIAnimationUtil: how animation clips tell code about a screen, panel or model - started,
// finished (entry clips end with OnAnimationFinished; screens accept the back key only after it),
// close (exit clips end with OnUIClose, which hides the node) - and the cheer sound.
//
//   util->uiAnimationUtilOnAnimationFinished.Subscribe(
//       GameEventDelegate::Of<&UpgradeMenuController::OnEntryFinished>(this, "UpgradeMenuController"));
#pragma once

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "shell/Notice.h"

namespace Wispmarsh {

class UIAnimationUtil : public Engine::Behaviour<UIAnimationUtil> {
public:
    Notice uiAnimationUtilOnAnimationStarted;
    Notice uiAnimationUtilOnAnimationFinished;

    void OnAnimationStarted() { uiAnimationUtilOnAnimationStarted.Invoke(); }
    void OnAnimationFinished() { uiAnimationUtilOnAnimationFinished.Invoke(); }
    void OnUIClose();
    void OnCheerSoundPlay();

    static void Describe(Engine::TypeBuilder<UIAnimationUtil>& t);
};

// The store button: opens the application's page in the platform's store.
class RateUsUtil : public Engine::Behaviour<RateUsUtil> {
public:
    static constexpr const char* kStorePrefix = "market://details?id=";
    std::string playID;   // the application's store identifier
    std::string appleID;  // kept for the other store; not read

    // The address RateUs opens (empty for an identifier that is not a plain package name).
    static std::string StoreAddress(const std::string& playID);
    void RateUs();

    static void Describe(Engine::TypeBuilder<RateUsUtil>& t);
};

}  // namespace Wispmarsh
