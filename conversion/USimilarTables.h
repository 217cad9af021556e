// Whether the tables of a session that writes several tables into one output can share it: the
// output has one header, so every table must have the first table's columns, by name and in
// order. Every road that runs such a session (the window, a session file, a workspace, a batch
// file) asks here before anything is written.
#pragma once

#include <string>

namespace conversion {

class TConvertSession;

// Empty when the chosen tables have the first table's columns (or the session writes each item
// to an output of its own, or has fewer than two tables, or no source database is published);
// otherwise the text that names the first table's columns and, one line each, every table that
// differs and how.
std::string WhyNotSimilar(const TConvertSession& session);

}  // namespace conversion
