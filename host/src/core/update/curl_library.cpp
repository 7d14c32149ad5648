#include "core/update/curl_library.hpp"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string>

#include "core/update/http_get.hpp"

namespace lumo::update {

namespace {

// The soname of every libcurl since 7.16 (2006).
constexpr const char* kCurlSoname = "libcurl.so.4";

template <typename Function>
void bind(void* library, const char* name, Function& into) {
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr) throw HttpError(HttpError::Stage::Setup, std::string("libcurl 缺少 ") + name);
    into = reinterpret_cast<Function>(symbol);
}

CurlLibrary load() {
    // Never closed: libcurl keeps global state for the life of the process.
    void* library = ::dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* cause = ::dlerror();
        throw HttpError(HttpError::Stage::Setup, std::string("无法加载 libcurl：") + (cause ? cause : kCurlSoname));
    }
    CurlLibrary curl{};
    bind(library, "curl_easy_init", curl.easyInit);
    bind(library, "curl_easy_setopt", curl.easySetopt);
    bind(library, "curl_easy_getinfo", curl.easyGetinfo);
    bind(library, "curl_easy_perform", curl.easyPerform);
    bind(library, "curl_easy_cleanup", curl.easyCleanup);
    bind(library, "curl_easy_strerror", curl.easyStrerror);
    bind(library, "curl_slist_append", curl.slistAppend);
    bind(library, "curl_slist_free_all", curl.slistFreeAll);
    decltype(&curl_global_init) globalInit = nullptr;
    bind(library, "curl_global_init", globalInit);
    if (const CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        throw HttpError(HttpError::Stage::Setup, curl.easyStrerror(code));
    }
    return curl;
}

}  // namespace

const CurlLibrary& curlLibrary() {
    static std::once_flag once;
    static std::optional<CurlLibrary> loaded;
    static std::string failure;
    std::call_once(once, [] {
        try {
            loaded = load();
        } catch (const HttpError& e) {
            failure = e.what();
        }
    });
    if (!loaded) throw HttpError(HttpError::Stage::Setup, failure);
    return *loaded;
}

}  // namespace lumo::update
