/*
 * Builds a JUnit XML document in one string, from a finished check or from the reason a run ended
 * in trouble. junit_report writes a root with the run's totals, then a testsuite per set, then one
 * named others when records remain outside the sets. A set's suite is put together from
 * suite_head, properties and a testcase per record. The counts in the heads come from the result's
 * own counters, not from the testcases written, so the two agree only if the result is consistent.
 */
#include "diagnosis/set_rule.h"
#include "reports.h"
#include "utf8.h"

namespace {

// Text for an XML attribute or element.
std::string xml(const std::string& text) { return markup_text(text, true); }

std::string number(long long v) { return std::to_string(v); }

// Cuts the folders first and the extension second, so a dot in a folder's name is not taken for
// the extension's: out.d/a_1_2.png gives a_1_2. Only the last dot counts, so a.b.png gives a.b.
std::string stem_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The file_bytes attribute of a name XML does not show byte for byte
// (shown_as_is): its exact bytes in hexadecimal; "" for a name it does.
std::string file_bytes(const std::string& name)
{
    return shown_as_is(name) ? "" : " file_bytes=\"" + hex_bytes(name) + "\"";
}

std::string testcase(const plv_record& r, const plv_detail& detail, const std::string& suite)
{
    std::string out = "    <testcase name=\"" + xml(stem_of(r.expected)) + "\" classname=\"" +
                      xml(suite) + "\"" + file_bytes(r.expected);
    switch (r.result) {
    // Returned at once as a self-closing element; the closing tag after the switch belongs to the
    // cases that put a child inside.
    case PLV_OUTCOME_SAME:
        return out + "/>\n";
    case PLV_OUTCOME_DIFFERS:
    case PLV_OUTCOME_OVERRUN:
    case PLV_OUTCOME_FAULT:
    case PLV_OUTCOME_SOURCE_CHANGED:
        out += ">\n      <failure message=\"" + xml(describe_finding(r, detail)) + "\">" +
               xml(record_lines(r, detail)) + "</failure>\n";
        break;
    case PLV_OUTCOME_MISSING:
        out += ">\n      <error message=\"missing\">no file to compare " + xml(r.expected) +
               " with</error>\n";
        break;
    // Also takes a result the cases above do not list, so the opened tag is always completed
    // before the closing one is added.
    default:
        out += ">\n      <error message=\"unreadable\">" + xml(r.reason) + "</error>\n";
        break;
    }
    return out + "    </testcase>\n";
}

std::string suite_head(const std::string& name, const plv_counts& n)
{
    // A pair that was compared and is not the same is a failure; a missing or unreadable file is
    // an error. With 64 expected, 63 compared, 60 same and 1 missing, this gives 3 failures and 1
    // error.
    return "  <testsuite name=\"" + xml(name) + "\"" + file_bytes(name) + " tests=\"" +
           number(n.expected) + "\" failures=\"" + number(n.compared - n.same) + "\" errors=\"" +
           number(n.missing + n.unreadable) + "\">\n";
}

// The set's rule and causes, as the text's lines say them.
std::string properties(const plv_set& set)
{
    if (set.rule.kind == PLV_RULE_NONE)
        return "";
    return "    <properties>\n      <property name=\"rule\" value=\"" + xml(rule_text(set)) +
           "\"/>\n      <property name=\"causes\" value=\"" + xml(causes_text(set)) +
           "\"/>\n    </properties>\n";
}

}  // namespace

std::string junit_report(const plv_result& result)
{
    const plv_counts& all = result.totals;
    // An in-process check's sets have no file extension: its root is named
    // as its trouble's is.
    const bool in_process = result.set_count && !*result.sets[0].extension;
    // A result without sets takes the name pmtcmp, because in_process tests set_count before it
    // looks at the first set.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" +
                      std::string(in_process ? "plorvane" : "pmtcmp") + "\" tests=\"" +
                      number(all.expected) + "\" failures=\"" + number(all.compared - all.same) +
                      "\" errors=\"" + number(all.missing + all.unreadable) + "\">\n";
    // Becomes the index of the first record outside the sets. That holds only while the sets'
    // records fill the front of result.records and no record is in two sets.
    std::size_t in_sets = 0;
    for (std::size_t s = 0; s < result.set_count; ++s) {
        const plv_set& set = result.sets[s];
        const std::string name = std::string(set.prefix) + "_m_k" + set.extension;
        out += suite_head(name, set.counts) + properties(set);
        for (std::size_t i = 0; i < set.record_count; ++i)
            out += testcase(result.records[set.records[i]], result.details[set.records[i]], name);
        out += "  </testsuite>\n";
        in_sets += set.record_count;
    }
    if (in_sets < result.record_count) {
        // The files in no set: the run's counts less the sets'.
        plv_counts others = all;
        // A run with 70 expected and one set of 64 leaves 6 for others. suite_head reads only some
        // of these counters, but all are reduced so that the struct stays consistent.
        for (std::size_t s = 0; s < result.set_count; ++s) {
            const plv_counts& n = result.sets[s].counts;
            others.expected -= n.expected;
            others.compared -= n.compared;
            others.same -= n.same;
            others.differ -= n.differ;
            others.missing -= n.missing;
            others.unreadable -= n.unreadable;
            others.overrun -= n.overrun;
            others.fault -= n.fault;
            others.source_changed -= n.source_changed;
        }
        out += suite_head("others", others);
        for (std::size_t i = in_sets; i < result.record_count; ++i)
            out += testcase(result.records[i], result.details[i], "others");
        out += "  </testsuite>\n";
    }
    return out + "</testsuites>\n";
}

std::string trouble_junit(const std::string& reason, const std::string& name)
{
    // One testcase holds the reason, so the counts are fixed at one test and one error. The
    // suite's name has the form junit_report gives a set with an empty extension.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"plorvane\" tests=\"1\" "
           "failures=\"0\" errors=\"1\">\n  <testsuite name=\"" +
           xml(name) + "_m_k\" tests=\"1\" failures=\"0\" errors=\"1\">\n    <testcase name=\"" +
           xml(name) + "\" classname=\"" + xml(name) +
           "_m_k\">\n      <error message=\"trouble\">" + xml(reason) +
           "</error>\n    </testcase>\n  </testsuite>\n</testsuites>\n";
}
