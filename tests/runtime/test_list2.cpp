/*
 * Exercises an intrusive, circular, doubly linked list whose links live inside the items, so the
 * list allocates nothing and the items must outlive it. Tests insert and remove stack items, then
 * read the order forwards and backwards as strings, since a broken link in one direction would not
 * show in the other. The death test covers heads and links that are only half set.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/list2.h"
#include "tests/runtime/logcapture.h"

namespace {

struct Item {
    // The list calls get a bare item pointer with no offset, so the link stays the first member
    // and shares the item's address.
    list2_link link;
    char name;
};

std::string walk(const list2_head &h)
{
    std::string s;
    if (!h.first)
        return s;
    const Item *i = static_cast<const Item *>(h.first);
    // The chain is a ring, so the end is reached on returning to the first item; a test for null
    // would never stop.
    do {
        s += i->name;
        i = static_cast<const Item *>(i->link.next);
    } while (i != h.first);
    return s;
}

std::string walk_back(const list2_head &h)
{
    std::string s;
    if (!h.last)
        return s;
    const Item *i = static_cast<const Item *>(h.last);
    do {
        s += i->name;
        i = static_cast<const Item *>(i->link.prev);
    } while (i != h.last);
    return s;
}

TEST(List2, InsertBeforeAndAfter)
{
    Item a{{}, 'A'}, b{{}, 'B'}, c{{}, 'C'}, d{{}, 'D'}, e{{}, 'E'}, f{{}, 'F'};
    list2_head h{};
    EXPECT_EQ(list2_count(&h), 0);
    EXPECT_EQ(list2_insert(&h, &a, nullptr), 0);
    EXPECT_EQ(list2_count(&h), 1);
    EXPECT_EQ(a.link.next, &a);
    EXPECT_EQ(a.link.prev, &a);
    // A null position means the end for list2_insert but the front for list2_insert_after.
    list2_insert(&h, &b, nullptr);
    list2_insert(&h, &c, nullptr);
    list2_insert(&h, &d, &a);
    EXPECT_EQ(h.first, &d);
    list2_insert_after(&h, &e, &c);
    EXPECT_EQ(h.last, &e);
    EXPECT_EQ(walk(h), "DABCE");
    EXPECT_EQ(walk_back(h), "ECBAD");
    EXPECT_EQ(static_cast<Item *>(h.last)->link.next, &d);
    list2_insert_after(&h, &f, nullptr);
    EXPECT_EQ(walk(h), "FDABCE");
    list2_remove(&h, &f);
    list2_insert(&h, &f, &b);
    list2_remove(&h, &f);
    list2_insert_after(&h, &f, &a);
    EXPECT_EQ(walk(h), "DAFBCE");
    EXPECT_EQ(list2_count(&h), 6);
    // An item already chained is refused and the order stays intact.
    EXPECT_EQ(list2_insert(&h, &a, nullptr), -1);
    EXPECT_EQ(list2_insert_after(&h, &a, nullptr), -1);
    EXPECT_EQ(walk(h), "DAFBCE");
}

TEST(List2, Remove)
{
    Item a{{}, 'A'}, b{{}, 'B'}, c{{}, 'C'}, x{{}, 'X'};
    list2_head h{};
    EXPECT_EQ(list2_remove(&h, &a), -1);
    list2_insert(&h, &a, nullptr);
    EXPECT_EQ(list2_remove(&h, &x), -1);
    EXPECT_EQ(list2_remove(&h, &a), 0);
    EXPECT_EQ(list2_nonempty(&h), 0);
    EXPECT_EQ(list2_chained(&a), 0);
    EXPECT_EQ(list2_insert(&h, &a, nullptr), 0);
    list2_insert(&h, &b, nullptr);
    list2_insert(&h, &c, nullptr);
    list2_remove(&h, &a);
    EXPECT_EQ(walk(h), "BC");
    list2_remove(&h, &c);
    EXPECT_EQ(walk(h), "B");
    EXPECT_EQ(walk_back(h), "B");
    list2_insert(&h, &a, nullptr);
    list2_insert(&h, &c, nullptr);
    list2_remove(&h, &a);
    EXPECT_EQ(walk(h), "BC");
    EXPECT_EQ(walk_back(h), "CB");
}

TEST(List2Death, HalfSetIsInconsistent)
{
    log_to_stderr();
    Item a{{}, 'A'};
    // First set and last null can never be a valid head, so the calls panic.
    list2_head h{&a, nullptr};
    EXPECT_DEATH(list2_count(&h), "LIST-001-X \\*\\*PANIC\\*\\* \\[list2.cpp:[0-9]+\\] list2_count\\(\\): List inconsistency");
    EXPECT_DEATH(list2_nonempty(&h), "list2_nonempty\\(\\): List inconsistency");
    a.link.next = &a;
    EXPECT_DEATH(list2_chained(&a), "list2_chained\\(\\): List inconsistency");
}

} // namespace
