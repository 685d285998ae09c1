// GOST R 34.11-94 core against published vectors and two independent peers
// (rhash and libgcrypt), and the file identification code.
#include "hash/CalcHash.h"
#include "hash/GostHash.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <gcrypt.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

std::string Hex(const unsigned char* d, size_t n) {
    std::string s;
    // Two digits and the closing NUL. The digits are lowercase, as in the published vectors and
    // the peers' output that the result is compared with.
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

// Digest of data fed in pieces of the given sizes (repeating the last size),
// on the given path (by default the one a context takes).
std::string Digest(const Bytes& data, const gost_subst_block* box, std::vector<unsigned> pieces = {},
                   const gost_hash_path* path = nullptr) {
    gost_hash_ctx ctx;
    EXPECT_EQ(init_gost_hash_ctx(&ctx, box), 1);
    EXPECT_EQ(start_hash(&ctx), 1);
    if (path) {
        EXPECT_TRUE(set_gost_hash_path(&ctx, *path));
    }
    size_t pos = 0, k = 0;
    while (pos < data.size()) {
        // The index stops at the last size, and the line below cuts a piece to what is left: {5,
        // 64, 3} over 100 bytes feeds 5, 64, ten times 3, then 1. The last size must not be 0, or
        // pos would stop moving and the loop would not end.
        unsigned n =
            pieces.empty() ? static_cast<unsigned>(data.size()) : pieces[std::min(k++, pieces.size() - 1)];
        n = static_cast<unsigned>(std::min<size_t>(n, data.size() - pos));
        hash_block(&ctx, data.data() + pos, n);
        pos += n;
    }
    // An empty piece with a null pointer must leave the digest as it is. For an empty message it
    // is the only call of hash_block.
    hash_block(&ctx, nullptr, 0);
    unsigned char d[32];
    finish_hash(&ctx, d);
    done_gost_hash_ctx(&ctx);
    return Hex(d, 32);
}

Bytes Text(const char* s) {
    // The closing NUL is not part of the message.
    return Bytes(s, s + std::strlen(s));
}

Bytes Random(size_t n, unsigned seed) {
    // The standard fixes the numbers mt19937 gives for a seed, so a failing input comes back the
    // same on the next run.
    std::mt19937 g(seed);
    Bytes b(n);
    for (auto& c : b)
        c = static_cast<unsigned char>(g());
    return b;
}

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the name it made over the X's, so the template has to be a writable array
        // and not a literal.
        char tmpl[] = "/tmp/p9k_gost_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path Write(const std::string& name, const Bytes& data) const {
        fs::path p = path / name;
        // The stream is a temporary: it is flushed and closed at the end of the statement, so the
        // file is complete before its path goes to a reader. An existing file of that name is
        // overwritten.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return p;
    }
};

std::string Rhash(const fs::path& file) {
    // The name goes to the shell in single quotes, so the path must not contain one itself.
    std::string cmd = "rhash --gost94 --simple '" + file.string() + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    // An empty result equals no digest, so a peer that could not be started shows up as a failed
    // comparison.
    if (!p)
        return std::string();
    char buf[256] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    std::string out(buf, n);
    // With --simple the digest comes first and the file name after a space. The 64 digits fit the
    // buffer even when a long name is cut off.
    return out.substr(0, out.find(' '));
}

bool HaveRhash() {
    return std::system("rhash --version >/dev/null 2>&1") == 0;
}

} // namespace

TEST(GostHash, PublishedVectorsOfTheTestParameterSet) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "ce85b99cc46752fffee35cab9a7b0278abb4c2d2055cff685af4912c49490f8d"},
        {"abc", "f3134348c44fb1b2a277729e2285ebb5cb5e0f29c975bc753b70497c06a4d51d"},
        {"message digest", "ad4434ecb18f2c99b60cbe59ec3d2469582b65273f48de72db2fde16a4889a4d"},
    };
    for (const auto& [msg, hex] : cases)
        EXPECT_EQ(Digest(Text(msg), &GostR3411_94_TestParamSet), hex) << msg;
}

TEST(GostHash, SplitFeedingGivesTheSameDigest) {
    const Bytes data = Random(1000, 7);
    for (const gost_subst_block* box :
         {&GostR3411_94_TestParamSet, static_cast<const gost_subst_block*>(nullptr)}) {
        const std::string whole = Digest(data, box);
        // The splits aim at the 32-byte block: single bytes, a block filled by two calls, pieces
        // that cross its edge, whole blocks, a piece longer than a block, and empty pieces between
        // others. The 1000 bytes are 31 blocks and 8 bytes, so the end of the message is always a
        // partial block.
        const std::vector<std::vector<unsigned>> splits = {{1},  {31, 1},    {33},
                                                           {32}, {5, 64, 3}, {0, 31, 0, 2}};
        for (const auto& s : splits)
            EXPECT_EQ(Digest(data, box, s), whole) << s.size();
    }
}

TEST(GostHash, FinishTwiceAndNullBlockIsTheDefault) {
    gost_hash_ctx ctx;
    ASSERT_EQ(init_gost_hash_ctx(&ctx, nullptr), 1);
    ASSERT_EQ(start_hash(&ctx), 1);
    // 37 bytes: one full block and 5 bytes that are still waiting when finish_hash is called.
    // Finishing must therefore pad and close without changing the context, or the second digest
    // would differ.
    const Bytes m = Text("abcdefghijklmnopqrstuvwxyz0123456789!");
    hash_block(&ctx, m.data(), static_cast<unsigned>(m.size()));
    unsigned char a[32], b[32];
    finish_hash(&ctx, a);
    finish_hash(&ctx, b);
    EXPECT_EQ(Hex(a, 32), Hex(b, 32));
    EXPECT_EQ(Hex(a, 32), Digest(m, &GostR3411_94_DefaultParamSet));
    // start_hash begins a new message on the same context.
    ASSERT_EQ(start_hash(&ctx), 1);
    // Nothing was fed since start_hash, so the digest must be that of the empty message, with no
    // trace of the 37 bytes before.
    finish_hash(&ctx, a);
    EXPECT_EQ(Hex(a, 32), Digest({}, nullptr));
    done_gost_hash_ctx(&ctx);

    gost_ctx c1, c2;
    gost_init(&c1, nullptr);
    gost_init(&c2, &GostR3411_94_DefaultParamSet);
    // Only the part from low to the end of the structure is compared. No key was set and c1 and c2
    // start uninitialised, so what stands before low is left out.
    EXPECT_EQ(std::memcmp(c1.low, c2.low, sizeof(gost_ctx) - offsetof(gost_ctx, low)), 0);
}

TEST(GostHash, StartWithoutCipherContextFails) {
    // The braces zero the context, so start_hash meets one that init_gost_hash_ctx never prepared
    // and has to answer 0.
    gost_hash_ctx ctx{};
    EXPECT_EQ(start_hash(&ctx), 0);
}

TEST(GostHash, AgreesWithRhash) {
    if (!HaveRhash())
        GTEST_SKIP() << "rhash not installed";
    TempDir dir;
    // 1 << 20 bytes end exactly on a block, while 1000003 bytes leave 3 over.
    const std::pair<const char*, Bytes> files[] = {
        {"empty", {}}, {"abc", Text("abc")}, {"random", Random(1 << 20, 1)}, {"odd", Random(1000003, 2)}};
    for (const auto& [name, data] : files) {
        const fs::path p = dir.Write(name, data);
        EXPECT_EQ(Digest(data, &GostR3411_94_TestParamSet), Rhash(p)) << name;
        // The pieces 1 and 31 fill the first block; from there each full piece of 33 crosses a
        // block edge.
        EXPECT_EQ(Digest(data, &GostR3411_94_TestParamSet, {1, 31, 33}), Rhash(p)) << name;
    }
}

TEST(GostHash, AgreesWithLibgcrypt) {
    // libgcrypt has to be initialised by this call before its other functions are used; the null
    // pointer asks for no particular version.
    ASSERT_TRUE(gcry_check_version(nullptr));
    const Bytes inputs[] = {{}, Text("abc"), Random(1 << 20, 3), Random(65, 4)};
    for (const Bytes& data : inputs) {
        unsigned char d[32];
        gcry_md_hash_buffer(GCRY_MD_GOSTR3411_94, d, data.data(), data.size());
        EXPECT_EQ(Digest(data, &GostR3411_94_TestParamSet), Hex(d, 32)) << data.size();
        EXPECT_EQ(Digest(data, &GostR3411_94_TestParamSet, {1, 31, 33}), Hex(d, 32));
    }
}

// Each way of running the steps (the portable code and the one for
// processors with AVX2 and BMI2) against the peers on the same inputs: the
// published vectors, lengths around the 32-byte block (empty included),
// whole and fed in pieces, and a switch of path in the middle of a message.
TEST(GostHash, EveryPathAgreesWithThePeers) {
    ASSERT_TRUE(gcry_check_version(nullptr));
    const std::pair<const char*, const char*> published[] = {
        {"", "ce85b99cc46752fffee35cab9a7b0278abb4c2d2055cff685af4912c49490f8d"},
        {"abc", "f3134348c44fb1b2a277729e2285ebb5cb5e0f29c975bc753b70497c06a4d51d"},
        {"message digest", "ad4434ecb18f2c99b60cbe59ec3d2469582b65273f48de72db2fde16a4889a4d"},
    };
    std::vector<Bytes> inputs;
    for (size_t n : {0u, 1u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 1000u, 65537u, 1u << 20})
        inputs.push_back(Random(n, static_cast<unsigned>(n) + 11));
    const gost_hash_path portable = GOST_HASH_PORTABLE;
    EXPECT_TRUE(gost_hash_path_available(portable));
    // The processors the tests run on have AVX2 and BMI2.
#if defined(__x86_64__)
    EXPECT_TRUE(gost_hash_path_available(GOST_HASH_AVX2));
#endif
    for (const gost_hash_path path : {GOST_HASH_PORTABLE, GOST_HASH_AVX2}) {
        SCOPED_TRACE(path);
        if (!gost_hash_path_available(path)) {
            gost_hash_ctx ctx;
            ASSERT_EQ(init_gost_hash_ctx(&ctx, nullptr), 1);
            // A path the processor cannot run must be refused and leave the context on the one it
            // had. The remaining checks need the path, so the loop goes on to the next.
            const gost_hash_path before = ctx.path;
            EXPECT_FALSE(set_gost_hash_path(&ctx, path));
            EXPECT_EQ(ctx.path, before);
            done_gost_hash_ctx(&ctx);
            continue;
        }
        for (const auto& [msg, hex] : published)
            EXPECT_EQ(Digest(Text(msg), &GostR3411_94_TestParamSet, {}, &path), hex) << msg;
        for (const Bytes& data : inputs) {
            unsigned char d[32];
            gcry_md_hash_buffer(GCRY_MD_GOSTR3411_94, d, data.data(), data.size());
            EXPECT_EQ(Digest(data, &GostR3411_94_TestParamSet, {}, &path), Hex(d, 32)) << data.size();
            EXPECT_EQ(Digest(data, &GostR3411_94_TestParamSet, {1, 31, 33}, &path), Hex(d, 32))
                << data.size();
            // The default block has no peer for the whole hash: both paths
            // give what the portable one gives.
            EXPECT_EQ(Digest(data, nullptr, {5, 64, 3}, &path), Digest(data, nullptr, {}, &portable))
                << data.size();
        }
        // Half the message on the other path.
        const gost_hash_path other = path == GOST_HASH_PORTABLE ? GOST_HASH_AVX2 : GOST_HASH_PORTABLE;
        if (gost_hash_path_available(other)) {
            const Bytes& data = inputs.back();
            gost_hash_ctx ctx;
            ASSERT_EQ(init_gost_hash_ctx(&ctx, &GostR3411_94_TestParamSet), 1);
            ASSERT_EQ(start_hash(&ctx), 1);
            ASSERT_TRUE(set_gost_hash_path(&ctx, path));
            hash_block(&ctx, data.data(), 1000);
            // 1000 bytes are 31 blocks and 8 bytes, so the switch comes while a partial block is
            // waiting. The other path must take over those bytes together with the state reached
            // so far.
            ASSERT_TRUE(set_gost_hash_path(&ctx, other));
            hash_block(&ctx, data.data() + 1000, static_cast<unsigned>(data.size() - 1000));
            unsigned char ours[32], peer[32];
            finish_hash(&ctx, ours);
            done_gost_hash_ctx(&ctx);
            gcry_md_hash_buffer(GCRY_MD_GOSTR3411_94, peer, data.data(), data.size());
            EXPECT_EQ(Hex(ours, 32), Hex(peer, 32));
        }
        // Here a missing rhash does not skip the test, since the vectors and libgcrypt have
        // already checked this path.
        if (HaveRhash()) {
            TempDir dir;
            for (const Bytes& data : {inputs[0], inputs[4], inputs.back()}) {
                const fs::path p = dir.Write("data", data);
                EXPECT_EQ(Digest(data, &GostR3411_94_TestParamSet, {}, &path), Rhash(p)) << data.size();
            }
        }
        // The identification code of "abc" with the default block.
        char code[14];
        unsigned char d[32];
        const Bytes abc = Text("abc");
        gost_hash_ctx ctx;
        ASSERT_EQ(init_gost_hash_ctx(&ctx, nullptr), 1);
        ASSERT_EQ(start_hash(&ctx), 1);
        ASSERT_TRUE(set_gost_hash_path(&ctx, path));
        hash_block(&ctx, abc.data(), 3);
        finish_hash(&ctx, d);
        done_gost_hash_ctx(&ctx);
        // The same code is expected below from CalcHash for a file holding "abc", which ties the
        // digest route to the file route.
        CalcHashOfDigest(d, code);
        EXPECT_STREQ(code, "qiok5bif0sdig");
    }
}

TEST(GostHash, CipherWithTheDefaultBlockAgreesWithLibgcrypt) {
    // The default block is the CryptoPro-C set of the cipher.
    ASSERT_TRUE(gcry_check_version(nullptr));
    gcry_cipher_hd_t hd;
    ASSERT_EQ(gcry_cipher_open(&hd, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_ECB, 0), 0u);
    const char oid[] = "1.2.643.2.2.31.3";
    // sizeof counts the closing NUL of the identifier too. The cast is needed because the control
    // call takes a pointer to non-const data.
    ASSERT_EQ(gcry_cipher_ctl(hd, GCRYCTL_SET_SBOX, const_cast<char*>(oid), sizeof oid), 0u);
    gost_ctx c;
    gost_init(&c, nullptr);
    for (unsigned seed = 0; seed < 16; ++seed) {
        // A 256-bit key and one 64-bit block. Keys use the seeds 100 to 115 and blocks 200 to 215,
        // so no seed serves both.
        const Bytes key = Random(32, 100 + seed), block = Random(8, 200 + seed);
        ASSERT_EQ(gcry_cipher_setkey(hd, key.data(), key.size()), 0u);
        unsigned char expected[8], ours[8];
        ASSERT_EQ(gcry_cipher_encrypt(hd, expected, 8, block.data(), 8), 0u);
        // Sets the key and encrypts a single block, which is what ECB gives for 8 bytes, so the
        // two results compare directly.
        gost_enc_with_key(&c, key.data(), block.data(), ours);
        EXPECT_EQ(Hex(ours, 8), Hex(expected, 8)) << seed;
    }
    gost_destroy(&c);
    // gost_destroy must wipe the key. The structure is a local variable, so its words can still be
    // read afterwards.
    for (uint32_t k : c.k)
        EXPECT_EQ(k, 0u);
    gcry_cipher_close(hd);
}

TEST(CalcHash, IdentificationCodes) {
    TempDir dir;
    // 13 characters and the closing NUL.
    char out[14];
    EXPECT_EQ(CalcHash(dir.Write("abc", Text("abc")).c_str(), out), 0);
    EXPECT_STREQ(out, "qiok5bif0sdig");
    EXPECT_EQ(CalcHash(dir.Write("empty", {}).c_str(), out), 0);
    EXPECT_STREQ(out, "3de3pn0uhkg74");
}

TEST(CalcHash, UnreadableFileIsReportedNotHashedAsEmpty) {
    TempDir dir;
    // Filled beforehand, so that the checks for an empty string prove that the failing call
    // cleared the buffer. Otherwise a caller could take an old code for that of the unreadable
    // file.
    char out[14] = "xxxxxxxxxxxxx";
    EXPECT_EQ(CalcHash((dir.path / "missing").c_str(), out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(CalcHash(dir.path.c_str(), out), -1); // a folder opens but cannot be read
    EXPECT_STREQ(out, "");
}

TEST(CalcHash, EveryByteCounts) {
    TempDir dir;
    // Lengths just below, at and above 512, and longer ones, with only the last byte changed. A
    // reader that dropped the end of the file or a short last read would give both files the same
    // code.
    for (size_t n : {511u, 512u, 513u, 1024u, 65537u}) {
        Bytes data = Random(n, static_cast<unsigned>(n));
        char a[14], b[14];
        ASSERT_EQ(CalcHash(dir.Write("a", data).c_str(), a), 0);
        data.back() ^= 1;
        ASSERT_EQ(CalcHash(dir.Write("b", data).c_str(), b), 0);
        EXPECT_STRNE(a, b) << n;
        EXPECT_EQ(std::strlen(a), 13u);
    }
}
