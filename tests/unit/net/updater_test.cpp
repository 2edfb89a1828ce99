// The updater's pure parts: the manifest, the version rule, the schedule, the key text and
// the signature over version and download (key pairs made here, at run time).
#include "net/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "net/service_settings.h"

namespace {

// The version starts at offset 8, after two 0xFF bytes, four magic bytes, the format at 6 and the
// kind at 7. An empty version therefore still gives a whole eight-byte head.
std::vector<uint8_t> Manifest(uint8_t format, uint8_t kind, std::vector<uint8_t> version) {
    std::vector<uint8_t> body = {0xFF, 0xFF, 'Q', 'F', 'T', 0, format, kind};
    for (uint8_t byte : version) body.push_back(byte);  // insert() of an empty range trips GCC 12's overread check
    return body;
}

}  // namespace

// On an error the parser returns the fields it reached and takes the others from the previous
// state. In the row "format 2 keeps the previous kind" the body says kind 0, but parsing stops at
// the format, so the earlier kind 1 comes back. With five bytes not even the format is reached.
TEST(Updater, ManifestErrorsKeepWhatWasNotRead) {
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        SManifestState previous;
        uint32_t code;
        uint8_t format, kind;
        std::vector<uint8_t> version;
    };
    const SManifestState none{};
    const SManifestState earlier{0, 1, 1};
    const Case cases[] = {
        {"valid", Manifest(1, 0, {0, 1, 0, 18}), none, MANIFEST_OK, 1, 0, {0, 1, 0, 18}},
        {"kind 1", Manifest(1, 1, {1, 2, 3, 4}), none, MANIFEST_OK, 1, 1, {1, 2, 3, 4}},
        {"version cut short reads 0", Manifest(1, 0, {9}), none, MANIFEST_OK, 1, 0, {9, 0, 0, 0}},
        {"only the magic", Manifest(1, 0, {}), none, MANIFEST_OK, 1, 0, {0, 0, 0, 0}},
        {"format 2, no previous", Manifest(2, 0, {0, 1, 0, 18}), none, MANIFEST_FORMAT, 2, 0, {}},
        {"format 2 keeps the previous kind", Manifest(2, 0, {}), earlier, MANIFEST_FORMAT, 2, 1, {}},
        {"kind 2", Manifest(1, 2, {}), none, MANIFEST_KIND, 1, 2, {}},
        {"magic", {0xFF, 0xFF, 'Q', 'F', 'X', 0, 1, 0}, earlier, MANIFEST_MAGIC, 1, 1, {}},
        {"six bytes: format reads 0", {0xFF, 0xFF, 'Q', 'F', 'T', 0}, none, MANIFEST_FORMAT, 0, 0, {}},
        {"five bytes", {0xFF, 0xFF, 'Q', 'F', 'T'}, earlier, MANIFEST_SHORT, 1, 1, {}},
        {"abc", {'a', 'b', 'c'}, none, MANIFEST_SHORT, 0, 0, {}},
        {"empty", {}, none, MANIFEST_SHORT, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // The 0xEE fill shows that bytes the body lacks are written as 0: a version of {9} must
        // give 9, 0, 0, 0.
        uint8_t version[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const SManifestState got = ParseUpdateManifest(c.body.data(), c.body.size(), c.previous, version);
        EXPECT_EQ(got.code, c.code) << c.name;
        EXPECT_EQ(got.format, c.format) << c.name;
        EXPECT_EQ(got.kind, c.kind) << c.name;
        if (c.code == MANIFEST_OK) EXPECT_EQ(std::vector<uint8_t>(version, version + 4), c.version) << c.name;
    }
}

TEST(Updater, NewerVersions) {
    struct Case {
        uint8_t v[4];
        bool newer;
    };
    const Case cases[] = {
        {{0, 1, 0, 17}, false}, {{0, 1, 0, 16}, false}, {{0, 0, 0, 0}, false}, {{0, 1, 0, 18}, true},
        {{0, 2, 0, 0}, true},   {{1, 0, 0, 0}, true},   {{0, 0, 1, 0}, true},  {{0, 0, 0, 18}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsNewerVersion(c.v), c.newer) << int(c.v[1]) << "." << int(c.v[3]);
}

TEST(Updater, TwelveHourScheduleOnAnInjectedClock) {
    // Twelve hours in milliseconds: 12 * 60 * 60 * 1000.
    const uint64_t h12 = 43200000;
    EXPECT_FALSE(UpdateCheckDue(1000, 0, false));
    // The third argument makes a check due whatever the clock says.
    EXPECT_TRUE(UpdateCheckDue(1000, 0, true));
    EXPECT_TRUE(UpdateCheckDue(h12, 0, false));  // a machine up for twelve hours checks at once
    // The bound is inclusive: after a check at 5000 the next one is due at 43205000, not at
    // 43204999.
    EXPECT_FALSE(UpdateCheckDue(5000 + h12 - 1, 5000, false));
    EXPECT_TRUE(UpdateCheckDue(5000 + h12, 5000, false));
}

TEST(Updater, KeyText) {
    uint8_t key[32] = {};
    // 64 digits for 32 bytes, with lower and upper case mixed: the first pair "aa" gives 0xAA, the
    // last pair "0F" gives 0x0F.
    const std::string good = std::string(62, 'a') + "0F";
    EXPECT_TRUE(ParseHexKey(good.c_str(), key));
    EXPECT_EQ(key[0], 0xAA);
    EXPECT_EQ(key[31], 0x0F);
    for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g",
                                   std::string(""), std::string(64, ' ')}) {
        // The text ending in "g" has 31 good pairs before the bad one, so a parser that stored
        // bytes as it went would leave 0xAA here. The 1 must survive every refusal.
        uint8_t untouched[32] = {1};
        EXPECT_FALSE(ParseHexKey(bad.c_str(), untouched)) << bad;
        EXPECT_EQ(untouched[0], 1);
    }
    EXPECT_FALSE(ParseHexKey(nullptr, key));
}

TEST(Updater, SignatureCoversVersionAndDownload) {
    // sodium_init() returns 1 when the library is already initialised, so only a negative result
    // is a failure. It has to run before the key pairs are made.
    ASSERT_GE(sodium_init(), 0);
    uint8_t publicKey[crypto_sign_PUBLICKEYBYTES];
    uint8_t secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    uint8_t otherPublic[crypto_sign_PUBLICKEYBYTES];
    uint8_t otherSecret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(otherPublic, otherSecret);

    const uint8_t version[4] = {0, 1, 0, 18};
    const uint8_t older[4] = {0, 1, 0, 17};
    const std::vector<uint8_t> file = {'E', 'L', 'F', 1, 2, 3};
    // The signed bytes are the version and then the download with nothing between them, ten bytes
    // here. VerifyUpdateSignature has to check this same sequence.
    std::vector<uint8_t> message(version, version + 4);
    message.insert(message.end(), file.begin(), file.end());
    uint8_t signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, message.data(), message.size(), secretKey);

    EXPECT_TRUE(VerifyUpdateSignature(publicKey, version, file.data(), file.size(), signature, sizeof signature));
    // The same file under another version number must fail, which shows that the version is part
    // of what is signed.
    EXPECT_FALSE(VerifyUpdateSignature(publicKey, older, file.data(), file.size(), signature, sizeof signature));
    EXPECT_FALSE(VerifyUpdateSignature(otherPublic, version, file.data(), file.size(), signature, sizeof signature));
    std::vector<uint8_t> changed = file;
    changed[5] ^= 1;
    EXPECT_FALSE(
        VerifyUpdateSignature(publicKey, version, changed.data(), changed.size(), signature, sizeof signature));
    // One byte less than crypto_sign_BYTES, which is 64.
    EXPECT_FALSE(VerifyUpdateSignature(publicKey, version, file.data(), file.size(), signature, 63));
    uint8_t flipped[crypto_sign_BYTES];
    std::copy(signature, signature + sizeof signature, flipped);
    flipped[0] ^= 0x80;
    EXPECT_FALSE(VerifyUpdateSignature(publicKey, version, file.data(), file.size(), flipped, sizeof flipped));
}
