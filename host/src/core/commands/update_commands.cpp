/*
 * Answers the commands that check for, download and cancel an update. A check fetches the manifest
 * and remembers the signature it gives for the package URL; a later download looks the signature
 * up by that URL, so the two commands share one signature store. Cancelling works through a flag
 * in the shared download state, the same state that is handed to the running download. Failures in
 * the check are turned into rejections with a readable text.
 */
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/app.hpp"
#include "core/commands/modules.hpp"
#include "core/update/download.hpp"
#include "core/update/http_get.hpp"
#include "core/update/manifest.hpp"
#include "core/update/update_key.hpp"
#include "core/update/update_signatures.hpp"

namespace lumo {

namespace {

constexpr std::chrono::seconds kCheckTimeLimit{12};

// Strips whitespace at both ends. For "  a b \n" first is 2 and the last kept index is 4, so 3
// characters remain: "a b". Blank text must return early, because substr would throw for a start
// of npos.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

Json checkForUpdate(App& app, update::UpdateSignatures& signatures, const std::string& manifestUrl) {
    const std::string url = trimmed(manifestUrl);
    if (url.empty()) throw Rejection("尚未配置更新地址");
    std::string body;
    try {
        update::httpGet(
            {.url = url, .accept = "application/json", .timeLimit = kCheckTimeLimit, .abort = app.stopping()},
            {.onResponse =
                 [](const update::HttpResponse& response) {
                     // An error status still counts as an answered request, so it has to be turned
                     // into a rejection here; otherwise the error page would be parsed as a
                     // manifest.
                     if (response.status >= 400) throw Rejection("更新服务器返回错误：" + response.statusText);
                 },
             .onChunk = [&body](std::string_view chunk) { body.append(chunk); }});
    } catch (const update::HttpError& e) {
        // Setup errors are passed on with their own text, since the "cannot connect" wording of
        // the next line would mislead for them.
        if (e.stage == update::HttpError::Stage::Setup) throw Rejection(e.what());
        throw Rejection(std::string("无法连接更新服务器：") + e.what());
    }
    // The lambda is called on the spot, which lets the manifest be const while a parse failure is
    // still reworded. An empty body is a parse error too and ends here.
    const Json manifest = [&body] {
        try {
            return Json::parse(body);
        } catch (const Json::parse_error& e) {
            throw Rejection(std::string("更新清单格式错误：") + e.what());
        }
    }();
    auto check = update::readManifest(manifest, app.context().identity.version, update::platformKeys());
    // Without a package URL there is nothing to file the signature under. The signature is moved
    // out, so check.signature must not be read after this.
    if (check.url) signatures.remember(*check.url, std::move(check.signature));
    return check.info;
}

// Runs the opener on the window thread and waits for it; gives up when the process is ending.
void openOnWindowThread(App& app, const std::string& path) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable_any done;
        bool finished = false;
        std::string error;
    };
    // Shared ownership is needed because the waiter may leave on shutdown before the posted task
    // has run; the task then still writes to a live object.
    auto outcome = std::make_shared<Outcome>();
    app.platform().post([&platform = app.platform(), outcome, path] {
        // The opener runs without the lock, and its exception is carried back as text so that it
        // surfaces in the waiting thread.
        std::string error;
        try {
            platform.openPath(path);
        } catch (const std::exception& e) {
            error = e.what();
        }
        std::lock_guard lock(outcome->mutex);
        outcome->finished = true;
        outcome->error = std::move(error);
        outcome->done.notify_all();
    });
    std::unique_lock lock(outcome->mutex);
    // The wait returns the predicate's value, so an open that finished just as the stop came still
    // counts as finished.
    if (!outcome->done.wait(lock, app.stopping(), [&] { return outcome->finished; }))
        throw platform::PlatformError("程序正在退出");
    if (!outcome->error.empty()) throw platform::PlatformError(outcome->error);
    app.trace().write("update-opened", path);
}

}  // namespace

void registerUpdateCommands(App& app) {
    auto signatures = std::make_shared<update::UpdateSignatures>();

    app.commands().add("check_for_update", CommandKind::Async, [&app, signatures](const Call& call) -> Json {
        return checkForUpdate(app, *signatures, call.arg<std::string>("manifest_url"));
    });

    app.commands().add("download_update", CommandKind::Async, [&app, signatures](const Call& call) -> Json {
        const auto url = call.arg<std::string>("url");
        const auto fileName = call.optionalArg<std::string>("file_name").value_or("");
        const Channel channel = call.channel("on_event");
        std::string publicKey;
        try {
            publicKey = update::decodePublicKey(update::kUpdatePublicKey);
        } catch (const update::SignatureError& e) {
            throw Rejection(std::string("更新包签名校验失败：") + e.what());
        }
        // Several callbacks hold references to this call's channel and captured state, so the
        // environment must not be used after the handler returns.
        const update::DownloadEnvironment env{
            .downloadDir = [&app] { return std::filesystem::path(app.platform().downloadDir()); },
            .signatureFor = [&signatures](const std::string& u) { return signatures->signatureFor(u); },
            .publicKey = std::move(publicKey),
            .progress = [&channel](const update::DownloadProgress& p) { channel.send(p.toJson()); },
            .open = [&app](const std::string& path) { openOnWindowThread(app, path); },
            .abort = app.stopping(),
        };
        return update::downloadUpdate(url, fileName, app.states().updateDownload, env);
    });

    app.commands().add("cancel_update_download", CommandKind::Sync, [&app](const Call&) -> Json {
        // Raises the flag and answers at once, without waiting for the download to end.
        app.states().updateDownload.cancelRequested = true;
        return nullptr;
    });
}

}  // namespace lumo
