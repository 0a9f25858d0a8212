/*
 * Implements a miniature configuration grammar and the fixture that drives the reader runtime over
 * it. The section callback maps a keyword to a result code, handing back through its out
 * parameters the argument parser or nested reader and the item or section to fill. Argument
 * parsers are then called by index, with -1 as the end check. Section ends and item end checks are
 * recorded in static vectors, and the static argument settings steer how one keyword is parsed;
 * set-up resets all three, so they carry over between reads within one test but not between tests.
 */
#include "tests/cfg/toy.h"

#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "runtime/args.h"
#include "runtime/pool.h"
#include "tests/runtime/tempdir.h"

toy_arg toy::arg;
std::vector<std::string> toy::ends;
std::vector<std::string> toy::item_ends;

namespace {

int arg_val(const char *word, int index, void *, void *slot)
{
    toy_item *item = static_cast<toy_item *>(slot);
    if (index == -1) {
        toy::item_ends.push_back(word);
        return ARG_END;
    }
    if (index == 0)
        return getelemvalue(word, "value", toy::arg.type, toy::arg.enumeration, toy::arg.flags,
                            toy::arg.restrict_bits, &item->value);
    return index == 1 ? ARG_END : ARG_STOP;
}

// With one argument, index 1 can go unfilled because b is optional; index 2 accepts the end, and a
// further index stops the statement.
int arg_pair(const char *word, int index, void *, void *slot)
{
    toy_pair *pair = static_cast<toy_pair *>(slot);
    switch (index) {
    case -1:
        toy::item_ends.push_back(word);
        return ARG_END;
    case 0:
        return getelemvalue(word, "a", TYPE_UINT8, nullptr, 0, 0, &pair->a);
    case 1:
        return getelemvalue(word, "b", TYPE_UINT8, nullptr, ELEM_OPTIONAL, 0, &pair->b);
    case 2:
        return ARG_END;
    default:
        return ARG_STOP;
    }
}

int arg_rep(const char *word, int index, void *, void *slot)
{
    if (index == -1) {
        toy::item_ends.push_back(word);
        return ARG_END;
    }
    if (index == 0)
        return getelemvalue(word, "value", TYPE_UINT16, nullptr, 0, 0, &static_cast<toy_item *>(slot)->value);
    return index == 1 ? ARG_END : ARG_STOP;
}

// Answers ARG_STOP even for index -1, so this item never appears in item_ends.
int arg_stop(const char *, int, void *, void *) { return ARG_STOP; }

} // namespace

int toy::init(cfg_section *parent, cfg_section *own)
{
    own->parent = parent;
    return 0;
}

int toy::read(const char *word, cfg_section *section, cfg_callback *chosen, void **target)
{
    // The cast relies on head being the first member of toy_section.
    toy_section *t = reinterpret_cast<toy_section *>(section);
    if (!word) {
        // Unnamed sections are told apart by their parent: a host called a is recorded as "a", a
        // sub as "(sub)", the top section as "(root)".
        ends.push_back(section->name[0] ? section->name : section->parent ? "(sub)" : "(root)");
        return 0;
    }
    if (!strcasecmp(word, "val"))
        return setitem(&t->val.head, chosen, target, arg_val);
    if (!strcasecmp(word, "pair"))
        return setitem(&t->pair.head, chosen, target, arg_pair);
    if (!strcasecmp(word, "stop"))
        return setitem(&t->stop.head, chosen, target, arg_stop);
    if (!strcasecmp(word, "denied"))
        return RES_ITEM_NOT_ALLOWED;
    if (!strcasecmp(word, "broken"))
        return RES_NOT_INITIALISED;
    if (!strcasecmp(word, "weird"))
        return 7;
    if (!strcasecmp(word, "rep")) {
        // The list holds only cfg_item pointers, so the full element size has to be passed along.
        cfg_item *e = finditem(&t->rep, sizeof(toy_item));
        if (!e)
            return RES_NOT_INITIALISED;
        e->owner = section;
        chosen->parser = arg_rep;
        *target = e;
        return RES_ITEM_REPEATABLE;
    }
    if (!strcasecmp(word, "sub")) {
        // Created on first use and kept, so a second sub statement fills the same section again.
        if (!t->sub) {
            t->sub = static_cast<toy_section *>(pool_calloc(current_pool, sizeof(toy_section)));
            init(section, &t->sub->head);
        }
        return setsect(&t->sub->head, chosen, target, read);
    }
    if (!strcasecmp(word, "host")) {
        cfg_section *h = findsect(&t->hosts, sizeof(toy_section));
        if (!h)
            return RES_NOT_INITIALISED;
        // A null parent marks an instance not yet initialised; one that already has a parent is
        // left as it is.
        if (!h->parent)
            init(section, h);
        chosen->reader = read;
        *target = h;
        return RES_SECTION_NAMED;
    }
    return RES_NOT_MEMBER;
}

void CfgTest::SetUp()
{
    static char arg0[] = "cfgtest";
    static char *argv[] = {arg0, nullptr};
    initarg(1, argv);
    // The pool outlives the test: later tests in the same process find root_pool set and reuse it.
    if (!root_pool)
        pool_new(nullptr, "test", -1, -1, -1, nullptr);
    static const zev_host_hooks hooks{lists_test::re_comp, lists_test::re_exec, lists_test::re_error,
                                      lists_test::re_free, lists_test::services};
    zev_set_host_hooks(&hooks);
    toy::arg = toy_arg{};
    toy::ends.clear();
    toy::item_ends.clear();
    // Must precede initcfgreader, whose settings this assignment would otherwise wipe.
    cfg_reader = cfg_reader_state{};
    initcfgreader(OPT_NO_VERSION_CHECK);
}

void CfgTest::TearDown()
{
    closeallcfgfiles();
    zev_set_host_hooks(nullptr);
    for (const std::string &path : temp_files_)
        unlink(path.c_str());
}

void CfgTest::temp_file(const std::string &text, std::string *path)
{
    std::string name = temp_root() + "/cfgtest-XXXXXX";
    int fd = mkstemp(name.data());
    ASSERT_GE(fd, 0);
    // Recorded before the write, so the file is removed in TearDown even if writing fails.
    temp_files_.push_back(name);
    *path = name;
    ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    ASSERT_EQ(written, static_cast<ssize_t>(text.size()));
}

namespace {
// Keeps the text alive after start() returns, while the test goes on pulling atoms; the next read
// or start replaces it.
std::string kept_text;
}

int CfgTest::read(const std::string &text, int options)
{
    kept_text = text;
    // Drops items and sub-sections of an earlier read, so a test may read several texts in turn.
    root = toy_section{};
    toy::init(nullptr, &root.head);
    initcfgreader(options);
    return readstrcfg(kept_text.c_str(), toy::read, &root.head);
}

void CfgTest::start(const std::string &text, int options)
{
    kept_text = text;
    initcfgreader(options);
    ASSERT_EQ(initstrparser(kept_text.c_str(), CFG_MODE_FLAT, nullptr), 0);
    cfg_nextatom();
}

std::vector<std::string> CfgTest::faults() const
{
    std::vector<std::string> out;
    // In "CFGR-518-E" the level letter is at index 9, hence the length check before it is looked
    // at.
    for (const auto &l : LogCapture::lines)
        if ((l.compare(0, 5, "CFGR-") == 0 || l.compare(0, 5, "CFGL-") == 0) && l.size() > 9 &&
            strchr("ECW", l[9]))
            out.push_back(l);
    return out;
}

std::vector<std::string> CfgTest::codes() const
{
    std::vector<std::string> out;
    for (const auto &l : faults())
        out.push_back(l.substr(0, 10));
    return out;
}
