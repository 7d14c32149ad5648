/*
 * Turns store calls into SQL on one connection, from accounts, sessions and messages to groups,
 * organizations and stored objects. Reads and plain writes hold mutex_ for the whole call, while
 * message and inbox writes hand a lambda to writes_. Methods ending in Locked take no lock and
 * open no transaction, so they can join a larger write; that is how a change and the inbox entries
 * announcing it are stored together. Rows become records through small readers that go by column
 * position, so each select list and its reader have to change together. The constructor brings the
 * schema up to date before the other methods can run.
 */
#include "store/sqlite_store.hpp"

#include "store/migrations.hpp"

namespace lumo::store {
namespace {

// Fills User's fields in their declared order from the nine columns of kUserColumns in theirs.
// Moving a column or a field means changing all three places together.
User readUser(Statement& s) {
    return {s.integer(0),      s.text(1), s.text(2),   s.text(3), s.text(4), static_cast<int>(s.integer(5)),
            s.integer(6) != 0, s.text(7), s.integer(8)};
}
constexpr const char* kUserColumns = "id, telephone, name, motto, email, gender, disabled, password_hash, create_time";

// `clientKey` is not among the columns and stays empty here; messageByClientKey() fills it in.
ChatMessage readMessage(Statement& s) {
    return {s.integer(0), s.integer(1), s.integer(2), s.integer(3) != 0, s.text(4), static_cast<int>(s.integer(5)),
            s.text(6),    s.text(7),    s.integer(8), s.integer(9) != 0};
}
constexpr const char* kMessageColumns =
    "id, author, target, is_group, action, format, content, title, timestamp, revoked";

// Has no column list of its own: the queries in group() and groupsOf() have to select these six
// columns in this order.
Group readGroup(Statement& s) {
    return {s.integer(0), s.text(1), s.integer(2), s.text(3), static_cast<int>(s.integer(4)), s.integer(5)};
}

Robot readRobot(Statement& s) {
    return {s.integer(0), s.integer(1), s.integer(2), s.text(3), s.text(4), s.text(5), static_cast<int>(s.integer(6)),
            s.integer(7)};
}
constexpr const char* kRobotColumns = "id, group_id, uid, name, uuid, webhook, state, create_time";

// subscriptions() spells out kAccountColumns with a table prefix, so a new column has to go there
// too.
OfficialAccount readAccount(Statement& s) {
    return {s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6)};
}
constexpr const char* kAccountColumns = "id, account, name, description, greet, webhook, website";

// Serves emoticonPage(), emoticon() and userEmoticons(), whose selects each name these five
// columns in this order.
Emoticon readEmoticon(Statement& s) {
    return {s.integer(0), s.text(1), s.text(2), static_cast<int>(s.integer(3)), static_cast<int>(s.integer(4))};
}

// Steps an already bound statement to its end; no rows give an empty vector. `T` cannot be
// deduced, so it is named at the call.
template <typename T, typename Reader>
std::vector<T> collect(Statement& s, Reader read) {
    std::vector<T> out;
    while (s.step()) out.push_back(read(s));
    return out;
}

// Takes one row and leaves the statement standing on it; the statement's destructor or the lease's
// reset then ends the read. No row gives an empty result.
template <typename T, typename Reader>
std::optional<T> first(Statement& s, Reader read) {
    if (s.step()) return read(s);
    return std::nullopt;
}

}  // namespace

// Migration comes first, and its error gets the file name put in front. Watching starts after that
// and is given the same mutex the methods here lock.
SqliteStore::SqliteStore(const std::filesystem::path& file) : db_(file), checkpointer_(file) {
    try {
        migrate(db_, schemaSteps());
    } catch (const SqliteError& e) {
        throw SqliteError(file.string() + ": " + e.what());
    }
    checkpointer_.watch(db_, mutex_);
}

// Gives nothing when the insert is ignored because it clashes with a unique value of an existing
// row. `id` and `disabled` of `u` are not stored: the database sets both.
std::optional<Id> SqliteStore::createUser(const User& u) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "INSERT OR IGNORE INTO users (telephone, name, motto, email, gender, password_hash, create_time) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    s.bindAll(u.telephone, u.name, u.motto, u.email, u.gender, u.passwordHash, u.createTime).run();
    // Has to come before lastInsertId(), which after an ignored insert still holds the id of some
    // earlier row.
    if (db_.changes() == 0) return std::nullopt;
    return db_.lastInsertId();
}

// Here and in userByTelephone() disabled users are returned too, so the caller has to look at the
// flag.
std::optional<User> SqliteStore::userById(Id id) {
    std::lock_guard lock(mutex_);
    // The lease is declared after the lock and so is destroyed first: the shared statement is
    // reset while mutex_ is still held.
    auto lease = db_.cached(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?");
    auto& s = *lease;
    s.bindAll(id);
    return first<User>(s, readUser);
}

std::optional<User> SqliteStore::userByTelephone(const std::string& telephone) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE telephone = ?");
    s.bindAll(telephone);
    return first<User>(s, readUser);
}

void SqliteStore::setUserName(Id id, const std::string& name) {
    std::lock_guard lock(mutex_);
    db_.prepare("UPDATE users SET name = ? WHERE id = ?").bindAll(name, id).run();
}

void SqliteStore::setUserMotto(Id id, const std::string& motto) {
    std::lock_guard lock(mutex_);
    db_.prepare("UPDATE users SET motto = ? WHERE id = ?").bindAll(motto, id).run();
}

// One transaction, so the user is not left disabled with sessions still open. Sessions stay as
// revoked rows and are not deleted.
void SqliteStore::disableUser(Id id) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    db_.prepare("UPDATE users SET disabled = 1 WHERE id = ?").bindAll(id).run();
    db_.prepare("UPDATE sessions SET revoked = 1 WHERE user_id = ?").bindAll(id).run();
    t.commit();
}

// Judged by the users table alone.
bool SqliteStore::isEmpty() {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT COUNT(*) FROM users");
    s.step();
    return s.integer(0) == 0;
}

// Device and channel are left to the column defaults until bindSessionDevice() sets them.
void SqliteStore::createSession(const std::string& tokenHash, Id userId) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO sessions (token_hash, user_id) VALUES (?, ?)").bindAll(tokenHash, userId).run();
}

// A revoked session is still found, with `revoked` set, while an unknown hash gives nothing;
// callers have to check both.
std::optional<Session> SqliteStore::session(const std::string& tokenHash) {
    std::lock_guard lock(mutex_);
    auto lease = db_.cached("SELECT user_id, device_id, channel, revoked FROM sessions WHERE token_hash = ?");
    auto& s = *lease;
    s.bindAll(tokenHash);
    return first<Session>(s, [](Statement& r) {
        return Session{r.integer(0), r.text(1), r.text(2), r.integer(3) != 0};
    });
}

// Revokes the whole list or, if one update throws, none of it. Hashes without a row are passed
// over.
void SqliteStore::revokeSessions(const std::vector<std::string>& tokenHashes) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    for (const auto& hash : tokenHashes)
        db_.prepare("UPDATE sessions SET revoked = 1 WHERE token_hash = ?").bindAll(hash).run();
    t.commit();
}

void SqliteStore::bindSessionDevice(const std::string& tokenHash, const std::string& deviceId,
                                    const std::string& channel) {
    std::lock_guard lock(mutex_);
    db_.prepare("UPDATE sessions SET device_id = ?, channel = ? WHERE token_hash = ?")
        .bindAll(deviceId, channel, tokenHash)
        .run();
}

// Hashes of the user's open sessions on this channel that are bound to a device other than
// `keepDeviceId`; sessions not yet bound to one are left out. Changes nothing itself:
// revokeSessions() takes such a list.
std::vector<std::string> SqliteStore::otherDeviceSessions(Id userId, const std::string& channel,
                                                          const std::string& keepDeviceId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "SELECT token_hash FROM sessions WHERE user_id = ? AND channel = ? AND device_id NOT IN ('', ?) "
        "AND revoked = 0");
    s.bindAll(userId, channel, keepDeviceId);
    return collect<std::string>(s, [](Statement& r) { return r.text(0); });
}

// Open sessions on every channel, bound to a device or not.
std::vector<std::string> SqliteStore::userSessions(Id userId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT token_hash FROM sessions WHERE user_id = ? AND revoked = 0");
    s.bindAll(userId);
    return collect<std::string>(s, [](Statement& r) { return r.text(0); });
}

// Clears out expired requests and codes on the way, so abandoned ones do not pile up. A row whose
// expiry equals `now` counts as expired, which matches the `expires_at > ?` in issueCode().
void SqliteStore::saveCodeRequest(const std::string& requestId, const std::string& telephone, std::int64_t now,
                                  std::int64_t expiresAt) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    db_.prepare("DELETE FROM code_requests WHERE expires_at <= ?").bindAll(now).run();
    db_.prepare("DELETE FROM codes WHERE expires_at <= ?").bindAll(now).run();
    db_.prepare("INSERT INTO code_requests (request_id, telephone, expires_at) VALUES (?, ?, ?)")
        .bindAll(requestId, telephone, expiresAt)
        .run();
    t.commit();
}

// Trades a pending request for a code. The delete doubles as the check: if it hits no row, because
// the id is unknown, the telephone differs or the time has run out, nothing is issued. A second
// call with the same request finds it gone.
bool SqliteStore::issueCode(const std::string& requestId, const std::string& telephone, const std::string& code,
                            std::int64_t now, std::int64_t expiresAt) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    auto s = db_.prepare("DELETE FROM code_requests WHERE request_id = ? AND telephone = ? AND expires_at > ?");
    s.bindAll(requestId, telephone, now).run();
    // Leaving without commit() rolls back; the delete had changed nothing.
    if (db_.changes() == 0) return false;
    // The new code starts unused and with no attempts, whatever became of the one it replaces.
    db_.prepare(
           "INSERT OR REPLACE INTO codes (telephone, code, sent_at, expires_at, attempts, used) "
           "VALUES (?, ?, ?, ?, 0, 0)")
        .bindAll(telephone, code, now, expiresAt)
        .run();
    t.commit();
    return true;
}

// A code works once, before it expires and within five tries. Each wrong guess raises `attempts`:
// after five of them `5 < 5` fails and even the right code is refused. Calls refused because the
// code is used or expired raise the count as well.
bool SqliteStore::consumeCode(const std::string& telephone, const std::string& code, std::int64_t now) {
    constexpr int kMaxAttempts = 5;
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    auto s = db_.prepare("SELECT code, expires_at, attempts, used FROM codes WHERE telephone = ?");
    s.bindAll(telephone);
    if (!s.step()) return false;
    bool usable = s.integer(3) == 0 && s.integer(1) > now && s.integer(2) < kMaxAttempts;
    bool matches = usable && s.text(0) == code;
    if (matches) db_.prepare("UPDATE codes SET used = 1 WHERE telephone = ?").bindAll(telephone).run();
    else db_.prepare("UPDATE codes SET attempts = attempts + 1 WHERE telephone = ?").bindAll(telephone).run();
    // A failed try has to be committed too, or its attempt would be rolled back and not count.
    t.commit();
    return matches;
}

// Reads the stored code without regard to expiry, attempts or use, so it does not tell whether
// consumeCode() would take it.
std::optional<std::string> SqliteStore::lastCodeSent(const std::string& telephone) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT code FROM codes WHERE telephone = ?");
    s.bindAll(telephone);
    return first<std::string>(s, [](Statement& r) { return r.text(0); });
}

// Caller holds mutex_. `blockEndId_` is one past the last id of the block. With a block of 100 and
// the counter at 200, the update returns 300: the end becomes 301, the first id 201, and ids 201
// to 300 are handed out before the counter is touched again.
Id SqliteStore::nextIdLocked() {
    // Ids are reserved in blocks, so an event costs no commit of its own; a
    // restart skips what is left of the block, and ids still only grow.
    if (nextFreeId_ == blockEndId_) {
        auto s = db_.prepare("UPDATE counters SET value = value + ? WHERE name = 'push' RETURNING value");
        s.bindAll(kIdBlock).step();
        blockEndId_ = s.integer(0) + 1;
        nextFreeId_ = blockEndId_ - kIdBlock;
        // With RETURNING the first step stops on a row; the update is finished, and outside a
        // transaction committed, once the statement has been stepped to its end.
        s.run();
    }
    return nextFreeId_++;
}

Id SqliteStore::nextId() {
    std::lock_guard lock(mutex_);
    return nextIdLocked();
}

// Takes neither a lock nor a transaction: the caller's cover it, so entries are stored together
// with the change they report. Each record brings its own id, and a row with the same key is
// replaced.
void SqliteStore::enqueueLocked(const std::vector<InboxEntry>& entries) {
    auto lease = db_.cached(
        "INSERT OR REPLACE INTO inbox (user_id, id, action, content, sender, receiver, extra, title, format, timestamp, "
        "except_device) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto& s = *lease;
    for (const auto& e : entries) {
        const auto& r = e.record;
        s.bindAll(e.userId, r.id, r.action, r.content, r.sender, r.receiver, r.extra, r.title, r.format, r.timestamp,
                  e.exceptDevice);
        s.run();
        // The next entry's bindAll() needs a statement that has been reset.
        s.reset();
    }
}

// With nothing to store, no write is started.
void SqliteStore::enqueue(const std::vector<InboxEntry>& entries) {
    if (entries.empty()) return;
    writes_.run([&] { enqueueLocked(entries); });
}

// Message, client key and inbox entries go into one run(), so that a recipient's entry comes with
// the message behind it. These are plain inserts: an id or key that clashes with a unique one
// throws and overwrites nothing.
void SqliteStore::saveMessage(const ChatMessage& m, const std::vector<InboxEntry>& entries) {
    writes_.run([&] {
        db_.cached(std::string("INSERT INTO messages (") + kMessageColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            ->bindAll(m.id, m.author, m.target, m.group ? 1 : 0, m.action, m.format, m.content, m.title, m.timestamp,
                      m.revoked ? 1 : 0)
            .run();
        // Requests without a key leave no row, so they are not taken for repeats of each other.
        if (!m.clientKey.empty())
            db_.cached("INSERT INTO client_keys (author, client_key, message_id) VALUES (?, ?, ?)")
                ->bindAll(m.author, m.clientKey, m.id)
                .run();
        enqueueLocked(entries);
    });
}

// Oldest first, up to `limit`. Rows stay until they are acknowledged, so the same call can return
// them again. An entry that excepts device A is offered to device B and not to A.
std::vector<PushRecord> SqliteStore::inbox(Id userId, const std::string& deviceId, int limit) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "SELECT id, action, content, sender, receiver, extra, title, format, timestamp FROM inbox WHERE user_id = ? "
        "AND (except_device = '' OR except_device <> ?) ORDER BY id LIMIT ?");
    s.bindAll(userId, deviceId, limit);
    return collect<PushRecord>(s, [](Statement& r) {
        return PushRecord{r.integer(0), r.text(1), r.text(2), r.text(3),   r.text(4),
                          r.text(5),    r.text(6), r.text(7), r.integer(8)};
    });
}

// False when the entry was not there, for instance on a second acknowledgement. The row belongs to
// the user and not to a device, so it is gone for the user's other devices too.
bool SqliteStore::acknowledge(Id userId, Id id) {
    bool removed = false;
    writes_.run([&] {
        db_.cached("DELETE FROM inbox WHERE user_id = ? AND id = ?")->bindAll(userId, id).run();
        removed = db_.changes() > 0;
    });
    return removed;
}

// The same delete for a batch in one run(), without telling which ids existed.
void SqliteStore::acknowledge(Id userId, const std::vector<Id>& ids) {
    if (ids.empty()) return;
    writes_.run([&] {
        auto lease = db_.cached("DELETE FROM inbox WHERE user_id = ? AND id = ?");
        for (auto id : ids) {
            lease->bindAll(userId, id).run();
            lease->reset();
        }
    });
}

std::optional<ChatMessage> SqliteStore::message(Id id) {
    std::lock_guard lock(mutex_);
    auto lease = db_.cached(std::string("SELECT ") + kMessageColumns + " FROM messages WHERE id = ?");
    auto& s = *lease;
    s.bindAll(id);
    return first<ChatMessage>(s, readMessage);
}

// Finds the message that was stored with this key, which lets a caller recognize a repeated
// request. Keys count per author: the same key from two authors leads to two messages. Without a
// key row the inner select is NULL, which equals no id, so the result is empty.
std::optional<ChatMessage> SqliteStore::messageByClientKey(Id author, const std::string& clientKey) {
    std::lock_guard lock(mutex_);
    auto lease = db_.cached(std::string("SELECT ") + kMessageColumns +
                            " FROM messages WHERE id = (SELECT message_id FROM client_keys WHERE author = ? AND "
                            "client_key = ?)");
    auto& s = *lease;
    s.bindAll(author, clientKey);
    auto m = first<ChatMessage>(s, readMessage);
    // kMessageColumns does not include the key, so it is put back from the argument.
    if (m) m->clientKey = clientKey;
    return m;
}

// Sets the flag and leaves the row with its content; the history queries go on returning it.
void SqliteStore::markRevoked(Id id) {
    std::lock_guard lock(mutex_);
    db_.prepare("UPDATE messages SET revoked = 1 WHERE id = ?").bindAll(id).run();
}

// Direct messages in both directions, newest first. `beforeId` 0 starts at the newest, and the
// next page passes the smallest id received. With ids 1 to 5 and limit 2, 0 gives 5 and 4, then 4
// gives 3 and 2. Going by id keeps pages from shifting when new messages arrive between calls.
std::vector<ChatMessage> SqliteStore::conversation(Id me, Id peer, Id beforeId, int limit) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string("SELECT ") + kMessageColumns +
                         " FROM messages WHERE is_group = 0 AND ((author = ?1 AND target = ?2) OR (author = ?2 AND "
                         "target = ?1)) AND (?3 = 0 OR id < ?3) ORDER BY id DESC LIMIT ?4");
    s.bindAll(me, peer, beforeId, limit);
    return collect<ChatMessage>(s, readMessage);
}

// Counts the whole conversation, whatever page is being read. An aggregate yields a row even when
// there are no messages, so the step needs no check.
std::int64_t SqliteStore::conversationCount(Id me, Id peer) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "SELECT COUNT(*) FROM messages WHERE is_group = 0 AND ((author = ?1 AND target = ?2) OR (author = ?2 AND "
        "target = ?1))");
    s.bindAll(me, peer).step();
    return s.integer(0);
}

// Pages like conversation(), by ids below `beforeId`. Whether the reader belongs to the group is
// not looked at here.
std::vector<ChatMessage> SqliteStore::groupHistory(Id groupId, Id beforeId, int limit) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string("SELECT ") + kMessageColumns +
                         " FROM messages WHERE is_group = 1 AND target = ?1 AND (?2 = 0 OR id < ?2) "
                         "ORDER BY id DESC LIMIT ?3");
    s.bindAll(groupId, beforeId, limit);
    return collect<ChatMessage>(s, readMessage);
}

std::int64_t SqliteStore::groupHistoryCount(Id groupId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT COUNT(*) FROM messages WHERE is_group = 1 AND target = ?");
    s.bindAll(groupId).step();
    return s.integer(0);
}

// The last message of each conversation, newest first. Direct messages are grouped by the other
// party: for user 7, message 10 from 7 to 9 and message 12 from 9 to 7 form one group, and 12 is
// returned. A group counts while the user is a member, so leaving it drops it from the list.
std::vector<ChatMessage> SqliteStore::recentConversations(Id userId, int limit) {
    std::lock_guard lock(mutex_);
    // The joined subquery has `last` as its one column, which keeps the unprefixed names of
    // kMessageColumns unambiguous. MAX(id) stands for the latest message because ids grow.
    auto s = db_.prepare(std::string("SELECT ") + kMessageColumns +
                         " FROM messages JOIN ("
                         "SELECT MAX(id) AS last FROM messages WHERE is_group = 0 AND (author = ?1 OR target = ?1) "
                         "GROUP BY CASE WHEN author = ?1 THEN target ELSE author END "
                         "UNION ALL SELECT MAX(id) FROM messages WHERE is_group = 1 AND target IN "
                         "(SELECT group_id FROM group_members WHERE user_id = ?1) GROUP BY target"
                         ") AS latest ON messages.id = latest.last ORDER BY messages.id DESC LIMIT ?2");
    s.bindAll(userId, limit);
    return collect<ChatMessage>(s, readMessage);
}

// A friendship is two rows, one per side, each with that side's alias for the other.
std::vector<FriendLink> SqliteStore::friends(Id userId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT friend_id, alias FROM friends WHERE user_id = ? ORDER BY friend_id");
    s.bindAll(userId);
    return collect<FriendLink>(s, [](Statement& r) { return FriendLink{r.integer(0), r.text(1)}; });
}

// Looks at the row of `a` alone; acceptFriend() and removeFriend() write both sides together, so
// one is enough.
bool SqliteStore::areFriends(Id a, Id b) {
    std::lock_guard lock(mutex_);
    auto lease = db_.cached("SELECT 1 FROM friends WHERE user_id = ? AND friend_id = ?");
    auto& s = *lease;
    return s.bindAll(a, b).step();
}

// Applying again replaces the earlier request with the new message and time.
void SqliteStore::saveFriendRequest(const FriendRequest& r) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT OR REPLACE INTO friend_requests (from_id, to_id, message, time) VALUES (?, ?, ?, ?)")
        .bindAll(r.from, r.to, r.message, r.time)
        .run();
}

// Direction counts: a request from `to` to `from` is not found.
std::optional<FriendRequest> SqliteStore::friendRequest(Id from, Id to) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT from_id, to_id, message, time FROM friend_requests WHERE from_id = ? AND to_id = ?");
    s.bindAll(from, to);
    return first<FriendRequest>(s, [](Statement& r) {
        return FriendRequest{r.integer(0), r.integer(1), r.text(2), r.integer(3)};
    });
}

// Requests in both directions are dropped, as the two may have applied to each other. `alias` is
// the accepter's name for the applicant and overwrites an older one; the applicant's side is OR
// IGNORE, so an existing row there keeps its alias. Whether a request existed is for the caller to
// check.
void SqliteStore::acceptFriend(Id applicant, Id accepter, const std::string& alias) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    db_.prepare("DELETE FROM friend_requests WHERE (from_id = ?1 AND to_id = ?2) OR (from_id = ?2 AND to_id = ?1)")
        .bindAll(applicant, accepter)
        .run();
    db_.prepare("INSERT OR REPLACE INTO friends (user_id, friend_id, alias) VALUES (?, ?, ?)")
        .bindAll(accepter, applicant, alias)
        .run();
    db_.prepare("INSERT OR IGNORE INTO friends (user_id, friend_id, alias) VALUES (?, ?, '')")
        .bindAll(applicant, accepter)
        .run();
    t.commit();
}

// One statement removes both sides, so it needs no explicit transaction.
void SqliteStore::removeFriend(Id a, Id b) {
    std::lock_guard lock(mutex_);
    db_.prepare("DELETE FROM friends WHERE (user_id = ?1 AND friend_id = ?2) OR (user_id = ?2 AND friend_id = ?1)")
        .bindAll(a, b)
        .run();
}

// Changes the side of `userId` alone; without a friendship no row matches and nothing happens.
void SqliteStore::setFriendAlias(Id userId, Id friendId, const std::string& alias) {
    std::lock_guard lock(mutex_);
    db_.prepare("UPDATE friends SET alias = ? WHERE user_id = ? AND friend_id = ?")
        .bindAll(alias, userId, friendId)
        .run();
}

std::vector<Silence> SqliteStore::silences(Id userId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT target_id, type FROM silences WHERE user_id = ? ORDER BY type, target_id");
    s.bindAll(userId);
    return collect<Silence>(s, [](Statement& r) { return Silence{r.integer(0), static_cast<int>(r.integer(1))}; });
}

// Repeating an add leaves the existing row as it is.
void SqliteStore::addSilence(Id userId, Silence silence) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT OR IGNORE INTO silences (user_id, target_id, type) VALUES (?, ?, ?)")
        .bindAll(userId, silence.targetId, silence.type)
        .run();
}

// `type` has to match too: the same target id under another type stays silenced.
void SqliteStore::removeSilence(Id userId, Silence silence) {
    std::lock_guard lock(mutex_);
    db_.prepare("DELETE FROM silences WHERE user_id = ? AND target_id = ? AND type = ?")
        .bindAll(userId, silence.targetId, silence.type)
        .run();
}

// Caller holds mutex_ and the transaction. The owner gets no member row by itself: `members` has
// to include one. A user named twice keeps the first row, so the owner's type 1 row belongs ahead
// of an ordinary one. `groupId` in the members is ignored in favor of the new id.
Id SqliteStore::createGroupLocked(const Group& g, const std::vector<GroupMember>& members) {
    db_.prepare("INSERT INTO groups (name, owner_id, notice, state, create_time) VALUES (?, ?, ?, ?, ?)")
        .bindAll(g.name, g.ownerId, g.notice, g.state, g.createTime)
        .run();
    // Taken before the member inserts, which may set a new last id.
    Id id = db_.lastInsertId();
    auto lease = db_.cached(
        "INSERT OR IGNORE INTO group_members (group_id, user_id, type, alias, create_time) VALUES (?, ?, ?, ?, ?)");
    auto& s = *lease;
    for (const auto& m : members) {
        s.bindAll(id, m.userId, m.type, m.alias, m.createTime).run();
        s.reset();
    }
    return id;
}

Id SqliteStore::createGroup(const Group& g, const std::vector<GroupMember>& members) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    auto id = createGroupLocked(g, members);
    t.commit();
    return id;
}

// For entries that announce the group: their `sender` is filled with its id, which does not exist
// before the insert. Group, members and entries are committed together or not at all.
Id SqliteStore::createGroup(const Group& g, const std::vector<GroupMember>& members, std::vector<InboxEntry>& entries) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    auto id = createGroupLocked(g, members);
    for (auto& e : entries) e.record.sender = std::to_string(id);
    enqueueLocked(entries);
    t.commit();
    return id;
}

// Applies the parts that are set, in a fixed order, and stores the entries in the same
// transaction, so nobody is told of a change that failed. A throw in one step undoes the steps
// before it.
void SqliteStore::changeGroup(const GroupChange& c, const std::vector<InboxEntry>& entries) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    if (c.name) db_.prepare("UPDATE groups SET name = ? WHERE id = ?").bindAll(*c.name, c.groupId).run();
    if (c.notice) db_.prepare("UPDATE groups SET notice = ? WHERE id = ?").bindAll(*c.notice, c.groupId).run();
    if (c.state) db_.prepare("UPDATE groups SET state = ? WHERE id = ?").bindAll(*c.state, c.groupId).run();
    // The group's owner_id and its members' types state the same fact and have to move together.
    // When 7 hands over to 9, the row of 9 gets type 1, and 7 and the rest get 0.
    if (c.newOwner) {
        db_.prepare("UPDATE groups SET owner_id = ? WHERE id = ?").bindAll(*c.newOwner, c.groupId).run();
        db_.prepare("UPDATE group_members SET type = CASE WHEN user_id = ? THEN 1 ELSE 0 END WHERE group_id = ?")
            .bindAll(*c.newOwner, c.groupId)
            .run();
    }
    // Comes after the owner change, which would otherwise reset the types given here. Without the
    // OR IGNORE of createGroupLocked(), a member that clashes with an existing row fails the whole
    // change.
    for (const auto& m : c.added)
        db_.prepare("INSERT INTO group_members (group_id, user_id, type, alias, create_time) VALUES (?, ?, ?, ?, ?)")
            .bindAll(c.groupId, m.userId, m.type, m.alias, m.createTime)
            .run();
    for (auto uid : c.removed)
        db_.prepare("DELETE FROM group_members WHERE group_id = ? AND user_id = ?").bindAll(c.groupId, uid).run();
    // After the adds, so a member added by the same change can get an alias too.
    if (c.alias)
        db_.prepare("UPDATE group_members SET alias = ? WHERE group_id = ? AND user_id = ?")
            .bindAll(c.alias->alias, c.groupId, c.alias->userId)
            .run();
    if (c.robot)
        db_.prepare(
               "INSERT INTO robots (group_id, uid, name, uuid, webhook, state, create_time) VALUES (?, ?, ?, ?, ?, ?, ?)")
            .bindAll(c.groupId, c.robot->uid, c.robot->name, c.robot->uuid, c.robot->webhook, c.robot->state,
                     c.robot->createTime)
            .run();
    // Last, so that it also clears rows written by the steps above. Members and robots go before
    // the group they point to; the group's messages are not deleted.
    if (c.dissolved) {
        db_.prepare("DELETE FROM group_members WHERE group_id = ?").bindAll(c.groupId).run();
        db_.prepare("DELETE FROM robots WHERE group_id = ?").bindAll(c.groupId).run();
        db_.prepare("DELETE FROM groups WHERE id = ?").bindAll(c.groupId).run();
    }
    enqueueLocked(entries);
    t.commit();
}

std::optional<Group> SqliteStore::group(Id id) {
    std::lock_guard lock(mutex_);
    auto lease = db_.cached("SELECT id, name, owner_id, notice, state, create_time FROM groups WHERE id = ?");
    auto& s = *lease;
    s.bindAll(id);
    return first<Group>(s, readGroup);
}

// Joins through the member rows, so a group the user owns is listed only while the user has a row
// in it.
std::vector<Group> SqliteStore::groupsOf(Id userId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "SELECT g.id, g.name, g.owner_id, g.notice, g.state, g.create_time FROM groups g "
        "JOIN group_members m ON m.group_id = g.id WHERE m.user_id = ? ORDER BY g.id");
    s.bindAll(userId);
    return collect<Group>(s, readGroup);
}

// `type DESC` puts the owner (1) ahead of the members (0).
std::vector<GroupMember> SqliteStore::members(Id groupId) {
    std::lock_guard lock(mutex_);
    auto lease = db_.cached(
        "SELECT group_id, user_id, type, alias, create_time FROM group_members WHERE group_id = ? ORDER BY type DESC, "
        "user_id");
    auto& s = *lease;
    s.bindAll(groupId);
    return collect<GroupMember>(s, [](Statement& r) {
        return GroupMember{r.integer(0), r.integer(1), static_cast<int>(r.integer(2)), r.text(3), r.integer(4)};
    });
}

std::optional<GroupMember> SqliteStore::member(Id groupId, Id userId) {
    std::lock_guard lock(mutex_);
    auto lease = db_.cached(
        "SELECT group_id, user_id, type, alias, create_time FROM group_members WHERE group_id = ? AND user_id = ?");
    auto& s = *lease;
    s.bindAll(groupId, userId);
    return first<GroupMember>(s, [](Statement& r) {
        return GroupMember{r.integer(0), r.integer(1), static_cast<int>(r.integer(2)), r.text(3), r.integer(4)};
    });
}

// Unlike the robot part of changeGroup(), this hands back the new id and queues no entries.
Id SqliteStore::addRobot(const Robot& r) {
    std::lock_guard lock(mutex_);
    db_.prepare(
           "INSERT INTO robots (group_id, uid, name, uuid, webhook, state, create_time) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bindAll(r.groupId, r.uid, r.name, r.uuid, r.webhook, r.state, r.createTime)
        .run();
    return db_.lastInsertId();
}

std::vector<Robot> SqliteStore::robots(Id groupId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string("SELECT ") + kRobotColumns + " FROM robots WHERE group_id = ? ORDER BY id");
    s.bindAll(groupId);
    return collect<Robot>(s, readRobot);
}

// The robot is returned whatever its `state`; callers that care have to look at it.
std::optional<Robot> SqliteStore::robotByUuid(const std::string& uuid) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string("SELECT ") + kRobotColumns + " FROM robots WHERE uuid = ?");
    s.bindAll(uuid);
    return first<Robot>(s, readRobot);
}

Id SqliteStore::createOrganization(const std::string& name) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO organizations (name) VALUES (?)").bindAll(name).run();
    return db_.lastInsertId();
}

// Parent and organization are stored as given, so the caller sees to it that they belong together.
Id SqliteStore::addDepartment(const Department& d) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO departments (organization_id, parent_id, name, leader_uid) VALUES (?, ?, ?, ?)")
        .bindAll(d.organizationId, d.parentId, d.name, d.leaderUid)
        .run();
    return db_.lastInsertId();
}

// Inserts without looking for an earlier membership; addMemberOnce() looks first.
Id SqliteStore::addDepartmentMember(const DepartmentMember& m) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO department_members (department_id, organization_id, uid, title) VALUES (?, ?, ?, ?)")
        .bindAll(m.departmentId, m.organizationId, m.uid, m.title)
        .run();
    return db_.lastInsertId();
}

// With memberships in several organizations the lowest organization id wins, so repeated calls
// agree.
std::optional<Organization> SqliteStore::organizationOf(Id userId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "SELECT o.id, o.name FROM organizations o JOIN department_members m ON m.organization_id = o.id "
        "WHERE m.uid = ? ORDER BY o.id LIMIT 1");
    s.bindAll(userId);
    return first<Organization>(s, [](Statement& r) { return Organization{r.integer(0), r.text(1)}; });
}

// A flat list: the tree is in `parentId`, and ordering by id does not promise parents before
// children.
std::vector<Department> SqliteStore::departments(Id organizationId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "SELECT id, organization_id, parent_id, name, leader_uid FROM departments WHERE organization_id = ? ORDER BY id");
    s.bindAll(organizationId);
    return collect<Department>(s, [](Statement& r) {
        return Department{r.integer(0), r.integer(1), r.integer(2), r.text(3), r.integer(4)};
    });
}

std::vector<DepartmentMember> SqliteStore::departmentMembers(Id organizationId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "SELECT id, department_id, organization_id, uid, title FROM department_members WHERE organization_id = ? "
        "ORDER BY id");
    s.bindAll(organizationId);
    return collect<DepartmentMember>(s, [](Statement& r) {
        return DepartmentMember{r.integer(0), r.integer(1), r.integer(2), r.integer(3), r.text(4)};
    });
}

// Sharing one organization is enough, in whatever departments. The self-join also makes a user
// with a membership their own colleague.
bool SqliteStore::areColleagues(Id a, Id b) {
    std::lock_guard lock(mutex_);
    auto lease = db_.cached(
        "SELECT 1 FROM department_members x JOIN department_members y ON x.organization_id = y.organization_id "
        "WHERE x.uid = ? AND y.uid = ? LIMIT 1");
    auto& s = *lease;
    return s.bindAll(a, b).step();
}

// Organization changes (admin interface)

std::optional<Organization> SqliteStore::organization(Id id) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT id, name FROM organizations WHERE id = ?");
    s.bindAll(id);
    return first<Organization>(s, [](Statement& r) { return Organization{r.integer(0), r.text(1)}; });
}

std::optional<Department> SqliteStore::department(Id id) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT id, organization_id, parent_id, name, leader_uid FROM departments WHERE id = ?");
    s.bindAll(id);
    return first<Department>(s, [](Statement& r) {
        return Department{r.integer(0), r.integer(1), r.integer(2), r.text(3), r.integer(4)};
    });
}

// Picks the oldest membership by its id, while organizationOf() goes by organization id; the two
// are sure to agree for a user with one membership.
std::optional<DepartmentMember> SqliteStore::membershipOf(Id userId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "SELECT id, department_id, organization_id, uid, title FROM department_members WHERE uid = ? ORDER BY id "
        "LIMIT 1");
    s.bindAll(userId);
    return first<DepartmentMember>(s, [](Statement& r) {
        return DepartmentMember{r.integer(0), r.integer(1), r.integer(2), r.integer(3), r.text(4)};
    });
}

// Gives nothing if the user has a membership in some organization already, not just in the one of
// `m`.
std::optional<Id> SqliteStore::addMemberOnce(const DepartmentMember& m) {
    std::lock_guard lock(mutex_);
    // The check and the insert share the lock, so two adds of one user cannot both pass.
    auto existing = db_.prepare("SELECT 1 FROM department_members WHERE uid = ? LIMIT 1");
    if (existing.bindAll(m.uid).step()) return std::nullopt;
    db_.prepare("INSERT INTO department_members (department_id, organization_id, uid, title) VALUES (?, ?, ?, ?)")
        .bindAll(m.departmentId, m.organizationId, m.uid, m.title)
        .run();
    return db_.lastInsertId();
}

// Leaves organization_id as it is, so `departmentId` has to lie in the user's present
// organization. The match is by user, so each of the user's rows would be moved.
void SqliteStore::moveMember(Id userId, Id departmentId, const std::string& title) {
    std::lock_guard lock(mutex_);
    db_.prepare("UPDATE department_members SET department_id = ?, title = ? WHERE uid = ?")
        .bindAll(departmentId, title, userId)
        .run();
}

// Goes by user and not by membership id, so all the user's rows are dropped.
void SqliteStore::removeMember(Id userId) {
    std::lock_guard lock(mutex_);
    db_.prepare("DELETE FROM department_members WHERE uid = ?").bindAll(userId).run();
}

void SqliteStore::renameDepartment(Id id, const std::string& name) {
    std::lock_guard lock(mutex_);
    db_.prepare("UPDATE departments SET name = ? WHERE id = ?").bindAll(name, id).run();
}

Id SqliteStore::addOfficialAccount(const OfficialAccount& a) {
    std::lock_guard lock(mutex_);
    db_.prepare(
           "INSERT INTO official_accounts (account, name, description, greet, webhook, website) "
           "VALUES (?, ?, ?, ?, ?, ?)")
        .bindAll(a.account, a.name, a.description, a.greet, a.webhook, a.website)
        .run();
    return db_.lastInsertId();
}

// `serverId` holds the account's id; officialMenus() selects by it.
Id SqliteStore::addOfficialMenu(const OfficialMenu& m) {
    std::lock_guard lock(mutex_);
    db_.prepare(
           "INSERT INTO official_menus (server_id, parent_id, name, type, code, content, sort) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bindAll(m.serverId, m.parentId, m.name, m.type, m.code, m.content, m.sort)
        .run();
    return db_.lastInsertId();
}

// OR IGNORE makes a repeated subscribe change nothing, just as unsubscribe() does without a
// subscription.
void SqliteStore::subscribe(Id userId, Id accountId) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT OR IGNORE INTO subscriptions (user_id, server_id) VALUES (?, ?)")
        .bindAll(userId, accountId)
        .run();
}

void SqliteStore::unsubscribe(Id userId, Id accountId) {
    std::lock_guard lock(mutex_);
    db_.prepare("DELETE FROM subscriptions WHERE user_id = ? AND server_id = ?").bindAll(userId, accountId).run();
}

bool SqliteStore::isSubscribed(Id userId, Id accountId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT 1 FROM subscriptions WHERE user_id = ? AND server_id = ?");
    s.bindAll(userId, accountId);
    return s.step();
}

std::vector<Id> SqliteStore::subscribers(Id accountId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT user_id FROM subscriptions WHERE server_id = ? ORDER BY user_id");
    s.bindAll(accountId);
    return collect<Id>(s, [](Statement& r) { return r.integer(0); });
}

// Finds the text anywhere in the name or the account, in id order. SQLite's built-in lower() folds
// ASCII letters alone: "news" finds "NEWS", but an accented letter has to be typed in its own
// case.
std::vector<OfficialAccount> SqliteStore::searchOfficialAccounts(const std::string& text, int limit) {
    std::lock_guard lock(mutex_);
    // instr() instead of LIKE: the text is matched literally, '%' and '_' included.
    auto s = db_.prepare(std::string("SELECT ") + kAccountColumns +
                         " FROM official_accounts WHERE instr(lower(name), lower(?1)) > 0 "
                         "OR instr(lower(account), lower(?1)) > 0 ORDER BY id LIMIT ?2");
    s.bindAll(text, limit);
    return collect<OfficialAccount>(s, readAccount);
}

std::vector<OfficialAccount> SqliteStore::subscriptions(Id userId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "SELECT a.id, a.account, a.name, a.description, a.greet, a.webhook, a.website FROM official_accounts a "
        "JOIN subscriptions s ON s.server_id = a.id WHERE s.user_id = ? ORDER BY a.id");
    s.bindAll(userId);
    return collect<OfficialAccount>(s, readAccount);
}

std::optional<OfficialAccount> SqliteStore::officialAccount(Id id) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string("SELECT ") + kAccountColumns + " FROM official_accounts WHERE id = ?");
    s.bindAll(id);
    return first<OfficialAccount>(s, readAccount);
}

// Ordered by `sort`, with the id settling ties so that the order is stable. Entries of all levels
// come in one list and are told apart by `parentId`.
std::vector<OfficialMenu> SqliteStore::officialMenus(Id accountId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "SELECT id, server_id, parent_id, name, type, code, content, sort FROM official_menus WHERE server_id = ? "
        "ORDER BY sort, id");
    s.bindAll(accountId);
    return collect<OfficialMenu>(s, [](Statement& r) {
        return OfficialMenu{r.integer(0),
                            r.integer(1),
                            r.integer(2),
                            r.text(3),
                            static_cast<int>(r.integer(4)),
                            r.text(5),
                            r.text(6),
                            static_cast<int>(r.integer(7))};
    });
}

Id SqliteStore::addEmoticon(const Emoticon& e) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO emoticons (name, description, type, state) VALUES (?, ?, ?, ?)")
        .bindAll(e.name, e.description, e.type, e.state)
        .run();
    return db_.lastInsertId();
}

Id SqliteStore::addEmoticonItem(const EmoticonItem& i) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO emoticon_items (emoticon_id, name, type) VALUES (?, ?, ?)")
        .bindAll(i.emoticonId, i.name, i.type)
        .run();
    return db_.lastInsertId();
}

// Pages count from 0: page 2 of size 10 skips 20 rows and returns the next 10.
std::vector<Emoticon> SqliteStore::emoticonPage(int page, int size) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT id, name, description, type, state FROM emoticons ORDER BY id LIMIT ? OFFSET ?");
    // Widened before the multiplication, so a large page number does not overflow int.
    s.bindAll(size, static_cast<std::int64_t>(page) * size);
    return collect<Emoticon>(s, readEmoticon);
}

std::int64_t SqliteStore::emoticonCount() {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT COUNT(*) FROM emoticons");
    s.step();
    return s.integer(0);
}

std::optional<Emoticon> SqliteStore::emoticon(Id id) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT id, name, description, type, state FROM emoticons WHERE id = ?");
    s.bindAll(id);
    return first<Emoticon>(s, readEmoticon);
}

std::vector<EmoticonItem> SqliteStore::emoticonItems(Id emoticonId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT id, emoticon_id, name, type FROM emoticon_items WHERE emoticon_id = ? ORDER BY id");
    s.bindAll(emoticonId);
    return collect<EmoticonItem>(s, [](Statement& r) {
        return EmoticonItem{r.integer(0), r.integer(1), r.text(2), static_cast<int>(r.integer(3))};
    });
}

// OR IGNORE lets a user add the same emoticon again without an error.
void SqliteStore::addUserEmoticon(Id userId, Id emoticonId) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT OR IGNORE INTO user_emoticons (user_id, emoticon_id) VALUES (?, ?)")
        .bindAll(userId, emoticonId)
        .run();
}

std::vector<Emoticon> SqliteStore::userEmoticons(Id userId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "SELECT e.id, e.name, e.description, e.type, e.state FROM emoticons e JOIN user_emoticons u "
        "ON u.emoticon_id = e.id WHERE u.user_id = ? ORDER BY e.id");
    s.bindAll(userId);
    return collect<Emoticon>(s, readEmoticon);
}

// Moment rules

std::vector<MomentRule> SqliteStore::momentRules(Id userId) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT target_id, type FROM moment_rules WHERE user_id = ? ORDER BY type, target_id");
    s.bindAll(userId);
    return collect<MomentRule>(s, [](Statement& r) {
        return MomentRule{r.integer(0), static_cast<int>(r.integer(1))};
    });
}

// Stores the rule and no more: kVisibleTo does not consult this table, so the rules have to be
// applied by whoever picks the authors for visibleMoments().
void SqliteStore::addMomentRule(Id userId, MomentRule rule) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT OR IGNORE INTO moment_rules (user_id, target_id, type) VALUES (?, ?, ?)")
        .bindAll(userId, rule.targetId, rule.type)
        .run();
}

// Takes out one type: a target that is both blacked and ignored stays ignored after its blacked
// rule is removed.
void SqliteStore::removeMomentRule(Id userId, MomentRule rule) {
    std::lock_guard lock(mutex_);
    db_.prepare("DELETE FROM moment_rules WHERE user_id = ? AND target_id = ? AND type = ?")
        .bindAll(userId, rule.targetId, rule.type)
        .run();
}

// Saving again under the same bucket and key replaces the whole record, its owner included. The
// object's content is not handled here.
void SqliteStore::saveObject(const StoredObject& o) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT OR REPLACE INTO objects (bucket, key, owner, size, content_type) VALUES (?, ?, ?, ?, ?)")
        .bindAll(o.bucket, o.key, o.owner, o.size, o.contentType)
        .run();
}

// Bucket and key together name an object, so the same key in another bucket is not found.
std::optional<StoredObject> SqliteStore::object(const std::string& bucket, const std::string& key) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT bucket, key, owner, size, content_type FROM objects WHERE bucket = ? AND key = ?");
    s.bindAll(bucket, key);
    return first<StoredObject>(s, [](Statement& r) {
        return StoredObject{r.text(0), r.text(1), r.integer(2), r.integer(3), r.text(4)};
    });
}

}  // namespace lumo::store
