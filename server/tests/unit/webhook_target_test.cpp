/*
 * Checks which webhook URLs may be called, by passing each through parseWebhookUrl and matching
 * the result, even that of an empty or relative URL, against a list of hosts with webhookAllowed.
 */
#include <gtest/gtest.h>

#include "outbound/webhook_call.hpp"

using lumo::outbound::parseWebhookUrl;
using lumo::outbound::webhookAllowed;

TEST(WebhookTarget, OnlyListedHttpHostsWithoutCredentialsAreCalled) {
    const std::vector<std::string> allowed = {"hooks.example.com", "127.0.0.1:9000"};
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const auto& c : std::vector<Case>{{"https://hooks.example.com/a", true},
                                           {"http://HOOKS.example.com:8080/a", true},
                                           {"http://127.0.0.1:9000/hook", true},
                                           {"http://127.0.0.1:9001/hook", false},
                                           {"http://127.0.0.1/hook", false},
                                           {"ftp://hooks.example.com/a", false},
                                           {"file:///etc/passwd", false},
                                           {"https://user:pw@hooks.example.com/a", false},
                                           {"https://hooks.example.com.evil.test/a", false},
                                           {"/demo/micro/x/webhook", false},
                                           {"", false}})
        EXPECT_EQ(webhookAllowed(parseWebhookUrl(c.url), allowed), c.allowed) << c.url;
}
