/*
 * Builds the kestrova-cli command line: first the common options on the context, then every
 * command from Registrars(), then one parse that also runs the chosen command's callback. Exit
 * status is 0 for help and version, 2 for a usage error and 1 for an error thrown by a command.
 * Otherwise it is the status the context holds.
 */
#include <iostream>

#include "context.h"
#include "core/common/error.h"
#include "core/common/output_file.h"

int main(int argc, char** argv) {
  kv::InstallTemporaryCleanup();
  kvcli::Context ctx;
  CLI::App app{"Kestrova: take apart and rebuild camera firmware images", "kestrova-cli"};
  app.set_version_flag("--version", kv::GetVersionNumber());
  app.require_subcommand(1);
  app.fallthrough();  // common options may also follow the command
  // A repeated option keeps its last value instead of being a parse error.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  auto& o = ctx.options;
  app.add_option("--ini", o.ini, "Settings file to use instead of kv.ini beside the program");
  app.add_option("--app-dir", o.appDir, "Application folder (FW.mod, strings.xlsx, Palette/, pal/)");
  app.add_option("--sections", o.sections, "Sections folder for this run");
  app.add_option("--rom", o.rom, "Rom folder for this run");
  app.add_option("--fonts", o.fonts, "Fonts folder for this run");
  app.add_option("--bitmaps", o.bitmaps, "Bitmaps folder for this run");
  app.add_option("--format", o.format, "Picture format of unpacked bitmaps")->check(CLI::IsMember({"bmp", "png"}));
  app.add_option("--palette", o.palette, "Palette file (.pal) to use as the colour table for this run");

  for (const kvcli::Registrar& reg : kvcli::Registrars()) reg(app, ctx);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int rc = app.exit(e);
    // app.exit prints the message. Help and version return 0; any other parse error becomes 2.
    return rc == 0 ? 0 : 2;
  } catch (const kv::Error& e) {
    std::cerr << e.message() << "\n";
    if (!e.detail().empty()) std::cerr << e.detail() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << "\n";
    return 1;
  }
  return ctx.exitStatus;
}
