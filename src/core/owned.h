#pragma once
// The one ownership idiom of the back end.
//  - GLib and GObject values: g_autoptr(Type) / g_autofree on every local, g_steal_pointer to
//    hand one on. Types whose library declares no cleanup function get one where they are used
//    (G_DEFINE_AUTOPTR_CLEANUP_FUNC), next to the code that needs it.
//  - Everything else (X displays, directory streams, file descriptors, curl handles):
//    nw::UniqueHandle with the library's own release function.
#include <unistd.h>

#include <type_traits>
#include <utility>

namespace nw {

// Owns one C resource of type T that `Release` frees; `Invalid` marks "owns nothing".
template <class T, auto Release, T Invalid = T{}>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(T value) : value_(value) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  T get() const { return value_; }
  T operator->() const requires std::is_pointer_v<T> { return value_; }
  explicit operator bool() const { return value_ != Invalid; }
  T release() { return std::exchange(value_, Invalid); }
  void reset(T value = Invalid) {
    if (value_ != Invalid) Release(value_);
    value_ = value;
  }

 private:
  T value_ = Invalid;
};

using UniqueFd = UniqueHandle<int, ::close, -1>;

}  // namespace nw
