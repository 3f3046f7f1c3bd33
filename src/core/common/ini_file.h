#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kv {

class IniDocument;

// The settings file. Every access opens the file, reads or writes and
// releases it; nothing is cached. Section and key names are compared without
// regard to case. Writes go through a temporary file and a rename; each
// read-modify-write holds an exclusive lock on "<file>.lock" beside it, so
// programs writing at once keep every key each of them wrote.
class IniFile {
 public:
  explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }
  bool exists() const;

  std::string read(const std::string& section, const std::string& key, const std::string& def) const;
  // Any non-zero integer reads as true.
  bool readSwitch(const std::string& section, const std::string& key, bool def) const;
  long long readInt(const std::string& section, const std::string& key, long long def) const;
  bool hasSection(const std::string& section) const;

  void write(const std::string& section, const std::string& key, const std::string& value);
  void writeSection(const std::string& section, const std::vector<std::pair<std::string, std::string>>& keys);
  void eraseSection(const std::string& section);

  // Loads the file once, lets `change` edit it, and saves it once, all under the lock.
  void edit(const std::function<void(IniDocument&)>& change);
  // Loads the file once for several reads.
  IniDocument load() const;

 private:
  std::filesystem::path path_;
};

// One loaded copy of the settings file.
class IniDocument {
 public:
  IniDocument();
  ~IniDocument();
  IniDocument(IniDocument&&) noexcept;
  IniDocument& operator=(IniDocument&&) noexcept;

  std::string get(const std::string& section, const std::string& key, const std::string& def) const;
  // A decimal integer (leading blanks and "+" allowed); `def` when the key is
  // missing or does not start with a number.
  long long getInt(const std::string& section, const std::string& key, long long def) const;
  // Any non-zero integer reads as true.
  bool getSwitch(const std::string& section, const std::string& key, bool def) const;
  bool hasSection(const std::string& section) const;
  bool hasKey(const std::string& section, const std::string& key) const;
  std::vector<std::string> keys(const std::string& section) const;
  void set(const std::string& section, const std::string& key, const std::string& value);
  void eraseSection(const std::string& section);
  void eraseKey(const std::string& section, const std::string& key);

  std::string text() const;
  void parse(const std::string& text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
