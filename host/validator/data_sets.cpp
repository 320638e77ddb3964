/*
 * Builds the data folder of one run: a copy of the host's folder in which the configuration file,
 * the module files or both are replaced by a variant that may be well formed, unusual or broken.
 * DataSetForRound turns a seed and a round into two table indexes and a seed for the random texts;
 * RunDataFolder::Make copies the folder and lets the chosen variants write through a Writer. Files
 * that must be unreadable are only noted during Make. Hold opens them afterwards, and Release has
 * to close them before the folder can be deleted.
 */
#include "host/validator/data_sets.h"

#include <functional>
#include <random>
#include <string_view>

#include "host/session/wine_files.h"
#include "host/validator/run_tree.h"

namespace standin {
namespace validation {
namespace {

constexpr char kConfigName[] = "ImageReport.xml";
// Relative to the data folder. ModuleFolderSets repeats the last part, "Installed", as a file
// name, so the two must change together.
constexpr char kModuleFolder[] = "System\\ModuleManager\\Installed";

// What a variant writes: into the data folder (a configuration) or into the module folder.
struct Writer {
  // All three are references into the RunDataFolder being made or locals of Make, so a Writer must
  // not outlive that call. The folder is the data folder for a configuration and the module
  // folder, or its parent, for modules.
  const std::string& folder;
  std::mt19937& random;
  std::vector<std::string>& toHold;

  // Both ends are included: Pick(0, 25) takes the remainder by 26. `to` must not be below `from`,
  // since to = from - 1 would divide by zero. The remainder of the raw generator output is used,
  // so one seed gives the same sequence of numbers.
  int Pick(int from, int to) { return from + static_cast<int>(random() % static_cast<unsigned>(to - from + 1)); }
  bool Write(const std::string& name, const std::string& bytes) { return WriteWhole(folder + "\\" + name, bytes); }
  // A file another program holds open without sharing: it is there, and cannot be read.
  bool Hold(const std::string& name) {
    // Only notes the path; RunDataFolder::Hold opens it once the writing is over. Returning true
    // lets a variant chain this after its writes with &&.
    toHold.push_back(folder + "\\" + name);
    return true;
  }
  // Fails when the name is already taken, which is why Make clears the old file or folder before a
  // variant runs.
  bool Folder(const std::string& name) { return CreateDirectoryA((folder + "\\" + name).c_str(), nullptr) != 0; }
};

// One way to fill the files. `family` and `name` serve only for messages and descriptions; `write`
// returns false when a file or folder could not be made, which makes Make fail.
struct Variant {
  const char* family;  // "valid", "odd" or "hostile"
  const char* name;
  std::function<bool(Writer&)> write;
};

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

// Lower-case letters need no XML escaping and hold no path separator, so the text a parser reads
// back has exactly n characters.
std::string Letters(Writer& w, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + w.Pick(0, 25));
  return s;
}

// The prefixes of the names the generated drawings store (host/drawings/generator.cpp), and
// others, in several spellings.
const char* const kPrefixes[] = {"@Bitmaps\\Tiles\\",  "@\\Bitmaps\\Tiles\\", "@Symbols\\",         "@symbols\\castles\\",
                                 "C:\\Maps\\Images\\", "Images\\",            "@BITMAPS\\MISSING\\", "@Bitmaps\\",
                                 "@Textures\\",        "@Bitmaps\\Tiles\\Grass", "@"};

// Name and prefixes go in unescaped, so a variant can plant entities, CDATA or raw bytes through
// them. A quote in the name would end the attribute early.
std::string Addon(const std::string& name, const std::vector<std::string>& prefixes) {
  std::string s = "  <addon name=\"" + name + "\">\r\n";
  for (const std::string& p : prefixes) s += "    <prefix>" + p + "</prefix>\r\n";
  return s + "  </addon>\r\n";
}

// A well-formed configuration of `count` add-ons with one to three prefixes each. Prefixes are
// drawn with repetition, so one add-on can list the same prefix twice and several add-ons can
// claim the same one.
std::string Products(Writer& w, int count) {
  std::string s = "<ImageReport>\r\n";
  for (int i = 0; i < count; ++i) {
    std::vector<std::string> prefixes;
    for (int k = w.Pick(1, 3); k > 0; --k) prefixes.push_back(kPrefixes[w.Pick(0, std::size(kPrefixes) - 1)]);
    s += Addon("Product " + std::to_string(i + 1), prefixes);
  }
  return s + "</ImageReport>\r\n";
}

// The position in this table is the variant's number. Inserting, removing or moving an entry
// changes which variant a given seed and round select, because DataSetForRound takes the remainder
// by the table's size.
const std::vector<Variant>& Configs() {
  static const std::vector<Variant> variants = {
      {"valid", "products", [](Writer& w) { return w.Write(kConfigName, Products(w, w.Pick(2, 8))); }},
      {"valid", "no add-ons", [](Writer& w) { return w.Write(kConfigName, "<ImageReport>\r\n</ImageReport>\r\n"); }},
      {"valid", "prefixes that extend each other, the last add-on winning",
       [](Writer& w) {
         // Every prefix here begins with "@", and "@Bitmaps\" is claimed by both the first and the
         // last add-on. With case ignored, a name such as "@Bitmaps\Tiles\Grass1" matches all five
         // prefixes, so the result depends on how the reader ranks length against order.
         return w.Write(kConfigName, "<ImageReport>\r\n" + Addon("Base", {"@Bitmaps\\", "@"}) +
                                         Addon("Tiles", {"@Bitmaps\\Tiles\\"}) + Addon("Grass", {"@BITMAPS\\tiles\\grass"}) +
                                         Addon("Base again", {"@Bitmaps\\"}) + "</ImageReport>\r\n");
       }},
      {"odd", "a byte-order mark, a declaration and comments first",
       [](Writer& w) {
         return w.Write(kConfigName, "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- first -->\n" + Products(w, 3));
       }},
      {"odd", "add-ons without a name or prefix, empty and blank prefixes, CDATA",
       [](Writer& w) {
         // The comment inside "@<!-- c -->Bitmaps" splits the text into two nodes: a reader that
         // takes only the first one gets "@", while one that joins them gets "@Bitmaps".
         return w.Write(kConfigName, "<ImageReport>\n  <addon><prefix>@Bitmaps\\</prefix></addon>\n  <addon name=\"\"/>\n"
                                     "  <addon name=\"Empty\"><prefix/><prefix></prefix><prefix>   </prefix></addon>\n"
                                     "  <addon name=\"Data\"><prefix><![CDATA[@Symbols\\]]></prefix><prefix>@<!-- c -->Bitmaps</prefix></addon>\n"
                                     "  <addon name=\"Mixed\">text<prefix>Images\\</prefix><other/><prefix attr=\"x\">C:\\</prefix></addon>\n"
                                     "</ImageReport>\n");
       }},
      {"odd", "long names and prefixes (up to 5000 characters)",
       [](Writer& w) {
         const std::size_t longName = static_cast<std::size_t>(w.Pick(256, 5000));
         // "@Bitmaps\" has 9 characters, so 250 and 251 letters bring the prefixes to exactly 259
         // and 260, either side of what fits a Windows MAX_PATH buffer of 260 with its terminating
         // null. The "deep\" prefix reaches 9 + 5 * 200 = 1009.
         return w.Write(kConfigName,
                        "<ImageReport>\r\n" + Addon(Letters(w, longName), {"@Bitmaps\\" + Letters(w, 250)}) +
                            Addon("At 259", {"@Bitmaps\\" + Letters(w, 259 - 9)}) + Addon("At 260", {"@Bitmaps\\" + Letters(w, 260 - 9)}) +
                            Addon("Long prefix", {"@Bitmaps\\" + Repeat("deep\\", 200)}) + Addon("Tiles", {"@Bitmaps\\Tiles\\"}) +
                            "</ImageReport>\r\n");
       }},
      {"odd", "thousands of add-ons",
       [](Writer& w) { return w.Write(kConfigName, Products(w, w.Pick(2000, 4000))); }},
      {"odd", "entities, characters beyond ASCII and raw 8-bit bytes",
       [](Writer& w) {
         // "T&#105;les" becomes "Tiles" only once the character reference is resolved (105 is
         // "i"). The lone \xE9 bytes are not valid UTF-8, so a parser that insists on UTF-8 may
         // reject the whole file.
         return w.Write(kConfigName, "<ImageReport>\n" + Addon("Salt &amp; Pepper &#233;&#x1F600; \xE9t\xE9", {"@Bitmaps\\T&#105;les\\"}) +
                                         Addon("\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD1\x8B", {"@\xD0\x9A\\", "@Caf\xE9\\"}) +
                                         "</ImageReport>\n");
       }},
      {"odd", "another root, nested add-ons, prefixes as attributes",
       [](Writer& w) {
         // Outer has its prefix only as an attribute and Inner sits inside it, so a reader looking
         // for prefix elements directly below an add-on of the root finds just the one of Tiles.
         return w.Write(kConfigName, "<Config><addon name=\"Outer\" prefix=\"@Bitmaps\\\"><addon name=\"Inner\"><prefix>@Symbols\\</prefix>"
                                     "</addon></addon><addon name=\"Tiles\"><prefix>@Bitmaps\\Tiles\\</prefix></addon></Config>");
       }},
      {"hostile", "missing", [](Writer&) { return true; }},
      {"hostile", "empty", [](Writer& w) { return w.Write(kConfigName, ""); }},
      {"hostile", "cut short",
       [](Writer& w) {
         // Keeps at least one byte and drops at least one, so the result is neither the empty
         // variant nor the whole file. The cut can fall anywhere, even inside a tag.
         const std::string whole = Products(w, 6);
         return w.Write(kConfigName, whole.substr(0, static_cast<std::size_t>(w.Pick(1, static_cast<int>(whole.size()) - 1))));
       }},
      {"hostile", "binary bytes",
       [](Writer& w) {
         std::string bytes;
         for (int i = w.Pick(1, 4096); i > 0; --i) bytes += static_cast<char>(w.random() & 0xFF);
         return w.Write(kConfigName, bytes);
       }},
      {"hostile", "elements nested 20000 deep",
       [](Writer& w) { return w.Write(kConfigName, "<ImageReport>" + Repeat("<addon name=\"x\">", 20000) + "</ImageReport>"); }},
      {"hostile", "a folder in its place", [](Writer& w) { return w.Folder(kConfigName); }},
      {"hostile", "held open by another program",
       [](Writer& w) { return w.Write(kConfigName, Products(w, 2)) && w.Hold(kConfigName); }},
      {"hostile", "4 MB of one add-on's prefixes",
       [](Writer& w) {
         // Each prefix line takes 39 bytes with its indent, tags and line break, so 100000 of them
         // make about 3.9 million bytes.
         return w.Write(kConfigName, "<ImageReport>\n" + Addon("Big", std::vector<std::string>(100000, "@Bitmaps\\Tiles\\x")) +
                                         "</ImageReport>\n");
       }},
  };
  return variants;
}

// The two addresses are passed as check, then update, but written as updateurl, then
// updatecheckurl. As in Addon, the texts are not escaped.
std::string Module(const std::string& name, const std::string& description, const std::string& version,
                   const std::string& check = "", const std::string& update = "") {
  return "<module>\r\n  <name>" + name + "</name>\r\n  <description>" + description + "</description>\r\n  <version>" +
         version + "</version>\r\n  <updateurl>" + update + "</updateurl>\r\n  <updatecheckurl>" + check +
         "</updatecheckurl>\r\n</module>\r\n";
}

// Writes <stem>-1.module up to <stem>-<count>.module and stops at the first failure. The held-open
// variant names "module-2.module" itself, so it relies on this numbering and on the default stem.
// About half the modules get a check address, under a top-level name reserved never to resolve.
bool Modules(Writer& w, int count, const char* stem = "module") {
  for (int i = 0; i < count; ++i)
    if (!w.Write(std::string(stem) + "-" + std::to_string(i + 1) + ".module",
                 Module("Module " + std::to_string(i + 1), "Symbols and styles, set " + std::to_string(i + 1) + ".",
                        std::to_string(w.Pick(0, 100)), w.Pick(0, 1) ? "https://example.invalid/check" : "")))
      return false;
  return true;
}

// These variants expect the module folder to exist and be empty; Make sees to both. The position
// counts here as it does in Configs.
const std::vector<Variant>& ModuleSets() {
  static const std::vector<Variant> variants = {
      {"valid", "a few modules", [](Writer& w) { return Modules(w, w.Pick(1, 6)); }},
      {"valid", "none installed", [](Writer&) { return true; }},
      {"odd", "elements missing, empty, comment or element first, CDATA, later duplicates",
       [](Writer& w) {
         // In cdata.module a reader taking the first name gets "A <b> & c", and one taking the
         // last gets "Second". attrs.module carries its values only as attributes, so it has no
         // name element at all.
         return w.Write("missing.module", "<module><name>Only a name</name></module>") &&
                w.Write("empty.module", "<module><name/><description></description><version/></module>") &&
                w.Write("comment.module", "<module><name><!-- c -->Hidden</name><description><sub>x</sub></description></module>") &&
                w.Write("cdata.module", "<module><name><![CDATA[A <b> & c]]></name><name>Second</name><version>3</version></module>") &&
                w.Write("attrs.module", "<module name=\"attr\" version=\"9\"><other/></module>");
       }},
      {"odd", "versions that are no plain number",
       [](Writer& w) {
         // Files are numbered because values such as "" or " " would not make usable file names;
         // the module's name quotes the value instead. 2147483647 is the largest signed 32-bit
         // number, and 99999999999 lies beyond it.
         int n = 0;
         for (const char* v : {"1.5", "-3", "+7", "  12", "x9", "99999999999", "-99999999999", "", " ", "0x10", "2147483647"})
           if (!w.Write("version-" + std::to_string(++n) + ".module", Module("Version " + std::string(v), "", v))) return false;
         return true;
       }},
      {"odd", "texts at and past their fields (name 254 to 1000, description 4095 to 20000)",
       [](Writer& w) {
         // With a terminating null, the texts of at.module take 255 and 4096 bytes; those of
         // over.module are one character longer, and far.module goes well past both.
         return w.Write("at.module", Module(Letters(w, 254), Letters(w, 4095), "1", Letters(w, 254), Letters(w, 254))) &&
                w.Write("over.module", Module(Letters(w, 255), Letters(w, 4096), "2", Letters(w, 255), Letters(w, 255))) &&
                w.Write("far.module", Module(Letters(w, static_cast<std::size_t>(w.Pick(256, 1000))),
                                             Letters(w, static_cast<std::size_t>(w.Pick(4097, 20000))), "3",
                                             "https://" + Letters(w, 600), Letters(w, 300)));
       }},
      {"odd", "file names: capitals, dot names, other extensions, a folder named like a module",
       [](Writer& w) {
         return w.Write("UPPER.MODULE", Module("Upper", "", "1")) && w.Write(".hidden.module", Module("Hidden", "", "1")) &&
                w.Write("backup.module.bak", Module("Backup", "", "1")) && w.Write("plural.modules", Module("Plural", "", "1")) &&
                w.Write("with blanks and.dots.module", Module("Blanks", "", "1")) && w.Write(".module", Module("Only", "", "1")) &&
                w.Folder("folder.module") && w.Write("plain.module", Module("Plain", "", "1"));
       }},
      {"odd", "hundreds of modules", [](Writer& w) { return Modules(w, w.Pick(200, 400)); }},
      {"odd", "declaration or byte-order mark first, entities, 8-bit and non-ASCII texts",
       [](Writer& w) {
         return w.Write("declared.module", "<?xml version=\"1.0\"?>\n" + Module("Declared", "", "1")) &&
                w.Write("bom.module", "\xEF\xBB\xBF" + Module("Bom", "", "2")) &&
                w.Write("entities.module", Module("Salt &amp; Pepper &lt;&#233;&#x1F600;&gt;", "Line\r\nbreaks\ttabs &amp; more", "3")) &&
                w.Write("bytes.module", Module("Caf\xE9 \x80\xFF", "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD1\x8B &", "4"));
       }},
      {"hostile", "empty, binary and cut-short files beside good ones",
       [](Writer& w) {
         std::string bytes;
         for (int i = w.Pick(1, 2048); i > 0; --i) bytes += static_cast<char>(w.random() & 0xFF);
         const std::string whole = Module("Whole", "A description", "5");
         // The stem "good" sorts after binary, cut and empty, so in an alphabetical listing the
         // intact modules come last and show whether reading went on after the broken ones.
         return w.Write("empty.module", "") && w.Write("binary.module", bytes) &&
                w.Write("cut.module", whole.substr(0, static_cast<std::size_t>(w.Pick(1, static_cast<int>(whole.size()) - 1)))) &&
                Modules(w, 2, "good");
       }},
      {"hostile", "nested 20000 deep, a 2 MB description",
       [](Writer& w) {
         // The 20000 elements are never closed. The description is 16 * 131072 = 2097152
         // characters.
         return w.Write("deep.module", Repeat("<module>", 20000)) &&
                w.Write("big.module", Module("Big", Repeat("0123456789abcdef", 131072), "1")) && Modules(w, 1, "good");
       }},
      {"hostile", "a module file held open by another program",
       [](Writer& w) { return Modules(w, 3) && w.Hold("module-2.module"); }},
  };
  return variants;
}

// Module variants that leave no module folder, or a file in its place.
const std::vector<Variant>& ModuleFolderSets() {
  static const std::vector<Variant> variants = {
      {"hostile", "no module folder", [](Writer&) { return true; }},
      {"hostile", "a file where the module folder belongs", [](Writer& w) { return w.Write("Installed", "not a folder"); }},
  };
  return variants;
}

// Numbers below this belong to ModuleSets, the rest to ModuleFolderSets. Make uses the same
// boundary to decide whether to create the module folder.
std::size_t PlainModuleVariants() { return ModuleSets().size(); }

// With 11 plain variants, number 10 is the last of ModuleSets and number 12 is
// ModuleFolderSets()[1]. `i` must lie from 0 to ModuleVariants() - 1, as nothing here checks it.
const Variant& ModuleVariant(int i) {
  const std::size_t n = static_cast<std::size_t>(i);
  return n < PlainModuleVariants() ? ModuleSets()[n] : ModuleFolderSets()[n - PlainModuleVariants()];
}

// A copy of `from` at `to`: files and folders, links not followed, at most 16 folders deep.
bool CopyTree(const std::string& from, const std::string& to, int depth) {
  if (!CreateDirectoryA(to.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  // A folder at depth 17 is still created but stays empty, and this counts as success.
  if (depth > 16) return true;
  WIN32_FIND_DATAA f;
  const HANDLE h = FindFirstFileA((from + "\\*").c_str(), &f);
  // A folder that cannot be listed counts as copied and stays empty at the target; a missing
  // source therefore gives an empty folder and true.
  if (h == INVALID_HANDLE_VALUE) return true;
  // The copy stands on the left of && below, so a failure is remembered but the remaining entries
  // are still copied.
  bool ok = true;
  do {
    const std::string name = f.cFileName;
    if (name == "." || name == "..") continue;
    if (f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ok = CopyTree(from + "\\" + name, to + "\\" + name, depth + 1) && ok;
    else
      ok = CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE) && ok;
  } while (FindNextFileA(h, &f));
  FindClose(h);
  return ok;
}

// The salt gives configuration and modules separate sequences from one seed, so a configuration
// variant that draws more numbers does not change the module files.
std::mt19937 Random(std::uint32_t seed, std::uint32_t salt) {
  std::seed_seq s{seed, salt, 0x20dau};
  return std::mt19937(s);
}

}  // namespace

std::size_t ConfigVariants() { return Configs().size(); }
std::size_t ModuleVariants() { return PlainModuleVariants() + ModuleFolderSets().size(); }

// Empty when both numbers are negative, meaning the copy is left as it is. With both set, the
// parts are joined by a comma, as in "ImageReport.xml hostile (empty), module files valid (none
// installed)".
std::string DataSet::Describe() const {
  std::string s;
  if (config >= 0) {
    const Variant& v = Configs()[static_cast<std::size_t>(config)];
    s += std::string("ImageReport.xml ") + v.family + " (" + v.name + ")";
  }
  if (modules >= 0) {
    const Variant& v = ModuleVariant(modules);
    s += std::string(s.empty() ? "" : ", ") + "module files " + v.family + " (" + v.name + ")";
  }
  return s;
}

DataSet DataSetForRound(std::uint32_t seed, int round) {
  DataSet set;
  // The multiplier is odd, so under one seed different rounds get different values modulo 2^32.
  // When a variant comes round again, its random texts and sizes are drawn afresh.
  set.seed = seed + static_cast<std::uint32_t>(round) * 2654435761u;
  // With 17 configurations and 13 module sets, seed 20 and round 3 give 23 % 17 = 6, thousands of
  // add-ons, and (2 + 3) % 13 = 5, the unusual file names. The two sizes share no factor, so
  // stepping through the rounds brings up every pairing within 221 rounds, unless a sum wraps
  // around.
  set.config = static_cast<int>((seed + static_cast<std::uint32_t>(round)) % ConfigVariants());
  set.modules = static_cast<int>((seed / 7 + static_cast<std::uint32_t>(round)) % ModuleVariants());
  return set;
}

// On failure `why` is set, so it must not be null, and the partly filled folder stays behind.
// Paths to hold are added to toHold, not opened.
bool RunDataFolder::Make(const std::string& at, const std::string& given, const DataSet& set, std::string* why) {
  folder = at;
  if (!CopyTree(given, folder, 0)) {
    *why = "the host data folder " + given + " could not be copied to " + folder;
    return false;
  }
  if (set.config >= 0) {
    // The copy may have a file or a folder by this name, hence both calls. Without them the
    // "missing" variant would keep the host's configuration, and the folder variant could not
    // create its folder.
    DeleteFileA((folder + "\\" + kConfigName).c_str());
    RemoveTree(folder + "\\" + kConfigName, false);
    std::mt19937 random = Random(set.seed, 1);
    Writer w{folder, random, toHold};
    const Variant& v = Configs()[static_cast<std::size_t>(set.config)];
    if (!v.write(w)) {
      *why = std::string("ImageReport.xml ") + v.name + " could not be written in " + folder;
      return false;
    }
  }
  if (set.modules >= 0) {
    const std::string modules = folder + "\\" + kModuleFolder;
    // The host's own modules must go first, or they would mix with the variant's files and "none
    // installed" would not be true.
    RemoveTree(modules, false);
    DeleteFileA(modules.c_str());
    // CreateDirectoryA makes only the last part of a path, so the parents are created one by one.
    // Results are ignored because the folders often exist already; a real failure shows when a
    // variant writes.
    CreateDirectoryA((folder + "\\System").c_str(), nullptr);
    CreateDirectoryA((folder + "\\System\\ModuleManager").c_str(), nullptr);
    std::mt19937 random = Random(set.seed, 2);
    const bool plain = static_cast<std::size_t>(set.modules) < PlainModuleVariants();
    if (plain) CreateDirectoryA(modules.c_str(), nullptr);
    // The folder variants write one level higher, so that their file "Installed" takes the very
    // place of the module folder.
    const std::string into = plain ? modules : folder + "\\System\\ModuleManager";
    Writer w{into, random, toHold};
    const Variant& v = ModuleVariant(set.modules);
    if (!v.write(w)) {
      *why = std::string("module files ") + v.name + " could not be written in " + into;
      return false;
    }
  }
  return true;
}

// Call after Make, since the files must exist. Share mode 0 makes other attempts to open them for
// reading, writing or deleting fail while the handles last, including a second Hold without a
// Release between. On failure the handles already opened stay in `held` for Release to close.
bool RunDataFolder::Hold() {
  for (const std::string& path : toHold) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    held.push_back(h);
  }
  return true;
}

// Clearing the list makes a second call harmless. toHold keeps its paths, so Hold can be called
// again.
void RunDataFolder::Release() {
  for (HANDLE h : held) CloseHandle(h);
  held.clear();
}

}  // namespace validation
}  // namespace standin
