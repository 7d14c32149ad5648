/*
 * Serves the sticker packs: a paged list that marks the packs the caller has added, the items of
 * one pack, and adding a pack to the caller's own. The handlers read the store directly and shape
 * the answers with the shared view functions.
 */
#include "api/context.hpp"
#include "api/input.hpp"
#include "api/views.hpp"

#include <set>

namespace lumo::api {
namespace {
using http::bhttp::verb;
constexpr int kPackPage = 20;
}  // namespace

void registerStickerRoutes(Routes& routes) {
    Context& ctx = routes.context();

    routes.authed(verb::get, "/emoticon/mall/list/{page}", [&ctx](Call& call) {
        const auto& text = call.request.params.at("page");
        // Pages count from 0, and "0" is taken without going through parseId.
        auto page = text == "0" ? std::optional<store::Id>(0) : parseId(text);
        // The bound also keeps the cast to int below within range.
        if (!page || *page > 100000) return fail(kRefused, "参数错误：page");
        // Collected once, so that marking a pack as subscribed is a set look-up instead of a query
        // per pack.
        std::set<store::Id> mine;
        for (const auto& e : ctx.store.userEmoticons(call.uid())) mine.insert(e.id);
        json data = json::array();
        for (const auto& e : ctx.store.emoticonPage(static_cast<int>(*page), kPackPage)) {
            auto view = emoticonView(e);
            view["subscribed"] = mine.count(e.id) ? 1 : 0;
            view["itemList"] = json::array();
            for (const auto& item : ctx.store.emoticonItems(e.id)) view["itemList"].push_back(emoticonItemView(item));
            data.push_back(std::move(view));
        }
        auto count = ctx.store.emoticonCount();
        auto answer = ok(data);
        // Rounds up: 40 packs make 2 pages, 41 make 3, and none make 0.
        answer.page = Page{count, (count + kPackPage - 1) / kPackPage, *page, kPackPage};
        return answer;
    });

    routes.authed(verb::get, "/emoticon/item/list/{id}", [&ctx](Call& call) {
        auto id = idParam(call.request.params.at("id"), "id");
        if (!ctx.store.emoticon(id)) return fail(kNotFound, "表情包不存在");
        json data = json::array();
        for (const auto& item : ctx.store.emoticonItems(id)) data.push_back(emoticonItemView(item));
        return ok(data);
    });

    routes.authed(verb::post, "/emoticon/{id}", [&ctx](Call& call) {
        auto id = idParam(call.request.params.at("id"), "id");
        if (!ctx.store.emoticon(id)) return fail(kNotFound, "表情包不存在");
        ctx.store.addUserEmoticon(call.uid(), id);
        return ok();
    });
}

}  // namespace lumo::api
