// Resolved addresses of domain names and resolved names of addresses, hung on an
// ip_addr. Nothing is ever resolved in this build: the entry points that would send
// a query answer with fixed values and every record stays empty. Messages: "RSLV".
#pragma once

#include <cstdint>
#include <ctime>

struct pool;
struct ip_addr;

enum : uint8_t { RES_SHARED = 1 };   // rflags: preallocated, never copied

struct resolver_entry {
    int32_t count;        // entries in use
    uint8_t rflags;
    int32_t error;        // result of the last resolution; -1 pending or failed
    time_t expires;
    uint32_t spare;
    void **entries;       // sock_addr * of a domain name, char * names of an address
};

// Slots of the preallocated area per registered name.
enum { APR_SLOTS = 10 };

const char *dnsrc2str(int rc);
const char *resto2str(int to);

int resolve_ip(ip_addr *ip);
int resolve_query(ip_addr *ip, int option1, int option2);
int resolve_a(ip_addr *ip, int option1, int option2);
resolver_entry *resolve_mx(const char *name, int option, pool *p);
void my_acr_resolve();

// apr_prealloc runs callback(arg) twice: a counting pass, then (when names were
// registered) a filling pass after the area was allocated. The callback registers
// every configuration name with apr_register; in the filling pass each registered
// ip_addr gets its shared, preallocated resolver entry.
int apr_prealloc(int (*callback)(void *arg), void *arg);
void apr_register(ip_addr *ip);
int apr_init(int size);
int apr_count(int id);
void apr_cancel(int id, const ip_addr *ip);

int resolver_count(const ip_addr *ip);
int name_in_domain(const char *name, const char *domain);
resolver_entry *dupres(pool *p, const ip_addr *ip);
void resolver_dbg(const ip_addr *ip, int to_log);

int check_json_text(const char *text);
