#include "CheckReport.h"

#include "CheckText.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace nem {

// Tallies verdicts in one pass. Only failures affect the exit code; warnings and skipped checks
// leave it at 0.
CheckSummary summarize(const CheckRunOutcome& outcome) {
    CheckSummary summary;
    for (const CheckResult& result : outcome.results) {
        switch (result.verdict) {
        case Verdict::Pass:
            ++summary.passed;
            break;
        case Verdict::Warn:
            ++summary.warned;
            break;
        case Verdict::Fail:
            ++summary.failed;
            break;
        case Verdict::Skipped:
            ++summary.skipped;
            break;
        }
    }
    // A silent server takes precedence over the counts, so a run that judged nothing gives 3 and
    // cannot pass for a success with zero failures.
    summary.exitCode = !outcome.serverAnswered ? 3 : summary.failed > 0 ? 1 : 0;
    return summary;
}

void writeCheckText(std::ostream& out, const CheckRunOutcome& outcome,
                    const ServerAddress& server) {
    const std::string where = formatServerAddress(server);
    if (!outcome.serverAnswered) {
        out << "no answer from " << where << " in " << fixed(outcome.seconds, 1) << " s\n";
        return;
    }
    for (const CheckResult& result : outcome.results) {
        std::string tag(verdictName(result.verdict));
        for (char& c : tag)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        char head[80];
        // Wide enough for the longest check name, subscription.concurrent-clients.
        std::snprintf(head, sizeof head, "%-7s %-31s ", tag.c_str(), result.name.c_str());
        out << head << result.reason << '\n';
    }
    const CheckSummary s = summarize(outcome);
    out << outcome.results.size() << " checks against " << where << " in "
        << fixed(outcome.seconds, 1) << " s: " << s.passed << " passed, " << s.failed << " failed, "
        << s.warned << " warned, " << s.skipped << " skipped\n";
}

void writeCheckJson(std::ostream& out, const CheckRunOutcome& outcome,
                    const ServerAddress& server) {
    for (const CheckResult& result : outcome.results) {
        const nlohmann::ordered_json line = {{"type", "check"},
                                             {"name", result.name},
                                             {"verdict", verdictName(result.verdict)},
                                             {"reason", result.reason}};
        // Indent -1 keeps the object on one line, and line breaks inside a reason are escaped, so
        // a reader can split the output by line. The replace handler substitutes invalid UTF-8,
        // where the default would throw in the middle of the report.
        out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    }
    const CheckSummary s = summarize(outcome);
    // Ordered JSON keeps the keys in the order written here. The object also carries the exit
    // code, so a script can read the result from the output alone.
    const nlohmann::ordered_json summary = {{"type", "summary"},
                                            {"server", formatServerAddress(server)},
                                            {"serverAnswered", outcome.serverAnswered},
                                            {"seconds", outcome.seconds},
                                            {"checks", outcome.results.size()},
                                            {"passed", s.passed},
                                            {"warned", s.warned},
                                            {"failed", s.failed},
                                            {"skipped", s.skipped},
                                            {"exitCode", s.exitCode}};
    out << summary.dump() << '\n';
}

// Works byte by byte in a single pass, so the ampersands it adds are not escaped again: a<b
// becomes a&lt;b. Bytes of multi-byte UTF-8 characters are 0x80 or more once cast to unsigned and
// pass unchanged.
std::string xmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            // Control characters other than tab and line breaks cannot appear in XML 1.0 at all.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                escaped += '?';
            else
                escaped += c;
        }
    }
    return escaped;
}

void writeCheckJunit(std::ostream& out, const CheckRunOutcome& outcome,
                     const ServerAddress& server) {
    const CheckSummary s = summarize(outcome);
    const std::string suite = "nem-monitor " + formatServerAddress(server);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites tests=\"" << outcome.results.size() << "\" failures=\"" << s.failed
        << "\" errors=\"" << (outcome.serverAnswered ? 0 : 1) << "\" skipped=\"" << s.skipped
        << "\" time=\"" << fixed(outcome.seconds, 3) << "\">\n";
    out << "  <testsuite name=\"" << xmlEscaped(suite) << "\" tests=\"" << outcome.results.size()
        << "\" failures=\"" << s.failed << "\" errors=\"" << (outcome.serverAnswered ? 0 : 1)
        << "\" skipped=\"" << s.skipped << "\" time=\"" << fixed(outcome.seconds, 3) << "\">\n";
    // No check was judged in this case, so a test case of its own carries the error.
    if (!outcome.serverAnswered)
        out << "    <testcase classname=\"server\" name=\"server.answered\">\n"
            << "      <error message=\"no answer from " << xmlEscaped(formatServerAddress(server))
            << "\"/>\n    </testcase>\n";
    for (const CheckResult& result : outcome.results) {
        // The part before the first dot groups the checks: reports.sequence goes under reports. A
        // name without a dot is its own group, as substr then takes it whole.
        const std::string group = result.name.substr(0, result.name.find('.'));
        // The start tag is left open here; each verdict's branch closes it before writing its
        // body.
        out << "    <testcase classname=\"" << xmlEscaped(group) << "\" name=\""
            << xmlEscaped(result.name) << "\"";
        // Escaped once for both uses, as quotes are covered too and the text fits an attribute as
        // well as element content.
        const std::string reason = xmlEscaped(result.reason);
        switch (result.verdict) {
        case Verdict::Pass:
            out << ">\n      <system-out>" << reason << "</system-out>\n";
            break;
        case Verdict::Warn:
            // JUnit has no warning; a passed case whose output says so is what CI shows best.
            out << ">\n      <system-out>warning: " << reason << "</system-out>\n";
            break;
        case Verdict::Fail:
            out << ">\n      <failure message=\"" << reason << "\" type=\"fail\">" << reason
                << "</failure>\n";
            break;
        case Verdict::Skipped:
            out << ">\n      <skipped message=\"" << reason << "\"/>\n";
            break;
        }
        out << "    </testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
}

} // namespace nem
