/*
 * Builds the attribute and parameter arrays from the public header's macro tables and answers name
 * lookups against them. Each lookup builds its hash index from a table on first call, as a
 * function-local static whose initialisation C++ makes thread-safe. Exact lookups use names as
 * given. The loose lookup applies the same key folding to stored names and to the query, so
 * "Foo_Bar" and "foo/bar" both become "foo/bar".
 */
#include "core/tables.hpp"

#include <cctype>
#include <string>
#include <unordered_map>

namespace qvx {

const AttributeInfo kAttributes[kNumAttributes] = {
#define QVX_ATTRIBUTE_ROW(name, type, kind, writable, data, desc) \
  {name, QVX_TYPE_##type, QVX_KIND_##kind, (writable) != 0, data},
    QVX_ATTRIBUTE_TABLE(QVX_ATTRIBUTE_ROW)
#undef QVX_ATTRIBUTE_ROW
};

const ParameterInfo kParameters[kNumParameters] = {
#define QVX_PARAMETER_ROW(name, type, def, min, max, desc) \
  {name, std::string_view(#type) == "INT", double(def), double(min), double(max)},
    QVX_PARAMETER_TABLE(QVX_PARAMETER_ROW)
#undef QVX_PARAMETER_ROW
};

namespace {

template <class Info, int N, class KeyOf>
std::unordered_map<std::string, int> build_index(const Info (&table)[N], KeyOf key_of) {
  std::unordered_map<std::string, int> index;
  index.reserve(N);
  // emplace keeps the first index when two names give the same key, so under loose folding the
  // earlier table entry wins.
  for (int i = 0; i < N; ++i) index.emplace(key_of(table[i].name), i);
  return index;
}

std::string exact_key(std::string_view name) { return std::string(name); }

std::string loose_key(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = c == '_' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

int lookup(const std::unordered_map<std::string, int>& index, const std::string& key) {
  auto it = index.find(key);
  return it == index.end() ? -1 : it->second;
}

}  // namespace

int find_attribute(std::string_view name) {
  static const auto index = build_index(kAttributes, exact_key);
  return lookup(index, exact_key(name));
}

int find_parameter(std::string_view name) {
  static const auto index = build_index(kParameters, exact_key);
  return lookup(index, exact_key(name));
}

int find_parameter_loose(std::string_view name) {
  static const auto index = build_index(kParameters, loose_key);
  return lookup(index, loose_key(name));
}

}  // namespace qvx
