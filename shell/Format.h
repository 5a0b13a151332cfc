// Format: composite formatting as the game's texts write it ("{0} {1}", "{0:f0}", "{0:n0}").
//
//   Wispmarsh::Format("{0} {1}", {"Level", 3});        // "Level 3"
//   Wispmarsh::Format("{0:f0}", {149.5f});             // "150"
//   Wispmarsh::Format("{0:n0} m", {1234567});          // "1,234,567 m"
//
// Items are {index[,alignment][:format]}; "{{" and "}}" stand for braces. Formats: f/F<digits>
// (fixed point), n/N<digits> (fixed point with thousands separators), d/D<digits> (integers, zero
// padded); none gives the shortest text that reads back as the same value. Numbers are rounded
// half away from zero on their exact value and written with the invariant culture ('.' and ',').
// Format texts may come from translation files, so a broken item or a missing argument never
// throws: the item is copied as it stands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace Wispmarsh {

using FormatArg = std::variant<std::int64_t, double, float, bool, std::string>;

struct FormatValue {
    FormatArg value;
    FormatValue(int v) : value(std::int64_t(v)) {}
    FormatValue(long v) : value(std::int64_t(v)) {}
    FormatValue(long long v) : value(std::int64_t(v)) {}
    FormatValue(unsigned v) : value(std::int64_t(v)) {}
    FormatValue(double v) : value(v) {}
    FormatValue(float v) : value(v) {}
    FormatValue(bool v) : value(v) {}
    FormatValue(const char* v) : value(std::string(v)) {}
    FormatValue(std::string v) : value(std::move(v)) {}
    FormatValue(std::string_view v) : value(std::string(v)) {}
};

std::string Format(std::string_view format, std::initializer_list<FormatValue> args);

// One value with one format specifier ("f0", "n2", "" ...).
std::string FormatOne(const FormatArg& value, std::string_view formatText);

}  // namespace Wispmarsh
