/*
 * Builds the text a refusal at a limit carries. LimitPhrase joins the limit's name, the figure
 * reached, its optional noun and `how`, the bound with its allowance, a per-byte breakdown for
 * scaled limits and an optional hint. LimitError puts that phrase, after "where: " when given,
 * into an Error's detail. Each figure goes through Figure, which writes sizes for Bytes limits and
 * grouped numbers otherwise.
 */
#include "core/common/limits.h"

namespace kv {

namespace {

std::string Figure(const Limit& limit, uint64_t n) {
  return limit.unit == LimitUnit::Bytes ? SizeText(n) : GroupedNumber(n);
}

}  // namespace

std::string GroupedNumber(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before digit i when the digits left are a multiple of three: for 1047807 (7
    // digits), before i=1 and i=4, giving "1,047,807".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string SizeText(uint64_t bytes) {
  using limits::kGiB;
  using limits::kMiB;
  // Whole GiB is tried before whole MiB, so 1 GiB reads "1 GiB", not "1,024 MiB"; zero falls
  // through to "0 bytes".
  if (bytes >= kGiB && bytes % kGiB == 0) return GroupedNumber(bytes / kGiB) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return GroupedNumber(bytes / kMiB) + " MiB";
  return GroupedNumber(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string LimitPhrase(const Limit& limit, uint64_t actual, std::string_view how, uint64_t inputBytes) {
  std::string out(limit.name);
  out += ": ";
  out += Figure(limit, actual);
  if (!limit.noun.empty()) (out += ' ') += limit.noun;
  if (!how.empty()) (out += ' ') += how;
  out += ", more than the ";
  // The bound is computed for `inputBytes`, so a PerInputByte limit shows its scaled figure: 1032
  // per byte of a 10-byte input shows 10,320.
  out += Figure(limit, limit.allowed(inputBytes));
  (out += ' ') += limit.allowance;
  if (limit.scale == LimitScale::PerInputByte) {
    out += " (" + GroupedNumber(limit.value) + " per byte of its " + SizeText(inputBytes) + ")";
  }
  if (!limit.hint.empty()) (out += "; ") += limit.hint;
  return out;
}

Error LimitError(ErrorKind kind, std::string message, std::string_view where, const Limit& limit, uint64_t actual,
                 std::string_view how, uint64_t inputBytes) {
  std::string detail = LimitPhrase(limit, actual, how, inputBytes);
  if (!where.empty()) detail = std::string(where) + ": " + detail;
  return Error(kind, std::move(message), std::move(detail));
}

}  // namespace kv
