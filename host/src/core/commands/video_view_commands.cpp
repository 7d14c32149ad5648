// rtc|view_place and rtc|view_remove: native video views over the caller's page.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/app.hpp"
#include "core/commands/modules.hpp"

namespace lumo {

namespace {

constexpr const char* kNoEngine = "通话引擎不可用：此平台没有 WebRTC 引擎";
// Far beyond any screen: a rectangle further out is off the window anyway, and stays within int.
constexpr double kFarEdge = 1e6;

// A page names its views, the platform knows views of all windows: joining the window to the name
// keeps one page from moving or removing another window's view.
std::string windowViewId(const Call& call) {
    const auto viewId = call.arg<std::string>("view_id");
    if (viewId.empty()) throw Rejection("参数错误：viewId 为空");
    return Json::array({call.window(), viewId}).dump();
}

double number(const Call& call, const char* name) {
    const auto value = call.arg<Json>(name);
    if (!value.is_number()) throw Rejection(std::string("参数错误：") + name + " 类型不符");
    return std::clamp(value.get<double>(), -kFarEdge, kFarEdge);
}

// CSS pixels may be fractional: the view covers every pixel the rectangle touches.
platform::VideoPlacement placementOf(const Call& call) {
    platform::VideoPlacement p;
    p.windowLabel = call.window();
    p.trackId = call.arg<std::string>("track_id");
    if (p.trackId.empty()) throw Rejection("参数错误：trackId 为空");
    const double x = number(call, "x");
    const double y = number(call, "y");
    const double width = number(call, "width");
    const double height = number(call, "height");
    if (width < 0 || height < 0) throw Rejection("参数错误：width 和 height 不能为负数");
    p.x = static_cast<int>(std::floor(x));
    p.y = static_cast<int>(std::floor(y));
    p.width = static_cast<int>(std::ceil(x + width)) - p.x;
    p.height = static_cast<int>(std::ceil(y + height)) - p.y;
    p.visible = call.arg<bool>("visible");
    p.mirror = call.arg<bool>("mirror");
    const auto fit = call.arg<std::string>("fit");
    if (fit != "cover" && fit != "contain") throw Rejection("参数错误：fit 只能是 cover 或 contain");
    p.cover = fit == "cover";
    const auto holes = call.optionalArg<Json>("holes").value_or(Json::array());
    if (!holes.is_array()) throw Rejection("参数错误：holes 类型不符");
    for (const auto& hole : holes) {
        if (!hole.is_object()) throw Rejection("参数错误：holes 类型不符");
        const auto edge = [&](const char* name) {
            const auto it = hole.find(name);
            if (it == hole.end() || !it->is_number())
                throw Rejection(std::string("参数错误：holes 的 ") + name + " 类型不符");
            return std::clamp(it->get<double>(), -kFarEdge, kFarEdge);
        };
        const double left = edge("x");
        const double top = edge("y");
        const double right = left + std::max(0.0, edge("width"));
        const double bottom = top + std::max(0.0, edge("height"));
        // Whole pixels outward, so no video pixel lies over a control's edge.
        const int x = static_cast<int>(std::floor(left));
        const int y = static_cast<int>(std::floor(top));
        p.holes.push_back({x, y, static_cast<int>(std::ceil(right)) - x, static_cast<int>(std::ceil(bottom)) - y});
    }
    return p;
}

}  // namespace

void registerVideoViewCommands(App& app) {
    auto& platform = app.platform();
    app.commands().add("rtc|view_place", CommandKind::Sync, [&platform](const Call& call) -> Json {
        const auto id = windowViewId(call);
        const auto placement = placementOf(call);
        if (platform.rtc() == nullptr) throw Rejection(kNoEngine);
        platform.placeVideoView(id, placement);
        return nullptr;
    });
    app.commands().add("rtc|view_remove", CommandKind::Sync, [&platform](const Call& call) -> Json {
        platform.removeVideoView(windowViewId(call));
        return nullptr;
    });
}

}  // namespace lumo
