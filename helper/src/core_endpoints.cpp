#include "core_endpoints.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

namespace tolvex::helper {
namespace {

using nlohmann::json;

// Used only in the error text; the default that is actually built is loopback(9090) in
// core_endpoints.
constexpr std::string_view default_controller = "127.0.0.1:9090";

// The members a start reads; everything else of a configuration of up to 4 MiB is dropped as
// it is parsed instead of being held.
bool wanted_member(std::string_view key) {
    for (const std::string_view wanted :
         {"external-controller", "external_controller", "externalController", "experimental",
          "mixed-port"}) {
        if (key == wanted) {
            return true;
        }
    }
    return false;
}

// The callback returns false for a key at depth 1 that is not wanted, so that member and its value
// are dropped; keys nested deeper, such as those inside "experimental", are kept. With exceptions
// off, text that cannot be parsed gives a discarded value instead of throwing.
json parse_wanted(std::string_view config) {
    return json::parse(
        config,
        [](int depth, json::parse_event_t event, json& parsed) {
            return !(depth == 1 && event == json::parse_event_t::key &&
                     !wanted_member(parsed.get_ref<const std::string&>()));
        },
        /*allow_exceptions=*/false);
}

const json* first_set(const json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const auto found = object.find(key);
        if (found != object.end() && !found->is_null()) {
            return &*found;
        }
    }
    return nullptr;
}

// Only space, tab, CR and LF count as blank, so " :9090\n" becomes ":9090".
std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Takes a copy because it lowercases in place, so "LocalHost" matches as well.
bool is_listen_all_or_local_name(std::string host) {
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host.empty() || host == "0.0.0.0" || host == "::" || host == "localhost";
}

Endpoint loopback(std::uint16_t port) {
    Endpoint endpoint{AF_INET, {127, 0, 0, 1}, port};
    return endpoint;
}

Result<Endpoint> parse_address(const std::string& given) {
    const auto unusable = [&given] {
        return Error{"controller address \"" + given +
                     "\" is not an IP address and port that the helper can check, such as " +
                     std::string(default_controller)};
    };
    std::string_view text = given;
    if (const std::size_t scheme = text.find("://"); scheme != std::string_view::npos) {
        text.remove_prefix(scheme + 3);
    }
    text = text.substr(0, text.find('/'));
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return unusable();
    }
    const std::string_view port_text = text.substr(colon + 1);
    // The length limit keeps stoul in range before the 65535 test; "" and "65536" are refused,
    // while "0" passes and means any port.
    if (port_text.empty() || port_text.size() > 5 ||
        port_text.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoul(std::string(port_text)) > 65535) {
        return unusable();
    }
    const auto port = static_cast<std::uint16_t>(std::stoul(std::string(port_text)));
    std::string host(text.substr(0, colon));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (is_listen_all_or_local_name(host)) {
        return loopback(port);
    }
    // The address starts zeroed, so an IPv4 parse fills only the first 4 bytes and the rest stay
    // zero.
    Endpoint endpoint;
    endpoint.port = port;
    if (::inet_pton(AF_INET, host.c_str(), endpoint.address.data()) == 1) {
        endpoint.family = AF_INET;
        return endpoint;
    }
    if (::inet_pton(AF_INET6, host.c_str(), endpoint.address.data()) == 1) {
        endpoint.family = AF_INET6;
        return endpoint;
    }
    return unusable();
}

// A number such as 7890.0 is accepted. A value of 7890.5, 0, a negative number, or a string such
// as "7890" gives no mixed endpoint.
std::optional<Endpoint> mixed_port(const json& document) {
    const auto port = document.find("mixed-port");
    if (port == document.end() || !port->is_number()) {
        return std::nullopt;
    }
    const double value = port->get<double>();
    if (value < 1 || value > 65535 || value != static_cast<double>(static_cast<long>(value))) {
        return std::nullopt;
    }
    return loopback(static_cast<std::uint16_t>(value));
}

}  // namespace

// IPv6 hosts get brackets so that the colon before the port cannot be mistaken for part of the
// address.
std::string Endpoint::text() const {
    char host[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(family, address.data(), host, sizeof host);
    const std::string shown = family == AF_INET6 ? "[" + std::string(host) + "]" : host;
    return port == 0 ? shown + " (any port)" : shown + ":" + std::to_string(port);
}

// The controller always comes first; no duplicates are removed, so a mixed port equal to the
// controller's gives two equal entries.
std::vector<Endpoint> CoreEndpoints::all() const {
    std::vector<Endpoint> endpoints = {controller};
    if (mixed) {
        endpoints.push_back(*mixed);
    }
    return endpoints;
}

Result<CoreEndpoints> core_endpoints(std::string_view config) {
    const json document = parse_wanted(config);
    if (document.is_discarded()) {
        // A text the start's reader took and this one cannot (a number beyond a double): what
        // it names is unknown, and the defaults would stand for members it may well have.
        return Error{"config is not valid JSON"};
    }
    // These defaults stand unless the document names something else.
    CoreEndpoints endpoints{loopback(9090), std::nullopt};
    // Valid JSON that is not an object, such as an array, yields the defaults.
    if (!document.is_object()) {
        return endpoints;
    }
    const json* address =
        first_set(document, {"external-controller", "external_controller", "externalController"});
    // The clash_api form is used only when none of the three top-level spellings is set.
    if (address == nullptr) {
        const auto experimental = document.find("experimental");
        if (experimental != document.end() && experimental->is_object()) {
            const auto clash_api = experimental->find("clash_api");
            if (clash_api != experimental->end() && clash_api->is_object()) {
                address = first_set(*clash_api, {"external_controller"});
            }
        }
    }
    if (address != nullptr && address->is_string()) {
        if (const std::string given = trimmed(address->get_ref<const std::string&>());
            !given.empty()) {
            Result<Endpoint> controller = parse_address(given);
            if (!controller.ok()) {
                return controller.error();
            }
            endpoints.controller = controller.value();
        }
    }
    // Read whatever the controller turned out to be.
    endpoints.mixed = mixed_port(document);
    return endpoints;
}

}  // namespace tolvex::helper
