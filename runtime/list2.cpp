/*
 * Keeps caller-owned elements in a ring whose links are embedded at their start, with the head
 * holding pointers to both ends. Both insert functions first make sure that the element is
 * unchained, then either form a ring of one or splice it between two neighbours. Null links mean
 * "in no list", and removal restores them so that the element can be inserted again. A half-set
 * pair of pointers, in a head or an element, counts as corruption and aborts the program.
 */
#include "runtime/list2.h"
#include "runtime/log.h"

namespace {

[[noreturn]] void inconsistent(const char *func)
{
    logmsg(0, "LIST-001-X **PANIC** [%[]s:%d] %[]s(): List inconsistency", __FILE_NAME__, __LINE__, func);
    abort();
}

void link_alone(list2_head *head, void *e)
{
    list2_of(e)->next = e;
    list2_of(e)->prev = e;
    head->first = head->last = e;
}

// Puts e between prev and next.
void link_between(void *e, void *prev, void *next)
{
    list2_of(e)->prev = prev;
    list2_of(e)->next = next;
    list2_of(prev)->next = e;
    list2_of(next)->prev = e;
}

} // namespace

int list2_nonempty(const list2_head *head)
{
    if (head->first && head->last)
        return 1;
    if (!head->first && !head->last)
        return 0;
    inconsistent("list2_nonempty");
}

int list2_chained(const void *element)
{
    const list2_link *l = static_cast<const list2_link *>(element);
    if (l->next && l->prev)
        return 1;
    if (!l->next && !l->prev)
        return 0;
    inconsistent("list2_chained");
}

int list2_count(const list2_head *head)
{
    if (!head->first && !head->last)
        return 0;
    if (!head->first || !head->last)
        inconsistent("list2_count");
    int n = 1;
    // The ring has no null end, so the walk stops at the last element; n starts at 1 to count that
    // one.
    for (void *e = head->first; e != head->last; e = list2_of(e)->next) {
        if (!e)
            inconsistent("list2_count");
        ++n;
    }
    return n;
}

int list2_insert(list2_head *head, void *element, void *before)
{
    if (list2_chained(element))
        return -1;
    if (!list2_nonempty(head)) {
        link_alone(head, element);
    } else if (before) {
        // When `before` is the first element, its prev is the last one, so the splice also keeps
        // the ring closed.
        link_between(element, list2_of(before)->prev, before);
        if (before == head->first)
            head->first = element;
    } else {
        // Between last and first is the same gap for appending and prepending; which end of the
        // head moves makes the difference.
        link_between(element, head->last, head->first);
        head->last = element;
    }
    return 0;
}

int list2_insert_after(list2_head *head, void *element, void *after)
{
    if (list2_chained(element))
        return -1;
    if (!list2_nonempty(head)) {
        link_alone(head, element);
    } else if (after) {
        link_between(element, after, list2_of(after)->next);
        if (after == head->last)
            head->last = element;
    } else {
        link_between(element, head->last, head->first);
        head->first = element;
    }
    return 0;
}

int list2_remove(list2_head *head, void *element)
{
    // This shows just that the element is in some list; the caller must pass the head it belongs
    // to, or the wrong ends are adjusted.
    if (!list2_nonempty(head) || !list2_chained(element))
        return -1;
    list2_link *l = list2_of(element);
    if (element == head->first && element == head->last) {
        head->first = head->last = nullptr;
    } else {
        if (element == head->first)
            head->first = l->next;
        if (element == head->last)
            head->last = l->prev;
        list2_of(l->prev)->next = l->next;
        list2_of(l->next)->prev = l->prev;
    }
    l->next = l->prev = nullptr;
    return 0;
}
