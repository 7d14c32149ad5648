/*
 * Checks which data URLs are accepted as notification images and what a notification does with the
 * outcome. The first test calls the parser directly. The second sends notifications through the
 * bridge and looks at which of the fake's two lists each one lands in, with or without an image.
 * An icon that is refused or absent costs the picture, not the notification.
 */
#include "core/notify_image.hpp"

#include "test_support.hpp"

namespace lumo {
namespace {

// Just the signature and a chunk name, not a complete picture: acceptance rests on the leading
// bytes, with no decoding.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR";
// J is not a hex digit, so the escape before it ends at E0.
const std::string kJpeg = "\xFF\xD8\xFF\xE0JFIF";

std::string base64(const std::string& bytes) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (unsigned char c : bytes) {
        // Older bits are never cleared: they drop off the top of the unsigned value, and the mask
        // of 63 hides the rest.
        bits = (bits << 8) | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out.push_back(kAlphabet[(bits >> count) & 63]);
        }
    }
    // Left-over bits are padded with zeros to a full group of six. The single byte "A" (65) gives
    // 16, then 01 shifted to 16, so "QQ", which is filled up to "QQ==".
    if (count > 0) out.push_back(kAlphabet[(bits << (6 - count)) & 63]);
    while (out.size() % 4 != 0) out.push_back('=');
    return out;
}

TEST(NotifyImage, AcceptsOnlySmallPngAndJpegDataUrls) {
    // Twelve bytes over the limit with a valid signature, so size is the one reason to refuse it.
    const std::string big = kPng + std::string(kMaxNotifyImageBytes, 'x');
    const struct {
        std::string url;
        std::optional<std::string> image;
    } cases[] = {
        {"data:image/png;base64," + base64(kPng), kPng},
        {"data:image/jpeg;base64," + base64(kJpeg), kJpeg},
        {"data:image/png;base64," + base64(kJpeg), std::nullopt},  // bytes are not what the type says
        {"data:image/svg+xml;base64," + base64("<svg/>"), std::nullopt},
        {"data:image/png," + kPng, std::nullopt},
        {"data:image/png;base64,!!!!", std::nullopt},
        {"data:image/png;base64," + base64(big), std::nullopt},
        {"https://example.com/a.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(notifyImageFromDataUrl(c.url), c.image) << c.url.substr(0, 40);
}

TEST(NotifyImage, NotifyCarriesTheIconWhenItIsAnImageAndGoesWithoutOtherwise) {
    testing::HostFixture host;
    host.resolved("main", "notification|notify",
                  {{"title", "李四"}, {"body", "<b>你好</b>"}, {"icon", "data:image/png;base64," + base64(kPng)}});
    host.resolved("main", "notification|notify", {{"title", "王五"}, {"body", "在吗"}, {"icon", "data:text/html,<p>"}});
    host.resolved("main", "notification|notify", {{"title", "赵六"}});

    ASSERT_EQ(host.fake.imageNotifications.size(), 1u);
    EXPECT_EQ(host.fake.imageNotifications[0].title, "李四");
    // Markup in the body reaches the platform unchanged.
    EXPECT_EQ(host.fake.imageNotifications[0].body, "<b>你好</b>");
    EXPECT_EQ(host.fake.imageNotifications[0].image, kPng);
    // The unusable icon and the absent one end up here, and a missing body becomes empty text.
    EXPECT_EQ(host.fake.notifications,
              (std::vector<std::pair<std::string, std::string>>{{"王五", "在吗"}, {"赵六", ""}}));
}

}  // namespace
}  // namespace lumo
