#pragma once
// libcurl, loaded at the first request instead of linked: linked, it and the dozen libraries it brings
// along are loaded at every start, before the first window, for an update check that comes much later.

#include <curl/curl.h>

namespace lumo::update {

struct CurlLibrary {
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_perform) easyPerform;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
};

// Loads and initialises libcurl once, from any thread; throws HttpError (Setup) naming what failed,
// at every call once it failed.
const CurlLibrary& curlLibrary();

}  // namespace lumo::update
