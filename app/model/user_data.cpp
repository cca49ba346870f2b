/*
 * Reads and writes the signed-in account as JSON and formats when its membership ends. Most keys
 * go through the plain field table. Level, agentNum, freeTime and earn instead use ruled fields
 * whose lenient readers accept a number or numeric text and fall back to 0 rather than failing;
 * parseInteger and parseReal handle the text. getExpireTime turns level and expireTime into
 * display text.
 */
#include "model/user_data.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

#include <QDateTime>

#include "common/locale_date_format.h"
#include "common/localized_texts.h"
#include "common/navigation_root.h"
#include "model/json_fields.h"

namespace tolvex {
namespace {

// Strips whitespace from both ends so " 42 " parses like "42". The cast to unsigned char keeps
// std::isspace defined for bytes above 127.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Unlike std::isdigit, this ignores the locale and takes a plain char without a cast.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An optional sign, then decimal digits or 0x and hexadecimal digits; nothing that does not fit
// 64 bits.
std::optional<qint64> parseInteger(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    // The sign is taken before the 0x prefix, so "-0x10" gives -16, and std::from_chars below
    // never sees a sign.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // size() > 2 needs at least one digit after 0x. A bare "0x" stays base 10, and from_chars
    // stops at 'x', so it is rejected.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Parsing into an unsigned 64-bit magnitude lets the negative side reach one past qint64's
    // maximum.
    std::uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, magnitude, base);
    // This rejects an empty text or a lone sign, a value beyond 64 bits (result_out_of_range) and
    // trailing characters as in "12abc".
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    if (negative) {
        // "-9223372036854775808" has magnitude kMax + 1, which cannot be negated through a
        // positive qint64, so it maps straight to the minimum; anything larger is rejected.
        if (magnitude > kMax + 1) {
            return std::nullopt;
        }
        return magnitude == kMax + 1 ? std::numeric_limits<qint64>::min()
                                     : -static_cast<qint64>(magnitude);
    }
    // "9223372036854775808" without a minus fails here.
    if (magnitude > kMax) {
        return std::nullopt;
    }
    return static_cast<qint64>(magnitude);
}

// A decimal number with an optional fraction and exponent ("1.5", "-.5", "2e3"). Words such as
// "inf" and "nan" are not numbers here: the value must survive being written back as JSON.
std::optional<double> parseReal(std::string_view text) {
    text = trimmed(text);
    // A leading '+' is dropped because std::from_chars does not accept one, while '-' stays in the
    // text for it to read.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::size_t i = (!text.empty() && text.front() == '-') ? 1 : 0;
    std::size_t digits = 0;
    // Digits before and after the point are counted together. So "5.", ".5" and "-.5" pass, but
    // "." and "-" alone do not.
    for (; i < text.size() && isDigit(text[i]); ++i) {
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    // An 'e' needs at least one digit after its optional sign, so "2e" and "2e+" fail.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        const std::size_t exponentStart = i;
        for (; i < text.size() && isDigit(text[i]); ++i) {
        }
        if (i == exponentStart) {
            return std::nullopt;
        }
    }
    // Leftovers such as "1.2.3" or "3px" end the match here.
    if (i != text.size()) {
        return std::nullopt;
    }
    double number = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The scan above keeps out words that from_chars would take. from_chars still returns
    // result_out_of_range for values like "1e400" that overflow a double.
    if (error != std::errc() || stop != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

// The lenient rules of the four account fields: a number, or a text holding one; 0 otherwise.
qint64 _intFromJson(const Json* value) {
    // A missing key arrives as a null pointer and reads as 0.
    if (value == nullptr) {
        return 0;
    }
    if (value->is_number()) {
        // When json::fittingWholeNumber yields nothing, the field becomes 0 instead of failing the
        // record.
        return json::fittingWholeNumber(*value).value_or(0);
    }
    if (value->is_string()) {
        // Text goes through parseInteger: "12", " +12 " and "0x1F" (31) are accepted, while "12.5"
        // gives 0.
        return parseInteger(value->get_ref<const std::string&>()).value_or(0);
    }
    // Booleans, null, objects and arrays all read as 0.
    return 0;
}

double _doubleFromJson(const Json* value) {
    if (value == nullptr) {
        return 0.0;
    }
    if (value->is_number()) {
        // Any JSON number, whole or not, converts to double.
        return value->get<double>();
    }
    if (value->is_string()) {
        // "3.50" gives 3.5; "abc" or an empty text gives 0.0.
        return parseReal(value->get_ref<const std::string&>()).value_or(0.0);
    }
    return 0.0;
}

// The four ruledField entries use the lenient readers above; every other key uses the plain field
// reader.
constexpr auto kUserFields = std::tuple{
    json::field("token", &UserData::token),
    json::field("id", &UserData::id),
    json::field("eid", &UserData::eid),
    json::field("userNumber", &UserData::userNumber),
    json::field("username", &UserData::username),
    json::field("email", &UserData::email),
    json::field("phone", &UserData::phone),
    json::field("displayName", &UserData::displayName),
    json::field("avatar", &UserData::avatar),
    json::field("havePassword", &UserData::havePassword),
    json::field("role", &UserData::role),
    json::ruledField("level", &UserData::level, _intFromJson),
    json::field("vipType", &UserData::vipType),
    json::field("expireTime", &UserData::expireTime),
    json::field("status", &UserData::status),
    json::ruledField("agentNum", &UserData::agentNum, _intFromJson),
    json::ruledField("freeTime", &UserData::freeTime, _intFromJson),
    json::ruledField("earn", &UserData::earn, _doubleFromJson),
};

}  // namespace

UserData UserData::fromJson(const Json& object) {
    return json::readRecord(object, kUserFields);
}

Json UserData::toJson() const {
    return json::writeRecord(*this, kUserFields);
}

QString UserData::getExpireTime() const {
    // A level below 1 (0 when the key was missing or unreadable) shows the localised expired text
    // and ignores expireTime.
    if (level < 1) {
        QObject* context = NavigationRoot::context();
        // The localised text needs the root navigator's QObject context. Without one, the call
        // throws rather than returning unlocalised text.
        if (context == nullptr) {
            throw std::logic_error(
                "UserData::getExpireTime: the root navigator is not built yet, so there is no "
                "context to take the localised text from; call it from a screen");
        }
        return LocalizedTexts::expired(context);
    }
    // A paid account without expireTime formats the Unix epoch, converted to local time.
    return LocaleDateFormat::numericDateAndTime(
        QDateTime::fromMSecsSinceEpoch(expireTime.value_or(0)), LocalizedTexts::currentLocale());
}

}  // namespace tolvex
