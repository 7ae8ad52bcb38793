// Small COM helpers for the WebView2 host and its tests: an owning interface
// pointer, handler objects made from lambdas, and the string conventions of
// the WebView2 interfaces (returned strings are CoTaskMemAlloc'd).
#pragma once

#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace orv::platform::webview2 {

// Holds one reference of a COM object.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already owns (an out parameter's value).
  static ComRef adopt(T* raw) {
    ComRef ref;
    ref.ptr_ = raw;
    return ref;
  }
  // Adds a reference of its own.
  static ComRef share(T* raw) {
    if (raw) raw->AddRef();
    return adopt(raw);
  }
  ComRef(const ComRef& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~ComRef() { reset(); }

  void reset() {
    if (auto* old = std::exchange(ptr_, nullptr)) old->Release();
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // For out parameters: releases what is held first.
  T** put() {
    reset();
    return &ptr_;
  }

 private:
  T* ptr_ = nullptr;
};

// Reference counting and QueryInterface for an object of the one interface
// `Interface` (and IUnknown). Created with one reference; the last Release
// deletes it.
template <class Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const GUID& iid) : iid_(iid) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  GUID iid_;
  std::atomic<ULONG> references_{1};
};

// A COM object implementing the one-method handler interface `Interface`
// (whose Invoke takes Args...) by calling `fn`. Created with one reference.
template <class Interface, class... Args>
class Handler final : public ComObject<Interface> {
 public:
  using Fn = std::function<HRESULT(Args...)>;
  static Interface* make(const GUID& iid, Fn fn) { return new Handler(iid, std::move(fn)); }

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_ ? fn_(args...) : S_OK; }

 private:
  Handler(const GUID& iid, Fn fn) : ComObject<Interface>(iid), fn_(std::move(fn)) {}
  ~Handler() override = default;
  Fn fn_;
};

// A string the callee allocated with CoTaskMemAlloc, as UTF-16; freed here.
inline std::wstring take_co_string(LPWSTR text) {
  std::wstring value = text ? std::wstring(text) : std::wstring();
  if (text) ::CoTaskMemFree(text);
  return value;
}

// A copy for an out parameter the caller frees with CoTaskMemFree.
inline LPWSTR co_string(std::wstring_view text) {
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  return copy;
}

}  // namespace orv::platform::webview2

#pragma GCC diagnostic pop
