#include "core/update/http_get.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>

#include "core/update/curl_library.hpp"

namespace lumo::update {

namespace {

struct EasyDeleter {
    decltype(&curl_easy_cleanup) cleanup;
    void operator()(CURL* easy) const { cleanup(easy); }
};
struct SlistDeleter {
    decltype(&curl_slist_free_all) freeAll;
    void operator()(curl_slist* list) const { freeAll(list); }
};

struct Transfer {
    const CurlLibrary* curl = nullptr;
    CURL* easy = nullptr;
    const HttpRequest* request = nullptr;
    const HttpHandlers* handlers = nullptr;
    std::string statusLine;
    bool redirected = false;  // the current response names a Location (followed, so not the final one)
    bool started = false;
    std::exception_ptr handlerError;

    // Runs onResponse once; false when it threw.
    bool start() {
        if (started) return true;
        started = true;
        HttpResponse response;
        curl->easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
        curl_off_t length = -1;
        if (curl->easyGetinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            response.contentLength = static_cast<std::uint64_t>(length);
        response.statusText = statusLine.empty() ? "HTTP " + std::to_string(response.status) : statusLine;
        try {
            if (handlers->onResponse) handlers->onResponse(response);
        } catch (...) {
            handlerError = std::current_exception();
            return false;
        }
        return true;
    }
};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    // tolower is undefined for negative char values, hence the casts to unsigned char.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Keeps the last status line ("HTTP/1.1 404 Not Found" -> "HTTP 404 Not Found"); redirects bring several.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
        // End of one response's headers: the final one starts the response (not 1xx, not a redirect followed).
        long status = 0;
        t->curl->easyGetinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        const bool interim = status < 200 || (status >= 300 && status < 400 && t->redirected);
        if (!interim && !t->start()) return 0;
        return size * count;
    }
    if (startsWithNoCase(line, "location:")) t->redirected = true;
    if (line.starts_with("HTTP/")) {
        t->redirected = false;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        const auto space = line.find(' ');
        t->statusLine = "HTTP " + std::string(space == std::string_view::npos ? line : line.substr(space + 1));
    }
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->start()) return 0;
    try {
        if (t->handlers->onChunk) t->handlers->onChunk(std::string_view(data, size * count));
    } catch (...) {
        t->handlerError = std::current_exception();
        return 0;
    }
    return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A nonzero result makes curl give up with CURLE_ABORTED_BY_CALLBACK. curl also calls this
    // while no data flows, so a stalled transfer can be ended too.
    return t->request->abort.stop_requested() ? 1 : 0;
}

}  // namespace

void httpGet(const HttpRequest& request, const HttpHandlers& handlers) {
    using Stage = HttpError::Stage;
    const CurlLibrary& curl = curlLibrary();
    std::unique_ptr<CURL, EasyDeleter> easy(curl.easyInit(), {curl.easyCleanup});
    if (!easy) throw HttpError(Stage::Setup, "无法创建 HTTP 客户端");
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl.slistAppend(nullptr, ("Accept: " + request.accept).c_str()),
                                                      {curl.slistFreeAll});
    if (!headers) throw HttpError(Stage::Setup, "无法创建请求头");

    Transfer transfer;
    transfer.curl = &curl;
    transfer.easy = easy.get();
    transfer.request = &request;
    transfer.handlers = &handlers;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* e = easy.get();
    const CURLcode setup[] = {
        curl.easySetopt(e, CURLOPT_URL, request.url.c_str()),
        curl.easySetopt(e, CURLOPT_HTTPHEADER, headers.get()),
        curl.easySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https"),
        curl.easySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
        curl.easySetopt(e, CURLOPT_FOLLOWLOCATION, 1L),
        curl.easySetopt(e, CURLOPT_MAXREDIRS, 10L),
        curl.easySetopt(e, CURLOPT_TIMEOUT, static_cast<long>(request.timeLimit.count())),
        curl.easySetopt(e, CURLOPT_NOSIGNAL, 1L),
        curl.easySetopt(e, CURLOPT_ERRORBUFFER, errorText),
        curl.easySetopt(e, CURLOPT_HEADERFUNCTION, onHeader),
        curl.easySetopt(e, CURLOPT_HEADERDATA, &transfer),
        curl.easySetopt(e, CURLOPT_WRITEFUNCTION, onBody),
        curl.easySetopt(e, CURLOPT_WRITEDATA, &transfer),
        curl.easySetopt(e, CURLOPT_NOPROGRESS, 0L),
        curl.easySetopt(e, CURLOPT_XFERINFOFUNCTION, onProgress),
        curl.easySetopt(e, CURLOPT_XFERINFODATA, &transfer),
    };
    for (CURLcode code : setup) {
        if (code != CURLE_OK) throw HttpError(Stage::Setup, curl.easyStrerror(code));
    }

    const CURLcode result = curl.easyPerform(e);
    if (transfer.handlerError) std::rethrow_exception(transfer.handlerError);
    if (result == CURLE_ABORTED_BY_CALLBACK && request.abort.stop_requested())
        throw HttpError(Stage::Aborted, "程序正在退出");
    if (result != CURLE_OK) {
        const std::string cause = errorText[0] != '\0' ? errorText : curl.easyStrerror(result);
        throw HttpError(transfer.started ? Stage::Transfer : Stage::Connect, cause);
    }
    // An empty body delivers no chunk: the response still starts.
    if (!transfer.start()) std::rethrow_exception(transfer.handlerError);
}

}  // namespace lumo::update
