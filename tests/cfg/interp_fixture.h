// Set-up of the interpreter tests: schemas read from text or from cfg/schema with the
// schema text reader, bound to the interpreter, and texts read into their structures.
#pragma once

#include <string>

#include "cfg/interp.h"
#include "tests/cfg/toy.h"

class InterpTest : public CfgTest {
protected:
    // Reads a schema text and binds it; returns the schema errors.
    int schema(const std::string &text);
    // Installs the compiled schema as the program does.
    int authored_schema();
    // A record by path below the configuration root.
    const cdf_node *rec(const char *path);
    // The ntp section wherever the schema puts it.
    const cdf_node *ntp();
    // A fresh root structure of rec with the body read into it.
    cfg_section *read_root(const cdf_node *rec, const std::string &body);
    int errors = 0;
    // Fault lines that contain text.
    int faults_with(const std::string &text) const;
};
