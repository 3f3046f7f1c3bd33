#include "context.h"

namespace kvcli {

const std::vector<Registrar>& Registrars() {
  static const std::vector<Registrar> all = {
      RegisterFirmwareCommands,
      RegisterGzipCommands,
      RegisterCrcCommand,
      RegisterRomCommands,
      RegisterColorCommands,
      RegisterLightMeterCommands,
      RegisterBitrateCommands,
  };
  return all;
}

}  // namespace kvcli
