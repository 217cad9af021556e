#include "platform/ScheduleTimes.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// A whole number of one or two digits within [low, high].
std::optional<int> SmallNumber(const std::string& text, int low, int high) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  std::string word;
  while (stream >> word) words.push_back(word);
  return words;
}

std::string ClockText(int hour, int minute) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  return text;
}

}  // namespace

std::optional<std::pair<int, int>> ParseClockTime(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || text.size() - colon - 1 != 2) return std::nullopt;
  const std::optional<int> hour = SmallNumber(text.substr(0, colon), 0, 23);
  const std::optional<int> minute = SmallNumber(text.substr(colon + 1), 0, 59);
  if (!hour || !minute) return std::nullopt;
  return std::make_pair(*hour, *minute);
}

std::optional<std::string> CronTimeOf(const TTaskTime& time) {
  if (time.Kind == TTaskScheduleKind::Custom) return time.CronTime;
  std::string trimmed = time.Time;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(trimmed.begin());
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  const auto clock = ParseClockTime(trimmed);
  if (!clock) return std::nullopt;
  const std::string minuteHour = std::to_string(clock->second) + " " + std::to_string(clock->first);
  switch (time.Kind) {
    case TTaskScheduleKind::Daily:
      return minuteHour + " * * *";
    case TTaskScheduleKind::Weekly:
      return minuteHour + " * * " + std::to_string((time.WeekDay + 1) % 7);
    case TTaskScheduleKind::Monthly:
      return minuteHour + " " + std::to_string(time.MonthDay) + " * *";
    case TTaskScheduleKind::Custom:
      break;
  }
  return time.CronTime;
}

TTaskTime TaskTimeOf(const std::string& cronTime) {
  TTaskTime result;
  result.Kind = TTaskScheduleKind::Custom;
  result.CronTime = cronTime;
  const std::vector<std::string> words = Words(cronTime);
  if (words.size() != 5 || words[3] != "*") return result;
  const std::optional<int> minute = SmallNumber(words[0], 0, 59);
  const std::optional<int> hour = SmallNumber(words[1], 0, 23);
  if (!minute || !hour) return result;
  const std::string clock = ClockText(*hour, *minute);
  if (words[2] == "*" && words[4] == "*") {
    result.Kind = TTaskScheduleKind::Daily;
  } else if (words[2] == "*") {
    // cron takes both 0 and 7 for Sunday.
    const std::optional<int> day = SmallNumber(words[4], 0, 7);
    if (!day || words[4].size() != 1) return result;
    result.Kind = TTaskScheduleKind::Weekly;
    result.WeekDay = (*day + 6) % 7;
  } else if (words[4] == "*") {
    const std::optional<int> day = SmallNumber(words[2], 1, 31);
    if (!day || words[2][0] == '0') return result;
    result.Kind = TTaskScheduleKind::Monthly;
    result.MonthDay = *day;
  } else {
    return result;
  }
  result.Time = clock;
  result.CronTime.clear();
  return result;
}

}  // namespace platform
