/*
 * Exercises password hashing, random tokens, HMAC and detached signatures through their public
 * functions alone. Each test calls initialize() before any other crypto function, so each can also
 * be run by itself under a test filter. The signing test fills a manifest with signManifest and
 * then checks the result with verifyDetached.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "crypto/crypto.hpp"
#include "update/manifest.hpp"

using namespace lumo::crypto;

TEST(Passwords, VerifyOnlyTheSameDigest) {
    initialize();
    PasswordHasher hasher(PasswordHasher::Strength::Light);
    auto stored = hasher.hash("308609dc8089d02366aef7ac58b95308");
    EXPECT_NE(stored.find("argon2"), std::string::npos);
    EXPECT_NE(stored, hasher.hash("308609dc8089d02366aef7ac58b95308"));  // salted
    EXPECT_TRUE(hasher.verify(stored, "308609dc8089d02366aef7ac58b95308"));
    // The two inputs differ in the last digit only, 8 against 9, so a hasher that cut its input
    // short would fail here.
    EXPECT_FALSE(hasher.verify(stored, "308609dc8089d02366aef7ac58b95309"));
    EXPECT_FALSE(hasher.verify("not a hash", "x"));
}

TEST(Tokens, AreRandomAndStoredAsHashes) {
    initialize();
    auto a = randomHex(32), b = randomHex(32);
    // The argument counts bytes, and two hex digits per byte make 64 characters.
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    EXPECT_EQ(tokenHash(a), tokenHash(a));
    EXPECT_NE(tokenHash(a), tokenHash(b));
    EXPECT_EQ(tokenHash(a).find(a), std::string::npos);
}

TEST(Hmac, MatchesTheRfc4231Vector) {
    initialize();
    // RFC 4231 test case 2.
    EXPECT_EQ(hmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(UpdateSigning, SignaturesVerifyAgainstThePackage) {
    initialize();
    auto key = generateSigningKey();
    // Only the linux URL ends in pkg.bin, the name given to signManifest, so the windows entry
    // must stay unsigned.
    nlohmann::json manifest = {{"version", "3.3.0"},
                               {"url", "/file/zuno-update/pkg.bin"},
                               {"platforms",
                                {{"linux-x86_64", {{"url", "https://cdn.example/pkg.bin"}}},
                                 {"windows-x86_64", {{"url", "https://cdn.example/other.exe"}}}}}};
    lumo::update::signManifest(manifest, "package bytes", "pkg.bin", key);
    auto signature = fromBase64(manifest["signature"].get<std::string>());
    ASSERT_TRUE(signature);
    EXPECT_TRUE(verifyDetached("package bytes", *signature, key.publicKey));
    EXPECT_FALSE(verifyDetached("package bytez", *signature, key.publicKey));
    EXPECT_EQ(manifest["platforms"]["linux-x86_64"]["signature"], manifest["signature"]);
    EXPECT_FALSE(manifest["platforms"]["windows-x86_64"].contains("signature"));
}
