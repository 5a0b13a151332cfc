/*
 * Chooses the review client and supplies the desktop one, whose two requests both return an
 * operation that has already failed.
 */
#include "shell/StoreReview.h"

namespace Wispmarsh {
namespace {

std::function<std::unique_ptr<ReviewManager>()>& Factory() {
    static std::function<std::unique_ptr<ReviewManager>()> factory;
    return factory;
}

std::shared_ptr<ReviewOperation> NotAvailable() {
    auto op = std::make_shared<ReviewOperation>();
    op->error = true;
    op->errorText = "not available";
    // Set last: a caller that sees done may read error and errorText straight away.
    op->done = true;
    return op;
}

}  // namespace

std::unique_ptr<ReviewManager> ReviewManager::Create() {
    if (Factory())
        if (auto manager = Factory()()) return manager;
    return std::make_unique<DesktopReviewManager>();
}

void ReviewManager::InstallFactory(std::function<std::unique_ptr<ReviewManager>()> factory) {
    Factory() = std::move(factory);
}

std::shared_ptr<ReviewOperation> DesktopReviewManager::RequestReviewFlow() {
    return NotAvailable();
}

std::shared_ptr<ReviewOperation> DesktopReviewManager::LaunchReviewFlow(const std::string&) {
    return NotAvailable();
}

}  // namespace Wispmarsh
