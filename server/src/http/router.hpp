#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"

namespace lumo::http {

// Method + path patterns with "{name}" segments. A literal segment beats a
// parameter, so "/message/receive/all" wins over "/message/receive/{id}".
class Router {
public:
    // Slow handlers (password hashing), Store handlers (message writes and
    // look-ups) and Outbound handlers (calls to other services) run on worker
    // pools of their own, off the I/O threads.
    enum class Work { Quick, Slow, Store, Outbound };
    void add(bhttp::verb method, std::string_view pattern, Handler handler, Work work = Work::Quick);

    enum class Outcome { Found, WrongMethod, NotFound };
    struct Match {
        Outcome outcome = Outcome::NotFound;
        const Handler* handler = nullptr;
        Params params;
        Work work = Work::Quick;
    };
    Match find(bhttp::verb method, std::string_view path) const;

private:
    struct Route {
        bhttp::verb method;
        std::vector<std::string> segments;  // "{x}" marks a parameter
        Handler handler;
        Work work;
    };
    std::vector<Route> routes_;
};

}  // namespace lumo::http
