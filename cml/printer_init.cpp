// The printer's start-up, kept apart from the printer so that starting the engine
// needs nothing of the parser or the flat reader.
#include "cml/printer.h"

char cml_cfgdir[CFG_NAME_SIZE];
recycle_list cml_buffer_items;
recycle_list cml_node_items;

namespace {

bool show_ready;

void share_deplists(cdf_node* r) {
  for (cdf_node* c = r->son; c; c = c->next) {
    if (!c->deplist && c->proto && c->proto->deplist) c->deplist = c->proto->deplist;
    share_deplists(c);
  }
}

}  // namespace

void init_cml_show() {
  if (show_ready) return;
  show_ready = true;
  recycle_init(&cml_node_items, "node list items", current_pool, 2 * sizeof(void*));
  recycle_init(&cml_buffer_items, "buffer list items", current_pool, sizeof(cml_output_buffer));
}

void init_printer() {
  init_cml_show();
  if (cdf_node* system = find_cdf(&cdf_cml_root, "system")) {
    for (cdf_node* s = system->son; s; s = s->next)
      if (s->type == cdf_sect) build_depend_list(s);
    share_deplists(&cdf_cml_root);
    share_deplists(&cdf_proto_root);
  }
}
