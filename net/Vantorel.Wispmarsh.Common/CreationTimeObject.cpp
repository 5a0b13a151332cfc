/*
 * Converts date-times to colon-separated text and back, and numbers records from one process-wide
 * counter. A record keeps its creation time only as text, so each comparison parses both sides
 * again. The counter is shared by all records and is accessed under one mutex.
 */
#include "net/Vantorel.Wispmarsh.Common/CreationTimeObject.h"

#include <charconv>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "net/Vantorel.Wispmarsh.Common/ServerTimeHandler.h"

namespace Vantorel::Wispmarsh::Common::DTOs {

using Serialization::DateTime;

DateTime StampDateTime::GetDateTime() const {
    std::vector<std::string_view> parts;
    std::string_view rest(FormattedDateTime);
    while (true) {
        const size_t colon = rest.find(':');
        parts.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    // Empty text still yields one part, so a default-constructed stamp ends here.
    if (parts.size() != 6) {
        return DateTime::MinValue();
    }
    int values[6] = {};
    for (size_t i = 0; i < 6; ++i) {
        const std::string_view part = parts[i];
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), values[i]);
        // from_chars stops at the first character that is not part of a number, so the end check
        // is what refuses "5x".
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
            throw std::invalid_argument("StampDateTime part is not a number: \"" + std::string(part) + "\"");
        }
    }
    return DateTime(values[0], values[1], values[2], values[3], values[4], values[5]);
}

void StampDateTime::SetFormattedDateTime(const DateTime& dt) {
    FormattedDateTime = std::to_string(dt.Year()) + ":" + std::to_string(dt.Month()) + ":" +
                        std::to_string(dt.Day()) + ":" + std::to_string(dt.Hour()) + ":" +
                        std::to_string(dt.Minute()) + ":" + std::to_string(dt.Second());
}

int64_t CreationTimeObject::_id = 0;
std::mutex CreationTimeObject::_lockObject;

CreationTimeObject::CreationTimeObject() : CreationTime(Handlers::ServerTimeHandler::UtcNow()) {
    AssignId();
}

CreationTimeObject::CreationTimeObject(const DateTime& creationTime) : CreationTime(creationTime) {
    AssignId();
}

CreationTimeObject::CreationTimeObject(const DateTime& creationTime, int64_t id)
    : CreationTime(creationTime), Id(id) {}

void CreationTimeObject::Init(int64_t id) {
    std::lock_guard lock(_lockObject);
    _id = id;
}

void CreationTimeObject::AssignId() {
    std::lock_guard lock(_lockObject);
    // Incremented before use: the first id is 1, and after Init(41) the next is 42.
    Id = ++_id;
}

int CreationTimeObject::CompareTo(const CreationTimeObject& other) const {
    // Parsing is needed because the parts are unpadded: as text, "2024:10" would sort before
    // "2024:9". Times within the same second compare equal, and malformed text throws from here.
    const DateTime mine = CreationTime.GetDateTime();
    const DateTime theirs = other.CreationTime.GetDateTime();
    if (mine > theirs) {
        return 1;
    }
    return mine < theirs ? -1 : 0;
}

}  // namespace Vantorel::Wispmarsh::Common::DTOs
