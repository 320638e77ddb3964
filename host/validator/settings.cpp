// The validator's options (--validate and the options that tune it) and its shared helpers.
#include "host/validator/settings.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/session/host_root.h"
#include "host/session/parts.h"
#include "host/validator/child_runs.h"
#include "host/validator/validator.h"
#include "host/validator/run_tree.h"

namespace standin {
namespace validation {

// Turns command-line options into one process-wide Settings object, built on the first call to
// Config() and shared by reference with the rest of the validator. ValidatorPart pairs each option
// with a handler that checks and stores its value; a bad number or allowed-changes list prints a
// message and exits with code 2 before any run starts. The --validate handler also installs the
// RunMode callback, which later calls Validate with the host's session. InputOptions goes the
// other way and turns stored settings back into option text. Reset returns both Settings and
// RunMode to their initial state.
Settings& Config() {
  static Settings settings;
  return settings;
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 127 can be, so each byte
  // goes through unsigned char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Keeps a path with spaces together as one argument; the text inside is copied as it is, with no
// escaping.
std::string Quote(const std::string& arg) { return "\"" + arg + "\""; }

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  // On success n is the length without the terminator. It is 0 on failure and the needed size when
  // the buffer is too small, so both cases fall back to the path as given.
  return n && n < sizeof full ? std::string(full, n) : path;
}

std::string SelfPath() {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  return std::string(self, n);
}

// Every piece starts with a space, so the result can be appended straight to a command line: the
// defaults give --size 120 and --data with its folder. The seed and iterations are not included;
// Validate prints those itself.
std::string InputOptions() {
  const Settings& c = Config();
  std::string o = " --size " + std::to_string(c.size);
  // Written only when the user gave it, even if the value equals the default of 30000.
  if (c.timeoutGiven) o += " --timeout " + std::to_string(c.timeoutMs);
  o += " --data " + Quote(FullPath(DataFolder()));
  if (!c.allowedPath.empty()) o += " --allowed-changes " + Quote(c.allowedPath);
  if (c.strict) o += " --strict";
  return o;
}

namespace {

// The lower bound comes from the caller, so 0 passes where min is 0, as for --iterations and
// --size. Bad input ends the process, so callers need no error path.
int Positive(const std::string& option, const std::string& value, int min) {
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  // The first test catches text with no digits, the second anything left over, as in "12x". An
  // overflowing number comes back from strtol as its largest or smallest value and fails the range
  // test, so the cast to int below cannot lose anything.
  if (end == value.c_str() || *end || n < min || n > 1000000) {
    std::fprintf(stderr, "fcw32: %s needs a whole number from %d on\n", option.c_str(), min);
    std::exit(2);
  }
  return static_cast<int>(n);
}

// A record kind as the `changes` event names it: "kind N", "kind 4 tag hhhh sub N", or
// "geometry" for every plain geometry kind.
bool IsKindName(const std::string& name) {
  if (name == "geometry") return true;
  unsigned kind = 0, sub = 0;
  // Four hex digits and the terminator.
  char tag[5] = {};
  char rest = 0;
  // The final %c must find nothing: a trailing character would raise the count from 3 to 4.
  // Rebuilding the name and comparing then refuses spellings that sscanf tolerates, such as extra
  // spaces or "sub 00".
  if (std::sscanf(name.c_str(), "kind %u tag %4[0-9a-f] sub %u%c", &kind, tag, &sub, &rest) == 3)
    return kind == 4 && std::strlen(tag) == 4 && sub < 256 &&
           name == "kind 4 tag " + std::string(tag) + " sub " + std::to_string(sub);
  // The same check for the short form: "kind 3" passes, while "kind 03", "kind 3x" and "kind 256"
  // do not.
  return std::sscanf(name.c_str(), "kind %u%c", &kind, &rest) == 1 && kind < 256 && name == "kind " + std::to_string(kind);
}

// The first thing in an allowed-changes list that the validator would misread or pass over in
// silence (a misspelt key, a value of the wrong type, a range that holds no byte); empty when
// there is none. Which commands it names is checked once the XP's commands are known.
std::string AllowedChangesProblem(const nlohmann::json& all) {
  // Checks run from the outside in and the first problem is returned, so each level can rely on
  // the type of the one around it. An empty object passes, as does an entry with no keys.
  if (!all.is_object()) return "is not a JSON object keyed by command name";
  for (const auto& [command, entry] : all.items()) {
    const std::string at = "\"" + command + "\"";
    if (!entry.is_object()) return at + " is not an object (an entry takes erase, append, records, fillTable)";
    for (const auto& [key, value] : entry.items()) {
      if (key == "erase" || key == "append") {
        if (!value.is_boolean()) return at + ": " + key + " is not true or false";
      } else if (key == "fillTable") {
        // A value that is not a string becomes empty text, which matches none of the three words,
        // so one test refuses both mistakes.
        const std::string fill = value.is_string() ? value.get<std::string>() : "";
        if (fill != "none" && fill != "bitmap sizes" && fill != "any")
          return at + ": fillTable is not \"none\", \"bitmap sizes\" or \"any\"";
      } else if (key == "records") {
        if (!value.is_object()) return at + ": records is not an object keyed by record kind";
        for (const auto& [kind, ranges] : value.items()) {
          if (!IsKindName(kind))
            return at + ": \"" + kind + "\" is no record kind (\"kind 3\", \"kind 4 tag a004 sub 0\" or \"geometry\")";
          if (!ranges.is_array()) return at + ": records \"" + kind + "\" is not a list of [from, to] ranges";
          // Size and types are tested before the numbers are read. [4, 8] covers bytes 4 to 7; [4,
          // 4] is refused as empty, and -1 or 1.5 is not an unsigned number.
          for (const nlohmann::json& r : ranges)
            if (!r.is_array() || r.size() != 2 || !r[0].is_number_unsigned() || !r[1].is_number_unsigned() ||
                r[0].get<std::uint64_t>() >= r[1].get<std::uint64_t>())
              return at + ": records \"" + kind + "\" holds " + r.dump() +
                     ", which is no [from, to] range of whole numbers with from below to (to is excluded)";
        }
      } else {
        return at + ": unknown key \"" + key + "\" (an entry takes erase, append, records, fillTable)";
      }
    }
  }
  return "";
}

// --validate and the options of its runs.
class ValidatorPart final : public Part {
 public:
  // Keeps a reference and does not own the host, which must outlive this part.
  explicit ValidatorPart(Host& host) : host_(host) {}
  std::vector<HostOption> Options() override {
    return {
        HostOption{"--validate", "", "check the XP as a whole instead of running a script (host/README.md, Validator)",
                   [this](const std::string&) {
                     Config().on = true;
                     // The callback captures this part, so the part must still exist when the run
                     // mode is called. The session is looked up at that moment, not while options
                     // are parsed.
                     RunMode() = [this](const std::vector<std::string>& positional) {
                       return Validate(host_.session, positional);
                     };
                   }},
        HostOption{"--seed", "N", "(--validate) the seed of every generated drawing and fuzz round",
                   [](const std::string& v) {
                     char* end = nullptr;
                     const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
                     // A number too large for strtoull comes back as its maximum, and -1 wraps to
                     // the same value, so the upper limit refuses both.
                     if (end == v.c_str() || *end || n > 0xFFFFFFFFull) {
                       std::fprintf(stderr, "fcw32: --seed needs a number from 0 to 4294967295\n");
                       std::exit(2);
                     }
                     // The seed is optional, so a given 0 stays distinct from no seed, for which
                     // Validate derives one from the tick count and process id.
                     Config().seed = static_cast<std::uint32_t>(n);
                   }},
        HostOption{"--iterations", "N", "(--validate) fuzz rounds over every command (2)",
                   [](const std::string& v) { Config().iterations = Positive("--iterations", v, 0); }},
        HostOption{"--repeat", "N", "(--validate) run each input N times; outcomes must agree (1)",
                   [](const std::string& v) { Config().repeat = Positive("--repeat", v, 1); }},
        HostOption{"--report", "FILE", "(--validate) write the JSON report to FILE",
                   [](const std::string& v) { Config().report = v; }},
        HostOption{"--junit", "FILE", "(--validate) write a JUnit XML report to FILE: a test suite a command, a case a run",
                   [](const std::string& v) { Config().junit = v; }},
        HostOption{"--strict", "",
                   "(--validate) strict mode: a command the --allowed-changes file does not name (or every command, "
                   "without one) may change nothing in the open drawing; the XP's unnamed slot 0 runs once (INFO) and "
                   "is held to the contract checks; a file the XP writes outside its run's folder tree is a finding. "
                   "Off by default, so that a validation checks what it always did and an XP that passed goes on "
                   "passing; CI of a new XP should use it",
                   [](const std::string&) { Config().strict = true; }},
        HostOption{"--timeout", "MS", "(--validate) time limit of one command run (30000)",
                   [](const std::string& v) {
                     Config().timeoutMs = Positive("--timeout", v, 100);
                     Config().timeoutGiven = true;
                   }},
        HostOption{"--size", "N", "(--validate) top-level entities of the generated drawings (120)",
                   [](const std::string& v) { Config().size = static_cast<std::size_t>(Positive("--size", v, 0)); }},
        HostOption{"--only", "CMD,...", "(--validate) check only these commands",
                   [](const std::string& v) {
                     // Stored in capitals because Validate looks up the capitalised command name
                     // in this set. Empty pieces are dropped, and repeating the option adds names
                     // instead of replacing them.
                     for (const std::string& piece : SplitAt(v, ','))
                       if (const std::string name = Upper(piece); !name.empty()) Config().only.insert(name);
                   }},
        HostOption{
            "--run", "ID,...",
            "(--validate) only the runs of these ids (each finding names its run's id; the first run always runs); "
            "load: the load cycles alone",
            [](const std::string& v) {
              // Uses the same RunId that ChooseRuns applies to a run's input, so both sides of the
              // later comparison have the same form.
              for (const std::string& piece : SplitAt(v, ','))
                if (const std::string id = RunId(piece); !id.empty()) Config().runs.insert(id);
            }},
        HostOption{"--jobs", "N", "(--validate) child runs at a time (1)",
                   [](const std::string& v) { Config().jobs = Positive("--jobs", v, 1); }},
        HostOption{"--work", "DIR",
                   "(--validate) folder for the runs' folder trees (default: the system's temporary folder)",
                   [](const std::string& v) { Config().work = v; }},
        HostOption{"--allowed-changes", "FILE",
                   "(--validate) what each command may change in the open drawing (JSON, host/README.md)",
                   [](const std::string& path) {
                     std::string text;
                     try {
                       // Read failures, JSON syntax errors and rule breaches all arrive as
                       // exceptions, so the one handler below reports them alike and exits.
                       if (!ReadWhole(path, text)) throw std::runtime_error("cannot be read");
                       Config().allowed = nlohmann::json::parse(text);
                       // Made absolute now, so InputOptions can repeat it in a replay line that
                       // works from another directory.
                       Config().allowedPath = FullPath(path);
                       const std::string problem = AllowedChangesProblem(Config().allowed);
                       if (!problem.empty()) throw std::runtime_error(problem);
                     } catch (const std::exception& e) {
                       std::fprintf(stderr, "fcw32: --allowed-changes %s: %s\n", path.c_str(), e.what());
                       std::exit(2);
                     }
                   }},
        HostOption{"--keep-work", "", "(--validate) keep every run's folder tree",
                   [](const std::string&) { Config().keep = true; }},
    };
  }
  void Reset() override {
    // Assigning a fresh object also empties the --only and --run sets, which would otherwise keep
    // growing across parses.
    Config() = Settings{};
    // Drops the callback that holds a pointer to this part.
    RunMode() = nullptr;
  }

 private:
  Host& host_;
};

}  // namespace

}  // namespace validation

// ValidatorPart sits in an unnamed namespace, so other files create it through this function and
// receive ownership.
std::unique_ptr<Part> NewValidatorPart(Host& host) { return std::make_unique<validation::ValidatorPart>(host); }

}  // namespace standin
