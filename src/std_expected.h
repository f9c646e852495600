// SPDX-License-Identifier: GPL-3.0-or-later
// std::expected for every compiler we build with. GCC 12 has it; Clang before 16 cannot compile
// libstdc++'s version (it needs conditionally trivial destructors), and the fuzzing build uses
// Clang 14. There this header supplies the part of the interface the program uses, with the same
// meaning, in namespace std so that the code reads the same everywhere.
#pragma once

#include <version>

#if defined(__cpp_lib_expected)
#include <expected>
#else

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

// Wraps an error so that expected's constructors can tell it apart from a value. The deduction
// guide below lets std::unexpected(text) deduce E from its argument.
template <class E>
class unexpected {
 public:
  constexpr explicit unexpected(const E& e) : error_(e) {}
  constexpr explicit unexpected(E&& e) : error_(std::move(e)) {}
  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  // The rvalue overload moves the error out; expected's constructor from unexpected&& relies on
  // it.
  constexpr E&& error() && noexcept { return std::move(error_); }

 private:
  E error_;
};
template <class E>
unexpected(E) -> unexpected<E>;

// Thrown by value() when there is no value. It carries no copy of the error, only a fixed what()
// text.
template <class E>
class bad_expected_access : public exception {
 public:
  const char* what() const noexcept override { return "bad expected access"; }
};

// Holds either the value (variant index 0) or the error (index 1). has_value() reads that index.
template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  constexpr expected() requires is_default_constructible_v<T> : v_(in_place_index<0>) {}
  // Excluding expected itself and in_place_t keeps copies and moves on the implicit constructors.
  // Any U that T can be built from is accepted, so a string literal can initialise an expected
  // whose T is std::string.
  template <class U = T>
  requires(!is_same_v<remove_cvref_t<U>, expected> && !is_same_v<remove_cvref_t<U>, in_place_t> &&
           is_constructible_v<T, U>) constexpr expected(U&& value)
      : v_(in_place_index<0>, std::forward<U>(value)) {}
  // G only needs to convert to E, so unexpected<const char*> can build an expected whose E is
  // std::string.
  template <class G>
  constexpr expected(const unexpected<G>& e) : v_(in_place_index<1>, e.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& e) : v_(in_place_index<1>, std::move(e).error()) {}

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // These accessors are unchecked: call them only when has_value() is true.
  constexpr T& operator*() & { return *std::get_if<0>(&v_); }
  constexpr const T& operator*() const& { return *std::get_if<0>(&v_); }
  constexpr T&& operator*() && { return std::move(*std::get_if<0>(&v_)); }
  constexpr T* operator->() { return std::get_if<0>(&v_); }
  constexpr const T* operator->() const { return std::get_if<0>(&v_); }
  // The comma expression runs checked() first, which throws on an error, and then returns the
  // value.
  constexpr T& value() & { return checked(), *std::get_if<0>(&v_); }
  constexpr const T& value() const& { return checked(), *std::get_if<0>(&v_); }
  constexpr T&& value() && { return checked(), std::move(*std::get_if<0>(&v_)); }
  // Unchecked as well: call it only when has_value() is false.
  constexpr E& error() & { return *std::get_if<1>(&v_); }
  constexpr const E& error() const& { return *std::get_if<1>(&v_); }
  constexpr E&& error() && { return std::move(*std::get_if<1>(&v_)); }
  template <class U>
  constexpr T value_or(U&& other) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(other));
  }
  template <class U>
  constexpr T value_or(U&& other) && {
    return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(other));
  }

 private:
  constexpr void checked() const {
    if (!has_value()) throw bad_expected_access<E>();
  }
  variant<T, E> v_;
};

// With no value to hold, it keeps an optional error and a failed_ flag. A default-constructed one
// counts as success.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr expected() noexcept = default;
  template <class G>
  constexpr expected(const unexpected<G>& e) : error_(in_place, e.error()), failed_(true) {}
  template <class G>
  constexpr expected(unexpected<G>&& e) : error_(in_place, std::move(e).error()), failed_(true) {}

  constexpr bool has_value() const noexcept { return !failed_; }
  constexpr explicit operator bool() const noexcept { return !failed_; }
  // Does nothing. value() only throws when failed_ is set.
  constexpr void operator*() const noexcept {}
  constexpr void value() const {
    if (failed_) throw bad_expected_access<E>();
  }
  constexpr E& error() & { return *error_; }
  constexpr const E& error() const& { return *error_; }
  constexpr E&& error() && { return std::move(*error_); }

 private:
  optional<E> error_;
  bool failed_ = false;
};

}  // namespace std

#endif
