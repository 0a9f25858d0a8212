// Constraint conditions: order and reports at the ends of items and sections, C's
// integer rules, and every condition of the authored schema.
#include <functional>
#include <map>

#include "cfg/access.h"
#include "cfg/checks.h"
#include "cfg/constraint.h"
#include "tests/cfg/interp_fixture.h"

namespace {

// Tests constraint conditions in three ways. Bodies read through this schema make its conditions
// true, which shows the order, codes and count of the reports. The Conditions fixture hands single
// condition texts to cfg_cond_of and evaluates the result on the slot of num's item t, whose
// members have different integer widths. The last tests walk the authored schema's trees without
// reading any configuration. Checks called by a condition are registered by name before the read
// or evaluation that needs them.
const char *const kSchema = R"(
ENUM yes-no 8 ! { no = 0, yes = 1 };
ENUM dbglev 8 { error = 3, warning = 4, normal = 6, debug = 7 };
ENUM mode 8 ! { plain, tls };
SECTION top {
  ITEM flag { yes-no value = no; }
  ITEM level { dbglev value = normal; }
  ITEM name { str text = 0; }
  ITEM lst { str-SET values = *; }
  ITEM * rep { uint8 v; CASE (v > 3) "rep too big"; }
  SECTION sub { ITEM x { uint8 v = 0; } }
  CASE "TEST-501-W" (flag.value = yes) "flag is on";
  CASE "TEST-502-E" (level.value > normal) "level above normal";
  CASE (LEN(name.text) >= 3) "name long";
  CASE (lst.values = {}) "empty list";
  CASE (rep && sub) "rep with sub";
  CASE (probe()) ;
}
SECTION num {
  ITEM t { uint8 n = 0; uint32 w = 0; uint64 q = 0; uint16 h = 0; mode m = tls; }
}
)";

// What the check behind the schema's probe() returns: 0 lets the section pass, 1 counts as a
// fault. It is registered with the prefix, as cdf_probe.
int probe_answer;
// Counts the calls, so that a test can tell whether an operand was evaluated at all.
int boom_calls;
// Starts at -1 so that a hook that never ran differs from one that saw no errors.
int errors_at_hook = -1;

int probe(void *) { return probe_answer; }
int boom(void *)
{
    ++boom_calls;
    return 1;
}

// The result follows the order of the log, not that of the wanted texts, so comparing it with the
// wanted list checks the order of the messages as well.
std::vector<std::string> messages_with(const std::vector<std::string> &wanted)
{
    std::vector<std::string> out;
    for (const auto &l : LogCapture::lines)
        for (const auto &w : wanted)
            if (l.find(w) != std::string::npos)
                out.push_back(w);
    return out;
}

TEST_F(InterpTest, ConstraintsAtTheEndsOfItemsAndSections)
{
    ASSERT_EQ(schema(kSchema), 0);
    cdf_register_check("cdf_probe", probe);
    const cdf_node *top = rec("top");
    // The hook captures nothing and passes the count out through a file-level variable.
    cfg_interp_set_end_hook(top, [](cfg_section *) { errors_at_hook = cfg_errors; });

    // With the defaults no condition is true: level is 6 and not above 6, lst is '*' and not
    // empty, and neither rep nor sub was given.
    read_root(top, "");
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(errors_at_hook, 0);

    probe_answer = 1;
    LogCapture::lines.clear();
    // Each statement trips one condition at its edge or just past it: debug is 7 against 6, "abc"
    // has exactly the 3 characters asked for, and 5 is above 3. rep and sub together meet the
    // condition that joins them.
    read_root(top, "flag yes; level debug; name abc; lst {}; rep 5; sub { x 1; }");
    const std::vector<std::string> all = {"rep too big", "flag is on", "level above normal",
                                          "name long",   "empty list", "rep with sub"};
    // "rep too big" leads although rep is the fifth statement: an item's condition is judged when
    // the item ends, the section's own conditions wait for the section's end and then run in
    // schema order.
    EXPECT_EQ(messages_with(all), all);
    // Five messages count: rep, level, name, lst and rep with sub. The probe, which has no text,
    // makes the sixth.
    EXPECT_EQ(errors, 6); // the warning is not counted, the check's silent fault is
    // The hook runs after the items but before the section's own conditions, so it sees only the
    // fault of rep.
    EXPECT_EQ(errors_at_hook, 1);
    EXPECT_EQ(faults_with("CFGR-500-E"), 4);
    EXPECT_EQ(messages_with({"TEST-501-W", "TEST-502-E"}).size(), 2u);
}

class Conditions : public InterpTest {
protected:
    const cdf_node *item = nullptr;
    cfg_item *slot = nullptr;
    cdf_node constraint{};

    void SetUp() override
    {
        InterpTest::SetUp();
        ASSERT_EQ(schema(kSchema), 0);
        cdf_register_check("cdf_boom", boom);
        item = rec("num.t");
        cfg_section *root = read_root(rec("num"), "");
        slot = static_cast<cfg_item *>(cfg_member(root, item));
    }
    // A constraint of the item with the condition text; a fresh record each time.
    const cfg_cond *cond(const char *text, std::string *error = nullptr)
    {
        auto *c = new cdf_node{};
        c->type = cdf_case;
        // Names such as base->m_n are looked up in the item above the constraint, so the parent
        // has to be set before the text is resolved.
        c->parent = const_cast<cdf_node *>(item);
        c->cond = text;
        // Kept for tests that apply the constraint itself, also when its text does not resolve and
        // null is returned.
        last = c;
        return cfg_cond_of(c, error);
    }
    cdf_node *last = nullptr;
};

TEST_F(Conditions, IntegerRulesOfC)
{
    // Operands narrower than int are promoted: n is 0, so n-1 is -1 and not above 0. The 32-bit w
    // wraps to 4294967295, which is above 0, and in -1<w the -1 turns into that same number, so
    // the comparison fails. 4294967296 needs 64 bits and must not be cut to 0. 3-1-1 gives 1 only
    // when grouped from the left.
    struct row {
        const char *text;
        int holds;
    } rows[] = {
        {"(base->m_n-1>0)", 0},          {"(base->m_w-1>0)", 1},        {"(base->m_q-1>0)", 1},
        {"(base->m_h-1<0)", 1},          {"(-1<base->m_w)", 0},         {"(-1<base->m_q)", 0},
        {"(-1<base->m_n)", 1},           {"(4294967296>base->m_w)", 1}, {"(!base->m_n==1)", 1},
        {"(3-1-1)", 1},                  {"(base->m_m==mode_tls)", 1},  {"(yes_no_yes+1==2)", 1},
        {"(base->m_n==0&&base->m_w!=1)", 1}, {"(base->m_n>=0&&base->m_h<=0)", 1},
        {"(1||cdf_boom(base))", 1},      {"(0&&cdf_boom(base))", 0},    {"(any_list!=dum_list)", 1},
    };
    for (const row &r : rows) {
        std::string error;
        const cfg_cond *c = cond(r.text, &error);
        ASSERT_TRUE(c) << r.text << ": " << error;
        EXPECT_EQ(cfg_cond_eval(c, slot), r.holds) << r.text;
    }
    // In both rows that name cdf_boom the left operand decides, so the call must be skipped as in
    // C.
    EXPECT_EQ(boom_calls, 0);
    EXPECT_EQ(cfg_cond_eval(cond("(!cdf_boom(base))"), slot), 0);
    EXPECT_EQ(boom_calls, 1);
}

TEST_F(Conditions, TextsThatDoNotResolve)
{
    // The member n exists, yet x_n fails for its prefix and m_n.on because a number has no
    // members. listtype and STRLEN refuse a number as argument, and text left over after a
    // complete operand is an error too.
    for (const char *text : {"(base->m_nosuch>1)", "(cdf_missing(base))", "(no_such_const)", "(base->m_n",
                             "(base.m_n)", "(listtype(base->m_n)==dum_list)", "(STRLEN(base->m_n)>1)",
                             "(base->m_n.on)", "(base->m_n 1)", "()", "(base->x_n)"}) {
        std::string error;
        EXPECT_FALSE(cond(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // At run time such a condition fails the read instead of passing silently.
    cond("(base->m_zz)");
    cfg_errors = 0;
    cfg_constraint_apply(last, slot);
    cfg_constraint_apply(last, slot);
    // Each application counts an error, but the message is logged once per constraint: two errors,
    // one line.
    EXPECT_EQ(cfg_errors, 2);
    EXPECT_EQ(faults_with("CFGR-199-C"), 1);
}

TEST_F(InterpTest, EveryConditionOfTheSchemaResolves)
{
    authored_schema();
    int seen = 0;
    std::string failed;
    // A std::function, because the lambda has to call itself for the records below each one.
    std::function<void(const cdf_node *)> walk = [&](const cdf_node *r) {
        for (const cdf_node *c = r->son; c; c = c->next) {
            if (c->type == cdf_case) {
                ++seen;
                std::string error;
                // Resolving needs no structure, so conditions are covered that no test body would
                // reach.
                if (!cfg_cond_of(c, &error))
                    failed += std::string(r->keyword ? r->keyword : "?") + ": " + (c->cond ? c->cond : "") + ": " +
                              error + "\n";
            }
            walk(c);
        }
    };
    walk(&cdf_cml_root);
    // Prototypes hang under a root of their own, which the walk from the first root does not
    // enter.
    walk(&cdf_proto_root);
    // Without this a walk that found no condition would pass as well.
    EXPECT_GT(seen, 0);
    EXPECT_EQ(failed, "");
}

// Constraints with a code of their own carry it in every copy; a message of this table
// without its code is a constraint written without it.
TEST_F(InterpTest, ConstraintsWithOwnCodesCarryThem)
{
    authored_schema();
    static const std::map<std::string, std::string> codes = {
        {"SNMP group name must be at most 32 characters long", "CZMR-545-E"},
        {"DNS proxy cannot bind address [0.0.0.0] : 53", "DNSI-500-C"},
        {"THREADS-COUNT >= SCANNERS-COUNT is recommended.", "KAVD-500-W"},
        {"THREADS-COUNT >= MAX-HTTP-SESSIONS-NUM is recommended.", "KAVD-501-W"},
        {"MIME type of replacement must comply with RFC", "LIBA-501-W"},
        {"Header modification text must comply with RFC", "LIBA-511-W"},
        {"Only 3 methods can be specified", "MIME-501-W"},
        {"GK proxy cannot bind address [0.0.0.0]", "MMCG-590-C"},
        {"Exactly one address to listen on must be specified", "PIKE-501-C"},
        {"Subject prefix must comply with RFC", "SMTD-531-W"},
        {"At most 31 servers can be used", "SMTI-502-C"},
        {"Blacklist domain name too long", "SMTI-520-C"},
        {"USE-ANTIVIRUS must be configured if VIRUS-STATUS used", "SMTI-552-C"},
        {"QUARANTINE must be configured at proxy level if used in ACLs", "SMTI-553-C"},
        {"Proxy must listen on QUARANTINE.PORT if used", "SMTI-554-C"},
        {"GREY-LISTING must be configured if used in DELIVERY-ACL", "SMTI-555-C"},
        {"WHITE-LISTING must be configured if SPF used in DELIVERY-ACL", "SMTI-556-C"},
        {"Cannot use DB-USER for unknown protocol versions", "SQLP-500-C"},
        {"CN string charset must be at most 256 chars long", "SQLP-550-C"},
        {"INIT-CHILDREN must be within 0 < INIT-CHILDREN <= MAX-CHILDREN", "TCPS-500-C"},
        {"Idle-values must be within 0 < MIN-IDLE < MAX-IDLE <= MAX-CHILDREN", "TCPS-501-C"},
        {"MIN-START-RATE must be within 0 < MIN-START-RATE <= MAX-START-RATE", "TCPS-502-C"},
        {"KILL-RATE must be positive", "TCPS-503-C"},
        {"Connection rate limitation is allowed only in LISTENER mode", "TCPS-540-C"},
        {"CONN-RATE-PER-IP must not be greater than CONN-RATE", "TCPS-541-C"},
        {"MAX-CHILDREN-PER-IP is allowed only in LISTENER mode", "TCPS-550-C"},
        {"MAX-CHILDREN-PER-IP must not be greater than MAX-CHILDREN", "TCPS-551-C"},
        {"Monitoring is not functional in H.323 proxies in this version", "UDPS-590-W"},
    };
    std::string wrong;
    std::function<void(const cdf_node *)> walk = [&](const cdf_node *r) {
        for (const cdf_node *c = r->son; c; c = c->next) {
            if (c->type == cdf_case && c->descr) {
                auto it = codes.find(c->descr);
                const char *code = cfg_constraint_code(c);
                // Constraints whose text is not in the table are passed over; a listed text with
                // no code at all counts as wrong.
                if (it != codes.end() && (!code || it->second != code))
                    wrong += std::string(c->cname ? c->cname : "?") + ": " + c->descr + "\n";
            }
            walk(c);
        }
    };
    walk(&cdf_cml_root);
    walk(&cdf_proto_root);
    EXPECT_EQ(wrong, "");
}

} // namespace
