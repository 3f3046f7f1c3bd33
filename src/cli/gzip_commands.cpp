// decompress, compress: gzip payloads of section files.
#include <fmt/format.h>

#include <iostream>

#include "context.h"
#include "core/common/compression.h"
#include "core/common/file_io.h"

namespace kvcli {

// Adds the decompress and compress subcommands. Their callbacks run later, inside app.parse in
// main, so the state they capture must outlive this function.
void RegisterGzipCommands(CLI::App& app, Context& ctx) {
  // Held by shared_ptr so the option binding and both callbacks keep it alive. The two subcommands
  // share one string, which works because main allows exactly one command per run.
  auto file = std::make_shared<std::string>();

  auto* decompress = app.add_subcommand("decompress", "Decompress the gzip payload of one section file");
  decompress->add_option("SECTION_FILE", *file, "Section file whose payload is gzip data")->required();
  decompress->callback([&ctx, file] {
    kv::IniFile ini = ctx.ini();
    const kv::DecompressResult r = kv::DecompressSectionFile(kv::PathFromUtf8(*file), ini, *ctx.progress());
    ctx.status(r.statusText());
  });

  auto* compress = app.add_subcommand("compress", "Compress a decompressed file back into a .mod section file");
  compress->add_option("FILE", *file, "Decompressed payload file")->required();
  compress->callback([&ctx, file] {
    kv::IniFile ini = ctx.ini();
    const kv::CompressResult r = kv::CompressToSection(kv::PathFromUtf8(*file), ini, *ctx.progress());
    std::cout << kv::PathToUtf8(r.output) << "\n";
    ctx.status(r.statusText());
  });
}

}  // namespace kvcli
