/*
 * Expands numbered placeholders such as {0,8:N2} in a text. Format scans the text, splits each
 * placeholder into index, alignment and format text, and has FormatOne turn the argument into
 * characters. FormatOne writes numbers without a format text in their shortest form and gives the
 * others to FormatNumber, which builds the digits unsigned and adds the minus last. For a number
 * or bool with a format text, an empty result is the signal that the value does not take that
 * format; Format then copies the placeholder through unchanged. No state is kept between calls.
 */
#include "shell/Format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace Wispmarsh {
namespace {

// Digits of |x| with `decimals` decimals, rounded half away from zero on the exact binary value.
// printf writes the exact expansion when asked for enough digits (a double has at most 1074
// fractional digits), so the rounding is decided here rather than by printf's half-to-even.
std::string FixedDigits(double x, int decimals) {
    // The largest double has 309 integer digits; with the dot, 1080 decimals and the terminator
    // that is 1391 characters, within the 1420 reserved.
    static constexpr int kExact = 1080;
    std::vector<char> buf(static_cast<std::size_t>(kExact) + 340);
    int n = std::snprintf(buf.data(), buf.size(), "%.*f", kExact, std::fabs(x));
    std::string s(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
    std::size_t dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    // The expansion is exact, so the first dropped digit settles it: 0.125 to two decimals gives
    // 0.13, while 2.675 is stored just below that and gives 2.67.
    bool roundUp = static_cast<std::size_t>(decimals) < frac.size() && frac[decimals] >= '5';
    std::string digits = intPart + frac.substr(0, static_cast<std::size_t>(decimals));
    if (roundUp) {
        // The dot is left out so the carry can run through it: 9.996 to two decimals becomes 999,
        // then 000, and the inserted 1 makes 1000, split below as 10.00.
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        if (i < 0) digits.insert(digits.begin(), '1');
    }
    std::size_t intLen = digits.size() - static_cast<std::size_t>(decimals);
    std::string out = digits.substr(0, intLen);
    // Appended piecewise: GCC 12 reports a false -Wrestrict for "." + string at -O3.
    if (decimals > 0) out.append(1, '.').append(digits, intLen);
    return out;
}

// Expects a number without its sign: -123 would come out as -,123.
std::string Group(const std::string& number) {
    std::size_t dot = number.find('.');
    std::string intPart = number.substr(0, dot);
    std::string rest = dot == std::string::npos ? std::string() : number.substr(dot);
    std::string out;
    int count = 0;
    for (auto it = intPart.rbegin(); it != intPart.rend(); ++it) {
        if (count && count % 3 == 0) out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++count;
    }
    return out + rest;
}

bool AllZero(const std::string& digits) {
    for (char c : digits)
        if (c != '0' && c != '.' && c != ',') return false;
    return true;
}

// Shortest round-trip text; exponent form outside 1e-5 .. 1e15 like the platform the texts come from.
template <class F>
std::string Shortest(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same value; the
    // scientific form comes first because its exponent picks the layout.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    std::size_t e = sci.find('e');
    int exponent = std::stoi(sci.substr(e + 1));
    if (exponent < -5 || exponent >= 15) {
        std::string mantissa = sci.substr(0, e);
        std::string exp = std::to_string(std::abs(exponent));
        if (exp.size() < 2) exp = "0" + exp;
        return mantissa + "E" + (exponent < 0 ? "-" : "+") + exp;
    }
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// Empty text succeeds and leaves out untouched, so the caller's default stands; more than two
// digits fail, which caps the count at 99.
bool ParseDigits(std::string_view s, int& out) {
    if (s.empty()) return true;
    if (s.size() > 2) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

std::string FormatNumber(double v, bool isInteger, std::int64_t iv, char kind, int digits) {
    if (!isInteger && (std::isnan(v) || std::isinf(v))) return Shortest(v);
    // signbit is also true for -0.0 and for small negatives; the AllZero test further down drops
    // such a sign, so -0.001 with two decimals reads 0.00.
    bool negative = isInteger ? iv < 0 : std::signbit(v);
    std::string body;
    if (kind == 'd') {
        if (!isInteger) return {};
        // Negated as unsigned, because the lowest int64 has no positive counterpart: it yields
        // 9223372036854775808 without overflow.
        std::uint64_t mag = iv < 0 ? 0 - static_cast<std::uint64_t>(iv) : static_cast<std::uint64_t>(iv);
        body = std::to_string(mag);
        while (body.size() < static_cast<std::size_t>(digits)) body.insert(body.begin(), '0');
    } else {
        // Integers do not pass through double here, so values above 2^53 keep their exact digits;
        // the decimals are plain zeros.
        if (isInteger) {
            std::uint64_t mag = iv < 0 ? 0 - static_cast<std::uint64_t>(iv) : static_cast<std::uint64_t>(iv);
            body = std::to_string(mag);
            if (digits > 0) body.append(1, '.').append(static_cast<std::size_t>(digits), '0');
        } else {
            body = FixedDigits(v, digits);
        }
        if (kind == 'n') body = Group(body);
    }
    // A value that rounds to zero is written without its sign.
    if (negative && !AllZero(body)) body.insert(body.begin(), '-');
    return body;
}

}  // namespace

std::string FormatOne(const FormatArg& value, std::string_view formatText) {
    if (auto* s = std::get_if<std::string>(&value)) return *s;
    if (auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    if (formatText.empty()) {
        if (auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
        // Kept as float: 0.1f reads 0.1, whereas widened to double it would read
        // 0.10000000149011612.
        if (auto* f = std::get_if<float>(&value)) return Shortest(*f);
        return Shortest(std::get<double>(value));
    }
    char kind = static_cast<char>(formatText[0] | 0x20);
    int digits = kind == 'd' ? 0 : 2;
    if ((kind != 'f' && kind != 'n' && kind != 'd') || !ParseDigits(formatText.substr(1), digits)) return {};
    if (auto* i = std::get_if<std::int64_t>(&value)) return FormatNumber(0, true, *i, kind, digits);
    double d =
        std::holds_alternative<float>(value) ? double(std::get<float>(value)) : std::get<double>(value);
    if (kind == 'd') return {};
    return FormatNumber(d, false, 0, kind, digits);
}

std::string Format(std::string_view format, std::initializer_list<FormatValue> args) {
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c == '}') {
            out += '}';
            i += (i + 1 < format.size() && format[i + 1] == '}') ? 2 : 1;
            continue;
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        std::size_t close = format.find('}', i);
        if (close == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        std::string_view item = format.substr(i + 1, close - i - 1);
        std::string_view formatText;
        // The colon is split off first, so a comma inside the format text is not taken for an
        // alignment: {0,8:N2} gives N2, then 8, then index 0.
        if (std::size_t colon = item.find(':'); colon != std::string_view::npos) {
            formatText = item.substr(colon + 1);
            item = item.substr(0, colon);
        }
        int alignment = 0;
        if (std::size_t comma = item.find(','); comma != std::string_view::npos) {
            std::string_view a = item.substr(comma + 1);
            while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
            // Anything but a whole number from -1000 to 1000 counts as no alignment, which also
            // bounds the padding.
            auto r = std::from_chars(a.data(), a.data() + a.size(), alignment);
            if (r.ec != std::errc() || r.ptr != a.data() + a.size() || alignment > 1000 || alignment < -1000)
                alignment = 0;
            item = item.substr(0, comma);
        }
        std::size_t index = 0;
        auto r = std::from_chars(item.data(), item.data() + item.size(), index);
        bool valid =
            !item.empty() && r.ec == std::errc() && r.ptr == item.data() + item.size() && index < args.size();
        std::string text;
        if (valid) {
            text = FormatOne(args.begin()[index].value, formatText);
            // An empty string argument is a proper value, so strings are exempt from this test.
            if (text.empty() && !formatText.empty() &&
                !std::holds_alternative<std::string>(args.begin()[index].value))
                valid = false;  // a format the value does not understand
        }
        if (!valid) {
            out.append(format.substr(i, close - i + 1));
        } else {
            std::size_t width = static_cast<std::size_t>(std::abs(alignment));
            // Positive alignment pads on the left, negative on the right: 42 at 5 gets three
            // leading spaces. Width counts bytes, and longer text is not cut.
            if (text.size() < width) {
                std::string pad(width - text.size(), ' ');
                text = alignment > 0 ? pad + text : text + pad;
            }
            out += text;
        }
        i = close + 1;
    }
    return out;
}

}  // namespace Wispmarsh
