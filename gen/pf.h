// The packet filter's state of one run: the address tables that the ACL lists became,
// the map of rule peers to tables, and the interface address tables of antispoofing.
#pragma once

#include <string>
#include <vector>

#include "gen/frame.h"

namespace gen::pf {

// The ACL types; their letters start the table names.
enum acl_type { SCRUB, RDR, NAT, BINAT, FILTER };

struct table_record {
    unsigned ordinal;   // of the ACL in its own list, from 1
    int sequence;       // of the table within its ACL
    bool time;          // the ACL has a time-period-set
    char letter;
    char name[28];      // "%c%d-%s", cut after 27 characters
    const cfg_list *list;  // null for a time-limited ACL without peers
};

struct iface_entry {
    const cfg_section *section = nullptr;
    int partner = 0;                  // the paired interface's number, or 0
    int aliases = 0;                  // for a pair the sum of both
    std::vector<ip_addr> *networks = nullptr;  // shared by both members of a pair
    std::string *text = nullptr;      // ", a, b" (shared too)
};

struct run {
    gen_context *ctx = nullptr;
    out_file *conf = nullptr;  // pf.conf
    out_file *cfg = nullptr;   // PF.cfg
    std::vector<table_record> records;
    std::vector<int> map;      // one slot per rule peer: a record index or -1
    size_t cursor = 0;
    bool nat_rdr = false;
    std::vector<iface_entry> ifaces;  // numbered from 1; entry 0 unused
    std::vector<std::vector<ip_addr>> nets_store;
    std::vector<std::string> text_store;

    // Whether interface i writes tables and antispoof rules (the higher of a pair).
    bool takes_part(size_t i) const { return static_cast<int>(i) >= ifaces[i].partner; }
};

// The table builders: ACL lists, interface tables, antispoof ACL tables.
void build_pftables_acl(run &r, const cfg_section *first, acl_type type);
void build_antispoof_pftables(run &r);
void gen_antispoof_acl(run &r, const cfg_section *acl, unsigned ordinal, int mode);
// The rule writers.
void gen_pf_rule_set(run &r, const cfg_section *acl, unsigned ordinal, acl_type type);
void gen_peer_list(run &r, const char *word, const cfg_item *peer, int slot, bool ports_allowed);
// The number of map slots the ACLs of a list own.
size_t count_acl_tables(const cfg_section *first);

} // namespace gen::pf
