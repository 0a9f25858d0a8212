// What the engine's completion mode offers at the completion point, and the queries
// that collect it for the value editors and the node-creation dialog.
#pragma once

#include <QList>
#include <QString>

struct cml_node;
struct cdf_node;

// One completion candidate as the engine reported it; the pointer belongs to the engine.
class C3HCandidate
{
public:
    C3HCandidate() = default;
    C3HCandidate(const char *text, int flags, int kind, void *pointer);

    QString text;
    int flags = 0;
    int kind = 0;  // 0 keyword or punctuation, 1 schema record, 2 configuration node, 3 keyword table row
    void *pointer = nullptr;
};

// Runs the completion parse over text for queryKind at node and appends what it offers
// to list, sorted unless queryKind is 4 (the engine's order: schema order of values).
void c3hQuery(const char *text, QList<C3HCandidate> *list, int queryKind, cml_node *node, cdf_node *context);
void c3hQueryAll(QList<C3HCandidate> *list, int queryKind, cml_node *node, cdf_node *context);
bool c3hCandidateLessThan(const C3HCandidate &a, const C3HCandidate &b);

// Number of completion parses run so far (the popup queries each level once).
int c3hQueryCount();
