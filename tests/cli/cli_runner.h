#pragma once

// Runs the real kestrova-cli binary and captures what it prints.

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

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

// Runs kestrova-cli with `args` (each quoted), stderr captured into a file.
// With `timeoutSeconds`, a run that takes longer is killed (status -1).
// `program` runs another copy of the program.
inline CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                     int timeoutSeconds = 0, const std::filesystem::path& program = KV_CLI_PATH) {
  const auto errFile = scratch / "cli-stderr.txt";
  std::string cmd = timeoutSeconds > 0 ? "timeout -s KILL " + std::to_string(timeoutSeconds) + " " : std::string();
  cmd += ShellQuote(program.string());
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

}  // namespace kvtest
