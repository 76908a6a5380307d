/*
 * Writes the result as lines of JSON, one object to a line: the records first, then the sets if
 * asked for, and the totals last. Each object is put together as text: quoted makes the strings,
 * field pairs a name with a ready value, and object or a hand-written chain of commas joins the
 * pairs. record_json calls on fault_json and cause_json, and set_json on rule_json and
 * counts_json, for the nested parts. Many members are left out when they have nothing to tell, so
 * a reader must test for a name before using it.
 */
#include <cstdio>
#include <vector>

#include "diagnosis/cause.h"
#include "diagnosis/result_builder.h"
#include "reports.h"
#include "utf8.h"

namespace {

// A JSON string of valid UTF-8 (see utf8.h), control characters escaped:
// C0, DEL and C1 as \u00XX, so that the JSON is as safe on a terminal.
std::string quoted(const std::string& text)
{
    // Made valid first, so that below a byte 0xC2 is sure to start a two-byte character.
    const std::string valid = valid_utf8(text, false);
    std::string out = "\"";
    auto escape = [&](unsigned c) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out += escaped;
    };
    for (std::size_t i = 0; i < valid.size(); ++i) {
        // Unsigned, because where char is signed a byte such as 0xC3 would be negative and pass
        // the test for being below 0x20.
        const auto c = static_cast<unsigned char>(valid[i]);
        const auto next = i + 1 < valid.size() ? static_cast<unsigned char>(valid[i + 1]) : 0;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            escape(c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escape(next);  // U+0080 to U+009F
            ++i;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// json goes in as it stands, so a string value must already have been through quoted.
std::string field(const char* name, const std::string& json) { return quoted(name) + ":" + json; }

std::string number(long long v) { return std::to_string(v); }

std::string object(const std::vector<std::string>& fields)
{
    std::string out = "{";
    // An empty entry is skipped, and a size above 1 tells that something already follows the
    // brace. An entry may itself hold several fields joined by commas, which is how some optional
    // ones are attached to a neighbour.
    for (const std::string& f : fields)
        if (!f.empty())
            out += (out.size() > 1 ? "," : "") + f;
    return out + "}";
}

// Where a mechanism holds, as the cause's "rows" object.
std::string rows_json(const plv_detail& d)
{
    std::vector<std::string> fields;
    // A kind with no case here writes only count and of. A range from 4 to 9 begins with
    // "first":4,"last":9 and a list of rows 0, 2 and 5 gives "list":[0,2,5].
    switch (d.rows_kind) {
    case PLV_ROWS_RANGE:
        fields = {field("first", number(d.first_row)), field("last", number(d.last_row))};
        break;
    case PLV_ROWS_MODULUS:
        fields = {field("modulus", number(d.modulus)), field("remainder", number(d.remainder))};
        break;
    case PLV_ROWS_LIST: {
        std::string list = "[";
        for (int i = 0; i < d.list_count; ++i)
            list += (i ? "," : "") + number(d.list[i]);
        fields = {field("list", list + "]")};
        break;
    }
    default:
        break;
    }
    fields.push_back(field("count", number(d.rows_count)));
    fields.push_back(field("of", number(d.rows_of)));
    return object(fields);
}

std::string cause_json(const plv_cause& c, const plv_detail& detail)
{
    std::string out = "{" + field("kind", quoted(cause_name(c.kind)));
    switch (c.kind) {
    case PLV_CAUSE_RENUMBERED:
        out += "," + field("moved", number(c.moved));
        break;
    case PLV_CAUSE_SHIFT:
    case PLV_CAUSE_ROWS:
        out += "," + field("by", number(c.by));
        if (detail.rows_reversed)
            out += "," + field("reversed", "true");
        break;
    case PLV_CAUSE_STRIDE:
        out += "," + field("pitch", number(c.pitch));
        if (c.right_pitch)
            out += "," + field("right_pitch", number(c.right_pitch));
        break;
    case PLV_CAUSE_TAIL:
    case PLV_CAUSE_HEAD:
        out += "," + field("columns", number(c.columns));
        break;
    case PLV_CAUSE_BOTTOM:
    case PLV_CAUSE_TOP:
        out += "," + field("rows", number(c.rows));
        break;
    default:
        break;
    }
    // The test relies on the order of the cause kinds: a new one numbered between PLV_CAUSE_TAIL
    // and PLV_CAUSE_TOP would get these fields as well.
    if (c.kind >= PLV_CAUSE_TAIL && c.kind <= PLV_CAUSE_TOP) {
        if (c.in_count)
            out += "," + field("in", object({field("count", number(c.in_count)),
                                             field("of", number(c.in_of))}));
        // Zero is a value to report, so absence is marked by a negative number; predicted below
        // works the same way.
        if (detail.value >= 0)
            out += "," + field("value", number(detail.value));
        if (c.predicted >= 0)
            out += "," + field("predicted", object({field("kind", quoted(cause_name(c.predicted))),
                                                    field("by", number(c.predicted_by))}));
    }
    if (detail.rows_kind != PLV_ROWS_ALL)
        out += "," + field("rows", rows_json(detail));
    return out + "}";
}

std::string counts_json(const plv_counts& n)
{
    // Bare fields without braces, so that set_json and json_report can place them among their own.
    std::string out =
        field("expected", number(n.expected)) + "," + field("compared", number(n.compared)) + "," +
        field("same", number(n.same)) + "," + field("differ", number(n.differ)) + "," +
        field("missing", number(n.missing)) + "," + field("unreadable", number(n.unreadable));
    // These three come together or not at all: a single overrun also writes fault and
    // source_changed, even as 0.
    if (n.overrun || n.fault || n.source_changed)
        out += "," + field("overrun", number(n.overrun)) + "," + field("fault", number(n.fault)) +
               "," + field("source_changed", number(n.source_changed));
    return out;
}

// A name's field, and beside it its exact bytes when it is not valid UTF-8.
std::string name_fields(const char* name, const char* value)
{
    // Tested before any string is built from value, as that needs a non-null pointer; an absent
    // name becomes null in the JSON.
    if (!value)
        return field(name, "null");
    bool changed = false;
    // Called only for the flag, as quoted makes its own valid copy. For the name expected, the
    // extra field is expected_bytes.
    valid_utf8(value, false, &changed);
    std::string out = field(name, quoted(value));
    if (changed)
        out += "," + field((std::string(name) + "_bytes").c_str(), quoted(hex_bytes(value)));
    return out;
}

const char* fault_kind_name(int kind)
{
    // Indexed by the fault kind, so the order must follow the kinds' numbers, with timeout last. A
    // kind added after PLV_FAULT_TIMEOUT reads as unknown until both the list and the bound are
    // extended.
    static const char* const names[] = {
        "guard",      "guard",  "outside",    "no_address", "misaligned",     "bus",
        "illegal",    "divide", "arithmetic", "raised",     "stack_overflow", "convention",
        "breakpoint", "trap",   "failed",     "threw",      "timeout"};
    return kind >= 0 && kind <= PLV_FAULT_TIMEOUT ? names[kind] : "unknown";
}

// The classes of the convention a call broke, by the names scripts read.
std::string convention_json(int broken)
{
    static const char* const names[] = {"registers",      "vector_registers", "stack_pointer",
                                        "direction_flag", "x87_stack",        "x87_control",
                                        "mxcsr",          "upper_vectors"};
    std::string out;
    // Bit i stands for names[i]: 5, with bits 0 and 2 set, gives ["registers","stack_pointer"].
    // Bits from 8 up are ignored, and 0 gives an empty list.
    for (int i = 0; i < 8; ++i)
        if (broken & (1 << i))
            out += (out.empty() ? "" : ",") + quoted(names[i]);
    return "[" + out + "]";
}

// A touch's access, as scripts read it.
std::string access_json(int access)
{
    // The whole field is returned, not just its value, so it can be joined in a chain or listed in
    // object.
    return field("access", quoted(access == PLV_ACCESS_READ    ? "read"
                                  : access == PLV_ACCESS_WRITE ? "write"
                                                               : "unknown"));
}

std::string fault_json(const plv_record& r, const plv_detail& detail)
{
    const std::string access = access_json(r.fault_access);
    std::string out = "{" + field("kind", quoted(fault_kind_name(r.fault_kind))) + "," +
                      field("layout", quoted(layout_name(r.fault_layout)));
    char address[24];
    std::snprintf(address, sizeof address, "0x%llx", (unsigned long long)r.fault_address);
    // Each case adds what applies to its kind after kind and layout; a kind that falls to default
    // has those two alone.
    switch (r.fault_kind) {
    case PLV_FAULT_OUTSIDE:
    case PLV_FAULT_MISALIGNED:
    case PLV_FAULT_BUS:
        out += "," + access + "," + field("address", quoted(address));
        break;
    case PLV_FAULT_NO_ADDRESS:
        out += "," + field("source_modulo_16", number(r.source_modulo_16)) + "," +
               field("target_modulo_16", number(r.target_modulo_16));
        if (detail.access_width)
            out += "," + field("width", number(detail.access_width));
        // Reads the first character, so reason may be empty but not null.
        if (*r.reason)
            out += "," + field("reason", quoted(r.reason));
        break;
    case PLV_FAULT_RAISED:
        out += "," + field("signal", number(r.fault_signal));
        if (*r.reason)
            out += "," + field("reason", quoted(r.reason));
        break;
    case PLV_FAULT_CONVENTION:
        out += "," + field("convention", convention_json(detail.convention)) + "," +
               field("reason", quoted(r.reason));
        break;
    case PLV_FAULT_BREAKPOINT:
    case PLV_FAULT_TRAP:
    case PLV_FAULT_FAILED:
    case PLV_FAULT_THREW:
    case PLV_FAULT_TIMEOUT:
        out += "," + field("reason", quoted(r.reason));
        break;
    // Both cases write the place of the touch: its buffer, the plane if one is named, then its
    // offset, its row and the offset in that row.
    case PLV_FAULT_NONE:
    case PLV_FAULT_GUARD:
        out += "," + access + "," +
               field("buffer", quoted(r.fault_in_target ? "target" : "source")) +
               (*detail.fault_plane ? "," + field("plane", quoted(detail.fault_plane)) : "") + "," +
               field("offset", number(r.fault_offset)) + "," + field("row", number(r.fault_row)) +
               "," + field("row_offset", number(r.fault_row_offset));
        if (detail.touched_rows)
            out += "," + field("touched_rows", number(detail.touched_rows)) + "," +
                   field("touched_row_span", "[" + number(detail.touched_first_row) + "," +
                                                 number(detail.touched_last_row) + "]") +
                   (detail.touched_rows_cut ? "," + field("touched_rows_cut", "true") : "");
        // A second touch goes into its own object, so its access, buffer and offsets can reuse the
        // names of the first without clashing.
        if (detail.other_touch)
            out += "," + field("other",
                               object({access_json(detail.other_access),
                                       field("buffer",
                                             quoted(detail.other_in_target ? "target" : "source")) +
                                           (*detail.other_plane
                                                ? "," + field("plane", quoted(detail.other_plane))
                                                : ""),
                                       field("offset", number(detail.other_offset)),
                                       field("row", number(detail.other_row)),
                                       field("row_offset", number(detail.other_row_offset))}));
        break;
    default:
        break;
    }
    return out + "}";
}

std::string record_json(const plv_record& r, const plv_detail& detail)
{
    std::string out =
        "{" + name_fields("expected", r.expected) + "," + name_fields("actual", r.actual);
    // A negative m means there is no crop position, and k is then left out with it.
    if (r.m >= 0)
        out += "," + field("m", number(r.m)) + "," + field("k", number(r.k));
    if (detail.top_index >= 0)
        out += "," + field("t", number(detail.top_index)) + "," +
               field("b", number(detail.bottom_index));
    out += "," + field("result", quoted(result_name(r.result)));
    if (r.result == PLV_OUTCOME_UNREADABLE)
        out += "," + field("reason", quoted(r.reason));
    if (r.layout)
        out += "," + field("layout", quoted(layout_name(r.layout)));
    if (detail.target_alignment >= 0)
        out += "," + field("target", object({field("alignment", number(detail.target_alignment)),
                                             field("of", number(detail.target_alignments))}));
    if (detail.bit_offset >= 0)
        out += "," + field("bit_offset", number(detail.bit_offset));
    const bool in_process = r.layout != 0;
    if (in_process) {
        // A record can have several findings though result names one. Each is the bit numbered by
        // its outcome, and they are listed in the fixed order of this loop, so a fault with an
        // overrun gives the fault first.
        std::string findings;
        for (const int result : {PLV_OUTCOME_FAULT, PLV_OUTCOME_OVERRUN, PLV_OUTCOME_SOURCE_CHANGED,
                                 PLV_OUTCOME_DIFFERS})
            if (r.findings & (1 << result))
                findings += (findings.empty() ? "" : ",") + quoted(result_name(result));
        out += "," + field("findings", "[" + findings + "]");
    }
    // The findings bit is tested, not result, so the fault's details are kept even if result names
    // another finding.
    if (r.findings & (1 << PLV_OUTCOME_FAULT))
        out += "," + field("fault", fault_json(r, detail));
    if (r.findings & (1 << PLV_OUTCOME_OVERRUN))
        out += "," + field("overrun",
                           object({field("layout", quoted(layout_name(r.overrun_layout))),
                                   field("rows", "[" + number(r.overrun_first_row) + "," +
                                                     number(r.overrun_last_row) + "]"),
                                   field("bytes", number(r.overrun_bytes)) +
                                       (*detail.overrun_plane
                                            ? "," + field("plane", quoted(detail.overrun_plane))
                                            : "")}));
    if (*detail.changed_plane)
        out += "," + field("changed_plane", quoted(detail.changed_plane));
    // In process, pixel differences are reported even when result is a fault or an overrun; any
    // other record gets here only when it differs.
    if (r.result == PLV_OUTCOME_DIFFERS || (in_process && r.pixels)) {
        // A value of what that is none of the three tested is written as palette.
        const char* what = r.what == PLV_WHAT_GEOMETRY ? "geometry"
                           : r.what == PLV_WHAT_PIXELS ? "pixels"
                           : r.what == PLV_WHAT_HEADER ? "header"
                                                       : "palette";
        out += "," + field("what", quoted(what));
        if (detail.header_bytes)
            out += "," + field("header", object({field("bytes", number(detail.header_bytes)),
                                                 field("first", number(detail.header_first)),
                                                 field("expected", number(detail.header_expected)),
                                                 field("actual", number(detail.header_actual))}));
        if (r.poison_pixels)
            out += "," + field("poison_pixels", number(r.poison_pixels));
        if (*detail.differs_plane)
            out += "," + field("plane", quoted(detail.differs_plane)) + "," +
                   field("planes_differ", number(detail.planes_differ));
        // Kind 1 is written as plane, any other non-zero kind as pairs swapped.
        if (detail.differs_holds_kind)
            out +=
                "," + field("holds", object({field("kind", quoted(detail.differs_holds_kind == 1
                                                                      ? "plane"
                                                                      : "pairs swapped")),
                                             field("plane", quoted(detail.differs_plane_holds))}));
        if (detail.chroma_rounding)
            out += "," + field("chroma_rounded_down",
                               quoted(detail.chroma_rounding == 1 ? "width" : "height"));
        // With no differing pixels counted there is no first one to give, so first, columns and
        // rows are left out together.
        if (r.pixels)
            out +=
                "," + field("pixels", number(r.pixels)) + "," +
                field("first", object({field("x", number(r.first_x)), field("y", number(r.first_y)),
                                       field("expected", number(r.expected_value)),
                                       field("actual", number(r.actual_value))})) +
                "," + field("columns", "[" + number(r.left) + "," + number(r.right) + "]") + "," +
                field("rows", "[" + number(r.top) + "," + number(r.bottom) + "]");
        if (r.has_cause)
            out += "," + field("cause", cause_json(r.cause, detail));
    }
    return out + "}\n";
}

std::string rule_json(const plv_rule& rule)
{
    // The value's type varies: a plain string for all or none, an object for a found rule, such as
    // {"field":"m","modulus":16,"op":"!=","value":0}.
    switch (rule.kind) {
    case PLV_RULE_ALL:
        return quoted("all");
    case PLV_RULE_FOUND:
        return object({field("field", quoted(rule.field)), field("modulus", number(rule.modulus)),
                       field("op", quoted(rule.equal ? "==" : "!=")),
                       field("value", number(rule.value))});
    default:
        break;
    }
    return quoted("none");
}

std::string set_json(const plv_set& set)
{
    std::string out = "{" + field("set", quoted(set.prefix)) + "," +
                      field("extension", quoted(set.extension)) + "," + counts_json(set.counts);
    if (set.rule.kind != PLV_RULE_NONE)
        out += "," + field("rule", rule_json(set.rule));
    // Kinds with a count of 0 are omitted, but causes itself is written even when empty, as {}.
    std::string causes;
    for (int kind = 0; kind < PLV_CAUSE_KINDS; ++kind)
        if (set.causes[kind])
            causes +=
                (causes.empty() ? "" : ",") + field(cause_name(kind), number(set.causes[kind]));
    return out + "," + field("causes", "{" + causes + "}") + "}\n";
}

}  // namespace

std::string json_quoted(const std::string& text) { return quoted(text); }

std::string json_report(const plv_result& result)
{
    std::string out;
    for (std::size_t i = 0; i < result.record_count; ++i)
        out += record_json(result.records[i], result.details[i]);
    if (result.with_sets)
        for (std::size_t s = 0; s < result.set_count; ++s)
            out += set_json(result.sets[s]);
    // The totals line is written even for a result without records, so the output is never empty.
    // checked is left out when null.
    return out + "{" + counts_json(result.totals) + "," +
           field("left_out", number(result.left_out)) +
           (result.checked ? "," + field("checked", quoted(result.checked)) : "") + "}\n";
}

std::string trouble_json(const std::string& reason, const std::string& name)
{
    // The result field tells this line from those of set_json, which also begin with set but carry
    // no result.
    return "{" + field("set", quoted(name)) + "," + field("result", quoted("trouble")) + "," +
           field("reason", quoted(reason)) + "}\n";
}
