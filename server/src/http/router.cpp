/*
 * Stores routes as lists of segments and finds the one that fits a method and path with the fewest
 * parameters. Every route is tried in turn, so specific routes need not be added first.
 */
#include "http/router.hpp"

#include <stdexcept>

namespace lumo::http {
namespace {

// "{}" has no name inside and counts as a literal segment.
bool isParam(const std::string& segment) {
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

}  // namespace

void Router::add(bhttp::verb method, std::string_view pattern, Handler handler, Work work) {
    Route route{method, {}, std::move(handler), work};
    for (auto s : splitPath(pattern)) route.segments.emplace_back(s);
    if (route.segments.empty() && pattern != "/") throw std::invalid_argument("empty route pattern");
    routes_.push_back(std::move(route));
}

Router::Match Router::find(bhttp::verb method, std::string_view path) const {
    auto segments = splitPath(path);
    Match best;
    int bestParams = -1;
    bool pathKnown = false;
    for (const auto& route : routes_) {
        if (route.segments.size() != segments.size()) continue;
        Params params;
        int paramCount = 0;
        bool ok = true;
        for (std::size_t i = 0; i < segments.size() && ok; ++i) {
            const auto& want = route.segments[i];
            if (isParam(want)) {
                params.emplace(want.substr(1, want.size() - 2), std::string(segments[i]));
                ++paramCount;
            } else {
                ok = want == segments[i];
            }
        }
        if (!ok) continue;
        // Noted before the method is compared, so a path known only under other methods gives
        // WrongMethod, not NotFound.
        pathKnown = true;
        if (route.method != method) continue;
        // On a tie the route added first stays.
        if (bestParams < 0 || paramCount < bestParams) {
            // The handler pointer leads into routes_, so a later add() can invalidate it.
            best = {Outcome::Found, &route.handler, std::move(params), route.work};
            bestParams = paramCount;
        }
    }
    if (best.outcome != Outcome::Found && pathKnown) best.outcome = Outcome::WrongMethod;
    return best;
}

}  // namespace lumo::http
