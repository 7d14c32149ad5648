// Request targets: path decoding, query parsing and route matching.
#include <cstddef>
#include <cstdint>

#include "http/router.hpp"
#include "http/url.hpp"

using namespace lumo::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first run and kept for later ones. Some patterns overlap: /message/receive/all
    // also fits /message/receive/{id}.
    static const Router router = [] {
        Router r;
        Handler none = [](Request&) -> Response { return StringResponse{}; };
        for (auto pattern : {"/user/{uid}", "/user/id/{telephone}", "/message/receive/all", "/message/receive/{id}",
                             "/file/{bucket}/{key}", "/"})
            r.add(bhttp::verb::get, pattern, none);
        return r;
    }();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto target = splitTarget(text);
    if (target) {
        // A matched parameter must be non-empty and hold no slash; the trap turns a breach into a
        // crash the fuzzer reports.
        auto match = router.find(bhttp::verb::get, target->path);
        for (const auto& [name, value] : match.params)
            if (value.empty() || value.find('/') != std::string::npos) __builtin_trap();
        (void)parseQuery(target->rawQuery);
    }
    if (auto decoded = percentDecode(text, true)) {
        // Encoding then decoding gives the text back.
        auto round = percentDecode(percentEncode(*decoded), false);
        // For example, %41 decodes to A, and encoding A and decoding it again must give A. A
        // failed second decode counts as a breach too.
        if (!round || *round != *decoded) __builtin_trap();
    }
    (void)splitPath(text);
    return 0;
}
