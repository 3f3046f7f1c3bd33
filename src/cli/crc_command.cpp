// crc: CRC-32 of a byte range of a file.
#include "context.h"
#include "core/common/crc_range.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"

namespace kvcli {

void RegisterCrcCommand(CLI::App& app, Context& ctx) {
  struct Options {
    std::string file;
    std::string start;
    std::string end;
    bool section = false;
  };
  auto o = std::make_shared<Options>();
  auto* crc = app.add_subcommand("crc", "CRC-32 of the byte range [start, end) of a file");
  crc->add_option("FILE", o->file, "File")->required();
  crc->add_option("--start", o->start, "Start offset, hexadecimal (default 0, or 100 with --section)");
  crc->add_option("--end", o->end, "End offset, hexadecimal, exclusive (default the file size)");
  crc->add_flag("--section", o->section, "Start after the 256-byte section header");
  crc->callback([&ctx, o] {
    const auto path = kv::PathFromUtf8(o->file);
    const uint64_t start = o->start.empty() ? (o->section ? 0x100u : 0u) : kv::HexTextToInt(o->start);
    const uint64_t end = o->end.empty() ? kv::FileSize64(path) : kv::HexTextToInt(o->end);
    ctx.status(kv::CrcText(kv::CrcOfFileRange(path, start, end, *ctx.progress())));
  });
}

}  // namespace kvcli
