/*
 * Keeps a language's texts as views, each a 32-bit offset and length, into one run of code units:
 * the shared units first, then an owned block that set appends to. Each stored text is followed by
 * a zero unit. data_ caches where the non-empty texts lie back to back as one zero-ended block
 * closed by an extra zero. set clears that cache, and stringData works the span out again when it
 * is absent.
 */
#include "resources/strings/language_texts.h"

#include <fmt/format.h>

#include <functional>
#include <limits>

#include "core/common/error.h"
#include "resources/strings/strings_format.h"

namespace kv {

namespace {

// Views hold 32-bit offsets and lengths.
constexpr size_t kMaxBlockUnits = std::numeric_limits<uint32_t>::max();

}  // namespace

LanguageTexts::LanguageTexts(const std::vector<std::u16string>& texts) : views_(texts.size()) {
  size_t units = 0;
  // Reserves each non-empty text plus one zero unit: "ab", "", "c" need 3 + 0 + 2 = 5.
  for (const std::u16string& t : texts) units += t.empty() ? 0 : t.size() + 1;
  own_.reserve(units);
  for (size_t k = 0; k < texts.size(); ++k) set(k, texts[k]);
  findStringData();
}

LanguageTexts::LanguageTexts(std::shared_ptr<const void> owner, std::u16string_view shared, Block own, size_t count)
    : owner_(std::move(owner)), shared_(shared.data()), sharedSize_(shared.size()), own_(std::move(own)),
      views_(count) {
  if (unitCount() > kMaxBlockUnits) {
    throw Error(ErrorKind::Internal, kStringsError, fmt::format("texts over {} code units", unitCount()));
  }
}

void LanguageTexts::set(size_t k, std::u16string_view text) {
  View& view = views_.at(k);
  data_.reset();
  if (text.empty()) {
    view = {};
    return;
  }
  const size_t at = own_.size();
  // Written as a subtraction to avoid overflow; the >= leaves room for the zero unit.
  if (text.size() >= kMaxBlockUnits - unitCount()) {
    throw Error(ErrorKind::Refused, kStringsError,
                fmt::format("string {}: the texts of its language would pass {} code units", k + 1, kMaxBlockUnits));
  }
  // The text may be one of these texts: find it again after the owned units grow.
  const char16_t* source = text.data();
  // std::less orders even unrelated pointers. A text inside the owned block is found again by its
  // index, because resize may move the block.
  const bool owned = std::greater_equal<>()(source, own_.data()) && std::less<>()(source, own_.data() + at);
  const size_t from = owned ? size_t(source - own_.data()) : 0;
  own_.resize(at + text.size() + 1);
  if (owned) source = own_.data() + from;
  std::copy_n(source, text.size(), own_.data() + at);
  own_.back() = u'\0';
  // Owned units are numbered after the shared ones.
  view = {uint32_t(sharedSize_ + at), uint32_t(text.size())};
}

void LanguageTexts::refuseView(size_t k, size_t offset, size_t length) const {
  throw Error(ErrorKind::Internal, kStringsError,
              fmt::format("string {} of {}: {} code units at {} lie outside the {} shared and {} owned ones", k + 1,
                          views_.size(), length, offset, sharedSize_, own_.size()));
}

bool LanguageTexts::allEmpty() const {
  for (const View& v : views_) {
    if (v.length != 0) return false;
  }
  return true;
}

std::optional<LanguageTexts::View> LanguageTexts::locateStringData() const {
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  size_t start = kNone;
  size_t next = 0;  // where the next text must start: after the zero unit of the one before
  size_t end = 0;   // of the shared or the owned units, whichever the run lies in
  for (const View& v : views_) {
    if (v.length == 0) continue;
    if (start == kNone) {
      start = next = v.offset;
      // A run may not cross from the shared units into the owned ones.
      end = start < sharedSize_ ? sharedSize_ : unitCount();
    }
    const size_t zero = size_t(v.offset) + v.length;
    // Shared units "ab", 0, "c", 0, 0 with views (0,2) and (3,1) have zeros at 2 and 4, and next
    // ends at 5, whose zero closes the data as View{0, 6}.
    if (v.offset != next || zero >= end || *units(zero) != 0) return std::nullopt;
    next = zero + 1;
  }
  if (start == kNone) return View{};  // no text: the data is one zero unit
  if (next >= end || *units(next) != 0) return std::nullopt;
  return View{uint32_t(start), uint32_t(next + 1 - start)};
}

void LanguageTexts::findStringData() { data_ = locateStringData(); }

std::optional<std::u16string_view> LanguageTexts::stringData() const {
  static constexpr char16_t kEmptyData[1] = {0};
  const std::optional<View> data = data_ ? data_ : locateStringData();
  if (!data) return std::nullopt;
  // With no texts, the data is a single zero unit taken from a static buffer.
  if (data->length == 0) return std::u16string_view(kEmptyData, 1);
  return std::u16string_view(units(data->offset), data->length);
}

bool LanguageTexts::operator==(const LanguageTexts& other) const {
  if (size() != other.size()) return false;
  for (size_t k = 0; k < size(); ++k) {
    if ((*this)[k] != other[k]) return false;
  }
  return true;
}

}  // namespace kv
