#pragma once

// The texts of one language of a string table, held as views into code units
// that are shared with the file they were read from or owned.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

// An allocator whose resize() leaves new elements uninitialised, for a
// buffer that is read into straight away.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The S texts of one language. Every text is a view (offset, length) into
// code units that are either shared, held by someone else and kept alive
// through `owner` (the string data of the strings.bin the texts were read
// from, where it lies whole), or owned by the texts themselves (texts set
// later, each with a zero unit after it, and copies of what could not be
// shared). A save hands on string data that lies in one run as it is instead
// of text by text.
class LanguageTexts {
 public:
  using Block = std::vector<char16_t, UninitialisedAllocator<char16_t>>;

  LanguageTexts() = default;
  // `count` empty texts.
  explicit LanguageTexts(size_t count) : views_(count) {}
  explicit LanguageTexts(const std::vector<std::u16string>& texts);
  // `count` empty texts over the code units `shared` (kept alive by `owner`)
  // followed by `own`, which setView then places texts in: units
  // [0, shared.size()) are the shared ones, the owned ones follow.
  LanguageTexts(std::shared_ptr<const void> owner, std::u16string_view shared, Block own, size_t count);

  size_t size() const { return views_.size(); }
  // Text k (0-based); valid until the texts change.
  std::u16string_view operator[](size_t k) const {
    const View v = views_[k];
    return std::u16string_view(units(v.offset), v.length);
  }
  // Sets text k. Refuses with kStringsError texts that would pass 4 Gi code
  // units.
  void set(size_t k, std::u16string_view text);
  // Makes text k the `length` code units at `offset` of the units; refuses a
  // range outside the shared or the owned units (an internal fault).
  void setView(size_t k, size_t offset, size_t length) {
    const size_t end = offset < sharedSize_ ? sharedSize_ : sharedSize_ + own_.size();
    if (offset > end || length > end - offset || k >= views_.size()) refuseView(k, offset, length);
    views_[k] = {uint32_t(offset), uint32_t(length)};
    data_.reset();
  }
  // Keeps the first `count` texts and adds empty ones up to it.
  void resize(size_t count) {
    views_.resize(count);
    data_.reset();
  }
  bool allEmpty() const;
  // All the units: [0, sharedUnits()) shared, then the owned ones.
  size_t sharedUnits() const { return sharedSize_; }
  size_t unitCount() const { return sharedSize_ + own_.size(); }
  const char16_t* units(size_t offset) const {
    return offset < sharedSize_ ? shared_ + offset : own_.data() + (offset - sharedSize_);
  }

  // The string data of a strings.bin for these texts (every non-empty text in
  // order with a zero unit after it, then one more zero unit) when it lies in
  // the units as one run, as it does after reading a file or setting the
  // texts in order; nothing otherwise.
  std::optional<std::u16string_view> stringData() const;
  // Looks for the string data now, so that stringData() answers without
  // looking at the units again until the texts change.
  void findStringData();

  // Text by text, wherever the texts lie.
  bool operator==(const LanguageTexts& other) const;

 private:
  struct View {
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  [[noreturn]] void refuseView(size_t k, size_t offset, size_t length) const;
  std::optional<View> locateStringData() const;

  std::shared_ptr<const void> owner_;  // keeps shared_ alive
  const char16_t* shared_ = nullptr;
  size_t sharedSize_ = 0;
  Block own_;
  std::vector<View> views_;
  std::optional<View> data_;  // where findStringData() found the string data
};

}  // namespace kv
