#include <cstring>
#include <mutex>
#include <string>

#include "core/common/error.h"
#include "resources/strings/workbook/workbook_module.h"

#if defined(KV_WORKBOOK_AS_MODULE)
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

// Defined when the program has the module's code linked in (the tests);
// otherwise the module is loaded.
extern "C" __attribute__((weak)) const kv::WorkbookModule* kv_workbook_module();
#endif

namespace kv {

namespace {

#if defined(KV_WORKBOOK_AS_MODULE)
constexpr const char* kModuleFile = "kestrova-workbook.so";

// The module beside the program (a build folder, an unpacked archive), else
// in the installed library folder. Only these two places are tried, by their
// full paths: nothing from the environment or the current folder decides
// what code is loaded.
const WorkbookModule* LoadModuleFile(std::string& failure) {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    failure = "The program's own path is unknown: " + ec.message();
    return nullptr;
  }
  const std::filesystem::path folder = program.parent_path();
  for (const std::filesystem::path& candidate :
       {folder / kModuleFile, (folder / KV_WORKBOOK_MODULE_RELDIR / kModuleFile).lexically_normal()}) {
    if (!std::filesystem::is_regular_file(candidate, ec)) {
      failure += (failure.empty() ? "" : "; ") + candidate.string() + " is not there";
      continue;
    }
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      failure = "Cannot load " + candidate.string() + ": " + (why ? why : "unknown reason");
      return nullptr;
    }
    using Entry = const WorkbookModule* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "kv_workbook_module"));
    if (!entry) {
      failure = candidate.string() + " is not the workbook module of this program";
      return nullptr;
    }
    return entry();
  }
  return nullptr;
}
#endif

const WorkbookModule* FindModule(std::string& failure) {
#if defined(KV_WORKBOOK_AS_MODULE)
  if (kv_workbook_module) return kv_workbook_module();
  return LoadModuleFile(failure);
#else
  (void)failure;
  return kv_workbook_module();
#endif
}

}  // namespace

const WorkbookModule& LoadWorkbookModule() {
  static std::once_flag once;
  static const WorkbookModule* module = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    module = FindModule(failure);
    // A module left over from another build would pass structures it does
    // not agree on.
    if (module && (module->layout != kWorkbookModuleLayout || std::strcmp(module->version, KV_VERSION) != 0)) {
      failure = std::string("The workbook module is of version ") + module->version + ", the program of " + KV_VERSION;
      module = nullptr;
    }
  });
  if (!module) throw Error(ErrorKind::Internal, kFileError, "Workbooks cannot be written or read: " + failure);
  return *module;
}

}  // namespace kv
