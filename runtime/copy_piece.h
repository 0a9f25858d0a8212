// Copies of a few bytes, the most of what the lexer and the printer copy: in place, as a
// call of memcpy would cost more than the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// n bytes from sizeof(Word) to twice that: a word from each end, overlapping in the middle.
template <class Word> [[gnu::always_inline]] inline void copy_ends(char *to, const char *from, size_t n)
{
    Word head, tail;
    memcpy(&head, from, sizeof head);
    memcpy(&tail, from + n - sizeof tail, sizeof tail);
    memcpy(to, &head, sizeof head);
    memcpy(to + n - sizeof tail, &tail, sizeof tail);
}
// n bytes, without a call for up to 16.
[[gnu::always_inline]] inline void copy_piece(char *to, const char *from, size_t n)
{
    if (n > 16) {
        memcpy(to, from, n);
    } else if (n >= 8) {
        copy_ends<uint64_t>(to, from, n);
    } else if (n >= 4) {
        copy_ends<uint32_t>(to, from, n);
    } else if (n) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}
