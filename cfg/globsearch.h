// The relation table of global names: who refers to whom among the named sections of a
// system, closed transitively so that the system-file generation can ask which global
// sections matter to which component. One table per process. Only the generation
// begins and builds it; during verification it stays unbegun, records nothing and
// answers -1 ("no answer").
#pragma once

void globsearch_begin();
// Index of the name (case-insensitive), registering it with the next index if new.
int globsearch_nameid(const char *name);
// Records from -> to; nothing before globsearch_begin or once the closure is built.
void globsearch_addlink(const char *from, const char *to);
// Makes the name of that index reachable from every name (the closure must be built).
void globsearch_relateall(int index);
void globsearch_warshall();
// -1 while the closure is not built, else 1 when b is reachable from a, else 0. A name
// that is not registered counts as the empty name.
int globsearch_isrelated(const char *a, const char *b);
void globsearch_clear();
