// Constraint conditions of the schema: the stored expression text parsed once into a
// tree resolved against the constraint's owner (the section or item it belongs to),
// evaluated with C's integer rules against the owner's structure.
#pragma once

#include <string>

#include "cml/cdf.h"

struct cfg_cond;

// The condition of a constraint record, parsed and resolved once (cached per record);
// null when it does not parse or resolve, with the reason in *error. Needs the
// enumeration root installed and the checks registered.
const cfg_cond *cfg_cond_of(const cdf_node *constraint, std::string *error = nullptr);

// Non-zero when the condition holds for base (a structure of the owner's record).
int cfg_cond_eval(const cfg_cond *cond, void *base);

// The constraint's own code ("CZMR-545-E"), or null for the reader's default.
const char *cfg_constraint_code(const cdf_node *constraint);

// Tests one constraint against base and reports it through cfgerror when it holds.
void cfg_constraint_apply(const cdf_node *constraint, void *base);

// The same for callers that apply a record's constraints again and again: the constraint
// as it is applied, found once (it stays for the run), then run without a look-up.
struct cfg_constraint;
cfg_constraint *cfg_constraint_of(const cdf_node *constraint);
void cfg_constraint_run(cfg_constraint *constraint, void *base);
