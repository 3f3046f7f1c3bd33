// colors: commands of the colour table.
#include "context.h"

namespace kvcli {

void RegisterColorCommands(CLI::App& app, Context& ctx) {
  (void)app;
  (void)ctx;
}

}  // namespace kvcli
