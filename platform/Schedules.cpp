#include "platform/Schedules.h"

#include "platform/EPlatform.h"
#include "platform/Process.h"

#include <array>
#include <filesystem>
#include <optional>

namespace platform {
namespace {

constexpr std::string_view kBeginMarker = "# BEGIN brannoch schedules";
constexpr std::string_view kEndMarker = "# END brannoch schedules";
constexpr std::string_view kCommand = "/bin/sh ";
// The words Debian's cron takes in place of the five time fields.
constexpr std::array<std::string_view, 8> kTimeWords = {
    "@reboot", "@yearly", "@annually", "@monthly", "@weekly", "@daily", "@midnight", "@hourly"};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !IsBlank(text[pos])) ++pos;
    if (pos > start) words.emplace_back(text.substr(start, pos - start));
  }
  return words;
}

bool IsFieldText(std::string_view field) {
  for (const char c : field) {
    const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                         (c >= 'A' && c <= 'Z') || c == '*' || c == ',' || c == '-' || c == '/';
    if (!allowed) return false;
  }
  return !field.empty();
}

// The table's lines, each with its own line break (the last one may have none).
std::vector<std::string_view> Lines(std::string_view table) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < table.size()) {
    const std::size_t end = table.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? table.size() : end + 1;
    lines.push_back(table.substr(start, next - start));
    start = next;
  }
  return lines;
}

std::string_view WithoutLineBreak(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Where the block lies: the indexes of its marker lines; begin == lines.size() when missing.
struct TBlock {
  std::size_t Begin;
  std::size_t End;
};

TBlock FindBlock(const std::vector<std::string_view>& lines) {
  TBlock block{lines.size(), lines.size()};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text = WithoutLineBreak(lines[i]);
    if (text == kBeginMarker && block.Begin != lines.size()) {
      // A second block would become the block once the first one empties: entries deleted
      // would come back and entries added would go into one of two places.
      throw EPlatform("The crontab holds the line \"" + std::string(kBeginMarker) +
                      "\" more than once; mend it with crontab -e first.");
    }
    if (text == kBeginMarker) {
      block.Begin = i;
    } else if (block.Begin != lines.size() && block.End == lines.size() && text == kEndMarker) {
      block.End = i;
    }
  }
  if (block.Begin != lines.size() && block.End != lines.size()) return block;
  if (block.Begin != lines.size())
    throw EPlatform("The crontab holds the line \"" + std::string(kBeginMarker) +
                    "\" without the line \"" + std::string(kEndMarker) +
                    "\"; mend it with crontab -e first.");
  return block;
}

// The path of an entry line written by ScheduleLine; nothing when the line is not one.
std::optional<TSchedule> ParseEntry(std::string_view line) {
  line = WithoutLineBreak(line);
  const std::vector<std::string> words = Words(line);
  const std::size_t timeWords = !words.empty() && words[0].starts_with('@') ? 1 : 5;
  if (words.size() <= timeWords) return std::nullopt;
  // The command starts after the time words and the blanks behind them.
  std::size_t pos = 0;
  for (std::size_t word = 0; word < timeWords; ++word) {
    while (IsBlank(line[pos])) ++pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
  }
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  std::string_view command = line.substr(pos);
  if (!command.starts_with(kCommand)) return std::nullopt;
  command.remove_prefix(kCommand.size());

  // cron first turns "\%" into "%"; sh then reads '...' runs and \' between them.
  std::string path;
  bool quoted = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == '\\' && i + 1 < command.size() && command[i + 1] == '%') {
      path += '%';
      ++i;
    } else if (quoted) {
      if (c == '\'')
        quoted = false;
      else
        path += c;
    } else if (c == '\'') {
      quoted = true;
    } else if (c == '\\' && i + 1 < command.size() &&
               (command[i + 1] == '\'' || command[i + 1] == '\\')) {
      path += command[++i];
    } else {
      return std::nullopt;
    }
  }
  if (quoted || path.empty()) return std::nullopt;
  std::string time;
  for (std::size_t word = 0; word < timeWords; ++word) time += (word ? " " : "") + words[word];
  return TSchedule{time, path};
}

std::string AbsolutePath(const std::string& path) {
  return std::filesystem::absolute(path).string();
}

std::string ReadCrontab() {
  const TProgramResult result = RunProgram({"crontab", "-l"}, "");
  if (result.ExitStatus == 0) return result.Output;
  // Debian's answer for a user who has no table yet: an empty table, not a failure.
  if (result.Errors.find("no crontab for") != std::string::npos) return {};
  throw EPlatform("crontab -l failed with exit status " + std::to_string(result.ExitStatus) + ": " +
                  std::string(WithoutLineBreak(result.Errors)));
}

void WriteCrontab(const std::string& table) {
  const TProgramResult result = RunProgram({"crontab", "-"}, table);
  if (result.ExitStatus != 0)
    throw EPlatform("crontab - failed with exit status " + std::to_string(result.ExitStatus) +
                    ": " + std::string(WithoutLineBreak(result.Errors)));
}

}  // namespace

std::string NormalizeScheduleTime(std::string_view time) {
  const std::vector<std::string> words = Words(time);
  if (words.size() == 1) {
    for (const std::string_view word : kTimeWords)
      if (words[0] == word) return words[0];
  }
  if (words.size() == 5) {
    bool fields = true;
    for (const std::string& word : words) fields = fields && IsFieldText(word);
    if (fields) return words[0] + " " + words[1] + " " + words[2] + " " + words[3] + " " + words[4];
  }
  std::string list;
  for (const std::string_view word : kTimeWords)
    list += (list.empty() ? "" : ", ") + std::string(word);
  throw EPlatform("Schedule time \"" + std::string(time) +
                  "\" is neither five cron fields nor one of " + list + ".");
}

std::string ScheduleLine(const TSchedule& schedule) {
  std::string line = schedule.Time + " " + std::string(kCommand) + "'";
  const std::string& path = schedule.BatchFile;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\'') {
      line += "'\\''";
    } else if (c == '%') {
      line += "\\%";  // cron turns a bare "%" into a line break, and "\%" into "%"
    } else if (c == '\\' && i + 1 < path.size() && path[i + 1] == '%') {
      // Inside the quotes this backslash would join the "\%" behind it; outside them, cron
      // keeps "\\" and sh makes one backslash of it.
      line += "'\\\\'";
    } else {
      line += c;
    }
  }
  return line + "'";
}

std::string TableWithSchedule(std::string_view table, const TSchedule& schedule) {
  bool removed = false;
  const std::string rest = TableWithoutSchedule(table, schedule.BatchFile, &removed);
  const std::vector<std::string_view> lines = Lines(rest);
  const TBlock block = FindBlock(lines);
  std::string result;
  if (block.Begin == lines.size()) {
    result = rest;
    if (!result.empty() && result.back() != '\n') result += '\n';
    return result + std::string(kBeginMarker) + "\n" + ScheduleLine(schedule) + "\n" +
           std::string(kEndMarker) + "\n";
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == block.End) result += ScheduleLine(schedule) + "\n";
    result += lines[i];
  }
  return result;
}

std::string TableWithoutSchedule(std::string_view table, std::string_view batchFile,
                                 bool* removed) {
  *removed = false;
  const std::vector<std::string_view> lines = Lines(table);
  const TBlock block = FindBlock(lines);
  if (block.Begin == lines.size()) return std::string(table);
  std::vector<std::string_view> kept;
  std::size_t linesLeft = 0;
  for (std::size_t i = block.Begin + 1; i < block.End; ++i) {
    const std::optional<TSchedule> entry = ParseEntry(lines[i]);
    if (entry && entry->BatchFile == batchFile) {
      *removed = true;
      continue;
    }
    kept.push_back(lines[i]);
    ++linesLeft;
  }
  std::string result;
  for (std::size_t i = 0; i < block.Begin; ++i) result += lines[i];
  if (linesLeft > 0) {
    result += lines[block.Begin];
    for (const std::string_view line : kept) result += line;
    result += lines[block.End];
  }
  for (std::size_t i = block.End + 1; i < lines.size(); ++i) result += lines[i];
  return result;
}

std::vector<TSchedule> SchedulesInTable(std::string_view table) {
  const std::vector<std::string_view> lines = Lines(table);
  const TBlock block = FindBlock(lines);
  std::vector<TSchedule> schedules;
  if (block.Begin == lines.size()) return schedules;
  for (std::size_t i = block.Begin + 1; i < block.End; ++i)
    if (std::optional<TSchedule> entry = ParseEntry(lines[i])) schedules.push_back(*entry);
  return schedules;
}

void AddSchedule(const std::string& batchFile, const std::string& time) {
  const std::string cronTime = NormalizeScheduleTime(time);
  if (batchFile.find_first_of("\r\n") != std::string::npos)
    throw EPlatform("Batch file path \"" + batchFile +
                    "\" holds a line break, which a crontab entry cannot hold.");
  const std::string path = AbsolutePath(batchFile);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    throw EPlatform("Batch file \"" + path + "\" does not exist.");
  WriteCrontab(TableWithSchedule(ReadCrontab(), {cronTime, path}));
}

std::vector<TSchedule> ListSchedules() {
  return SchedulesInTable(ReadCrontab());
}

bool DeleteSchedule(const std::string& batchFile) {
  const std::string table = ReadCrontab();
  bool removed = false;
  const std::string rest = TableWithoutSchedule(table, AbsolutePath(batchFile), &removed);
  if (removed) WriteCrontab(rest);
  return removed;
}

}  // namespace platform
