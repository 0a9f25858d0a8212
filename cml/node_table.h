// A table by node for what one pass over a still tree keeps (an expansion, a hold of ids):
// open addressing, and a new round frees every entry at once, without touching them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Value>
class node_round_table {
 public:
  // Every entry kept so far becomes a free slot.
  void next_round() {
    if (slots_.empty()) slots_.assign(1024, entry{});
    if (!++round_) {
      slots_.assign(slots_.size(), entry{});
      round_ = 1;
    }
    used_ = 0;
  }
  // Null when the node has no entry this round.
  const Value* find(const void* node) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = slot(node);; i = (i + 1) & (slots_.size() - 1)) {
      const entry& e = slots_[i];
      if (e.round != round_) return nullptr;
      if (e.node == node) return &e.value;
    }
  }
  // For a node without an entry this round; call after a first next_round().
  void add(const void* node, const Value& value) {
    if ((used_ + 1) * 2 > slots_.size()) {
      std::vector<entry> old(slots_.size() * 2, entry{});
      old.swap(slots_);
      for (const entry& e : old)
        if (e.round == round_) place(e);
    }
    place(entry{node, round_, value});
    ++used_;
  }

 private:
  struct entry {
    const void* node;
    unsigned round;
    Value value;
  };
  size_t slot(const void* node) const {
    return (size_t)(((uint64_t)(uintptr_t)node * 0x9e3779b97f4a7c15ull) >> 32) & (slots_.size() - 1);
  }
  void place(const entry& e) {
    size_t i = slot(e.node);
    while (slots_[i].round == round_) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = e;
  }
  std::vector<entry> slots_;
  size_t used_ = 0;
  unsigned round_ = 0;
};
