// The mail transfer agents, the anti-virus daemon and the URL-categorisation daemon.
#pragma once

#include "gen/gen.h"

struct cfg_section;

// One instance: the local mailer (forwarder none) or a forwarder's agent. 0 when the
// agent is absent or every file was written.
int gen_postfix(gen_context *ctx, const char *name, const cfg_section *agent, const cfg_section *forwarder);
// The local mailer, then every forwarder in order.
int gen_mail_agents(gen_context *ctx);

int gen_clamd(gen_context *ctx);
int gen_svcatd(gen_context *ctx);

// The host of the ClamAV signature mirror on the DatabaseMirror line.
const char *gen_clamav_mirror();
void gen_set_clamav_mirror(const char *host);
