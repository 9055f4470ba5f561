// Name -> index for the file readers: open addressing with linear probing.
// Cost model: a lookup hashes the word once, then mostly touches one 16-byte
// slot, which holds a name of up to 8 bytes whole (a longer one goes on to a
// compact arena record); against std::unordered_map that spares a node, a
// bucket and a string per name, and the cache misses of reaching them, which
// dominate reading a large file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace qvx::io {

class NameTable {
 public:
  static uint64_t hash(std::string_view s) {
    const char* p = s.data();
    size_t n = s.size();
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xff51afd7ed558ccdull);
    auto mix = [&h](uint64_t w) {
      h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
      h ^= h >> 31;
    };
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      mix(w);
    }
    if (n) {
      uint64_t w = 0;
      std::memcpy(&w, p, n);
      mix(w);
    }
    h ^= h >> 29;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 32);
  }

  size_t size() const { return count_; }

  // The index stored for `key` (whose hash is `h`), or -1.
  int find(std::string_view key, uint64_t h) const {
    if (slots_.empty()) return -1;
    const uint32_t tag = tag_of(h, key.size());
    const uint64_t head = head_of(key);
    for (size_t at = h & mask_;; at = (at + 1) & mask_) {
      const Slot& s = slots_[at];
      if (s.index < 0) return -1;
      if (s.tag == tag && s.head == head && (key.size() <= 8 || matches(s.index, key))) return s.index;
    }
  }
  // Stores key -> index unless the key is there already; returns the index
  // the key has afterwards. Indexes must be added in increasing order from 0.
  int insert(std::string_view key, uint64_t h, int index) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    const uint32_t tag = tag_of(h, key.size());
    const uint64_t head = head_of(key);
    for (size_t at = h & mask_;; at = (at + 1) & mask_) {
      Slot& s = slots_[at];
      if (s.index < 0) {
        s = {head, tag, index};
        add_record(key, uint32_t(h));
        ++count_;
        return index;
      }
      if (s.tag == tag && s.head == head && (key.size() <= 8 || matches(s.index, key))) return s.index;
    }
  }

 private:
  // A slot holds a name's first 8 bytes, so that a name of up to 8 bytes is
  // compared in the slot alone; longer ones go on to their record.
  struct Slot {
    uint64_t head;
    uint32_t tag;  // the hash's high bits, and the length up to 15 in the low 4
    int32_t index;  // -1: empty
  };
  static uint32_t tag_of(uint64_t h, size_t length) {
    return (uint32_t(h >> 32) & ~15u) | uint32_t(length < 15 ? length : 15);
  }
  static uint64_t head_of(std::string_view key) {
    uint64_t head = 0;
    std::memcpy(&head, key.data(), key.size() < 8 ? key.size() : 8);
    return head;
  }
  // Records by index: the low hash half, the length, then the bytes.
  const char* record(int index) const { return arena_.data() + offset_[size_t(index)]; }
  uint32_t field(int index, size_t at) const {
    uint32_t v;
    std::memcpy(&v, record(index) + at, 4);
    return v;
  }
  bool matches(int index, std::string_view key) const {
    return field(index, 4) == key.size() && std::memcmp(record(index) + 8, key.data(), key.size()) == 0;
  }
  void add_record(std::string_view key, uint32_t low) {
    const size_t at = arena_.size();
    offset_.push_back(at);
    arena_.resize(at + 8 + key.size());
    const uint32_t header[2] = {low, uint32_t(key.size())};
    std::memcpy(&arena_[at], header, 8);
    std::memcpy(&arena_[at + 8], key.data(), key.size());
  }
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2, Slot{0, 0, -1});
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.index < 0) continue;
      const uint64_t h = (uint64_t(s.tag) << 32) | field(s.index, 0);
      size_t at = h & mask_;
      while (slots_[at].index >= 0) at = (at + 1) & mask_;
      slots_[at] = s;
    }
  }

  std::vector<Slot> slots_;
  std::vector<char> arena_;
  std::vector<size_t> offset_;
  size_t mask_ = 0, count_ = 0;
};

}  // namespace qvx::io
