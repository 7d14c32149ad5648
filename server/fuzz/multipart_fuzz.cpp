// Upload forms, fed in pieces: however the body is cut, the parts are the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/multipart.hpp"

using lumo::files::MultipartReader;
using lumo::files::PartHeader;

namespace {

// What two runs over the same body have to agree on: the final status and the parts in order of
// arrival.
struct Result {
    MultipartReader::Status status;
    std::vector<std::string> parts;
};

// Feeds the body in slices of piece bytes, the last one possibly shorter. piece must not be zero,
// or the loop would never advance.
Result read(std::string_view body, std::size_t piece) {
    Result r;
    MultipartReader reader("B0undary", {[&](const PartHeader& h) {
                                            r.parts.push_back(h.name + "|" + h.fileName + "|" + h.contentType + "|");
                                            return true;
                                        },
                                        [&](std::string_view d) {
                                            // Relies on the header callback having added the part
                                            // before its data arrives.
                                            r.parts.back().append(d);
                                            return true;
                                        },
                                        [] { return true; }});
    for (std::size_t at = 0; at < body.size(); at += piece) reader.feed(body.substr(at, piece));
    r.status = reader.status();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks a slice of 1 to 64 bytes: 70 gives 7.
    std::size_t piece = 1 + data[0] % 64;
    std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    // One more than the size puts the whole body into a single slice and keeps the step above
    // zero.
    auto whole = read(body, body.size() + 1);
    auto cut = read(body, piece);
    if (whole.status != cut.status || whole.parts != cut.parts) __builtin_trap();
    (void)lumo::files::boundaryOf(body);
    return 0;
}
