// sample: two synthetic firmware images to try every command on.
#include <iostream>

#include "context.h"
#include "core/common/file_io.h"
#include "sample/sample_image.h"

namespace kvcli {

// Adds sample, which writes the two synthetic images into --output and prints the path of each
// file written.
void RegisterSampleCommand(CLI::App& app, Context& ctx) {
  // shared_ptr keeps the folder string alive until the callback runs during parsing.
  auto folder = std::make_shared<std::string>();
  auto* sample = app.add_subcommand(
      "sample", "Write two small synthetic images (address-table and size-table layout) to try every command on");
  sample->add_option("-o,--output", *folder, "Folder to write sample-address.bin and sample-size.bin into")->required();
  sample->callback([&ctx, folder] {
    for (const auto& file : kv::WriteSampleImages(kv::PathFromUtf8(*folder))) std::cout << kv::PathToUtf8(file) << "\n";
    ctx.status("Sample written : " + *folder);
  });
}

}  // namespace kvcli
