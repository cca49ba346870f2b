// The daemon as the tests run it: the shipped daemon's code with every path, time and limit
// taken from the command line. Built for the tests only, never installed.
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <unistd.h>

#include "daemon.h"

namespace {

using tolvex::helper::HelperSettings;

// Reads the whole text as a T: false when from_chars refuses it or finds it out of T's range, and
// false on any trailing character, so "10ms" fails.
template <typename T>
bool parse_number(std::string_view text, T& into) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), into);
    return ec == std::errc() && end == text.data() + text.size();
}

// Each maker returns a parser that writes into the referenced settings field, so those fields must
// outlive the map; millis stores only a valid number, while path stores the text even when it is
// empty and then fails.
std::function<bool(std::string_view)> millis(std::chrono::milliseconds& into) {
    return [&into](std::string_view text) {
        long long ms = 0;
        if (!parse_number(text, ms)) {
            return false;
        }
        into = std::chrono::milliseconds(ms);
        return true;
    };
}

template <typename T>
std::function<bool(std::string_view)> number(T& into) {
    return [&into](std::string_view text) { return parse_number(text, into); };
}

std::function<bool(std::string_view)> path(std::filesystem::path& into) {
    return [&into](std::string_view text) {
        into = text;
        return !text.empty();
    };
}

// Prints the problem and the full argument list to standard error and gives 2 as the exit status.
int usage(const char* program, const std::string& problem) {
    std::fprintf(stderr,
                 "%s: %s\nusage: %s --socket PATH --daemon-dir DIR --work-dir DIR "
                 "--core-lib-dir DIR (--allowed-uid UID | --console-device PATH) "
                 "--start-wait-ms MS --stop-wait-ms MS "
                 "--read-timeout-ms MS --reply-timeout-ms MS [--max-line-bytes N] "
                 "[--line-budget-bytes N] [--max-connections N]\n",
                 program, problem.c_str(), program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    HelperSettings settings;
    settings.trusted_owner = ::getuid();
    std::optional<uid_t> allowed;
    // Each option maps to the parser of its field; lookups use string_views of argv, which lives
    // for the whole run.
    const std::map<std::string_view, std::function<bool(std::string_view)>> options = {
        {"--socket", path(settings.socket_path)},
        {"--daemon-dir", path(settings.daemon_dir)},
        {"--work-dir", path(settings.work_dir)},
        {"--core-lib-dir", path(settings.core_lib_dir)},
        {"--allowed-uid",
         [&](std::string_view text) {
             // emplace() gives allowed a value before parsing, so even a bad number leaves it set;
             // that failure still ends the run through usage.
             return parse_number(text, allowed.emplace());
         }},
        {"--console-device", path(settings.console_device)},
        {"--start-wait-ms", millis(settings.start_wait)},
        {"--stop-wait-ms", millis(settings.stop_wait)},
        {"--read-timeout-ms", millis(settings.read_timeout)},
        {"--reply-timeout-ms", millis(settings.reply_timeout)},
        {"--line-budget-bytes", number(settings.line_budget_bytes)},
        {"--max-line-bytes", number(settings.max_line_bytes)},
        {"--max-connections", number(settings.max_connections)},
    };
    // Nothing may fall back to a product path or time.
    std::set<std::string_view> missing = {
        "--socket",        "--daemon-dir",    "--work-dir",        "--core-lib-dir",
        "--start-wait-ms", "--stop-wait-ms", "--read-timeout-ms", "--reply-timeout-ms"};
    bool console_device = false;
    // Arguments come strictly as option and value pairs; an option given twice is accepted and its
    // later value is the one kept.
    for (int i = 1; i < argc; i += 2) {
        const auto option = options.find(argv[i]);
        if (option == options.end()) {
            return usage(argv[0], std::string("unknown option ") + argv[i]);
        }
        if (i + 1 >= argc || !option->second(argv[i + 1])) {
            return usage(argv[0], std::string("bad value for ") + argv[i]);
        }
        missing.erase(option->first);
        // Only whether the option was given matters here, for the one-of check below.
        console_device = console_device || option->first == "--console-device";
    }
    if (!missing.empty()) {
        // Names the first option still missing in the set's sorted order.
        return usage(argv[0], std::string("missing ") + std::string(*missing.begin()));
    }
    // Exactly one: the product's console device is never read by a test.
    if (allowed.has_value() == console_device) {
        return usage(argv[0], "give one of --allowed-uid and --console-device");
    }
    settings.allowed_user = allowed;
    return tolvex::helper::run_daemon(settings);
}
