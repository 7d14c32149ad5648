/*
 * Brings a database file up to the current schema by running numbered steps in order, each in a
 * transaction that also records its number in the file. migrate compares the steps it is given
 * with the number read by schemaVersion, refuses a file that is ahead, and applies the steps above
 * that number. With the table from schemaSteps, a new file starts at 0 and passes through all six
 * steps; an older one joins the same path where it stands.
 */
#include "store/migrations.hpp"

#include <string>

namespace lumo::store {
namespace {

// Files from before versions were kept (version 0) may hold any of steps 1 to 3
// already, so those three tolerate what exists; later steps need not.

void firstSchema(Database& db) {
    // OR IGNORE keeps the counter of a file that already has one; setting it back would start the
    // ids over. `inbox` is keyed by user and id, so one id can be stored for many users, while
    // `codes` has one row per telephone, so a new code must replace the old row.
    db.exec(R"sql(
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
-- Service ids start far above the client's local row ids, so a record found by
-- "local id or service id" can never be the wrong one.
INSERT OR IGNORE INTO counters (name, value) VALUES ('push', 1000000000);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT, telephone TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  motto TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', gender INTEGER NOT NULL DEFAULT 0,
  disabled INTEGER NOT NULL DEFAULT 0, password_hash TEXT NOT NULL, create_time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), device_id TEXT NOT NULL DEFAULT '',
  channel TEXT NOT NULL DEFAULT '', revoked INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL DEFAULT (strftime('%s','now')));
CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id);
CREATE TABLE IF NOT EXISTS code_requests (
  request_id TEXT PRIMARY KEY, telephone TEXT NOT NULL, expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS codes (
  telephone TEXT PRIMARY KEY, code TEXT NOT NULL, sent_at INTEGER NOT NULL, expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0, used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS inbox (
  user_id INTEGER NOT NULL, id INTEGER NOT NULL, action TEXT NOT NULL, content TEXT NOT NULL, sender TEXT NOT NULL,
  receiver TEXT NOT NULL, extra TEXT NOT NULL, title TEXT NOT NULL, format TEXT NOT NULL, timestamp INTEGER NOT NULL,
  PRIMARY KEY (user_id, id));
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY, author INTEGER NOT NULL, target INTEGER NOT NULL, is_group INTEGER NOT NULL,
  action TEXT NOT NULL, format INTEGER NOT NULL, content TEXT NOT NULL, title TEXT NOT NULL,
  timestamp INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS messages_pair ON messages(is_group, author, target, id);
CREATE INDEX IF NOT EXISTS messages_group ON messages(is_group, target, id);
CREATE TABLE IF NOT EXISTS friends (
  user_id INTEGER NOT NULL, friend_id INTEGER NOT NULL, alias TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (user_id, friend_id));
CREATE TABLE IF NOT EXISTS friend_requests (
  from_id INTEGER NOT NULL, to_id INTEGER NOT NULL, message TEXT NOT NULL, time INTEGER NOT NULL,
  PRIMARY KEY (from_id, to_id));
CREATE TABLE IF NOT EXISTS silences (
  user_id INTEGER NOT NULL, target_id INTEGER NOT NULL, type INTEGER NOT NULL, PRIMARY KEY (user_id, target_id, type));
CREATE TABLE IF NOT EXISTS groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, owner_id INTEGER NOT NULL, notice TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 0, create_time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS group_members (
  group_id INTEGER NOT NULL REFERENCES groups(id), user_id INTEGER NOT NULL, type INTEGER NOT NULL DEFAULT 0,
  alias TEXT NOT NULL DEFAULT '', create_time INTEGER NOT NULL, PRIMARY KEY (group_id, user_id));
CREATE INDEX IF NOT EXISTS group_members_user ON group_members(user_id);
CREATE TABLE IF NOT EXISTS robots (
  id INTEGER PRIMARY KEY AUTOINCREMENT, group_id INTEGER NOT NULL REFERENCES groups(id), uid INTEGER NOT NULL,
  name TEXT NOT NULL, uuid TEXT NOT NULL UNIQUE, webhook TEXT NOT NULL, state INTEGER NOT NULL DEFAULT 0,
  create_time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS organizations (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS departments (
  id INTEGER PRIMARY KEY AUTOINCREMENT, organization_id INTEGER NOT NULL REFERENCES organizations(id),
  parent_id INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, leader_uid INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS department_members (
  id INTEGER PRIMARY KEY AUTOINCREMENT, department_id INTEGER NOT NULL REFERENCES departments(id),
  organization_id INTEGER NOT NULL, uid INTEGER NOT NULL, title TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS department_members_uid ON department_members(uid);
CREATE TABLE IF NOT EXISTS official_accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL,
  greet TEXT NOT NULL, webhook TEXT NOT NULL, website TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS official_menus (
  id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER NOT NULL REFERENCES official_accounts(id),
  parent_id INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, type INTEGER NOT NULL, code TEXT NOT NULL,
  content TEXT NOT NULL, sort INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS subscriptions (
  user_id INTEGER NOT NULL, server_id INTEGER NOT NULL, PRIMARY KEY (user_id, server_id));
CREATE TABLE IF NOT EXISTS emoticons (
  id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, description TEXT NOT NULL, type INTEGER NOT NULL,
  state INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS emoticon_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT, emoticon_id INTEGER NOT NULL REFERENCES emoticons(id), name TEXT NOT NULL,
  type INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS user_emoticons (
  user_id INTEGER NOT NULL, emoticon_id INTEGER NOT NULL, PRIMARY KEY (user_id, emoticon_id));
CREATE TABLE IF NOT EXISTS objects (
  bucket TEXT NOT NULL, key TEXT NOT NULL, owner INTEGER NOT NULL, size INTEGER NOT NULL, content_type TEXT NOT NULL,
  PRIMARY KEY (bucket, key));
)sql");
}

// Idempotency keys of sends, written with the message they produced.
void clientKeys(Database& db) {
    // The key is unique per author: two authors can use the same client_key, but a second row for
    // one author and key is rejected.
    db.exec(R"sql(
CREATE TABLE IF NOT EXISTS client_keys (
  author INTEGER NOT NULL, client_key TEXT NOT NULL, message_id INTEGER NOT NULL, PRIMARY KEY (author, client_key));
)sql");
}

void deviceTokens(Database& db) {
    // One row per user and device, so a new token has to replace the old one. The unique index
    // keeps a hash from standing for two devices.
    db.exec(R"sql(
CREATE TABLE IF NOT EXISTS device_tokens (
  user_id INTEGER NOT NULL REFERENCES users(id), device_id TEXT NOT NULL, token_hash TEXT NOT NULL,
  created INTEGER NOT NULL DEFAULT (strftime('%s','now')), PRIMARY KEY (user_id, device_id));
CREATE UNIQUE INDEX IF NOT EXISTS device_tokens_hash ON device_tokens(token_hash);
)sql");
    // SQLite's ADD COLUMN has no IF NOT EXISTS, so the column is looked up first. The default is
    // needed because rows already in `inbox` must get a value for a NOT NULL column.
    auto columns = db.prepare("SELECT 1 FROM pragma_table_info('inbox') WHERE name = 'except_device'");
    if (!columns.step()) db.exec("ALTER TABLE inbox ADD COLUMN except_device TEXT NOT NULL DEFAULT ''");
}

// From here on CREATE is plain: if the table exists despite the recorded version, the step fails
// instead of adopting a table of unknown shape. With `type` in the key, a user can hold several
// rules about one target.
void momentRules(Database& db) {
    db.exec(R"sql(
CREATE TABLE moment_rules (
  user_id INTEGER NOT NULL, target_id INTEGER NOT NULL, type INTEGER NOT NULL, PRIMARY KEY (user_id, target_id, type));
)sql");
}

// `comments_one_praise` covers just rows of type 2: user 9 can have one such row on moment 5, but
// many of other types. The index ignores `deleted`, so a row marked deleted still takes the place.
// AUTOINCREMENT does not reuse ids, so comments that outlive their moment cannot attach to a later
// one.
void moments(Database& db) {
    db.exec(R"sql(
CREATE TABLE moments (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid INTEGER NOT NULL, type INTEGER NOT NULL, text TEXT NOT NULL,
  content TEXT NOT NULL, metadata TEXT NOT NULL, visible_type INTEGER NOT NULL, create_time INTEGER NOT NULL);
CREATE INDEX moments_author ON moments(uid, id);
-- The users a moment of visible_type 2 is shown to, or of 3 hidden from.
CREATE TABLE moment_listed (moment_id INTEGER NOT NULL, user_id INTEGER NOT NULL, PRIMARY KEY (moment_id, user_id));
CREATE TABLE comments (
  id INTEGER PRIMARY KEY AUTOINCREMENT, moment_id INTEGER NOT NULL, uid INTEGER NOT NULL, type INTEGER NOT NULL,
  parent_id INTEGER NOT NULL, content TEXT NOT NULL, deleted INTEGER NOT NULL DEFAULT 0, create_time INTEGER NOT NULL);
CREATE INDEX comments_moment ON comments(moment_id, id);
CREATE INDEX comments_parent ON comments(parent_id);
CREATE UNIQUE INDEX comments_one_praise ON comments(moment_id, uid) WHERE type = 2;
)sql");
}

// The index gives one owner's notes in id order without a sort.
void notes(Database& db) {
    db.exec(R"sql(
CREATE TABLE notes (
  id INTEGER PRIMARY KEY AUTOINCREMENT, owner INTEGER NOT NULL, format INTEGER NOT NULL, content TEXT NOT NULL,
  extra TEXT NOT NULL, timestamp INTEGER NOT NULL);
CREATE INDEX notes_owner ON notes(owner, id);
)sql");
}

// Versions must rise down the table, since migrate takes the last as the newest and runs the steps
// in table order. A new step goes at the end; a step that files have already passed must stay as
// it is, because they will not run it again.
constexpr Migration kSteps[] = {
    {1, "first schema", firstSchema},
    {2, "client ids of sends", clientKeys},
    {3, "device tokens and per-device offline entries", deviceTokens},
    {4, "moment rules", momentRules},
    {5, "moments and comments", moments},
    {6, "notes", notes},
};
// Ties the constant to the table: if it is 3, kSteps[2] must be version 3.
static_assert(kSteps[kUnversionedSchema - 1].version == kUnversionedSchema);

}  // namespace

std::span<const Migration> schemaSteps() { return kSteps; }

int schemaVersion(Database& db) {
    auto s = db.prepare("PRAGMA user_version");
    s.step();
    return static_cast<int>(s.integer(0));
}

// With the table above and a file at 3, steps 4, 5 and 6 run; if 5 fails, step 4 stays committed,
// the error names version 4, and the next call resumes at 5.
void migrate(Database& db, std::span<const Migration> steps) {
    auto current = schemaVersion(db);
    // An empty list counts as version 0, so a file with any higher version is refused.
    auto newest = steps.empty() ? 0 : steps.back().version;
    if (current > newest)
        throw SqliteError("the database has schema version " + std::to_string(current) + ", newer than this build's " +
                          std::to_string(newest) + "; run a newer lumo-server on it");
    for (const auto& step : steps) {
        if (step.version <= current) continue;
        try {
            // SQLite rolls back table changes and user_version alike. Were the number set outside
            // the transaction, a crash between the two could rerun a step whose tables exist, or
            // skip one that never ran.
            Transaction t(db);
            step.apply(db);
            db.exec("PRAGMA user_version = " + std::to_string(step.version));
            t.commit();
        } catch (const std::exception& e) {
            throw SqliteError("schema step " + std::to_string(step.version) + " (" + step.what +
                              ") failed, the database stays at version " + std::to_string(current) + ": " + e.what());
        }
        // Advanced after the commit, so a later failure reports the version the file really has.
        current = step.version;
    }
}

}  // namespace lumo::store
