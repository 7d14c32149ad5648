#pragma once

#include "api/envelope.hpp"
#include "store/store.hpp"

namespace lumo::api {

// JSON shapes of stored records as the client reads them.
json userView(const store::User& user, bool withTelephone);
json pushView(const store::PushRecord& record);
// Relative URLs (the demo webhooks) are resolved against `base`.
std::string absoluteUrl(const std::string& base, const std::string& url);
json groupView(store::Store& store, const store::Group& group, const std::string& base);
json robotView(const store::Robot& robot, const std::string& base);
json emoticonView(const store::Emoticon& emoticon);
json emoticonItemView(const store::EmoticonItem& item);
json officialAccountView(store::Store& store, const store::OfficialAccount& account, const std::string& base);
json menuView(const store::OfficialMenu& menu);

}  // namespace lumo::api
