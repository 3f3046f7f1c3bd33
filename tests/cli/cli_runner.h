#pragma once

// Runs the real kestrova-cli binary and captures what it prints; the
// fixture of the command-line tests.

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "support/image_builder.h"

namespace kvtest {

struct CliRun {
  int status = -1;     // exit status
  std::string out;     // stdout
  std::string err;     // stderr

  // The last non-empty line of stdout: the status text.
  std::string lastLine() const {
    std::string s = out;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    size_t nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
  }
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs kestrova-cli with `args` (each quoted), stderr captured into a file
// in `scratch`. With `timeoutSeconds`, a run that takes longer is killed
// (status -1).
inline CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                     int timeoutSeconds = 0) {
  const auto errFile = scratch / "cli-stderr.txt";
  std::string cmd = timeoutSeconds > 0 ? "timeout -s KILL " + std::to_string(timeoutSeconds) + " " : std::string();
  cmd += ShellQuote(KV_CLI_PATH);
  for (const auto& a : args) cmd.append(" ").append(ShellQuote(a));
  cmd.append(" 2>").append(ShellQuote(errFile.string())).append(" </dev/null");
  CliRun run;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
  int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (timeoutSeconds > 0 && run.status == 128 + 9) run.status = -1;  // killed by timeout
  FILE* e = fopen(errFile.c_str(), "rb");
  if (e) {
    while ((n = fread(buf.data(), 1, buf.size(), e)) > 0) run.err.append(buf.data(), n);
    fclose(e);
  }
  std::filesystem::remove(errFile);
  return run;
}

// A test folder of its own for every test, and runs of kestrova-cli that
// keep their settings file and application folder in it, with the working
// folders the fixture names below it, each named after its option:
// CliTest({"--sections", "--rom"}) runs with --sections DIR/Sections --rom DIR/Rom.
class CliTest : public TempDirTest {
 protected:
  explicit CliTest(std::vector<std::string> folderOptions = {}) : folderOptions_(std::move(folderOptions)) {}

  CliRun Run(const std::vector<std::string>& args, int timeoutSeconds = 0) { return RunIn(dir, args, timeoutSeconds); }

  // The same with `work` in place of the test folder.
  CliRun RunIn(const fs::path& work, const std::vector<std::string>& args, int timeoutSeconds = 0) {
    std::vector<std::string> all = {"--ini", (work / "kv.ini").string(), "--app-dir", work.string()};
    for (const std::string& option : folderOptions_) {
      std::string folder = option.substr(2);
      folder[0] = char(std::toupper(static_cast<unsigned char>(folder[0])));
      all.insert(all.end(), {option, (work / folder).string()});
    }
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all, dir, timeoutSeconds);
  }

 private:
  std::vector<std::string> folderOptions_;
};

}  // namespace kvtest
