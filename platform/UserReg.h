// The current user's registry: string values under key paths such as
// "Software\Tarvolin\VI2Vave\<logon>", kept in <config folder>/Tarvolin/registry.ini with one
// section per key path. Key paths and value names compare without regard to case. Each change is
// made under an exclusive lock on a lock file beside the store and written to a temporary file that
// is renamed over the store (mode 0600: saved logons hold encrypted passwords), so concurrent
// programs never lose each other's values nor see a half-written store.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The store file's path; empty when the user has no home folder.
std::string UserRegistryPath();

// The value, or nothing when the key or value does not exist.
std::optional<std::string> ReadUserRegValue(const std::string& key, const std::string& name);

// Writes the value, creating the key (and the store) when missing. Values are kept exactly, also
// with surrounding blanks or quotes. Throws EPlatform when the store cannot be written or the
// value holds a line break.
void WriteUserRegValue(const std::string& key, const std::string& name, const std::string& value);
// Writes several values of one key in one change of the store: all of them or, when one cannot
// be written, none.
void WriteUserRegValues(const std::string& key,
                        const std::vector<std::pair<std::string, std::string>>& values);

// Removes one value; nothing happens when it does not exist.
void DeleteUserRegValue(const std::string& key, const std::string& name);

bool UserRegKeyExists(const std::string& key);
// Creates the key (an empty section) when missing.
void CreateUserRegKey(const std::string& key);
// Removes the key with all its sub-keys and values.
void DeleteUserRegKey(const std::string& key);

// Names of the key's direct sub-keys, in alphabetical order ignoring case, as a registry
// enumerates them.
std::vector<std::string> UserRegSubKeys(const std::string& key);
// Names of the key's values, in the order they were first written.
std::vector<std::string> UserRegValueNames(const std::string& key);

}  // namespace platform
