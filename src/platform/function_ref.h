// A non-owning reference to a callable: lets the platform layer call back into protocol code
// without allocating and without templates crossing the interface.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace vorlex::platform {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
  FunctionRef(F&& f) noexcept {  // NOLINT(google-explicit-constructor): binds lambdas implicitly
    using Target = std::remove_reference_t<F>;
    if constexpr (std::is_function_v<Target>) {
      function_ = &f;
      call_ = [](const FunctionRef& self, Args... args) -> R {
        return self.function_(std::forward<Args>(args)...);
      };
    } else {
      object_ = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
      call_ = [](const FunctionRef& self, Args... args) -> R {
        return (*static_cast<Target*>(self.object_))(std::forward<Args>(args)...);
      };
    }
  }

  R operator()(Args... args) const { return call_(*this, std::forward<Args>(args)...); }

 private:
  void* object_ = nullptr;
  R (*function_)(Args...) = nullptr;
  R (*call_)(const FunctionRef&, Args...) = nullptr;
};

}  // namespace vorlex::platform
