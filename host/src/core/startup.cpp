#include "core/startup.hpp"

#include <pthread.h>

#include <optional>
#include <ostream>

namespace lumo {

Context createContext(AssetTable assets) {
    AssetCatalog catalog(assets);
    if (!catalog.contains("index.html")) throw std::runtime_error("the embedded UI build has no index.html");
    return Context{kIdentity, mainWindowOptions(), signInWindowOptions(), catalog, {}};
}

// Passing the address of the caller's function is sound because the thread is joined before this
// returns. A stack size the system refuses also gives false.
bool runWithStack(std::size_t stackSize, const std::function<void()>& work) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    const bool created =
        pthread_attr_setstacksize(&attr, stackSize) == 0 && pthread_create(
                                                                &thread, &attr,
                                                                [](void* arg) -> void* {
                                                                    (*static_cast<const std::function<void()>*>(arg))();
                                                                    return nullptr;
                                                                },
                                                                const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attr);
    if (created) pthread_join(thread, nullptr);
    return created;
}

int startHost(const StartupSteps& steps, std::ostream& err) {
    std::optional<Context> context;
    std::string failure;
    const bool ran = runWithStack(steps.contextStackSize, [&] {
        try {
            // An exception must not leave the thread's function, so its text is stored instead.
            // The join makes both locals readable afterwards without a lock.
            context.emplace(steps.createContext());
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    if (!ran) {
        err << "unable to create thread with 8MiB stack\n";
        return kFatalExitCode;
    }
    if (!context) {
        err << "error while creating the application context: " << failure << "\n";
        return kFatalExitCode;
    }
    try {
        // Errors other than BuildError are not caught here and reach the caller.
        return steps.buildAndRun(std::move(*context));
    } catch (const BuildError& e) {
        err << "error while building the application: " << e.what() << "\n";
        return kFatalExitCode;
    }
}

}  // namespace lumo
