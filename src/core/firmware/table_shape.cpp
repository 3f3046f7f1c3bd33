/*
 * TableShape maps header dwords to section slots in three forms: short and long address tables,
 * and the type-12 size table. It answers the slot count, slot names, which slots a table lists,
 * and the progress steps of a walk. Address checks a table's length before any shape is built, and
 * OfImageHeader chooses the form from the image type.
 */
#include "core/firmware/table_shape.h"

#include <algorithm>

#include "core/common/error.h"

namespace kv {

TableShape TableShape::Address(size_t tableDwords, const std::string& source) {
  // Below 17 dwords the count must be even, since the table holds start/end pairs; otherwise it
  // must be exactly 64. For example, 8 gives Short, 15 and 17 are refused, and 64 gives Long.
  if (tableDwords < kShortTableLimit - 1 ? tableDwords % 2 != 0 : tableDwords != kLongTableDwords) {
    throw FirmwareError(source + ": an address table of " + std::to_string(tableDwords) +
                        " dwords is neither a short table of start/end pairs nor a long table of 64 dwords");
  }
  return TableShape(tableDwords < kShortTableLimit - 1 ? Form::Short : Form::Long, tableDwords);
}

TableShape TableShape::Size() { return TableShape(Form::Size, kSizeHeaderDwords); }

TableShape TableShape::OfImageHeader(const THeaderFW& header, TFirmwareType type) {
  if (type == TFirmwareType::SizeTable) return Size();
  if (header.AdrSection.empty() || header.AdrSection.back() != FW_TABLE_MAGIC) {
    throw FirmwareError("The address table does not end with its magic 0x33219FBD");
  }
  // The magic is dropped from the count, but dword 0 stays in it.
  return Address(header.AdrSection.size() - 1, "The header");
}

size_t TableShape::slotCount() const {
  switch (form_) {
    // For example, an 8-dword short table has 4 slots.
    case Form::Short: return tableDwords_ / 2;
    case Form::Long: return kLongTableSlots;
    case Form::Size: return kSizeSlotCount;
  }
  return 0;
}

std::string_view TableShape::name(size_t slot) const {
  switch (form_) {
    // The short name table has an empty entry after each name, so slot k takes entry 2k.
    case Form::Short: return NameAt(SectionNamesShort, 2 * slot);
    case Form::Long: return NameAt(SectionNamesLong, slot);
    case Form::Size: return NameAt(SectionNamesSize, slot);
  }
  return {};
}

bool TableShape::lists(std::span<const uint32_t> dwords, size_t slot) const {
  // Dwords past the end of the span count as zero, so a shorter stored table simply lists fewer
  // slots.
  auto at = [&](size_t i) -> uint32_t { return i < dwords.size() ? dwords[i] : 0; };
  if (form_ == Form::Size) return at(sizeDword(slot)) != 0;
  // An address slot counts as listed when either its start or its end is nonzero. ListSectionSlots
  // differs: it treats a zero start as an empty slot.
  return at(startDword(slot)) != 0 || at(endDword(slot)) != 0;
}

int64_t TableShape::walkLength() const {
  switch (form_) {
    case Form::Short: return int64_t(tableDwords_);
    case Form::Long: return int64_t(kLongTableSlots);
    case Form::Size: return int64_t(SectionNamesSize.size());
  }
  return 0;
}

int64_t TableShape::walkPosition(size_t slots) const {
  // A short table takes two steps per slot: with 8 dwords and 3 slots done the result is 6. The
  // result never exceeds walkLength.
  return std::min<int64_t>(int64_t(form_ == Form::Short ? 2 * slots : slots), walkLength());
}

}  // namespace kv
