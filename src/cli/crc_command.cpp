// crc: CRC-32 of a byte range of a file.
#include <optional>

#include "context.h"
#include "core/common/crc_range.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "hex_option.h"

namespace kvcli {

void RegisterCrcCommand(CLI::App& app, Context& ctx) {
  struct Options {
    std::string file;
    std::optional<uint64_t> start;
    std::optional<uint64_t> end;
    bool section = false;
  };
  // The options are shared with the callback, which reads them only after parsing has filled them
  // in.
  auto o = std::make_shared<Options>();
  auto* crc = app.add_subcommand("crc", "CRC-32 of the byte range [start, end) of a file");
  crc->add_option("FILE", o->file, "File")->required();
  AddHexOption(crc, "--start", o->start, "Start offset (default 0, or 0x100 with --section)");
  AddHexOption(crc, "--end", o->end, "End offset, exclusive (default the file size)");
  crc->add_flag("--section", o->section, "Start after the 256-byte section header");
  crc->callback([&ctx, o] {
    const auto path = kv::PathFromUtf8(o->file);
    // An explicit --start wins. Otherwise --section skips the 256-byte header, so --section alone
    // hashes from 0x100 to the end of the file.
    const uint64_t start = o->start.value_or(o->section ? 0x100u : 0u);
    // Without --end the range stops at the file size, so the exclusive end still covers the last
    // byte.
    const uint64_t end = o->end ? *o->end : kv::FileSize64(path);
    ctx.status(kv::CrcText(kv::CrcOfFileRange(path, start, end, *ctx.progress())));
  });
}

}  // namespace kvcli
