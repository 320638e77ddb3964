#include "bench/bench_data.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "host/drawings/drawing_file.h"
#include "host/drawings/drawing_store.h"
#include "host/drawings/generator.h"
#include "host/session/host_root.h"

namespace bench {
namespace {

// printf into a string; the attribute lets the compiler check every call's format and values.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
  // Text past 127 characters is cut, so data folders and other paths of unknown length are joined
  // on outside this call.
  char text[128];
  std::va_list values;
  va_start(values, format);
  std::vsnprintf(text, sizeof text, format, values);
  va_end(values);
  return text;
}

// Written out rather than "@" + text, which GCC 12 warns about wrongly (-Wrestrict).
std::string Prefixed(const char* prefix, const std::string& text) {
  std::string out = prefix;
  out += text;
  return out;
}

// Changes ASCII letters only, whatever the locale; digits, backslashes and bytes above 127 stay as
// they are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string XmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

// What a stamp file says: the seed and how many things were made with it.
bool ReadStamp(const std::string& path, std::uint32_t& seed, std::size_t& count) {
  // A file that is absent or does not hold two numbers gives false and leaves both outputs
  // untouched, which callers treat as nothing made yet.
  std::ifstream in(path);
  unsigned long long s = 0, n = 0;
  if (!(in >> s >> n)) return false;
  seed = static_cast<std::uint32_t>(s);
  count = static_cast<std::size_t>(n);
  return true;
}

void WriteStamp(const std::string& path, std::uint32_t seed, std::size_t count) {
  WriteFile(path, std::to_string(seed) + " " + std::to_string(count) + "\n");
}

// Remembers the folders already requested, so thousands of files in one folder cost one
// MakeFolders call. It lives for one fill of the data folder.
class FolderCache {
 public:
  void Ensure(const std::string& folder) {
    if (made_.insert(folder).second) MakeFolders(folder);
  }

 private:
  std::set<std::string> made_;
};

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

bool IsCustom(const standin::Bytes& b, std::uint8_t subKind) {
  // The size test comes first: a short record must be turned down before its fields are read.
  return b.size() > host::entity::SubKind::offset && host::entity::Kind::read(b.data()) == host::entity::kSpecial &&
         host::entity::Tag::read(b.data()) == host::entity::kCustomTag &&
         host::entity::SubKind::read(b.data()) == subKind;
}

bool IsTexture(const standin::Bytes& b) {
  if (!IsCustom(b, host::effect::kSubKind) || b.size() < host::effect::Name::end) return false;
  const char* name = reinterpret_cast<const char*>(b.data() + host::effect::Name::offset);
  // The name field has a fixed width and may fill it with no terminating zero, so strnlen bounds
  // the read.
  const std::string effect(name, strnlen(name, host::effect::Name::width));
  for (const std::string& t : standin::TextureEffectNames())
    if (effect == t) return true;
  return false;
}

// With cut, everything from offset on is dropped and the record ends right after the new path:
// offset 50 and a 10-character path give 61 bytes. Without it the record only grows when the path
// needs room, and bytes after the new terminator are kept. The length field is rewritten either
// way to match the vector.
void PutPath(standin::Bytes& b, std::size_t offset, const std::string& path, bool cut) {
  if (cut) b.resize(offset);
  if (b.size() < offset + path.size() + 1) b.resize(offset + path.size() + 1, 0);
  std::memcpy(b.data() + offset, path.c_str(), path.size() + 1);
  host::entity::Length::write(b.data(), static_cast<std::uint32_t>(b.size()));
}

}  // namespace

std::uint32_t ImageNamePool::Hash(std::size_t index) const {
  // Every step can be undone (odd multipliers, xor with a shifted self), so under one seed two
  // different 32-bit indexes never share a hash. The pool's size takes no part, which keeps names
  // stable as a pool grows.
  std::uint32_t x = static_cast<std::uint32_t>(index) * 0x9E3779B9u ^ (seed_ * 0x85EBCA6Bu + 0x27D4EB2Fu);
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

ImageNamePool::Kind ImageNamePool::KindOf(std::size_t index) const {
  // Shares in percent: 47 product files, 8 missing product files, 20 loose, 5 absolute, 20 gone. A
  // hash ending in 60 falls below 75 and is Loose.
  const std::uint32_t roll = Hash(index) % 100;
  if (roll < 47) return Kind::Product;
  if (roll < 55) return Kind::ProductMissing;
  if (roll < 75) return Kind::Loose;
  if (roll < 80) return Kind::Absolute;
  return Kind::Gone;
}

std::string ImageNamePool::Relative(std::size_t index) const {
  const std::uint32_t h = Hash(index);
  const unsigned n = static_cast<unsigned>(index);
  switch (KindOf(index)) {
    case Kind::Product:
    case Kind::ProductMissing: {
      // About one product name in five starts with "Extra", the stem that the extras add-ons'
      // prefixes look for. Product, set and stem come from different shifts of the hash, while the
      // index in the file name keeps names distinct.
      const bool extra = (h >> 20) % 5 == 0;
      const char* stem = extra ? "Extra" : KindOf(index) == Kind::Product ? "tile" : "lost";
      return Format("Bench\\Product%03u\\Set%u\\", (h >> 8) % kProducts, (h >> 16) % 10) + stem +
             Format("%07u.png", n);
    }
    case Kind::Loose: return Format("Bench\\Loose\\%02u\\img%07u.png", n % 50, n);
    case Kind::Absolute: return Format("Bench\\Abs\\%02u\\abs%07u.png", n % 20, n);
    case Kind::Gone: return Format("Bench\\Gone\\img%07u.png", n);
  }
  return {};
}

std::string ImageNamePool::Stored(std::size_t index, const std::string& dataFolder) const {
  if (KindOf(index) == Kind::Absolute) return dataFolder + "\\" + Relative(index);
  return Prefixed("@", Relative(index));
}

std::string ImageNamePool::OnDisk(std::size_t index) const {
  const Kind k = KindOf(index);
  return k == Kind::Product || k == Kind::Loose || k == Kind::Absolute ? Relative(index) : std::string();
}

std::string ImageNamePool::Spelling(std::size_t index, std::uint32_t roll, const std::string& dataFolder) const {
  const std::uint32_t r = roll % 100;
  // Rolls 0 to 7 give the "@\" form and 8 to 11 the upper-cased one. An absolute name has no "@"
  // to extend, so its rolls 0 to 11 all end in upper case.
  if (r < 8 && KindOf(index) != Kind::Absolute) return Prefixed("@\\", Relative(index));
  if (r < 12) return Upper(Stored(index, dataFolder));
  return Stored(index, dataFolder);
}

// One name for every 16 entities, but at least 64: 16,000 entities share 1,000 names, and 500
// share 64.
std::size_t PoolSizeFor(std::size_t size) { return std::max<std::size_t>(size / 16, 64); }

std::string AddonConfiguration() {
  std::ostringstream xml;
  xml << "<addons>\n";
  for (unsigned a = 0; a < kAddons; ++a) {
    const bool extras = a >= kProducts;
    xml << "  <addon name=\"" << (extras ? Format("Bench Extras %02u", a - kProducts) : Format("Bench Product %03u", a))
        << "\">";
    for (unsigned s = 0; s < kPrefixesPerAddon; ++s) {
      // Add-on 151 is "Bench Extras 01" and claims "@Bench\Product003\Set0\Extra" up to Set9. The
      // sets run over the same 0 to 9 that Relative picks from.
      std::string prefix = extras ? Format("@Bench\\Product%03u\\Set%u\\Extra", 3 * (a - kProducts), s)
                                  : Format("@Bench\\Product%03u\\Set%u\\", a, s);
      if (!extras && a % 2 == 1) prefix = Upper(prefix);  // matched without regard to case
      xml << "<prefix>" << XmlEscaped(prefix) << "</prefix>";
    }
    xml << "</addon>\n";
  }
  xml << "</addons>\n";
  return xml.str();
}

void MakeFolders(const std::string& folder) {
  // The search starts at index 3 to step over a drive root such as "C:\". "C:\data\Bench" creates
  // "C:\data", then the whole path. A folder that exists already just makes its call fail, which
  // is ignored.
  for (std::size_t at = folder.find('\\', 3); ; at = folder.find('\\', at + 1)) {
    CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
    if (at == std::string::npos) break;
  }
}

void WriteFile(const std::string& path, const std::string& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path);
  DWORD written = 0;
  // The leading :: picks the Windows function; without it the name would find this one. Empty
  // content skips the call, leaving the zero-length file CREATE_ALWAYS made.
  if (!bytes.empty()) ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

void EnsureImageFiles(const std::string& dataFolder, const ImageNamePool& pool) {
  const std::string stamp = dataFolder + "\\Bench\\images.stamp";
  std::uint32_t seed = 0;
  std::size_t done = 0;
  // Another seed means other names, so the count starts again at 0. With the same seed only the
  // new tail is made: a stamp of 64 and a pool of 1,000 create indexes 64 to 999.
  if (!ReadStamp(stamp, seed, done) || seed != pool.Seed()) done = 0;
  if (done >= pool.size()) return;
  FolderCache folders;
  for (std::size_t i = done; i < pool.size(); ++i) {
    const std::string relative = pool.OnDisk(i);
    if (relative.empty()) continue;
    const std::string path = dataFolder + "\\" + relative;
    folders.Ensure(FolderOf(path));
    WriteFile(path, "");
  }
  WriteStamp(stamp, pool.Seed(), pool.size());
}

std::string EnsureBatchFolder(const std::string& dataFolder, std::uint32_t seed, std::size_t count) {
  const std::string folder = dataFolder + "\\Bench\\Batch" + std::to_string(count);
  const std::string stamp = folder + "\\batch.stamp.txt";
  std::uint32_t madeSeed = 0;
  std::size_t made = 0;
  // Both values must match exactly; unlike the images, a batch is not extended but made anew.
  if (ReadStamp(stamp, madeSeed, made) && madeSeed == seed && made == count) return folder;
  FolderCache folders;
  standin::DrawingStore& store = standin::Host::Get().store;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string sub = folder + Format("\\d%02u", static_cast<unsigned>(i / 100));
    folders.Ensure(sub);
    if (i % 100 == 0) WriteFile(sub + Format("\\pic%02u.png", static_cast<unsigned>(i / 100)), "\x89PNG\r\n");
    standin::GeneratorOptions options;
    // Each drawing has its own seed, derived from the batch seed and its index, so the files
    // differ yet come out alike on every run.
    options.seed = seed * 7919u + static_cast<std::uint32_t>(i);
    options.size = 30;
    const host::ListHandle top = standin::GenerateDrawing(standin::Host::Get().store, options);
    // Every tenth name is upper case with the other extension, so both extensions and both cases
    // occur: index 250 becomes "\d02\MAP0250.FSC".
    const std::string name = Format(i % 10 == 0 ? "\\MAP%04u.FSC" : "\\map%04u.fct", static_cast<unsigned>(i));
    std::string why;
    const bool ok =
        standin::WriteDrawingFile(standin::CaptureDrawing(standin::Host::Get().store, top), sub + name, &why);
    // Freed before the result is tested, so a failed write does not leave the drawing in the store
    // when the exception goes out.
    store.Destroy(top);
    if (!ok) throw std::runtime_error("cannot write " + sub + name + ": " + why);
  }
  WriteStamp(stamp, seed, count);
  return folder;
}

std::string EnsureSearchTree(const std::string& dataFolder, std::size_t entries) {
  const std::string folder = dataFolder + "\\Bench\\Tree" + std::to_string(entries);
  // The stamp's own name begins with a full stop, so it stays out of the search results too.
  const std::string stamp = folder + "\\.stamp";
  std::uint32_t seed = 0;
  std::size_t made = 0;
  if (ReadStamp(stamp, seed, made) && made == entries) return folder;
  // Top folders of 10 sub-folders each, which hold the files: about 1,001 entries a top folder.
  const std::size_t tops = std::max<std::size_t>(1, entries / 1001);
  // The 11 are the top folder and its ten sub-folders. For 10,000 entries: 9 tops, 1,111 entries
  // each, (1,111 - 11) / 10 = 110 files a sub-folder, 9,999 in all.
  const std::size_t perSub = std::max<std::size_t>(1, (entries / tops - 11) / 10);
  MakeFolders(folder);
  for (std::size_t t = 0; t < tops; ++t)
    for (std::size_t s = 0; s < 10; ++s) {
      const std::string sub = folder + Format("\\top%03u\\sub%u", static_cast<unsigned>(t), static_cast<unsigned>(s));
      MakeFolders(sub);
      for (std::size_t f = 0; f < perSub; ++f)
        WriteFile(sub + Format(f % 7 == 0 ? "\\Entry%04u.FCT" : "\\entry%04u.fsc", static_cast<unsigned>(f)), "");
    }
  // Names beginning with a full stop, which the search leaves out.
  WriteFile(folder + "\\.hidden", "");
  MakeFolders(folder + "\\.dotted");
  WriteFile(folder + "\\.dotted\\inside.fct", "");
  WriteStamp(stamp, 0, entries);
  return folder;
}

host::ListHandle UsePoolNames(host::ListHandle top, const ImageNamePool& pool, std::uint32_t seed,
                              const std::string& dataFolder) {
  standin::DrawingStore& store = standin::Host::Get().store;
  // The edit works on a captured copy, so the old drawing can go at once; the caller's top handle
  // is dead from here on.
  standin::DrawingImage image = standin::CaptureDrawing(standin::Host::Get().store, top);
  store.Destroy(top);
  std::mt19937 rng(seed ^ 0x1A5E5EEDu);
  auto name = [&] {
    // Drawn in a statement of its own, before the spelling roll, so the order of the two draws is
    // fixed and a seed repeats the same names.
    const std::size_t index = rng() % pool.size();
    return pool.Spelling(index, rng(), dataFolder);
  };
  // A lambda cannot name itself, so it is handed in as self to reach the children at any depth.
  // Names are drawn in visiting order; changing that order changes which entity gets which name.
  auto visit = [&](auto& self, std::vector<standin::FileEntity>& entities) -> void {
    for (standin::FileEntity& e : entities) {
      if (IsCustom(e.bytes, host::image::kSubKind)) PutPath(e.bytes, host::image::kPathOffset, name(), true);
      if (IsTexture(e.bytes)) PutPath(e.bytes, host::effect::kTexturePathOffset, name(), false);
      self(self, e.children);
    }
  };
  visit(visit, image.entities);
  return standin::InstallDrawing(standin::Host::Get().store, image, "", false);
}

}  // namespace bench
