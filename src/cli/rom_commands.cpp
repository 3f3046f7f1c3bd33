// rom: commands of the ROM file system.
#include "context.h"

namespace kvcli {

void RegisterRomCommands(CLI::App& app, Context& ctx) {
  (void)app;
  (void)ctx;
}

}  // namespace kvcli
