/*
 * Turns the records of a comparison run into the text that scripts read. The JSON functions each
 * build one object ending in a newline, for a pair, a set or the run, and junit_xml builds a whole
 * document from all the records at once. Both tally through add, so their totals agree for the
 * same records. Nothing is written to a file here and no state is kept between calls: each
 * function returns a string. Text from outside passes through quoted on its way into JSON and
 * through xml on its way into XML, while numbers go in as they are.
 */
#include "results.h"

#include <cstdio>
#include <map>

namespace {

// Returns text as a JSON string, quotes included. Bytes from 0x20 up, those of UTF-8 sequences
// among them, are copied unchanged, so the output is valid UTF-8 only where text is.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char ch : text) {
        // Where char is signed, a byte of 0x80 or more is negative and would pass the test for
        // control characters below; the cast prevents that.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// json must be JSON already: a string has to go through quoted first, while numbers, objects and
// arrays are passed as they are.
std::string field(const char* name, const std::string& json) { return quoted(name) + ":" + json; }

std::string number(long long v) { return std::to_string(v); }

const char* result_name(crop_mark mark)
{
    switch (mark) {
    case mark_same:
        return "same";
    case mark_differs:
        return "differs";
    case mark_missing:
        return "missing";
    case mark_trouble:
        break;
    }
    // mark_trouble leaves the switch to arrive here, so the function returns a string on every
    // path.
    return "unreadable";
}

// The object has the cause's kind and the one measure that belongs to it: a tail of 3 columns
// gives "columns":3, a bottom of 2 rows gives "rows":2. A cause_other has its kind alone.
std::string cause_json(const cause& c)
{
    std::string out = "{" + field("kind", quoted(cause_name(c.kind)));
    switch (c.kind) {
    case cause_renumbered:
        out += "," + field("moved", number(c.moved));
        break;
    case cause_shift:
        out += "," + field("by", number(c.by));
        break;
    case cause_stride:
        out += "," + field("pitch", number(c.pitch));
        break;
    case cause_tail:
    case cause_head:
        out += "," + field("columns", number(c.columns));
        break;
    case cause_bottom:
    case cause_top:
        out += "," + field("rows", number(c.rows));
        break;
    case cause_other:
        break;
    }
    // A negative value means there is none to report. The range test relies on the order of the
    // enumerators from cause_tail to cause_top, so a kind added between them would get a value as
    // well.
    if (c.value >= 0 && c.kind >= cause_tail && c.kind <= cause_top)
        out += "," + field("value", number(c.value));
    return out + "}";
}

// Returns members without the braces around them, so that the set line can put its name before
// them and its rule after.
std::string counts_json(const counts& n)
{
    return field("compared", number(n.compared)) + "," + field("same", number(n.same)) + "," +
           field("differ", number(n.differ)) + "," + field("missing", number(n.missing)) + "," +
           field("unreadable", number(n.unreadable));
}

// Escapes for both element text and attributes in double quotes. Single quotes are left alone, so
// an attribute must not be delimited by them.
std::string xml(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // XML 1.0 has no other control characters than these.
            out += static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\t' ? '?' : ch;
        }
    }
    return out;
}

// "out/tst_3_5.pmt" gives "tst_3_5". The folder is cut off first, so that a dot in its name is not
// taken for the start of an extension; with several dots only the last part goes.
std::string stem_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

namespace {

// Each comparison adds 0 or 1. A missing or unreadable file counts as compared too, so compared is
// the sum of the other four.
void add(counts& n, crop_mark mark)
{
    ++n.compared;
    n.same += mark == mark_same;
    n.differ += mark == mark_differs;
    n.missing += mark == mark_missing;
    n.unreadable += mark == mark_trouble;
}

}  // namespace

counts count(const std::vector<pair_record>& records)
{
    counts n;
    for (const pair_record& r : records)
        add(n, r.mark);
    return n;
}

counts count(const crop_marks& marks)
{
    counts n;
    for (const auto& [at, mark] : marks)
        add(n, mark);
    return n;
}

// Keys appear only where they apply: m and k for a crop of a set, reason for an unreadable file,
// what and the details for a difference. A reader must therefore test for a key before using it.
std::string json_line(const pair_record& r)
{
    std::string out = "{" + field("expected", quoted(r.expected)) + "," +
                      field("actual", r.actual.empty() ? "null" : quoted(r.actual));
    if (r.in_set)
        out += "," + field("m", number(r.m)) + "," + field("k", number(r.k));
    out += "," + field("result", quoted(result_name(r.mark)));
    if (r.mark == mark_trouble)
        out += "," + field("reason", quoted(r.reason));
    if (r.mark == mark_differs) {
        const comparison& c = r.c;
        // Geometry takes precedence over pixels, and pixels over the palette, which is named when
        // neither of the others differs.
        const char* what = !c.geometry.empty() ? "geometry" : c.pixels ? "pixels" : "palette";
        out += "," + field("what", quoted(what));
        if (c.pixels) {
            out += "," + field("pixels", number(c.pixels)) + "," +
                   field("first", "{" + field("x", number(c.first_x)) + "," +
                                      field("y", number(c.first_y)) + "," +
                                      field("expected", number(c.expected_value)) + "," +
                                      field("actual", number(c.actual_value)) + "}") +
                   "," + field("columns", "[" + number(c.left) + "," + number(c.right) + "]") +
                   "," + field("rows", "[" + number(c.top) + "," + number(c.bottom) + "]");
        }
        // r.why is meaningful only when has_cause is set.
        if (r.has_cause)
            out += "," + field("cause", cause_json(r.why));
    }
    return out + "}\n";
}

// rule may be NULL, and the line then has no rule key. Otherwise its value is the string "all" or
// "none", or an object when a rule was found, so a reader must expect both types.
std::string json_set_line(const std::string& set, const counts& n, const set_rule* rule)
{
    std::string out = "{" + field("set", quoted(set)) + "," + counts_json(n);
    if (rule) {
        std::string r;
        switch (rule->kind) {
        case set_rule::all:
            r = quoted("all");
            break;
        case set_rule::none:
            r = quoted("none");
            break;
        case set_rule::found:
            r = "{" + field("field", quoted(rule->field)) + "," +
                field("modulus", number(rule->modulus)) + "," +
                field("op", quoted(rule->equal ? "==" : "!=")) + "," +
                field("value", number(rule->value)) + "}";
            break;
        }
        // r is finished JSON in every case, so it is not quoted again.
        out += "," + field("rule", r);
    }
    return out + "}\n";
}

// With neither an expected nor a set key, this line can be told from the other two kinds.
std::string json_run_line(const counts& n) { return "{" + counts_json(n) + "}\n"; }

std::string junit_xml(const std::vector<pair_record>& records)
{
    // The map orders the suites by name, whatever order the sets came in, while the cases in a
    // suite keep the order of records. It holds pointers into records, which stay valid as records
    // is not changed here.
    std::map<std::string, std::vector<const pair_record*>> suites;
    for (const pair_record& r : records)
        suites[r.in_set ? r.set : "others"].push_back(&r);
    const counts all = count(records);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"pmtcmp\" tests=\"" +
        number(all.compared) + "\" failures=\"" + number(all.differ) + "\" errors=\"" +
        number(all.missing + all.unreadable) + "\">\n";
    for (const auto& [name, members] : suites) {
        counts n;
        for (const pair_record* r : members) {
            ++n.compared;
            n.differ += r->mark == mark_differs;
            // JUnit has only failures and errors, so missing files are added to the unreadable
            // ones, as in the run's totals: with 2 differing, 1 missing and 1 unreadable, failures
            // is 2 and errors is 2.
            n.unreadable += r->mark == mark_trouble || r->mark == mark_missing;
        }
        out += "  <testsuite name=\"" + xml(name) + "\" tests=\"" + number(n.compared) +
               "\" failures=\"" + number(n.differ) + "\" errors=\"" + number(n.unreadable) +
               "\">\n";
        for (const pair_record* r : members) {
            out += "    <testcase name=\"" + xml(stem_of(r->expected)) + "\" classname=\"" +
                   xml(name) + "\"";
            switch (r->mark) {
            case mark_same:
                out += "/>\n";
                // The element has just closed itself, so the closing tag after the switch must be
                // skipped.
                continue;
            case mark_differs:
                out += ">\n      <failure message=\"" + xml(describe(r->c)) + "\">" +
                       xml(r->report) + "</failure>\n";
                break;
            case mark_missing:
                out += ">\n      <error message=\"missing\">no file to compare " +
                       xml(r->expected) + " with</error>\n";
                break;
            case mark_trouble:
                out += ">\n      <error message=\"unreadable\">" + xml(r->reason) + "</error>\n";
                break;
            }
            out += "    </testcase>\n";
        }
        out += "  </testsuite>\n";
    }
    return out + "</testsuites>\n";
}
