/*
 * Turns one JSON message of the traffic stream into a Traffic sample: the text is parsed, rateOf
 * reads and scales each rate, and shown picks the unit each speed is displayed in.
 */
#include "bean/traffic.h"

#include <stdexcept>
#include <utility>

#include "common/json_reader.h"

namespace tolvex {
namespace {

double rateOf(const Json& sample, const char* key) {
    const auto it = sample.find(key);
    if (it == sample.end() || !it->is_number()) {
        throw std::invalid_argument(std::string("\"") + key + "\" is missing or not a number");
    }
    return it->get<double>() * 0.1;
}

std::pair<double, QString> shown(double rate) {
    const double kilo = rate / 1000;
    // For example, a scaled rate of 2,500,000 gives kilo 2500, which is over 1000, so 2.5 mb/s; a
    // kilo of exactly 1000 stays 1000 kb/s.
    if (kilo > 1000) {
        return {kilo / 1000, Traffic::kMbPerSecond};
    }
    return {kilo, Traffic::kKbPerSecond};
}

}  // namespace

Traffic Traffic::fromTrafficMessage(std::string_view json) {
    Json sample;
    try {
        sample = readJson(json);
    } catch (const JsonReadError& e) {
        // Parse errors leave as std::invalid_argument, the one exception the header promises
        // callers.
        throw std::invalid_argument(e.what());
    }
    if (!sample.is_object()) {
        throw std::invalid_argument("the message is not a JSON object");
    }
    const auto [up, upUnit] = shown(rateOf(sample, "up"));
    const auto [down, downUnit] = shown(rateOf(sample, "down"));
    return Traffic{up, down, upUnit, downUnit};
}

}  // namespace tolvex
