// SerializerException: a record could not be written or read. ObjectName names the object
// concerned (its text form, or its type's full name) so that a log line can say what failed.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace Vantorel::Serialization {

class SerializerException : public std::runtime_error {
public:
    SerializerException(const std::string& message, std::string objectName,
                        std::exception_ptr innerException = nullptr)
        : std::runtime_error(message),
          _objectName(std::move(objectName)),
          _inner(std::move(innerException)) {}

    const std::string& ObjectName() const noexcept { return _objectName; }
    // The error that was caught and wrapped, if any.
    const std::exception_ptr& InnerException() const noexcept { return _inner; }

private:
    std::string _objectName;
    std::exception_ptr _inner;
};

}  // namespace Vantorel::Serialization
