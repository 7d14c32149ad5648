/*
 * Parses a multipart/form-data body piece by piece and hands each part to the caller's handlers,
 * without holding a whole part in memory. boundaryOf takes the boundary from the Content-Type
 * header, and MultipartReader is built with it. Each feed appends to pending_ and runs step until
 * more bytes are needed or the status changes. The steps go from preamble to delimiter, headers
 * and data, then back to the delimiter until the closing one is met.
 */
#include "files/multipart.hpp"

#include <algorithm>
#include <cctype>

namespace lumo::files {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Value of `key=` in a header's parameter list, quoted or not.
std::optional<std::string> parameter(std::string_view header, std::string_view key) {
    // The search runs on a lowercase copy, so key must be lowercase. Positions are the same in
    // both strings, and the value is cut from the original to keep its case, which matters for
    // boundaries.
    auto lowered = lower(header);
    std::size_t pos = 0;
    while ((pos = lowered.find(key, pos)) != std::string::npos) {
        // The character before the match must be a separator, so that looking for name does not
        // stop inside filename.
        bool atStart = pos == 0 || lowered[pos - 1] == ';' || lowered[pos - 1] == ' ';
        auto eq = pos + key.size();
        if (atStart && eq < lowered.size() && lowered[eq] == '=') {
            auto value = header.substr(eq + 1);
            if (!value.empty() && value.front() == '"') {
                auto end = value.find('"', 1);
                // A quoted value without its closing quote counts as missing.
                if (end == std::string_view::npos) return std::nullopt;
                return std::string(value.substr(1, end - 1));
            }
            return std::string(trim(value.substr(0, value.find(';'))));
        }
        pos = eq;
    }
    return std::nullopt;
}

// Lines without a colon and unknown headers are skipped. If a known header is repeated, the last
// one wins, and an absent name or file name becomes an empty string.
PartHeader parseHeaders(std::string_view headers) {
    PartHeader part;
    while (!headers.empty()) {
        auto eol = headers.find("\r\n");
        auto line = headers.substr(0, eol);
        headers = eol == std::string_view::npos ? std::string_view{} : headers.substr(eol + 2);
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        auto name = lower(trim(line.substr(0, colon)));
        auto value = trim(line.substr(colon + 1));
        if (name == "content-disposition") {
            part.name = parameter(value, "name").value_or("");
            part.fileName = parameter(value, "filename").value_or("");
        } else if (name == "content-type") {
            part.contentType = std::string(value);
        }
    }
    return part;
}

}  // namespace

std::optional<std::string> boundaryOf(std::string_view contentType) {
    if (!lower(contentType).starts_with("multipart/form-data")) return std::nullopt;
    auto boundary = parameter(contentType, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
    return boundary;
}

MultipartReader::MultipartReader(std::string_view boundary, Handlers handlers)
    : delimiter_("\r\n--" + std::string(boundary)), handlers_(std::move(handlers)) {
    // The first delimiter may open the body, without the line break before it.
    pending_ = "\r\n";
}

MultipartReader::Status MultipartReader::feed(std::string_view bytes) {
    // Complete, Malformed and Stopped are final: later bytes are dropped and no handler runs
    // again. A body that breaks off early stays at NeedMore, so the caller has to check for
    // Complete.
    if (status_ != Status::NeedMore) return status_;
    pending_.append(bytes);
    while (status_ == Status::NeedMore && step()) {
    }
    return status_;
}

bool MultipartReader::step() {
    switch (step_) {
        case Step::Preamble: {
            auto at = pending_.find(delimiter_);
            if (at == std::string::npos) {
                // Keep what could be the start of a delimiter cut by the piece's end.
                if (pending_.size() >= delimiter_.size()) pending_.erase(0, pending_.size() - delimiter_.size() + 1);
                return false;
            }
            pending_.erase(0, at + delimiter_.size());
            step_ = Step::AfterDelimiter;
            return true;
        }
        case Step::AfterDelimiter: {
            // Two bytes decide between the closing delimiter and another part, so a piece that
            // ends after one of them has to wait.
            if (pending_.size() < 2) return false;
            if (pending_.starts_with("--")) {
                status_ = Status::Complete;  // the closing delimiter; the epilogue is ignored
                return false;
            }
            if (!pending_.starts_with("\r\n")) {
                status_ = Status::Malformed;
                return false;
            }
            pending_.erase(0, 2);
            step_ = Step::Headers;
            return true;
        }
        case Step::Headers: {
            auto end = pending_.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (pending_.size() > kMaxPartHeader) status_ = Status::Malformed;
                return false;
            }
            // Checked again here because one large piece can bring an oversized header block
            // together with its blank line.
            if (end > kMaxPartHeader) {
                status_ = Status::Malformed;
                return false;
            }
            auto part = parseHeaders(std::string_view(pending_).substr(0, end));
            // The part's content starts after the blank line; a delimiter right
            // there ends an empty part, so the search includes its line break.
            pending_.erase(0, end + 2);
            step_ = Step::Data;
            if (!handlers_.begin(part)) status_ = Status::Stopped;
            return status_ == Status::NeedMore;
        }
        case Step::Data: {
            // pending_ starts with the "\r\n" that ends the headers, then the content.
            auto at = pending_.find(delimiter_, 2);
            if (at == std::string::npos) {
                if (pending_.size() < delimiter_.size() + 2) return false;
                // The last bytes could be the start of a delimiter, so they are held back. With
                // boundary b the delimiter has 5 bytes and keep is 4: after the line break, "hello
                // world" passes on "hello w" and leaves " world". Its first two bytes were already
                // delivered and only take the place of the line break, so the content again starts
                // at offset 2.
                auto keep = delimiter_.size() - 1;
                auto piece = std::string_view(pending_).substr(2, pending_.size() - keep - 2);
                if (!handlers_.data(piece)) status_ = Status::Stopped;
                pending_.erase(0, pending_.size() - keep - 2);
                return false;
            }
            auto piece = std::string_view(pending_).substr(2, at - 2);
            // An empty rest skips data() but still reaches end(). If data() refuses, end() is not
            // called for that part.
            if ((!piece.empty() && !handlers_.data(piece)) || !handlers_.end()) {
                status_ = Status::Stopped;
                return false;
            }
            pending_.erase(0, at + delimiter_.size());
            step_ = Step::AfterDelimiter;
            return true;
        }
    }
    return false;
}

}  // namespace lumo::files
