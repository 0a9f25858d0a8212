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

// A lasting table by node (the host's objects of nodes): open addressing with linear
// probing; an erased entry pulls the entries behind it back, so no tombstones build up
// over a long editing session.
template <typename Value>
class node_table {
 public:
  bool empty() const { return used_ == 0; }
  size_t size() const { return used_; }
  // Null when the node has no entry.
  Value* find(const void* node) {
    if (!used_) return nullptr;
    for (size_t i = slot(node);; i = (i + 1) & mask()) {
      entry& e = slots_[i];
      if (!e.node) return nullptr;
      if (e.node == node) return &e.value;
    }
  }
  // Adds the node's entry or replaces it.
  void set(const void* node, const Value& value) {
    if (Value* v = find(node)) {
      *v = value;
      return;
    }
    if ((used_ + 1) * 2 > slots_.size()) grow();
    place(entry{node, value});
    ++used_;
  }
  void erase(const void* node) {
    if (!used_) return;
    size_t i = slot(node);
    for (;; i = (i + 1) & mask()) {
      if (!slots_[i].node) return;
      if (slots_[i].node == node) break;
    }
    // Entries behind the hole that may not stand beyond it move into it.
    for (size_t j = (i + 1) & mask(); slots_[j].node; j = (j + 1) & mask()) {
      const size_t home = slot(slots_[j].node);
      const bool between = i < j ? (i < home && home <= j) : (i < home || home <= j);
      if (!between) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = entry{};
    --used_;
  }
  // Room for this many entries without growing.
  void reserve(size_t entries) {
    // One step: the sizes between are never filled.
    if (size_t size = slots_for(entries)) rehash(size);
  }
  // The bytes that reserve(entries) allocates; 0 when the table has the room.
  size_t reserve_bytes(size_t entries) const { return slots_for(entries) * sizeof(entry); }

 private:
  struct entry {
    const void* node = nullptr;
    Value value{};
  };
  size_t mask() const { return slots_.size() - 1; }
  // The slots that room for this many entries takes; 0 when there are enough.
  size_t slots_for(size_t entries) const {
    if (entries * 2 <= slots_.size()) return 0;
    size_t size = slots_.empty() ? 1024 : slots_.size();
    while (entries * 2 > size) size *= 2;
    return size;
  }
  size_t slot(const void* node) const {
    return (size_t)(((uint64_t)(uintptr_t)node * 0x9e3779b97f4a7c15ull) >> 32) & mask();
  }
  void place(const entry& e) {
    size_t i = slot(e.node);
    while (slots_[i].node) i = (i + 1) & mask();
    slots_[i] = e;
  }
  void grow() { rehash(slots_.empty() ? 1024 : slots_.size() * 2); }
  void rehash(size_t size) {
    std::vector<entry> old(size);
    old.swap(slots_);
    for (const entry& e : old)
      if (e.node) place(e);
  }
  std::vector<entry> slots_;
  size_t used_ = 0;
};
