#include "command_line.h"

#include <charconv>
#include <cstdio>

#include "platform/platform.h"
#include "utf8.h"
#include "version.h"

namespace chemins::command_line {

namespace {

constexpr int kHelp = -1;
constexpr int kVersion = -2;

// The options every tool knows, looked up after the tool's own.
constexpr OptionRule kBuiltIn[] = {
    flag(kHelp, 'h', "aide"),
    flag(kHelp, '\0', "help"),
    flag(kVersion, '\0', "version"),
};

constexpr std::string_view kBuiltInHelp =
    "  -h, --aide, --help      affiche cette aide\n"
    "      --version           affiche la version\n"
    "\n";

// The arguments not read yet.
struct Cursor {
  std::span<const std::string> arguments;
  std::size_t next = 0;
  bool more() const { return next < arguments.size(); }
  const std::string& take() { return arguments[next++]; }
};

// Arguments are echoed in messages as text that stays UTF-8 and visible.
std::string quoted(std::string_view text) { return "« " + utf8::displayed(text) + " »"; }

// What an integer option's value reads as.
enum class Reading { Number, NotAnInteger, TooLarge, TooSmall };

// from_chars takes neither blanks nor a plus sign, and says when the value
// does not fit; a value that does not fit in 32 bits is too large or too
// small by its sign, as one beyond the option's bounds is.
Reading strictInteger(std::string_view text, const OptionRule& rule, std::int32_t& value) {
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || stop != end || (error != std::errc() && error != std::errc::result_out_of_range)) {
    return Reading::NotAnInteger;
  }
  if (error == std::errc::result_out_of_range) {
    return text.starts_with('-') ? Reading::TooSmall : Reading::TooLarge;
  }
  return value > rule.maximum   ? Reading::TooLarge
         : value < rule.minimum ? Reading::TooSmall
                                : Reading::Number;
}

std::string boundsWords(const OptionRule& rule) {
  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  const std::string low = std::to_string(rule.minimum);
  const std::string high = std::to_string(rule.maximum);
  if (rule.minimum == lowest && rule.maximum == highest) {
    return "(un entier)";
  }
  if (rule.maximum == highest) {
    return "(un entier d'au moins " + low + ")";
  }
  if (rule.minimum == lowest) {
    return "(un entier d'au plus " + high + ")";
  }
  return "(un entier de " + low + " à " + high + ")";
}

// A number beyond the bounds is said to be so, with the bound it passes.
std::string whyNot(Reading reading, const OptionRule& rule) {
  switch (reading) {
    case Reading::TooLarge:
      return "est trop grand (au plus " + std::to_string(rule.maximum) + ")";
    case Reading::TooSmall:
      return "est trop petit (au moins " + std::to_string(rule.minimum) + ")";
    default:
      return boundsWords(rule);
  }
}

// Records option `rule` with its value, or the mistake in that value.
void give(CommandLine& line, const OptionRule& rule, std::string_view value) {
  if (rule.id == kHelp || rule.id == kVersion) {
    (rule.id == kHelp ? line.help : line.version) = true;
    return;
  }
  GivenOption given{rule.id, std::string(value), 0};
  if (rule.takes == Takes::Integer) {
    const Reading reading = strictInteger(value, rule, given.number);
    if (reading != Reading::Number) {
      line.error = std::string(rule.valueWord) + " invalide : " + quoted(value) + " " + whyNot(reading, rule);
      return;
    }
  }
  line.options.push_back(std::move(given));
}

const OptionRule* byLetter(const Program& program, char letter) {
  for (const std::span<const OptionRule> table : {program.options, std::span<const OptionRule>(kBuiltIn)}) {
    for (const OptionRule& rule : table) {
      if (rule.brief != '\0' && rule.brief == letter) {
        return &rule;
      }
    }
  }
  return nullptr;
}

// The option a long name stands for: the one of that name, else the only
// option it is a prefix of (aliases of one option count as one). Sets
// `ambiguous` when the prefix fits several options.
const OptionRule* byName(const Program& program, std::string_view name, bool& ambiguous) {
  const OptionRule* found = nullptr;
  ambiguous = false;
  for (const std::span<const OptionRule> table : {program.options, std::span<const OptionRule>(kBuiltIn)}) {
    for (const OptionRule& rule : table) {
      if (rule.full.empty() || !rule.full.starts_with(name)) {
        continue;
      }
      if (rule.full == name) {
        ambiguous = false;
        return &rule;
      }
      ambiguous = ambiguous || (found != nullptr && found->id != rule.id);
      found = found == nullptr ? &rule : found;
    }
  }
  return ambiguous ? nullptr : found;
}

// "--name", "--name=value" or "--name value"; `body` is the argument after "--".
void readLong(CommandLine& line, const Program& program, Cursor& cursor, std::string_view body) {
  const std::size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  const std::string written = "--" + utf8::displayed(name);
  bool ambiguous = false;
  const OptionRule* const rule = name.empty() ? nullptr : byName(program, name, ambiguous);
  if (rule == nullptr) {
    line.error = (ambiguous ? "option ambiguë : " : "option inconnue : ") + written;
  } else if (rule->takes == Takes::Nothing) {
    if (equals != std::string_view::npos) {
      line.error = "l'option --" + std::string(rule->full) + " ne prend pas de valeur";
    } else {
      give(line, *rule, {});
    }
  } else if (equals != std::string_view::npos) {
    give(line, *rule, body.substr(equals + 1));
  } else if (cursor.more()) {
    give(line, *rule, cursor.take());
  } else {
    line.error = "il manque la valeur de --" + std::string(rule->full);
  }
}

// "-x", a group of flags "-xy", and a value attached "-t8" or next "-t 8".
void readShort(CommandLine& line, const Program& program, Cursor& cursor, std::string_view letters) {
  for (std::size_t at = 0; at < letters.size() && line.error.empty(); ++at) {
    const std::string written = std::string("-").append(utf8::displayed(letters.substr(at, 1)));
    const OptionRule* const rule = byLetter(program, letters[at]);
    if (rule == nullptr) {
      line.error = "option inconnue : " + written;
    } else if (rule->takes == Takes::Nothing) {
      give(line, *rule, {});
    } else if (at + 1 < letters.size()) {
      give(line, *rule, letters.substr(at + 1));
      return;
    } else if (cursor.more()) {
      give(line, *rule, cursor.take());
    } else {
      line.error = "il manque la valeur de " + written;
    }
  }
}

void readOperand(CommandLine& line, const Program& program, const std::string& argument) {
  if (line.operands.size() < program.operandLimit) {
    line.operands.push_back(argument);
    return;
  }
  const std::string word(program.operandWord);
  if (program.operandLimit == 0) {
    line.error = quoted(argument) + " en trop : " + std::string(program.name) + " ne prend pas d'argument";
  } else if (program.operandLimit == 1) {
    line.error = "un seul " + word + " à la fois : " + quoted(argument) + " en trop";
  } else {
    line.error = "au plus " + std::to_string(program.operandLimit) + " " + word + "s : " + quoted(argument) +
                 " en trop";
  }
}

// nullopt when the tool is to run with what `line` holds.
std::optional<Reply> settledReply(const Program& program, const CommandLine& line) {
  const std::string name(program.name);
  if (!line.error.empty()) {
    return Reply{2, "", name + " : " + line.error + "\nEssayez « " + name + " --aide ».\n"};
  }
  if (line.help) {
    std::string help;
    for (const std::string_view part : program.help) {
      help += part;
    }
    return Reply{0, help + std::string(kBuiltInHelp) + std::string(program.exitStatus), ""};
  }
  if (line.version) {
    return Reply{0, versionText(program.name), ""};
  }
  return std::nullopt;
}

}  // namespace

CommandLine parse(const Program& program, std::span<const std::string> arguments) {
  CommandLine line;
  Cursor cursor{arguments};
  bool optionsEnded = false;
  while (cursor.more() && line.error.empty()) {
    const std::string& argument = cursor.take();
    const std::string_view text = argument;
    if (optionsEnded || text == "-" || !text.starts_with('-')) {
      readOperand(line, program, argument);
    } else if (text == "--") {
      optionsEnded = true;
    } else if (text.starts_with("--")) {
      readLong(line, program, cursor, text.substr(2));
    } else {
      readShort(line, program, cursor, text.substr(1));
    }
  }
  line.settled = settledReply(program, line);
  return line;
}

std::vector<std::string> argumentsOf(int argc, char** argv) { return platform::programArguments(argc, argv); }

const GivenOption* lastOf(const CommandLine& line, int id) {
  for (auto given = line.options.rbegin(); given != line.options.rend(); ++given) {
    if (given->id == id) {
      return &*given;
    }
  }
  return nullptr;
}

std::optional<std::string> firstOperand(const CommandLine& line) {
  return line.operands.empty() ? std::nullopt : std::optional<std::string>(line.operands.front());
}

std::optional<std::int32_t> lastNumber(const CommandLine& line, int id) {
  const GivenOption* const given = lastOf(line, id);
  return given != nullptr ? std::optional<std::int32_t>(given->number) : std::nullopt;
}

std::optional<std::string> lastText(const CommandLine& line, int id) {
  const GivenOption* const given = lastOf(line, id);
  return given != nullptr ? std::optional<std::string>(given->text) : std::nullopt;
}

// The stream's own buffer is flushed and its error flag asked too: a write
// that fails only when the stream is closed at exit would come too late to
// change the status.
int printReply(const Reply& reply, std::string_view programName) {
  const bool written = std::fwrite(reply.out.data(), 1, reply.out.size(), stdout) == reply.out.size() &&
                       std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  std::fwrite(reply.err.data(), 1, reply.err.size(), stderr);
  if (!written) {
    const std::string lost = std::string(programName) + " : écriture impossible sur la sortie standard\n";
    std::fwrite(lost.data(), 1, lost.size(), stderr);
    return 2;
  }
  return reply.status;
}

std::string versionText(std::string_view programName) {
  return std::string(programName) + " (chemins) " + std::string(kProjectVersion) + "\n";
}

}  // namespace chemins::command_line
