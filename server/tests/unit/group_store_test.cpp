// A group change and the events announcing it are stored together or not at all.

#include <gtest/gtest.h>

#include <filesystem>

#include "store/sqlite_store.hpp"
#include "temp_directory.testing.hpp"

using namespace lumo::store;
namespace fs = std::filesystem;

namespace {

// Each test gets a store of its own with one group: user 1 owns it and is a member of type 1,
// users 2 and 3 are members of type 0.
class GroupStoreTest : public testing::Test {
protected:
    GroupStoreTest() {
        store_.emplace(dir_.path() / "lumo.db");
        for (Id uid : {1, 2, 3}) members_.push_back({.userId = uid, .type = uid == 1 ? 1 : 0, .createTime = 1});
        group_ = store_->createGroup({.name = "组", .ownerId = 1, .createTime = 1}, members_);
    }
    // Builds one event for several users: the entries share a single id, and the sender field
    // carries the group's id as text.
    std::vector<InboxEntry> announce(const std::string& action, std::vector<Id> to) {
        std::vector<InboxEntry> out;
        auto id = store_->nextId();
        for (auto uid : to) out.push_back({uid, {.id = id, .action = action, .sender = std::to_string(group_)}});
        return out;
    }
    std::map<Id, int> types() {
        std::map<Id, int> out;
        for (const auto& m : store_->members(group_)) out[m.userId] = m.type;
        return out;
    }

    // Declared before store_, so it is destroyed after it: the database is closed before its
    // directory is removed.
    lumo::testing::TempDirectory dir_{"group-store-test"};
    std::optional<SqliteStore> store_;
    std::vector<GroupMember> members_;
    Id group_ = 0;
};

}  // namespace

TEST_F(GroupStoreTest, AChangeThatFailsPartWayLeavesTheGroupAndTheOfflineListsAsTheyWere) {
    // User 2 is already a member, so adding them again is what fails. The new name in the same
    // change, and the events for users 1 and 3, must then be missing too.
    GroupChange change{.groupId = group_, .name = "新名字", .added = {{.userId = 2, .createTime = 2}}};
    EXPECT_THROW(store_->changeGroup(change, announce("311", {1, 3})), SqliteError);
    EXPECT_EQ(store_->group(group_)->name, "组");
    EXPECT_EQ(store_->members(group_).size(), 3u);
    for (Id uid : {1, 3}) EXPECT_TRUE(store_->inbox(uid, "", 10).empty()) << uid;
}

TEST_F(GroupStoreTest, ATransferFlipsBothMembersAndTheOwner) {
    store_->changeGroup({.groupId = group_, .newOwner = 3}, announce("307", {1, 2, 3}));
    EXPECT_EQ(store_->group(group_)->ownerId, 3);
    // User 1 drops from type 1 to 0 and user 3 rises from 0 to 1, while user 2 keeps 0.
    EXPECT_EQ(types(), (std::map<Id, int>{{1, 0}, {2, 0}, {3, 1}}));
    for (Id uid : {1, 2, 3}) EXPECT_EQ(store_->inbox(uid, "", 10).size(), 1u) << uid;
}

TEST_F(GroupStoreTest, ANewGroupsEventsNameIt) {
    // The sender is left empty because the group's id is not known yet; createGroup has to fill it
    // in while storing.
    std::vector<InboxEntry> entries = {{2, {.id = store_->nextId(), .action = "300"}}};
    auto id = store_->createGroup({.name = "另一组", .ownerId = 1, .createTime = 1}, members_, entries);
    ASSERT_NE(id, group_);
    auto inbox = store_->inbox(2, "", 10);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].sender, std::to_string(id));
}

TEST_F(GroupStoreTest, ADissolvedGroupTakesItsMembersAndRobotsAlong) {
    store_->addRobot({.groupId = group_, .uid = 1, .name = "助手", .uuid = "u-1", .webhook = "/w", .createTime = 1});
    store_->changeGroup({.groupId = group_, .dissolved = true}, announce("303", {2, 3}));
    EXPECT_FALSE(store_->group(group_));
    EXPECT_TRUE(store_->members(group_).empty());
    EXPECT_TRUE(store_->robots(group_).empty());
    EXPECT_TRUE(store_->groupsOf(2).empty());
    // The event outlives the membership: user 3 is no longer in the group but can still fetch the
    // news of its end.
    EXPECT_EQ(store_->inbox(3, "", 10).size(), 1u);
}
