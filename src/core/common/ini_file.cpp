#include "core/common/ini_file.h"

// Plain char storage: values are UTF-8 text passed through unchanged.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <charconv>

#include "core/common/error.h"
#include "core/common/file_io.h"

namespace kv {

struct IniDocument::Impl {
  CSimpleIniA ini{/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false};
};

IniDocument::IniDocument() : impl_(std::make_unique<Impl>()) {}
IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;

std::string IniDocument::get(const std::string& section, const std::string& key, const std::string& def) const {
  const char* v = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  return v ? std::string(v) : def;
}

long long IniDocument::getInt(const std::string& section, const std::string& key, long long def) const {
  const std::string text = get(section, key, "");
  const char* first = text.data();
  const char* last = text.data() + text.size();
  while (first < last && (*first == ' ' || *first == '+')) ++first;
  long long v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v);
  return ec == std::errc() && ptr != first ? v : def;
}

bool IniDocument::getSwitch(const std::string& section, const std::string& key, bool def) const {
  return getInt(section, key, def ? 1 : 0) != 0;
}

bool IniDocument::hasSection(const std::string& section) const {
  return impl_->ini.GetSection(section.c_str()) != nullptr;
}

bool IniDocument::hasKey(const std::string& section, const std::string& key) const {
  return impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
}

std::vector<std::string> IniDocument::keys(const std::string& section) const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllKeys(section.c_str(), names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& n : names) out.emplace_back(n.pItem);
  return out;
}

void IniDocument::set(const std::string& section, const std::string& key, const std::string& value) {
  if (impl_->ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0) {
    throw Error(kFileError, "Cannot store " + section + "/" + key + " in the settings");
  }
}

void IniDocument::eraseSection(const std::string& section) { impl_->ini.Delete(section.c_str(), nullptr); }

void IniDocument::eraseKey(const std::string& section, const std::string& key) {
  impl_->ini.Delete(section.c_str(), key.c_str());
}

std::string IniDocument::text() const {
  std::string out;
  impl_->ini.Save(out);
  return out;
}

void IniDocument::parse(const std::string& text) {
  impl_->ini.Reset();
  if (impl_->ini.LoadData(text) < 0) throw Error(kFileError, "The settings file cannot be parsed");
}

bool IniFile::exists() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(path_, ec);
}

IniDocument IniFile::load() const {
  IniDocument doc;
  if (!exists()) return doc;
  auto bytes = ReadWholeFile(path_, 64u << 20);
  doc.parse(std::string(bytes.begin(), bytes.end()));
  return doc;
}

void IniFile::edit(const std::function<void(IniDocument&)>& change) {
  IniDocument doc = load();
  change(doc);
  std::string text = doc.text();
  WriteFileAtomically(path_, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string IniFile::read(const std::string& section, const std::string& key, const std::string& def) const {
  return load().get(section, key, def);
}

long long IniFile::readInt(const std::string& section, const std::string& key, long long def) const {
  return load().getInt(section, key, def);
}

bool IniFile::readSwitch(const std::string& section, const std::string& key, bool def) const {
  return load().getSwitch(section, key, def);
}

bool IniFile::hasSection(const std::string& section) const { return load().hasSection(section); }

void IniFile::write(const std::string& section, const std::string& key, const std::string& value) {
  edit([&](IniDocument& doc) { doc.set(section, key, value); });
}

void IniFile::writeSection(const std::string& section,
                           const std::vector<std::pair<std::string, std::string>>& keys) {
  edit([&](IniDocument& doc) {
    for (const auto& [k, v] : keys) doc.set(section, k, v);
  });
}

void IniFile::eraseSection(const std::string& section) {
  edit([&](IniDocument& doc) { doc.eraseSection(section); });
}

}  // namespace kv
