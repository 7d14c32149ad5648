#pragma once

// multipart/form-data, read piece by piece as the body arrives.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::files {

struct PartHeader {
    std::string name;
    std::string fileName;
    std::string contentType;
};

// The boundary parameter of a multipart/form-data content type.
std::optional<std::string> boundaryOf(std::string_view contentType);

// Splits a form into parts without holding more of it than one delimiter's
// length; part contents go to `data` in pieces as they arrive.
class MultipartReader {
public:
    // Each returns false to stop reading (the reader then answers Stopped).
    struct Handlers {
        std::function<bool(const PartHeader&)> begin;
        std::function<bool(std::string_view)> data;
        std::function<bool()> end;
    };
    enum class Status { NeedMore, Complete, Malformed, Stopped };

    MultipartReader(std::string_view boundary, Handlers handlers);

    Status feed(std::string_view bytes);
    Status status() const { return status_; }

    static constexpr std::size_t kMaxPartHeader = 8 * 1024;

private:
    enum class Step { Preamble, AfterDelimiter, Headers, Data };
    bool step();  // false: wait for more bytes or stop

    std::string delimiter_;  // "\r\n--" + boundary
    Handlers handlers_;
    std::string pending_;
    Step step_ = Step::Preamble;
    Status status_ = Status::NeedMore;
};

}  // namespace lumo::files
