#include "cfg/globsearch.h"

#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "runtime/log.h"

namespace {

// Own containers rather than the current pool: the table outlives the pools of the
// reads that fill it.
struct relation_table {
    std::vector<std::string> names;                // index = position
    std::vector<std::pair<int, int>> relations;    // newest last
    std::vector<unsigned char> matrix;             // empty until built
    bool built = false;
};

relation_table table;

int find(const char *name)
{
    for (size_t i = 0; i < table.names.size(); ++i)
        if (!strcasecmp(table.names[i].c_str(), name))
            return (int)i;
    return -1;
}

unsigned char &cell(size_t from, size_t to) { return table.matrix[from * table.names.size() + to]; }

} // namespace

void globsearch_begin() { globsearch_nameid(""); }

int globsearch_nameid(const char *name)
{
    if (!name)
        name = "";
    int i = find(name);
    if (i >= 0)
        return i;
    table.names.emplace_back(name);
    return (int)table.names.size() - 1;
}

void globsearch_addlink(const char *from, const char *to)
{
    if (table.names.empty() || table.built)
        return;
    int a = globsearch_nameid(from);
    int b = globsearch_nameid(to);
    logmsg(0, "CFGR-932-D %s(): Adding relation %s(%d) => %s(%d)", "globsearch_addlink",
           table.names[a].c_str(), a, table.names[b].c_str(), b);
    table.relations.emplace_back(a, b);
}

void globsearch_relateall(int index)
{
    size_t n = table.names.size();
    if (!table.built || index < 0 || (size_t)index >= n)
        return;
    for (size_t i = 0; i < n; ++i)
        cell(i, index) = 1;
}

void globsearch_warshall()
{
    size_t n = table.names.size();
    table.matrix.assign(n * n, 0);
    table.built = true;
    for (const auto &r : table.relations)
        cell(r.first, r.second) = 1;
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                if (!cell(i, j) && cell(i, k) && cell(k, j)) {
                    cell(i, j) = 1;
                    logmsg(0, "CFGR-932-D %s(): Adding relation %s(%d) => %s(%d)", "globsearch_warshall",
                           table.names[i].c_str(), (int)i, table.names[j].c_str(), (int)j);
                }
}

int globsearch_isrelated(const char *a, const char *b)
{
    if (!table.built)
        return -1;
    if (table.names.empty())
        return 0;
    int i = find(a ? a : "");
    int j = find(b ? b : "");
    return cell(i < 0 ? 0 : i, j < 0 ? 0 : j);
}

void globsearch_clear() { table = relation_table{}; }
