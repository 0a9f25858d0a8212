// Conversion of argument values by type, flags, enumeration and address restrictions.
#include <cstring>

#include "tests/cfg/toy.h"

using Strings = std::vector<std::string>;

namespace {

// A row with a null name ends each table. No name stands for 2, so the row that reads "2" for this
// enumeration shows a bare number being taken for its range 1 to 3, not for a matching name.
const cfg_enum_value level_values[] = {{"low", 1}, {"high", 3}, {nullptr, 0}};
const cfg_enum level{"level", 1, 3, level_values};
const cfg_enum_value mode_values[] = {{"on", 1}, {"off", 2}, {nullptr, 0}};
// The flag shares a field with the lower bound. With it the number 1 is refused (CFGR-545-E)
// although "on" has that very value.
const cfg_enum mode{"mode", 1 | ENUM_KEYWORDS_ONLY, 2, mode_values};

// The stored value as text.
std::string shown(int type, int flags, const toy_value &v)
{
    char buf[512];
    // The list flag is tested before the type, because with LIST_SIMPLE the result lies in v.list
    // and the type describes the members.
    if (flags & LIST_SIMPLE) {
        // "null" means no list was stored, while an empty list prints as "{}". The rows "{ 1, }"
        // and "{ }" depend on that difference.
        if (!v.list)
            return "null";
        // The last strings are the marks for opening, separating, closing, negation, range and
        // star, so 10-20 with 15 excepted prints as {10-20,!15}.
        printlist(LIST_OUT_BUFFER, buf, sizeof buf, v.list, 0, 0, 0, nullptr, "", "", "{", ",", "}", "!", "-", "*");
        return buf;
    }
    // Each cast keeps as many low bits of v.q as the type stores. A refused port 70000 therefore
    // shows as 70000 - 65536 = 4464, and 256 as an 8-bit value shows as 0.
    switch (type) {
    case TYPE_UINT8:
    case TYPE_WORD:
        return std::to_string(static_cast<uint8_t>(v.q));
    case TYPE_UINT16:
    case TYPE_TIME:
    case TYPE_PORT:
        return std::to_string(static_cast<uint16_t>(v.q));
    case TYPE_UINT64:
        return std::to_string(v.q);
    case TYPE_NAME:
        return v.name.name ? v.name.name : "null";
    case TYPE_HOST:
    case TYPE_NET:
    case TYPE_ADDR:
    case TYPE_SOCK:
        if (v.host.type == IP_NONE)
            return "none";
        if (v.host.type == IP_PATTERN)
            return std::string("pattern:") + v.host.re.pattern;
    {
        std::string text = zevip2asc(&v.host, 0);
        int bits = getmaskbits(&v.host);
        if (bits > 0 && bits < (v.host.type == IP_V4 ? 32 : 128))
            text += "/" + std::to_string(bits);
        // The port is held in network byte order, hence ntohs. Port 0 is left out, so a socket
        // that failed after its address was read shows the address alone.
        return text + (v.host.port ? ":" + std::to_string(ntohs(v.host.port)) : "");
    }
    case TYPE_STR:
        // For TYPE_STR the extend flag changes which member holds the result: a pattern in v.re
        // with the flag, a character pointer in v.str without it. Reading the other one would
        // misread the storage.
        if (flags & LIST_EXTEND)
            return v.re.option == RE_RELEASED ? "none"
                                              : std::string(v.re.option == RE_PLAIN_ICASE ? "plain:" : "re:") +
                                                    v.re.pattern;
        return v.str ? v.str : "null";
    case TYPE_RE:
        return v.re.option == RE_RELEASED ? "none" : v.re.pattern;
    default:
        // The remaining numeric types are shown as 32 bits. A TYPE_FRACT value comes out in
        // thousandths, so "1.5" gives 1500.
        return std::to_string(static_cast<uint32_t>(v.q));
    }
}

// One row of the conversion table. Rows are filled by position, so a new field belongs at the end
// with a default, as unread has, or every row must change.
struct Conv {
    int type;
    int flags;
    int restrict_bits;
    const cfg_enum *en;
    const char *text;
    // In the rows, 0 is an accepted value or an optional one left unread, 1 a value read but
    // refused, 2 an atom or form that does not fit, and 4 a value that is missing.
    int result;
    const char *stored;
    // The message codes in the order they are reported, warnings included; the comparison is
    // exact, so an additional message fails the row.
    Strings codes;
    bool unread = false;  // the atom is left for the next argument
};

// Single letters keep each table row on one line; they are combined with | in the flags column.
const int L = LIST_SIMPLE, X = LIST_EXTEND, O = ELEM_OPTIONAL, K = ELEM_OWN_KEYWORD;

// Many rows come in pairs on both sides of a limit. For TYPE_FRACT, 2147483 times 1000 is
// 2147483000 and still fits 31 bits, but 2147484 would give 2147484000, so it is refused and stays
// unscaled. For TYPE_TIME, 2400 is accepted, 2401 is past the end of the day and 2360 has 60
// minutes. The stored column also holds what a refused value leaves behind, which is not the same
// for all types.
const Conv conversions[] = {
    // Integers, their ranges and units.
    {TYPE_UINT8, 0, 0, nullptr, "255", 0, "255", {}},
    {TYPE_UINT8, 0, 0, nullptr, "256", 1, "0", {"CFGR-542-E"}},
    {TYPE_UINT31, 0, 0, nullptr, "2147483648", 1, "2147483648", {"CFGR-542-E"}},
    {TYPE_UINT32, 0, 0, nullptr, "2Ki", 0, "2048", {}},
    {TYPE_UINT32, 0, 0, nullptr, "1h", 0, "3600", {}},
    {TYPE_UINT64, 0, 0, nullptr, "18446744073709551615", 0, "18446744073709551615", {}},
    {TYPE_TIME, 0, 0, nullptr, "2400", 0, "2400", {}},
    {TYPE_TIME, 0, 0, nullptr, "0", 0, "0", {}},
    {TYPE_TIME, 0, 0, nullptr, "2360", 1, "2360", {"CFGR-548-E"}},
    {TYPE_TIME, 0, 0, nullptr, "2401", 1, "2401", {"CFGR-548-E"}},
    {TYPE_FRACT, 0, 0, nullptr, "2147483", 0, "2147483000", {}},
    {TYPE_FRACT, 0, 0, nullptr, "2147484", 1, "2147484", {"CFGR-542-E"}},
    {TYPE_FRACT, 0, 0, nullptr, "1.5", 0, "1500", {}},
    {TYPE_UINT8, 0, 0, nullptr, "1.5", 2, "0", {"CFGR-541-E"}},
    {TYPE_PORT, 0, 0, nullptr, "smtp", 0, "25", {}},
    {TYPE_PORT, 0, 0, nullptr, "nosuch", 2, "0", {"CFGR-543-E"}},
    {TYPE_PORT, 0, 0, nullptr, "70000", 1, "4464", {"CFGR-542-E"}},
    {TYPE_UINT8, 0, 0, nullptr, "abc", 2, "0", {"CFGR-521-E"}},
    {TYPE_UINT16, 0, 0, nullptr, "\"12\"", 2, "0", {"CFGR-521-E"}},
    // Enumerations.
    {TYPE_UINT8, 0, 0, &level, "HIGH", 0, "3", {}},
    {TYPE_UINT8, 0, 0, &level, "2", 0, "2", {}},
    {TYPE_UINT8, 0, 0, &level, "4", 2, "0", {"CFGR-542-E"}},
    {TYPE_UINT8, 0, 0, &level, "mid", 2, "0", {"CFGR-547-E"}},
    {TYPE_UINT8, 0, 0, &level, "\"low\"", 2, "0", {"CFGR-524-E"}},
    {TYPE_UINT8, 0, 0, &mode, "1", 2, "0", {"CFGR-545-E"}},
    {TYPE_UINT8, ELEM_ENUM_WORD | O, 0, &level, "low", 0, "1", {}},
    {TYPE_UINT8, ELEM_ENUM_WORD | O, 0, &level, "9", 0, "0", {}, true},
    // Missing values and own keywords.
    {TYPE_UINT8, 0, 0, nullptr, "", 4, "0", {"CFGR-540-E"}},
    {TYPE_UINT8, O, 0, nullptr, "", 4, "0", {}},
    {TYPE_UINT8, O | K, 0, nullptr, "", 0, "0", {}},
    {TYPE_WORD, K, 0, nullptr, "VALUE", 0, "1", {}},
    {TYPE_WORD, K | O, 0, nullptr, "other", 0, "0", {}, true},
    {TYPE_WORD, K, 0, nullptr, "other", 2, "0", {"CFGR-520-E"}},
    {TYPE_UINT16, K, 0, nullptr, "value 80", 0, "80", {}},
    {TYPE_UINT8, 0, 0, nullptr, "{ 1 }", 2, "0", {"CFGR-569-E"}},
    {TYPE_STR, 0, 0, nullptr, "*", 2, "null", {"CFGR-569-E"}},
    // Names of sections.
    {TYPE_NAME, 0, 0, nullptr, "gw-1", 0, "gw-1", {}},
    {TYPE_NAME, 0, 0, nullptr, "[1.2.3.4]", 2, "null", {"CFGR-530-E"}},
    // Hosts, networks and addresses.
    {TYPE_HOST, 0, 0, nullptr, "mail.example.org", 0, "mail.example.org", {}},
    {TYPE_HOST, 0, 0, nullptr, "[10.1.2.3]", 0, "10.1.2.3", {}},
    {TYPE_HOST, 0, 0, nullptr, "[10.1.2.0/24]", 1, "10.1.2.0/24", {"CFGR-529-E"}},
    {TYPE_HOST, X, 0, nullptr, "[10.1.2.0/24]", 0, "10.1.2.0/24", {}},
    {TYPE_NET, 0, 0, nullptr, "[10.1.2.0/24]", 0, "10.1.2.0/24", {}},
    {TYPE_NET, 0, 0, nullptr, "[10.1.2.3/24]", 1, "10.1.2.3/24", {"CFGR-529-E"}},
    {TYPE_NET, 0, 0, nullptr, "example.org", 1, "none", {"CFGR-546-E"}},
    {TYPE_HOST, 0, ADDR_NO_NAMES, nullptr, "a.example", 1, "none", {"CFGR-546-E"}},
    {TYPE_HOST, 0, ADDR_NO_IPV4, nullptr, "[1.2.3.4]", 1, "1.2.3.4", {"CFGR-546-E"}},
    {TYPE_HOST, 0, ADDR_NO_IPV6, nullptr, "[::1]", 1, "::1", {"CFGR-546-E"}},
    {TYPE_HOST, 0, 0, nullptr, "/x.*/", 1, "none", {"CFGR-525-E"}},
    {TYPE_HOST, X, 0, nullptr, "/x.*/", 0, "pattern:x.*", {}},
    {TYPE_HOST, 0, 0, nullptr, "5", 2, "none", {"CFGR-525-E"}},
    {TYPE_HOST, X, 0, nullptr, "5", 2, "none", {"CFGR-526-E"}},
    {TYPE_HOST, 0, 0, nullptr, "\"\"", 1, "none", {"CFGR-544-E"}},
    // Sockets.
    {TYPE_SOCK, 0, 0, nullptr, "[10.0.0.1]:25", 0, "10.0.0.1:25", {}},
    {TYPE_SOCK, 0, 0, nullptr, "relay.example : smtp", 0, "relay.example:25", {}},
    {TYPE_SOCK, 0, 0, nullptr, "[10.0.0.0/8]:25", 1, "10.0.0.0/8:25", {"CFGR-529-E"}},
    {TYPE_SOCK, 0, 0, nullptr, "[10.0.0.1] 25", 2, "10.0.0.1", {"CFGR-528-E"}},
    {TYPE_SOCK, 0, 0, nullptr, "[10.0.0.1]:nosuch", 2, "10.0.0.1", {"CFGR-543-E"}},
    // Texts and patterns.
    {TYPE_STR, 0, 0, nullptr, "word", 0, "word", {}},
    {TYPE_STR, 0, 0, nullptr, "\"two words\"", 0, "two words", {}},
    {TYPE_STR, 0, 0, nullptr, "/re/", 2, "null", {"CFGR-523-E"}},
    {TYPE_STR, 0, 0, nullptr, "5", 2, "null", {"CFGR-523-E"}},
    {TYPE_STR, X, 0, nullptr, "Word", 0, "plain:Word", {}},
    {TYPE_STR, X, 0, nullptr, "/a+/", 0, "re:a+", {}},
    {TYPE_RE, 0, 0, nullptr, "/a+/", 0, "a+", {}},
    {TYPE_RE, 0, 0, nullptr, "a", 2, "none", {"CFGR-527-E"}},
    // Lists.
    {TYPE_UINT8, L, 0, nullptr, "{ 1, 2 }", 0, "{1,2}", {}},
    {TYPE_UINT8, L, 0, nullptr, "7", 0, "{7}", {}},
    {TYPE_UINT8, L, 0, nullptr, "{ }", 0, "{}", {}},
    {TYPE_UINT8, L, 0, nullptr, "{ 1, }", 4, "null", {"CFGR-540-E"}},
    {TYPE_UINT8, L, 0, nullptr, "*", 2, "null", {"CFGR-563-E", "CFGL-500-E", "CFGR-162-C"}},
    {TYPE_UINT8, L | X, 0, nullptr, "*", 0, "*", {}},
    {TYPE_UINT8, L | X, 0, nullptr, "{ 10-20, !15 }", 0, "{10-20,!15}", {"CFGR-560-W"}},
    {TYPE_UINT8, L, 0, nullptr, "{ 10-20 }", 1, "null", {"CFGR-562-E"}},
    {TYPE_UINT8, L, 0, nullptr, "{ 1 2 }", 2, "null", {"CFGR-513-E"}},
    // A refused member is left out; the last member's result decides.
    {TYPE_UINT8, L, 0, nullptr, "{ 300, 2 }", 0, "{2}", {"CFGR-542-E"}},
    {TYPE_UINT8, L, 0, nullptr, "{ 2, 300 }", 1, "null", {"CFGR-542-E"}},
    {TYPE_UINT8, L, 0, nullptr, "abc", 2, "null", {"CFGR-521-E", "CFGR-564-E"}},
    {TYPE_UINT8, L | X, 0, nullptr, "{ 1, { 2, 3 }, * }", 0, "{1,{2,3},*}", {}},
    {TYPE_HOST, L | X, 0, nullptr, "{ [10.0.0.1]-[10.0.0.9] }", 0, "{10.0.0.1-10.0.0.9}", {}},
    {TYPE_HOST, L | X, 0, nullptr, "{ [::1]-[::2] }", 1, "null", {"CFGR-566-E"}},
    {TYPE_STR, L | X, 0, nullptr, "{ \"a\" - \"b\" }", 1, "null", {"CFGR-566-E"}},
    {TYPE_UINT8, L | X, 0, &mode, "{ on - off }", 1, "null", {"CFGR-566-E"}},
    {TYPE_UINT8, L, 0, nullptr, "{ !1 }", 2, "null", {"CFGR-561-E", "CFGL-521-E", "CFGR-160-E"}},
};

} // namespace

TEST_F(CfgTest, ValueConversions)
{
    for (const auto &c : conversions) {
        // The trace puts type, flags and text into each failure message, since the line number is
        // the same for the whole table.
        SCOPED_TRACE(std::string(type2str(c.type)) + " flags " + std::to_string(c.flags) + ": " + c.text);
        LogCapture::lines.clear();
        // The added semicolon gives the reader an atom to stop at. With an empty text it is the
        // first atom, which is how the missing values are made.
        start(std::string(c.text) + " ;");
        // The value starts zeroed, so whatever a refused conversion leaves untouched shows as "0",
        // "null" or "none".
        toy_value v{};
        int errors_before = cfg_errors;
        EXPECT_EQ(getelemvalue("it", "value", c.type, c.en, c.flags, c.restrict_bits, &v), c.result);
        EXPECT_EQ(shown(c.type, c.flags, v), c.stored);
        EXPECT_EQ(codes(), c.codes);
        int counted = 0;
        // The error counter is expected to rise for CFGR codes that are not warnings; character 9
        // of a code is its level. CFGR-563-E, CFGL-500-E and CFGR-162-C together count 2, and
        // CFGR-560-W counts 0.
        for (const auto &code : c.codes)
            counted += code[9] != 'W' && code.compare(0, 5, "CFGR-") == 0;
        EXPECT_EQ(cfg_errors - errors_before, counted);
        // An optional argument that does not fit returns 0 and leaves its atom current, so that
        // the next argument can try it.
        if (c.unread) {
            EXPECT_EQ(cfg_atomtext(), std::string(c.text));
        } else if (c.result <= 1 || c.result == 4) {
            // Rows with result 2 are left out here, as they make no promise about where the reader
            // stops.
            EXPECT_EQ(cfg_reader.atom, ATOM_SEMICOLON) << "the atom after the value is current";
        }
    }
}

TEST_F(CfgTest, MessagesNameTheArgument)
{
    // The target variable has the width of the type asked for, 8 bits here and 16 bits for the
    // time below, because getelemvalue gets just a pointer.
    start("256");
    uint8_t v = 0;
    EXPECT_EQ(getelemvalue("limit", "count", TYPE_UINT8, nullptr, 0, 0, &v), 1);
    EXPECT_EQ(faults(), Strings{"CFGR-542-E .: Value (256) is larger than maximum (255) of type 'TYPE_UINT8' for "
                                "'limit.count'"});
    LogCapture::lines.clear();
    start("2360");
    uint16_t t = 0;
    EXPECT_EQ(getelemvalue("at", "time", TYPE_TIME, nullptr, 0, 0, &t), 1);
    EXPECT_EQ(faults(), Strings{"CFGR-548-E .: Time value (2360) for 'at.time' is illegal"});
}

TEST_F(CfgTest, HostNameLength)
{
    // 256 characters is the longest name accepted and 257 the shortest refused.
    for (size_t n : {256u, 257u}) {
        LogCapture::lines.clear();
        start(std::string(n, 'h'));
        toy_value v{};
        int before = cfg_errors;
        EXPECT_EQ(getelemvalue("it", "host", TYPE_HOST, nullptr, 0, 0, &v), n == 256 ? 0 : 1);
        EXPECT_EQ(cfg_errors - before, n == 256 ? 0 : 1);
        // The refused name gives two messages with one code, yet the error counter rises by one.
        EXPECT_EQ(codes(), n == 256 ? Strings{} : (Strings{"CFGR-549-E", "CFGR-549-E"}));
    }
    // The lines are cleared at the start of each pass, so these are the faults of the
    // 257-character name, and the second one states the length and the limit.
    EXPECT_NE(faults()[1].find("(257 B), limit: 256 B"), std::string::npos);
}

TEST_F(CfgTest, ReaderOptionRefusesHostNames)
{
    // The argument's own restriction is 0 here. The refusal comes from the option given to the
    // reader, with the same code that ADDR_NO_NAMES produces in the table.
    start("gw.example", OPT_NO_HOSTNAMES);
    toy_value v{};
    EXPECT_EQ(getelemvalue("it", "host", TYPE_HOST, nullptr, 0, 0, &v), 1);
    EXPECT_EQ(faults(), Strings{"CFGR-546-E .: Hostnames (value of 'it.host') not allowed here"});
}

TEST_F(CfgTest, ListFaultsInsideStatements)
{
    // This sets how the argument of "val" is read by the statements below, as a plain list of
    // 8-bit numbers.
    toy::arg = toy_arg{TYPE_UINT8, LIST_SIMPLE, 0, nullptr};
    // The trailing comma drops the whole list and ends the item.
    EXPECT_EQ(read("val { 1, }; pair 3; }"), 1);
    EXPECT_EQ(codes(), Strings{"CFGR-540-E"});
    EXPECT_FALSE(root.val.value.list);
    // The item after the faulty one is still read, so the reader went on behind the semicolon.
    EXPECT_EQ(root.pair.a, 3);
    EXPECT_EQ(toy::item_ends, (Strings{"val", "pair"}));

    LogCapture::lines.clear();
    // The star is refused for a list without LIST_EXTEND. The rest of the item, "1 2", is skipped
    // without further messages, and the result is 2 instead of 1.
    EXPECT_EQ(read("val * 1 2; pair 4; }"), 2);
    EXPECT_EQ(codes(), (Strings{"CFGR-563-E", "CFGL-500-E", "CFGR-162-C"}));
    EXPECT_FALSE(root.val.value.list);
    EXPECT_EQ(root.pair.a, 4);

    LogCapture::lines.clear();
    // With extended lists allowed, the first list is complete in itself and the second one is the
    // fault, an additional value before the semicolon.
    toy::arg.flags = LIST_SIMPLE | LIST_EXTEND;
    EXPECT_EQ(read("val { 1, 2 } { 3 }; pair 5; }"), 1);
    EXPECT_EQ(codes(), Strings{"CFGR-511-E"});
    EXPECT_EQ(root.pair.a, 5);
}

TEST_F(CfgTest, ValueTextOfTheLastValue)
{
    start("[10.0.0.1] : 8080");
    toy_value v{};
    EXPECT_EQ(getelemvalue("it", "sock", TYPE_SOCK, nullptr, 0, 0, &v), 0);
    // The text keeps the blanks around the colon as they were written, while the stored socket has
    // no trace of them.
    EXPECT_STREQ(cfg_reader.value_text, "[10.0.0.1] : 8080");
}
