#include "cfg/globsearch.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/log.h"

namespace {

// Own containers rather than the current pool: the table outlives the pools of the
// reads that fill it.
struct relation_table {
    std::vector<std::string> names;                // index = position
    std::unordered_map<std::string, int> index;    // by the name in lower case
    std::vector<std::pair<int, int>> relations;    // newest last
    std::vector<unsigned char> matrix;             // empty until built
    bool built = false;
};

relation_table table;

// The generator asks for every pair of names it prints: a look-up must not read the names.
std::string folded(const char *name)
{
    std::string key(name);
    for (char &c : key)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return key;
}

int find(const char *name)
{
    auto it = table.index.find(folded(name));
    return it == table.index.end() ? -1 : it->second;
}

unsigned char &cell(size_t from, size_t to) { return table.matrix[from * table.names.size() + to]; }

} // namespace

void globsearch_begin() { globsearch_nameid(""); }

int globsearch_nameid(const char *name)
{
    if (!name)
        name = "";
    auto [it, fresh] = table.index.emplace(folded(name), (int)table.names.size());
    if (fresh)
        table.names.emplace_back(name);
    return it->second;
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
    // Rows as bit sets: where i reaches k, row i takes the bits of row k it lacks, in the
    // order the relations are traced.
    const size_t words = (n + 63) / 64;
    std::vector<uint64_t> rows(n * words);
    auto row = [&](size_t i) { return rows.data() + i * words; };
    for (const auto &r : table.relations) {
        cell(r.first, r.second) = 1;
        row(r.first)[r.second / 64] |= uint64_t(1) << (r.second % 64);
    }
    for (size_t k = 0; k < n; ++k) {
        const uint64_t *from = row(k);
        for (size_t i = 0; i < n; ++i) {
            uint64_t *to = row(i);
            if (i == k || !(to[k / 64] >> (k % 64) & 1))
                continue;
            for (size_t w = 0; w < words; ++w) {
                uint64_t added = from[w] & ~to[w];
                to[w] |= added;
                for (; added; added &= added - 1) {
                    size_t j = w * 64 + static_cast<size_t>(__builtin_ctzll(added));
                    cell(i, j) = 1;
                    logmsg(0, "CFGR-932-D %s(): Adding relation %s(%d) => %s(%d)", "globsearch_warshall",
                           table.names[i].c_str(), (int)i, table.names[j].c_str(), (int)j);
                }
            }
        }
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
