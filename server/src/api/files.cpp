/*
 * Signs uploads and serves stored objects. The signing route checks bucket, key and ownership,
 * then returns the upload address with signed parameters. The download route resolves bucket and
 * key to a path, falls back to a generated picture in some buckets, and otherwise determines the
 * type and sends the file whole or in part. Stored and generated content both go through
 * objectHeaders, which keeps browsers from running uploads as pages.
 */
#include <charconv>
#include <fstream>
#include <functional>

#include "api/context.hpp"
#include "api/input.hpp"
#include "files/upload_signature.hpp"
#include "http/mime.hpp"
#include "image/png.hpp"
#include "store/records.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

using http::bhttp::field;
using http::bhttp::status;
using http::bhttp::verb;

// 900 seconds; the expiry is itself part of the signed data.
constexpr std::int64_t kSignatureLifetimeSeconds = 15 * 60;
// 4194304 bytes, which also bounds the memory one range answer takes.
constexpr std::uint64_t kMaxRangeChunk = 4 * 1024 * 1024;

std::int64_t nowSeconds() { return util::nowMs() / 1000; }

// Types a browser may show inline; anything else (HTML, SVG, scripts) is a download.
bool inlineSafe(const std::string& type) {
    return (type.starts_with("image/") && type != "image/svg+xml") || type.starts_with("audio/") ||
           type.starts_with("video/") || type == "application/pdf";
}

// Recognizes a few image formats by their first bytes; anything else stays a generic download.
std::string sniffType(const std::string& head) {
    if (head.starts_with("\x89PNG")) return "image/png";
    if (head.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
    if (head.starts_with("GIF8")) return "image/gif";
    // RIFF is a container for other formats too, so the name at offset 8, after the four size
    // bytes, has to match as well.
    if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
    return "application/octet-stream";
}

// The key's own type wins, and the file is opened only when the key gives none, as with an avatar
// whose key is a bare user id.
std::string typeOf(const std::filesystem::path& file, const std::string& key) {
    auto type = http::mimeType(key);
    if (type != "application/octet-stream") return type;
    std::ifstream in(file, std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than 16 bytes fills only part of the buffer; the zero padding is cut off.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return sniffType(head);
}

// Gives the name twice: an ASCII fallback for old clients and the exact one percent-encoded.
// "图.png" becomes "___.png" in the fallback, one underscore per byte. Quotes, backslashes and
// control characters are replaced too, since they could end the quoted value or the header.
std::string contentDisposition(bool attachment, const std::string& name) {
    std::string fallback;
    for (unsigned char c : name)
        fallback.push_back(c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? static_cast<char>(c) : '_');
    std::string value = attachment ? "attachment" : "inline";
    if (!name.empty()) value += "; filename=\"" + fallback + "\"; filename*=UTF-8''" + http::percentEncode(name);
    return value;
}

// Takes string and file responses alike. `fresh` makes browsers revalidate before reuse; otherwise
// a copy may be kept for 86400 seconds, one day.
void objectHeaders(auto& response, const std::string& type, const std::string& savedName, bool fresh) {
    bool safe = inlineSafe(type);
    response.set(field::content_type, safe ? type : "application/octet-stream");
    response.set("X-Content-Type-Options", "nosniff");
    response.set(field::accept_ranges, "bytes");
    response.set(field::cache_control, fresh ? "no-cache" : "public, max-age=86400");
    // Either a type not shown inline or a requested save name makes this an attachment.
    if (!safe || !savedName.empty())
        response.set(field::content_disposition, contentDisposition(!safe || !savedName.empty(), savedName));
    // Stored files are never pages of this origin, whatever a browser makes of them.
    response.set("Content-Security-Policy", "sandbox");
}

struct ByteRange {
    std::uint64_t first, last;
};

// A single "bytes=" range; nullopt for none, {1,0} marks an unsatisfiable one.
std::optional<ByteRange> parseRange(const std::string& header, std::uint64_t size) {
    // Several ranges, or another unit, count as no range, and the caller then sends the whole
    // file.
    if (!header.starts_with("bytes=") || header.find(',') != std::string::npos) return std::nullopt;
    auto bounds = std::string_view(header).substr(6);
    auto dash = bounds.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    // The whole text must be digits: "12x" stops early and is rejected, as is a number too large
    // for 64 bits.
    auto number = [](std::string_view text, std::uint64_t& out) {
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc{} && end == text.data() + text.size();
    };
    std::uint64_t first = 0, last = size == 0 ? 0 : size - 1;
    auto a = bounds.substr(0, dash), b = bounds.substr(dash + 1);
    // For a size of 1000, "bytes=-200" gives 800 to 999; an N beyond the size gives the whole
    // file.
    if (a.empty()) {  // suffix range: the last N bytes
        std::uint64_t n = 0;
        if (!number(b, n) || n == 0) return ByteRange{1, 0};
        first = n >= size ? 0 : size - n;
    } else {
        if (!number(a, first)) return std::nullopt;
        if (!b.empty() && !number(b, last)) return std::nullopt;
        // An end past the file is clipped: "bytes=900-5000" of 1000 bytes gives 900 to 999. For an
        // empty file size - 1 wraps round, which the size test below catches.
        last = std::min(last, size - 1);
    }
    if (size == 0 || first >= size || first > last) return ByteRange{1, 0};
    return ByteRange{first, last};
}

// Sends the file whole or, for a usable Range header, as a 206 part. A malformed range falls
// through to the full answer, and an unsatisfiable one gets 416 with the real size.
http::Response serveFile(const http::Request& r, const std::filesystem::path& file, const std::string& type,
                         const std::string& savedName, bool fresh) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) return respond(fail(kNotFound, "文件不存在"), r.raw.version(), status::not_found);
    auto rangeHeader = r.header("range");
    if (!rangeHeader.empty()) {
        if (auto range = parseRange(rangeHeader, size)) {
            if (range->first > range->last) {
                http::StringResponse refused{status::range_not_satisfiable, r.raw.version()};
                refused.set(field::content_range, "bytes */" + std::to_string(size));
                refused.prepare_payload();
                return refused;
            }
            // Long ranges are answered in chunks; media players ask for the rest.
            auto last = std::min(range->last, range->first + kMaxRangeChunk - 1);
            // "bytes=0-" on a 10 MiB file yields 4194304 bytes, labelled "bytes
            // 0-4194303/10485760", from which the player knows where to go on.
            std::string bytes(static_cast<std::size_t>(last - range->first + 1), '\0');
            std::ifstream in(file, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(range->first));
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            http::StringResponse partial{status::partial_content, r.raw.version()};
            objectHeaders(partial, type, savedName, fresh);
            partial.set(field::content_range, "bytes " + std::to_string(range->first) + "-" + std::to_string(last) +
                                                  "/" + std::to_string(size));
            partial.body() = std::move(bytes);
            partial.prepare_payload();
            return partial;
        }
    }
    // The file body is read from disk while sending, so a large file is not held in memory.
    http::FileResponse response{status::ok, r.raw.version()};
    boost::beast::error_code bec;
    response.body().open(file.c_str(), boost::beast::file_mode::scan, bec);
    if (bec) return respond(fail(kNotFound, "文件不存在"), r.raw.version(), status::not_found);
    objectHeaders(response, type, savedName, fresh);
    response.prepare_payload();
    return response;
}

bool hasGeneratedDefault(const std::string& bucket) {
    return bucket == "zuno-user-icon" || bucket == "zuno-user-banner" || bucket == "zuno-robot-logo" ||
           bucket == "zuno-micro-server-icon" || bucket == "zuno-emoticon-logo";
}

http::StringResponse generated(const http::Request& r, const std::string& bucket, const std::string& key) {
    auto seed = std::hash<std::string>{}(bucket + "/" + key);
    std::string png;
    if (bucket == "zuno-user-banner") {
        // Red lies in 80 to 179 and blue in 160 to 239, so both fit a byte.
        image::Canvas banner(
            600, 200, {static_cast<std::uint8_t>(80 + seed % 100), 120, static_cast<std::uint8_t>(160 + seed % 80)});
        png = banner.png();
    } else {
        png = image::identicon(seed);
    }
    http::StringResponse response{status::ok, r.raw.version()};
    // Marked fresh because a real upload may later appear under this same address.
    objectHeaders(response, "image/png", "", true);
    response.body() = std::move(png);
    response.prepare_payload();
    return response;
}

}  // namespace

void registerFileRoutes(Routes& routes) {
    Context& ctx = routes.context();

    routes.authed(verb::get, "/file/upload/sign", [&ctx](Call& call) {
        auto bucket = call.request.queryValue("bucket");
        auto key = call.request.queryValue("name");
        const auto* rule = files::findBucket(bucket);
        if (!rule || !rule->userWritable) return fail(kRefused, "存储空间不存在");
        if (!files::validKey(key)) return fail(kRefused, "文件名不合法");
        // In owner-keyed buckets the user id is the key, so nobody can sign for another user's
        // picture.
        if (rule->ownerKeyed && key != std::to_string(call.uid())) return fail(kRefused, "只能上传自己的头像");
        // Elsewhere keys are free to choose, and an existing object may be replaced only by its
        // owner.
        if (!rule->ownerKeyed)
            if (auto existing = ctx.store.object(bucket, key); existing && existing->owner != call.uid())
                return fail(kRefused, "文件已存在");
        auto expires = nowSeconds() + kSignatureLifetimeSeconds;
        // The signature covers the same bucket, key, expiry and user that are returned beside it,
        // so changing one of them invalidates it.
        json parameters = {{"bucket", bucket},
                           {"key", key},
                           {"uid", std::to_string(call.uid())},
                           {"expires", std::to_string(expires)},
                           {"signature", files::uploadSignature(ctx.uploadSecret, bucket, key, expires, call.uid())}};
        return ok({{"host", ctx.options.publicUrl + "/upload"}, {"parameters", parameters}});
    });

    routes.raw(verb::get, "/file/{bucket}/{key}", [&ctx](http::Request& r) -> http::Response {
        const auto& bucket = r.params.at("bucket");
        const auto& key = r.params.at("key");
        auto path = ctx.objects.pathOf(bucket, key);
        if (!path) return respond(fail(kNotFound, "文件不存在"), r.raw.version(), status::not_found);
        // A replaced picture in an owner-keyed bucket keeps its address, so a day-long cache would
        // go on showing the old one.
        bool fresh = files::findBucket(bucket)->ownerKeyed;
        if (!ctx.objects.exists(bucket, key)) {
            if (hasGeneratedDefault(bucket)) return generated(r, bucket, key);
            return respond(fail(kNotFound, "文件不存在"), r.raw.version(), status::not_found);
        }
        auto name = r.queryValue("name");
        // An unusable save name is dropped and the file is served without it.
        if (!validUtf8(name) || name.size() > 255) name.clear();
        return serveFile(r, *path, typeOf(*path, key), name, fresh);
    });
}

}  // namespace lumo::api
