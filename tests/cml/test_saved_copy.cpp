#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "cml/llcfg.h"
#include "cml/parser.h"
#include "cml/printer.h"
#include "runtime/log.h"
#include "runtime/logcapture.h"
#include "tests/cml/fixture.h"

using fixture::read_file;

namespace {

// Enough systems that a save takes a while.
std::string many_systems() {
  std::string text = "set mode = a;\n";
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i);
    const std::string net = std::to_string(i / 200) + "." + std::to_string(i % 200);
    text += "system gw" + n + " {\n  hostname gw" + n + ";\n  interface inside {\n    ipv4 [10." + net +
            ".0/24];\n    mtu 1500;\n  }\n  switch $mode {\n    case a {\n      hostname x" + n +
            ";\n    }\n  }\n}\n";
  }
  return text + "hidden options {\n  level 5;\n}\n";
}

std::vector<std::string> heads() {
  std::vector<std::string> all;
  for (cml_node* n = cml_tree.son; n; n = n->next)
    for (cml_node* s = n; s; s = s->son) all.push_back(cml_subtree_text(current_pool, s));
  return all;
}

}  // namespace

// The editor saves its reference copy on another thread while it prints the heads of the
// items it makes: the copy holds what a save on this thread writes, the heads are as
// they were, and the copy's messages reach the log only when this thread hands them on.
TEST(SavedCopy, SavedOnAnotherThreadWhileHeadsArePrinted) {
  fixture::start();
  const std::string path = fixture::write_file("many.cml", many_systems());
  ASSERT_EQ(load_file(path.c_str(), nullptr), 0) << fixture::log_capture::all();
  const std::string here = fixture::temp_dir() + "/here.cml";
  ASSERT_EQ(save_cml(here.c_str(), SAVE_KEEP_HEADER | SAVE_SCRATCH), 0);
  const std::vector<std::string> before = heads();
  cml.modified = 1;

  struct copy {
    std::string file;
    int result = -1;
    ::log_capture messages{};
  } copies[2] = {copy{fixture::temp_dir() + "/there.cml"}, copy{fixture::temp_dir() + "/no/such/dir/copy.cml"}};
  fixture::log_capture::clear();
  std::vector<std::thread> savers;
  for (auto& copy : copies)
    savers.emplace_back([&copy] {
      log_capture_begin(&copy.messages);
      copy.result = llcfg.saveCopy(copy.file.c_str(), SAVE_SCRATCH);
      log_capture_end();
    });
  std::vector<std::string> during;
  for (int round = 0; round < 20; ++round) during = heads();
  for (std::thread& saver : savers) saver.join();

  EXPECT_EQ(during, before);
  EXPECT_EQ(copies[0].result, 0);
  EXPECT_EQ(read_file(copies[0].file), read_file(here));
  EXPECT_EQ(copies[1].result, -1);
  EXPECT_EQ(cml.modified, 1);
  EXPECT_FALSE(fixture::log_capture::has("CMLS-715-N")) << fixture::log_capture::all();
  EXPECT_FALSE(fixture::log_capture::has("CMLS-110-E")) << fixture::log_capture::all();
  log_replay(copies[0].messages);
  log_replay(copies[1].messages);
  EXPECT_EQ(fixture::log_capture::count("CMLS-715-N"), 1) << fixture::log_capture::all();
  EXPECT_EQ(fixture::log_capture::count("CMLS-110-E"), 1) << fixture::log_capture::all();
}
