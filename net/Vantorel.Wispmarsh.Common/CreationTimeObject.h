// Records that carry a creation time and a process-unique id: StampDateTime (a date-time kept as
// the text "year:month:day:hour:minute:second"), the base CreationTimeObject, and SupportMessage.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <tuple>

#include "net/Vantorel.Serialization/DateTime.h"
#include "net/Vantorel.Serialization/Record.h"

namespace Vantorel::Wispmarsh::Common::DTOs {

struct StampDateTime {
    // Plain decimal parts without padding, e.g. "2024:3:7:9:5:0"; fractions of a second dropped.
    std::string FormattedDateTime;

    StampDateTime() = default;
    explicit StampDateTime(const Serialization::DateTime& dateTime) { SetFormattedDateTime(dateTime); }

    // Six parts give that date-time (unspecified kind); any other number of parts gives the
    // smallest date-time. A part that is not a number throws std::invalid_argument, an impossible
    // date std::out_of_range.
    Serialization::DateTime GetDateTime() const;
    void SetDateTime(const Serialization::DateTime& dateTime) { SetFormattedDateTime(dateTime); }
    void SetFormattedDateTime(const Serialization::DateTime& dateTime);

    friend bool operator==(const StampDateTime&, const StampDateTime&) = default;
};

class CreationTimeObject {
public:
    StampDateTime CreationTime;
    int64_t Id = 0;

    // Creation time = server time now, and the next id.
    CreationTimeObject();
    explicit CreationTimeObject(const Serialization::DateTime& creationTime);
    // An explicit id; the counter is not touched.
    CreationTimeObject(const Serialization::DateTime& creationTime, int64_t id);

    // The next id given out is id + 1 (a server restoring records passes the highest in use).
    static void Init(int64_t id);
    void AssignId();
    // By parsed creation time: 1 when later than the other, -1 when earlier, 0 when equal.
    int CompareTo(const CreationTimeObject& other) const;

    friend bool operator==(const CreationTimeObject&, const CreationTimeObject&) = default;

private:
    static int64_t _id;
    static std::mutex _lockObject;
};

class SupportMessage : public CreationTimeObject {
public:
    std::string Message;
    bool System = false;  // written by the system rather than the player
    bool Answer = false;
    bool Closed = false;

    SupportMessage() = default;
    SupportMessage(std::string message, bool system) : Message(std::move(message)), System(system) {}

    friend bool operator==(const SupportMessage&, const SupportMessage&) = default;
};

}  // namespace Vantorel::Wispmarsh::Common::DTOs

template <>
struct Vantorel::Serialization::RecordTraits<Vantorel::Wispmarsh::Common::DTOs::StampDateTime> {
    using T = Vantorel::Wispmarsh::Common::DTOs::StampDateTime;
    static constexpr std::string_view FullName = "Vantorel.Wispmarsh.Common.DTOs.StampDateTime";
    static constexpr auto Fields = std::make_tuple(Field("FormattedDateTime", &T::FormattedDateTime));
};

template <>
struct Vantorel::Serialization::RecordTraits<Vantorel::Wispmarsh::Common::DTOs::CreationTimeObject> {
    using T = Vantorel::Wispmarsh::Common::DTOs::CreationTimeObject;
    static constexpr std::string_view FullName = "Vantorel.Wispmarsh.Common.DTOs.CreationTimeObject";
    static constexpr auto Fields =
        std::make_tuple(Field("CreationTime", &T::CreationTime), Field("Id", &T::Id));
};

template <>
struct Vantorel::Serialization::RecordTraits<Vantorel::Wispmarsh::Common::DTOs::SupportMessage> {
    using T = Vantorel::Wispmarsh::Common::DTOs::SupportMessage;
    static constexpr std::string_view FullName = "Vantorel.Wispmarsh.Common.DTOs.SupportMessage";
    // Inherited fields are serialized too.
    static constexpr auto Fields =
        std::tuple_cat(RecordTraits<Vantorel::Wispmarsh::Common::DTOs::CreationTimeObject>::Fields,
                       std::make_tuple(Field("Message", &T::Message), Field("System", &T::System),
                                       Field("Answer", &T::Answer), Field("Closed", &T::Closed)));
};
