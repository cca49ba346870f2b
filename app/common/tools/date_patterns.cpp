// Writes, for each locale named on the command line, the numeric date and 24-hour time that
// locale writes (the best patterns for the skeletons yMd and Hm, joined by a blank, Gregorian
// calendar) and the ten digits its numbers use, as ICU's locale data gives them, into a C++
// table for LocaleDateFormat. The app then formats from the table: asking ICU at run time for
// these patterns kept 3.6 MiB of its data and code resident for one line of the home page.
//
//   tolvex_date_patterns OUTPUT LOCALE...
//
// A pattern with a field the app's formatter does not write (a month name, an era, a day
// period) fails the build, naming the locale, instead of being written wrongly.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numsys.h>
#include <unicode/unistr.h>

#include "common/date_pattern_walk.h"

namespace {

[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "tolvex_date_patterns: %s\n", text.c_str());
    std::exit(1);
}

std::string utf8(const icu::UnicodeString& text) {
    std::string bytes;
    text.toUTF8String(bytes);
    return bytes;
}

// Each byte as an octal escape, so the table means the same bytes whatever the compiler takes
// the source's encoding to be.
std::string cString(const std::string& bytes) {
    std::string literal = "\"";
    for (const unsigned char byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\' && byte != '?') {
            literal += static_cast<char>(byte);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            literal += escaped;
        }
    }
    return literal + "\"";
}

// Whether every field of `pattern` is one the formatter writes: a year of any width, and a
// month, day, hour (0-23) or minute of one or two digits. Quoted text is literal.
bool onlyNumericFields(const icu::UnicodeString& pattern) {
    bool numeric = true;
    tolvex::walkDatePattern(
        std::u16string_view(pattern.getBuffer(), std::size_t(pattern.length())), [](char16_t) {},
        [&numeric](char16_t c, std::size_t count) {
            const bool shortNumber = c == u'M' || c == u'd' || c == u'H' || c == u'm';
            numeric = numeric && (c == u'y' || (shortNumber && count <= 2));
        });
    return numeric;
}

struct Row {
    std::string locale;
    std::string pattern;
    std::string digits;
};

Row rowFor(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(name.c_str());
    locale.setKeywordValue("calendar", "gregorian", status);
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) {
        fail(name + ": no date patterns (" + u_errorName(status) + ")");
    }
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMd"), status);
    pattern += u' ';
    pattern += generator->getBestPattern(icu::UnicodeString(u"Hm"), status);
    if (U_FAILURE(status)) {
        fail(name + ": no date patterns (" + u_errorName(status) + ")");
    }
    if (!onlyNumericFields(pattern)) {
        fail(name + ": the pattern \"" + utf8(pattern) +
             "\" has a field the app does not write; teach LocaleDateFormat that field");
    }
    const std::unique_ptr<icu::NumberingSystem> numbers(
        icu::NumberingSystem::createInstance(locale, status));
    if (U_FAILURE(status) || numbers->isAlgorithmic() || numbers->getRadix() != 10 ||
        numbers->getDescription().countChar32() != 10) {
        fail(name + ": its numbers are not written with ten digits");
    }
    return {name, utf8(pattern), utf8(numbers->getDescription())};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fail("usage: tolvex_date_patterns OUTPUT LOCALE...");
    }
    std::vector<Row> rows;
    for (int i = 2; i < argc; ++i) {
        rows.push_back(rowFor(argv[i]));
    }
    std::ofstream out(argv[1], std::ios::trunc);
    out << "// Generated while building by tolvex_date_patterns from ICU's locale data.\n"
           "// { locale, pattern, digits } in UTF-8.\n";
    for (const Row& row : rows) {
        out << "{" << cString(row.locale) << ", " << cString(row.pattern) << ", "
            << cString(row.digits) << "},\n";
    }
    out.close();
    if (!out) {
        fail(std::string("cannot write ") + argv[1]);
    }
    return 0;
}
