#pragma once

// Numbered steps that bring a database file to this build's schema; the file
// records the last step it took in `PRAGMA user_version`.

#include <span>

#include "store/sqlite.hpp"

namespace lumo::store {

struct Migration {
    int version;       // the version the file has after this step
    const char* what;  // named when the step fails
    void (*apply)(Database& db);
};

// The schema that files written before versions were kept already have.
inline constexpr int kUnversionedSchema = 3;

// This build's steps, oldest first. A new table or column is a new step at the end.
std::span<const Migration> schemaSteps();

int schemaVersion(Database& db);

// Takes every step above the file's version, each in a transaction of its own
// together with its version: a failing step leaves the file as it found it and
// throws naming the step and the cause. A file newer than the last step is refused.
void migrate(Database& db, std::span<const Migration> steps);

}  // namespace lumo::store
