#include "net/Vantorel.UDP/UDPLogger.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Vantorel::UDP {
namespace {

struct ListenerEntry {
    int32_t id;
    UDPLogger::Listener listener;
};
using ListenerList = std::vector<ListenerEntry>;

// Changes build a new list and swap it in; logging takes the current list and calls it outside
// any lock, so a listener may add or remove listeners. A plain lock guards the pointer: the
// standard library's atomic shared_ptr on Debian 12 unlocks its load with a relaxed store, which
// ThreadSanitizer rightly reports as a race with the next swap.
struct LogEventState {
    std::mutex writeLock;  // serialises add/remove
    std::mutex pointerLock;
    std::shared_ptr<const ListenerList> listeners = std::make_shared<const ListenerList>();
    int32_t lastId = 0;

    std::shared_ptr<const ListenerList> Current() {
        std::lock_guard lock(pointerLock);
        return listeners;
    }
    void Install(std::shared_ptr<const ListenerList> next) {
        std::lock_guard lock(pointerLock);
        listeners = std::move(next);
    }
};

LogEventState& State() {
    static LogEventState state;
    return state;
}

}  // namespace

void UDPLogger::Log(LogLevel logLevel, const std::string& message) const {
    auto listeners = State().Current();
    for (const auto& entry : *listeners) entry.listener(logLevel, message);
}

int32_t UDPLogger::AddLogListener(Listener listener) {
    auto& state = State();
    std::lock_guard lock(state.writeLock);
    auto next = std::make_shared<ListenerList>(*state.Current());
    int32_t id = ++state.lastId;
    next->push_back({id, std::move(listener)});
    state.Install(std::move(next));
    return id;
}

void UDPLogger::RemoveLogListener(int32_t listenerId) {
    auto& state = State();
    std::lock_guard lock(state.writeLock);
    auto next = std::make_shared<ListenerList>(*state.Current());
    std::erase_if(*next, [&](const ListenerEntry& e) { return e.id == listenerId; });
    state.Install(std::move(next));
}

size_t UDPLogger::ListenerCount() {
    return State().Current()->size();
}

std::string FormatN0(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    double rounded = std::round(value);
    if (std::fabs(rounded) >= 9.0e18)
        return std::to_string(rounded);  // halves away from zero, as the n0 format does
    bool negative = rounded < 0;
    std::string digits = std::to_string(static_cast<long long>(std::fabs(rounded)));
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) out.push_back('-');
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace Vantorel::UDP
