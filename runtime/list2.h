// Intrusive circular doubly linked list. Every element starts with a list2_link;
// the list never allocates, the caller owns the head and the elements.
#pragma once

struct list2_link {
    void *next;
    void *prev;
};

struct list2_head {
    void *first;
    void *last;
};

int list2_nonempty(const list2_head *head);
int list2_chained(const void *element);
int list2_count(const list2_head *head);
// Insert before `before`, or append when it is null. -1 when already chained.
int list2_insert(list2_head *head, void *element, void *before);
// Insert after `after`, or prepend when it is null. -1 when already chained.
int list2_insert_after(list2_head *head, void *element, void *after);
// -1 when the list is empty or the element is not chained.
int list2_remove(list2_head *head, void *element);

inline list2_link *list2_of(void *element) { return static_cast<list2_link *>(element); }

// Calls f on every element in order; f may unlink the element it is given.
template <typename F> void list2_each(const list2_head *head, F f)
{
    if (!list2_nonempty(head))
        return;
    for (void *e = head->first;;) {
        void *next = list2_of(e)->next;
        bool last = e == head->last;
        f(e);
        if (last)
            break;
        e = next;
    }
}
