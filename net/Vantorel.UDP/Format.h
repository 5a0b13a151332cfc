// Small text building for log lines (built only when their category is enabled).
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace Vantorel::UDP::Detail {

inline void AppendPart(std::string& out, std::string_view part) {
    out.append(part);
}
inline void AppendPart(std::string& out, const char* part) {
    out.append(part);
}
inline void AppendPart(std::string& out, const std::string& part) {
    out.append(part);
}
template <typename T>
requires std::is_arithmetic_v<T>
void AppendPart(std::string& out, T value) {
    out.append(std::to_string(value));
}

template <typename... Parts>
std::string Cat(const Parts&... parts) {
    std::string out;
    (AppendPart(out, parts), ...);
    return out;
}

}  // namespace Vantorel::UDP::Detail
