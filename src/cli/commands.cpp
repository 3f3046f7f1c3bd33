/*
 * Collects each command group's registrar into one function-local static vector, built on the
 * first call and then returned by reference on every call.
 */
#include "context.h"

namespace kvcli {

const std::vector<Registrar>& Registrars() {
  static const std::vector<Registrar> all = {
      RegisterFirmwareCommands,
      RegisterGzipCommands,
      RegisterCrcCommand,
      RegisterRomCommands,
      RegisterColorCommands,
      RegisterFontsCommands,
      RegisterStringsCommands,
      RegisterLightMeterCommands,
      RegisterBitrateCommands,
      RegisterPaletteCommands,
      RegisterBitmapsCommands,
      RegisterSampleCommand,
  };
  return all;
}

}  // namespace kvcli
