// StoreReview: the platform's in-app review service, asked for a review flow and then to launch it.
//
//   auto request = manager.RequestReviewFlow();          // answered later, maybe on another thread
//   ... wait until request->done ...
//   if (!request->error) manager.LaunchReviewFlow(request->ticket);
//
// Whether a dialog is shown is the platform's decision; the game learns nothing of the outcome.
// The desktop has no store: it answers every request at once with the error "not available".
// Another platform installs its own manager with ReviewManager::InstallFactory at start-up.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace Wispmarsh {

struct ReviewOperation {
    std::atomic<bool> done{false};
    // Written before done is set.
    bool error = false;
    std::string errorText;
    std::string ticket;  // the review ticket of a successful request
};

class ReviewManager {
public:
    virtual ~ReviewManager() = default;
    virtual std::shared_ptr<ReviewOperation> RequestReviewFlow() = 0;
    virtual std::shared_ptr<ReviewOperation> LaunchReviewFlow(const std::string& ticket) = 0;

    // The client used by the game; the desktop one unless a factory was installed.
    static std::unique_ptr<ReviewManager> Create();
    static void InstallFactory(std::function<std::unique_ptr<ReviewManager>()> factory);
};

class DesktopReviewManager final : public ReviewManager {
public:
    std::shared_ptr<ReviewOperation> RequestReviewFlow() override;
    std::shared_ptr<ReviewOperation> LaunchReviewFlow(const std::string& ticket) override;
};

}  // namespace Wispmarsh
