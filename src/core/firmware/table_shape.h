#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/firmware/layout.h"

namespace kv {

// The shape of an image's table, the one place that knows it:
//
//   short address table  up to 16 dwords in front of the magic, pairs of
//                        start and end: slot s at dwords 2s and 2s+1,
//                        named by SectionNamesShort entry 2s
//   long address table   64 dwords in front of the magic: starts at 0..31,
//                        ends at 32..63, slot s named by SectionNamesLong[s]
//   size table           61 dwords, slot sizes at dwords 36, 38, 40, 42, 44,
//                        slot s named by SectionNamesSize[s]
//
// Address-table dwords are counted without the magic ("table dwords"); an
// image's THeaderFW holds them followed by the magic, Hdr.bin's without it.
class TableShape {
 public:
  enum class Form { Short, Long, Size };

  // An address table of `tableDwords` dwords in front of the magic. Refuses
  // with "File firmware ERROR !", the detail starting with `source`, a count
  // that is neither even and below 17 nor 64: only those tables can be walked.
  static TableShape Address(size_t tableDwords, const std::string& source);
  static TableShape Size();
  // The shape of a header read from an image (ReadHeaderFW): for an address
  // table, AdrSection holds the table dwords and the magic.
  static TableShape OfImageHeader(const THeaderFW& header, TFirmwareType type);

  Form form() const { return form_; }
  TFirmwareType type() const { return form_ == Form::Size ? TFirmwareType::SizeTable : TFirmwareType::AddressTable; }
  // Address tables: dwords in front of the magic, which is the dword at this
  // index. Size tables: the 61 header dwords.
  size_t tableDwords() const { return tableDwords_; }
  // Header dwords an image's THeaderFW holds: the table and the magic, or 61.
  size_t headerDwords() const { return form_ == Form::Size ? tableDwords_ : tableDwords_ + 1; }

  // Slots: short tableDwords / 2, long 32, size 5.
  size_t slotCount() const;
  // The section name of a slot; empty for a slot that has no name.
  std::string_view name(size_t slot) const;
  // Address tables: the dwords that hold a slot's start and end offsets.
  size_t startDword(size_t slot) const { return form_ == Form::Short ? 2 * slot : slot; }
  size_t endDword(size_t slot) const { return form_ == Form::Short ? 2 * slot + 1 : slot + kLongTableSlots; }
  // Size tables: the dword that holds a slot's size.
  size_t sizeDword(size_t slot) const { return kSizeSlotDword0 + 2 * slot; }

  // Whether `dwords` (the table as a file holds it) lists a section in a
  // slot: a non-zero start or end, or a non-zero size.
  bool lists(std::span<const uint32_t> dwords, size_t slot) const;

  // Progress of a walk over the slots, in the steps the commands count: the
  // entries of the name table walked (short tableDwords, long 32, size 3),
  // and how far the walk is once `slots` slots are passed.
  int64_t walkLength() const;
  int64_t walkPosition(size_t slots) const;

 private:
  TableShape(Form form, size_t tableDwords) : form_(form), tableDwords_(tableDwords) {}

  Form form_;
  size_t tableDwords_;
};

}  // namespace kv
