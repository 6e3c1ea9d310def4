#pragma once
// A dictionary value of any kind: none, boolean, integer, floating number, text, data, list,
// nested dictionary, date, error, or another object carried as `std::any`. A plain value; a
// `Value` or `Dict` may be read from several threads at once but needs outside synchronization
// while it is being changed.
//
// Kinds are kept apart: `is_int()` is true only for integers; `is_number()` for integers,
// floating numbers and booleans. The `as_…` accessors give none for any other kind.

#include <any>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <plat/base/data.h>
#include <plat/base/date.h>
#include <plat/base/error.h>

namespace plat::base {

class Value;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value>;

class Value {
 public:
  enum class Kind { null, boolean, integer, floating, string, data, array, dict, date, error, object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Value(T i) : v_(static_cast<int64_t>(i)) {}
  template <std::floating_point T>
  Value(T d) : v_(static_cast<double>(d)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(Data d) : v_(std::move(d)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Dict d) : v_(std::move(d)) {}
  Value(base::Date d) : v_(d) {}
  Value(Error e) : v_(std::move(e)) {}
  // Any other object (a platform object in a user-info dictionary, for example).
  static Value object(std::any o);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::null; }
  bool is_bool() const { return kind() == Kind::boolean; }
  bool is_int() const { return kind() == Kind::integer; }
  bool is_double() const { return kind() == Kind::floating; }
  bool is_number() const { return is_int() || is_double() || is_bool(); }
  bool is_string() const { return kind() == Kind::string; }
  bool is_data() const { return kind() == Kind::data; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_dict() const { return kind() == Kind::dict; }
  bool is_date() const { return kind() == Kind::date; }
  bool is_error() const { return kind() == Kind::error; }
  bool is_object() const { return kind() == Kind::object; }

  std::optional<bool> as_bool() const;
  std::optional<int64_t> as_int() const;
  // Any number: integers and booleans convert.
  std::optional<double> as_double() const;
  std::optional<std::string> as_string() const;
  std::optional<Data> as_data() const;
  std::optional<Array> as_array() const;
  std::optional<Dict> as_dict() const;
  std::optional<base::Date> as_date() const;
  std::optional<Error> as_error() const;
  // The carried object when it holds a T.
  template <typename T>
  std::optional<T> as_object() const {
    if (const auto* a = std::get_if<std::any>(&v_)) {
      if (const T* t = std::any_cast<T>(a)) return *t;
    }
    return std::nullopt;
  }

  // Pointers into the value, for reading nested containers without copying; null for other kinds.
  const std::string* string_if() const { return std::get_if<std::string>(&v_); }
  const Array* array_if() const { return std::get_if<Array>(&v_); }
  const Dict* dict_if() const { return std::get_if<Dict>(&v_); }

  // Same kind and equal content. Objects compare equal only when both are empty.
  bool operator==(const Value& other) const;

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, Data, Array, Dict, base::Date,
               Error, std::any>
      v_;
};

// The entry under `key`, none when missing.
std::optional<Value> lookup(const Dict& dict, std::string_view key);

}  // namespace plat::base
