// Helpers shared by the reading loop and the value conversion.
#pragma once

#include "cfg/readcfg.h"
#include "runtime/log.h"

// Reports a fault of the input at the current atom and counts it.
#define CFGR_FAULT(form, ...)                                                                   \
    do {                                                                                        \
        logmsg(0, form, print_parser_pos, &cfg_parser.tokpos __VA_OPT__(, ) __VA_ARGS__);        \
        ++cfg_errors;                                                                           \
    } while (0)

// ';', '}' or the end of input.
bool cfg_atom_ends_statement();
// A word, or what the lexer calls a string only for its length.
bool cfg_atom_is_name();
// Skips the rest of the statement: ';' at depth 0 is consumed, '}' at depth 0 is not.
void cfg_skip_rest();
