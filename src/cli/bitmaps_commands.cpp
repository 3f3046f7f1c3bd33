// bitmaps show, unpack, compile: the menu pictures of bitmaps.bin in the Rom folder.
#include <fmt/format.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "context.h"
#include "core/common/file_io.h"
#include "core/common/hex.h"
#include "resources/bitmaps/bitmaps_compile.h"
#include "resources/bitmaps/bitmaps_file.h"
#include "resources/bitmaps/bitmaps_unpack.h"

namespace kvcli {

namespace {

// Reads the bitmaps file found in the Rom folder of the current PATH settings. It prints either
// one indented JSON document or a table, each listing the header and then one entry per picture,
// in the order of file.pictures.
void RunShow(const Context& ctx, bool json) {
  const kv::BitmapsFile file = kv::ReadBitmapsFile(kv::LocateBitmapsFile(kv::PathFromUtf8(ctx.paths().rom)));
  const kv::TBitmapHeader& h = file.header;
  if (json) {
    // ordered_json keeps the keys in insertion order, so the JSON reads in the same order as the
    // table.
    nlohmann::ordered_json doc;
    // Raw header fields go out as hex text, while the group and picture counts stay JSON numbers
    // that scripts can use directly.
    doc["header"] = {{"file_const", kv::Hex8(h.BmpFileConst)}, {"len_hdr_bmp", kv::Hex4(h.LenghtHdrBmp)},
                     {"len_hdr_pict", kv::Hex4(h.LengthHdrPict)}, {"groups", h.CountGroup},
                     {"pictures", h.CountPicture}, {"format_bmp", kv::Hex2(h.FormatBitmap)}};
    doc["pictures"] = nlohmann::ordered_json::array();
    for (const kv::BitmapPicture& p : file.pictures) {
      doc["pictures"].push_back({{"group", p.group},
                                 {"num", p.number},
                                 {"offset", kv::Hex8(p.entry.OffsetPictFile)},
                                 {"length", kv::Hex8(p.entry.LengthPictFile)},
                                 {"flags", kv::Hex2(p.header.FlagsPict)},
                                 {"pixel", kv::Hex2(p.header.PixelPict)},
                                 {"width", p.header.WidthPict},
                                 {"height", p.header.HeigthPict},
                                 {"format", kv::FormatPictText(p.header.FormatPict)},
                                 {"tr_color", kv::Hex8(p.header.TranspColPict)},
                                 {"len_picture", kv::Hex8(p.header.LengthDataPic)}});
    }
    // Returns before ctx.status, so JSON mode prints nothing but the one document.
    std::cout << doc.dump(2) << std::endl;
    return;
  }
  std::cout << fmt::format("FileConst {}  LenHdrBmp {}  LenHdrPict {}  Groups {}  Pictures {}  Format Bmp {}\n",
                           kv::Hex8(h.BmpFileConst), kv::Hex4(h.LenghtHdrBmp), kv::Hex4(h.LengthHdrPict), h.CountGroup,
                           h.CountPicture, kv::Hex2(h.FormatBitmap));
  std::cout << fmt::format("{:>5} {:>4}  {:<10}  {:<10}  {:<5} {:<5} {:>5} {:>6}  {:<6}  {:<10}  {}\n", "Group", "Num",
                           "Offset", "Length", "Flags", "Pixel", "Width", "Heigth", "Format", "Tr.Color", "LenPicture");
  for (const kv::BitmapPicture& p : file.pictures) {
    std::cout << fmt::format("{:>5} {:>4}  {}  {}  {:<5} {:<5} {:>5} {:>6}  {:<6}  {}  {}\n", p.group, p.number,
                             kv::Hex8(p.entry.OffsetPictFile), kv::Hex8(p.entry.LengthPictFile),
                             kv::Hex2(p.header.FlagsPict), kv::Hex2(p.header.PixelPict), p.header.WidthPict,
                             p.header.HeigthPict, kv::FormatPictText(p.header.FormatPict),
                             kv::Hex8(p.header.TranspColPict), kv::Hex8(p.header.LengthDataPic));
  }
  // The status text is built from the header alone.
  ctx.status(kv::BitmapsFoundText(h));
}

// Unpacks into the type folder that the picture format selects under the bitmaps folder. The same
// ini object is used first to load the palette and then by UnpackBitmaps.
void RunUnpack(const Context& ctx) {
  const kv::PathSettings paths = ctx.paths();
  const auto source = kv::LocateBitmapsFile(kv::PathFromUtf8(paths.rom));
  kv::IniFile ini = ctx.ini();
  const kv::ColourTable table = kv::LoadColourTable(kv::PathFromUtf8(ctx.options.palette), ini);
  auto progress = ctx.progress();
  const kv::BitmapsUnpackResult r =
      kv::UnpackBitmaps(source, kv::PathFromUtf8(paths.bitmaps), ctx.pictureFormat(), table.entries(), ini, *progress);
  // The progress object is released before the summary is printed, so progress output ends first.
  progress.reset();
  // Problems go to stderr, one per line, so stdout keeps only the summary.
  for (const std::string& problem : r.problems) std::cerr << problem << "\n";
  std::cout << fmt::format("{} pictures and {} frames written into {}\n", r.pictures, r.frames,
                           kv::PathToUtf8(kv::TypeFolder(kv::PathFromUtf8(paths.bitmaps), ctx.pictureFormat())));
  ctx.status(r.statusText());
  // The tree is incomplete or holds damaged pictures: the script must know.
  if (!r.problems.empty()) {
    // Thrown after the summary and status, so a partial result is still reported; the message
    // carries the count, for example "3 listed above".
    throw kv::Error(kv::ErrorKind::Damaged, kv::kBitmapsUnpackProblems, fmt::format("{} listed above", r.problems.size()));
  }
}

// An empty --from means the format's type folder under the bitmaps folder, so --format alone
// switches between the BMP and PNG trees.
void RunCompile(const Context& ctx, const std::string& from) {
  const kv::PathSettings paths = ctx.paths();
  kv::BitmapsCompileRequest request;
  request.bitmapsFolder = kv::PathFromUtf8(paths.bitmaps);
  request.romFolder = kv::PathFromUtf8(paths.rom);
  request.format = ctx.pictureFormat();
  request.folder = from.empty() ? kv::TypeFolder(request.bitmapsFolder, request.format) : kv::PathFromUtf8(from);
  kv::IniFile ini = ctx.ini();
  // The colour table is loaded with the same ini that CompileBitmaps then receives.
  request.colours = kv::LoadColourTable(kv::PathFromUtf8(ctx.options.palette), ini).entries();
  auto progress = ctx.progress();
  const kv::BitmapsCompileResult r = kv::CompileBitmaps(request, ini, *progress);
  progress.reset();
  // Each picture is counted as either encoded or kept; the output path follows on a line of its
  // own.
  std::cout << fmt::format("{} pictures: {} encoded from their files, {} kept unchanged\n", r.pictures, r.encoded,
                           r.kept);
  std::cout << kv::PathToUtf8(r.output) << "\n";
  ctx.status(r.statusText());
}

}  // namespace

// opts is held by shared_ptr because the callbacks run during parsing, after this function has
// returned. ctx is captured by reference, so it must outlive the parse.
void RegisterBitmapsCommands(CLI::App& app, Context& ctx) {
  struct Options {
    bool json = false;
    std::string from;
  };
  auto opts = std::make_shared<Options>();

  auto* bitmaps = app.add_subcommand("bitmaps", "Show, unpack and compile the menu pictures of bitmaps.bin");
  // Exactly one of show, unpack or compile must be given.
  bitmaps->require_subcommand(1);

  auto* show = bitmaps->add_subcommand("show", "Show the header, the picture table and every picture header");
  show->add_flag("--json", opts->json, "Print one JSON document instead of the table");
  show->callback([&ctx, opts] { RunShow(ctx, opts->json); });

  auto* unpack = bitmaps->add_subcommand("unpack", "Write every picture and frame into the bitmaps folder");
  unpack->callback([&ctx] { RunUnpack(ctx); });

  auto* compile = bitmaps->add_subcommand("compile", "Compile the picture tree into bitmaps.mod in the Rom folder");
  compile->add_option("--from", opts->from, "The BMP or PNG folder to compile (default: the bitmaps folder's, per --format)");
  compile->callback([&ctx, opts] { RunCompile(ctx, opts->from); });
}

}  // namespace kvcli
