/*
 * Typed accessors over Value's variant: each returns the stored alternative, or nullopt when
 * another kind is held, except as_double, which also widens integers and booleans. Equality first
 * compares which alternative is held, then the values; held std::any objects compare equal only
 * when both are empty.
 */
#include <plat/base/value.h>

namespace plat::base {

namespace {

template <typename T, typename V>
std::optional<T> get_opt(const V& v) {
  // get_if gives null for any other alternative, so a mismatch yields nullopt rather than
  // throwing.
  if (const T* t = std::get_if<T>(&v)) return *t;
  return std::nullopt;
}

}  // namespace

Value Value::object(std::any o) {
  Value v;
  v.v_ = std::move(o);
  return v;
}

std::optional<bool> Value::as_bool() const { return get_opt<bool>(v_); }
std::optional<int64_t> Value::as_int() const { return get_opt<int64_t>(v_); }

std::optional<double> Value::as_double() const {
  switch (kind()) {
    case Kind::floating: return std::get<double>(v_);
    case Kind::integer: return static_cast<double>(std::get<int64_t>(v_));
    // true reads as 1.0 and false as 0.0.
    case Kind::boolean: return std::get<bool>(v_) ? 1.0 : 0.0;
    default: return std::nullopt;
  }
}

std::optional<std::string> Value::as_string() const { return get_opt<std::string>(v_); }
std::optional<Data> Value::as_data() const { return get_opt<Data>(v_); }
std::optional<Array> Value::as_array() const { return get_opt<Array>(v_); }
std::optional<Dict> Value::as_dict() const { return get_opt<Dict>(v_); }
std::optional<base::Date> Value::as_date() const { return get_opt<base::Date>(v_); }
std::optional<Error> Value::as_error() const { return get_opt<Error>(v_); }

bool Value::operator==(const Value& other) const {
  if (v_.index() != other.v_.index()) return false;
  // Two non-empty objects never compare equal, even when they hold the same thing, since std::any
  // offers no comparison.
  if (const auto* a = std::get_if<std::any>(&v_)) {
    return !a->has_value() && !std::get<std::any>(other.v_).has_value();
  }
  return std::visit(
      [&other](const auto& mine) {
        using T = std::decay_t<decltype(mine)>;
        if constexpr (std::is_same_v<T, std::any>) {
          return false;
        } else {
          return mine == std::get<T>(other.v_);
        }
      },
      v_);
}

std::optional<Value> lookup(const Dict& dict, std::string_view key) {
  // The key is copied into a std::string for the map lookup.
  auto it = dict.find(std::string(key));
  if (it == dict.end()) return std::nullopt;
  return it->second;
}

}  // namespace plat::base
