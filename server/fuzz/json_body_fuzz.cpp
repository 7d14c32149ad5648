// Request bodies as the routes read them.
#include <cstddef>
#include <cstdint>

#include "api/context.hpp"
#include "api/input.hpp"

using namespace lumo::api;

// BadInput is the one expected refusal; any other exception leaves the function and ends the run
// as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto body = parseObject(text);
        // Answers print what was read, so anything accepted must print again.
        (void)body.dump(-1, ' ', false, json::error_handler_t::replace);
        // Each field is read as an id, as text and as JSON text whatever its type. Each read has
        // its own try, so one refusal does not skip the next.
        for (const char* key : {"uid", "groupId", "content", "title", "format"}) {
            try {
                (void)optionalIdField(body, key);
            } catch (const BadInput&) {
            }
            try {
                (void)stringField(body, key, false);
            } catch (const BadInput&) {
            }
            try {
                (void)jsonTextField(body, key);
            } catch (const BadInput&) {
            }
        }
    } catch (const BadInput&) {
    }
    (void)validUtf8(text);
    (void)utf8Length(text);
    return 0;
}
