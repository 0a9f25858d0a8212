// Which atoms may stand as an element value.
#pragma once

#include "cml/lexer.h"

inline bool cml_value_atom(int atom) {
  switch (atom) {
    case ATOM_EMPTY:
    case ATOM_STAR:
    case ATOM_WORD:
    case ATOM_INT:
    case ATOM_ADDR:
    case ATOM_NET:
    case ATOM_STRING:
    case ATOM_REGEXP:
    case ATOM_FRACT:
    case ATOM_DOLLAR:
    case ATOM_CARET:
    case ATOM_LBRACE:
    case ATOM_LT: return true;
    default: return false;
  }
}
