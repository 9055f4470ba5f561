// Name -> index for the file readers: open addressing with linear probing.
// Cost model: a lookup hashes the word once, then mostly touches one 16-byte
// slot, which holds a name of up to 8 bytes whole (a longer one goes on to a
// compact arena record); against std::unordered_map that spares a node, a
// bucket and a string per name, and the cache misses of reaching them, which
// dominate reading a large file. Callers pass the hash, so that they may
// compute it (and prefetch the slot) ahead of the lookup.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace qvx::io {

class NameTable {
 public:
  // Up to 8 bytes from p as the low bytes of a word, the rest zero; in
  // fixed-size loads, not a memcpy call of variable length, and never past
  // the n bytes.
  static uint64_t load_short(const char* p, size_t n) {
    uint64_t w = 0;
    size_t at = 0;
    if (n >= 4) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      w = v;
      at = 4;
    }
    if (n - at >= 2) {
      uint16_t v;
      std::memcpy(&v, p + at, 2);
      w |= uint64_t(v) << (8 * at);
      at += 2;
    }
    if (n > at) w |= uint64_t(static_cast<unsigned char>(p[at])) << (8 * at);
    return w;
  }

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
    if (n) mix(load_short(p, n));
    h ^= h >> 29;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 32;
    return h ? h : 1;  // never 0, which callers may keep for "not made yet"
  }

  size_t size() const { return count_; }

  // Room for `names` names without growing.
  void reserve(size_t names) {
    size_t capacity = 16;
    while (capacity * 3 < names * 4) capacity *= 2;
    while (slots_.size() < capacity) grow();
  }

  // Has the slot a lookup of hash `h` starts at fetched into the cache.
  void prefetch(uint64_t h) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[h & mask_]);
  }

  // The index stored for `key` (whose hash is `h`), or -1.
  int find(std::string_view key, uint64_t h) const {
    if (slots_.empty()) return -1;
    const uint32_t tag = tag_of(h, key.size());
    const bool inline_name = key.size() <= 8;
    const uint64_t head = inline_name ? head_of(key) : 0;
    for (size_t at = h & mask_;; at = (at + 1) & mask_) {
      const Slot& s = slots_[at];
      if (s.index < 0) return -1;
      if (s.tag == tag && (inline_name ? s.head == head : matches(s.head, key))) return s.index;
    }
  }
  // Stores key -> index unless the key is there already; returns the index
  // the key has afterwards.
  int insert(std::string_view key, uint64_t h, int index) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    const uint32_t tag = tag_of(h, key.size());
    const bool inline_name = key.size() <= 8;
    const uint64_t head = inline_name ? head_of(key) : 0;
    for (size_t at = h & mask_;; at = (at + 1) & mask_) {
      Slot& s = slots_[at];
      if (s.index < 0) {
        s = {inline_name ? head : add_record(key), tag, index};
        ++count_;
        return index;
      }
      if (s.tag == tag && (inline_name ? s.head == head : matches(s.head, key))) return s.index;
    }
  }

 private:
  // A name of up to 8 bytes is held in its slot and compared there; a
  // longer one goes to the arena, where `head` finds it (length, bytes).
  struct Slot {
    uint64_t head;
    uint32_t tag;   // the hash's high bits, and the length up to 15 in the low 4
    int32_t index;  // -1: empty
  };
  static uint32_t tag_of(uint64_t h, size_t length) {
    return (uint32_t(h >> 32) & ~15u) | uint32_t(length < 15 ? length : 15);
  }
  static uint64_t head_of(std::string_view key) {
    if (key.size() == 8) {
      uint64_t head;
      std::memcpy(&head, key.data(), 8);
      return head;
    }
    return load_short(key.data(), key.size());
  }
  std::string_view name_at(uint64_t offset) const {
    uint32_t length;
    std::memcpy(&length, arena_.data() + offset, 4);
    return std::string_view(arena_.data() + offset + 4, length);
  }
  bool matches(uint64_t offset, std::string_view key) const { return name_at(offset) == key; }
  uint64_t add_record(std::string_view key) {
    const size_t at = arena_.size();
    arena_.resize(at + 4 + key.size());
    const uint32_t length = uint32_t(key.size());
    std::memcpy(&arena_[at], &length, 4);
    std::memcpy(&arena_[at + 4], key.data(), key.size());
    return at;
  }
  // The slots are placed again by their names' hashes, made anew: the
  // table doubles log(n) times in all, so each name is hashed about twice.
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2, Slot{0, 0, -1});
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.index < 0) continue;
      const size_t length = s.tag & 15u;
      const uint64_t h = length <= 8 ? hash(std::string_view(reinterpret_cast<const char*>(&s.head), length))
                                     : hash(name_at(s.head));
      size_t at = h & mask_;
      while (slots_[at].index >= 0) at = (at + 1) & mask_;
      slots_[at] = s;
    }
  }

  std::vector<Slot> slots_;
  std::vector<char> arena_;
  size_t mask_ = 0, count_ = 0;
};

}  // namespace qvx::io
