#include "hash/GostHash.h"

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// CryptoPro-C parameter set, rows K8 .. K1.
const gost_subst_block GostR3411_94_DefaultParamSet = {
    {7, 4, 0, 5, 10, 2, 15, 14, 12, 6, 1, 11, 13, 9, 3, 8},
    {10, 9, 6, 8, 13, 14, 2, 0, 15, 3, 5, 11, 4, 1, 12, 7},
    {12, 9, 11, 1, 8, 14, 2, 4, 7, 3, 6, 5, 10, 0, 15, 13},
    {8, 13, 11, 0, 4, 5, 1, 2, 9, 3, 12, 14, 6, 15, 10, 7},
    {3, 6, 0, 1, 5, 13, 10, 8, 11, 2, 9, 7, 14, 15, 12, 4},
    {8, 2, 5, 0, 4, 9, 15, 10, 3, 7, 12, 13, 6, 14, 1, 11},
    {0, 1, 7, 13, 11, 4, 5, 2, 8, 14, 15, 12, 9, 10, 6, 3},
    {1, 11, 12, 2, 9, 13, 0, 15, 4, 5, 8, 14, 10, 7, 6, 3},
};

// The hash standard's test parameter set, rows K8 .. K1.
const gost_subst_block GostR3411_94_TestParamSet = {
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
};

namespace {

// The words are little-endian in memory on every platform we build for.
static_assert(std::endian::native == std::endian::little);

inline uint32_t Rotl11(uint32_t x) {
    return (x << 11) | (x >> 21);
}

// Each round adds the key word, substitutes the eight nibbles and rotates
// (the rotation is already in the tables).
struct Tables {
    const uint32_t *low, *middle, *top;
    [[gnu::always_inline]] inline void Round(uint32_t a, uint32_t& b, uint32_t k) const {
        const uint32_t x = a + k;
        b ^= low[x & 0xFFF] ^ middle[(x >> 12) & 0xFFF] ^ top[x >> 24];
    }
};

// The key words of the 32 rounds: 0..7 three times, then 7..0.
constexpr unsigned char kOrder[32] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                                      0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};

void EncryptBlock(const gost_ctx* c, const unsigned char* in, unsigned char* out) {
    const Tables t{c->low, c->middle, c->top};
    uint32_t n[2];
    std::memcpy(n, in, 8);
    for (int r = 0; r < 32; r += 2) {
        t.Round(n[0], n[1], c->k[kOrder[r]]);
        t.Round(n[1], n[0], c->k[kOrder[r + 1]]);
    }
    std::swap(n[0], n[1]);
    std::memcpy(out, n, 8);
}

// The four encryptions of a step are independent: run them side by side so
// the processor overlaps their table lookups. Each one's two halves stay in
// registers (kept in arrays, they went through memory at every round, and
// the store and reload sat in the chain of dependent steps). Block j is
// words 2j, 2j + 1 of in and out.
[[gnu::always_inline]] inline void EncryptFour(const gost_ctx* c, const uint32_t k[4][8], const uint32_t* in,
                                               uint32_t* out) {
    const Tables t{c->low, c->middle, c->top};
    uint32_t a0 = in[0], b0 = in[1], a1 = in[2], b1 = in[3], a2 = in[4], b2 = in[5], a3 = in[6], b3 = in[7];
#pragma GCC unroll 16
    for (int r = 0; r < 32; r += 2) {
        const int i1 = kOrder[r], i2 = kOrder[r + 1];
        t.Round(a0, b0, k[0][i1]);
        t.Round(a1, b1, k[1][i1]);
        t.Round(a2, b2, k[2][i1]);
        t.Round(a3, b3, k[3][i1]);
        t.Round(b0, a0, k[0][i2]);
        t.Round(b1, a1, k[1][i2]);
        t.Round(b2, a2, k[2][i2]);
        t.Round(b3, a3, k[3][i2]);
    }
    out[0] = b0;
    out[1] = a0;
    out[2] = b1;
    out[3] = a1;
    out[4] = b2;
    out[5] = a2;
    out[6] = b3;
    out[7] = a3;
}

// P: output byte i + 4k takes input byte 8i + k (i 0..3, k 0..7): the 4 x 8
// bytes of the words w0..w3 transposed, by interleaving the rows (two unpack
// steps).
[[gnu::always_inline]] inline void TransformP(uint64_t w0, uint64_t w1, uint64_t w2, uint64_t w3,
                                              uint32_t* out) {
#if defined(__SSE2__)
    const __m128i rows01 = _mm_set_epi64x(static_cast<long long>(w1), static_cast<long long>(w0));
    const __m128i rows23 = _mm_set_epi64x(static_cast<long long>(w3), static_cast<long long>(w2));
    const __m128i r01 = _mm_unpacklo_epi8(rows01, _mm_srli_si128(rows01, 8)); // r0k r1k, k = 0..7
    const __m128i r23 = _mm_unpacklo_epi8(rows23, _mm_srli_si128(rows23, 8)); // r2k r3k
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(r01, r23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(r01, r23));
#else
    const uint64_t w[4] = {w0, w1, w2, w3};
    unsigned char b[32];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 8; ++k)
            b[i + 4 * k] = static_cast<unsigned char>(w[i] >> (8 * k));
    std::memcpy(out, b, 32);
#endif
}

// The four keys of a step, made from H and M, each word in a variable of its
// own (kept in arrays, they went through memory, and reading a whole array
// back after storing its words one by one stalls the processor).
[[gnu::always_inline]] inline void MakeKeys(const uint64_t* H, const uint64_t* M, uint32_t K[4][8]) {
    uint64_t u0 = H[0], u1 = H[1], u2 = H[2], u3 = H[3];
    uint64_t v0 = M[0], v1 = M[1], v2 = M[2], v3 = M[3];
    TransformP(u0 ^ v0, u1 ^ v1, u2 ^ v2, u3 ^ v3, K[0]);
    // A(Y) = (y1 ^ y2) || y4 || y3 || y2, y1 the lowest word; U takes A
    // once a key, V twice, and U the constant C3 before the third key.
    const auto next = [&] {
        const uint64_t t = u0 ^ u1;
        u0 = u1;
        u1 = u2;
        u2 = u3;
        u3 = t;
        const uint64_t x = v0 ^ v1, y = v1 ^ v2;
        v0 = v2;
        v1 = v3;
        v2 = x;
        v3 = y;
    };
    next();
    TransformP(u0 ^ v0, u1 ^ v1, u2 ^ v2, u3 ^ v3, K[1]);
    next();
    u0 ^= 0xff00ff00ff00ff00ull;
    u1 ^= 0x00ff00ff00ff00ffull;
    u2 ^= 0xff0000ff00ffff00ull;
    u3 ^= 0xff00ffff000000ffull;
    TransformP(u0 ^ v0, u1 ^ v1, u2 ^ v2, u3 ^ v3, K[2]);
    next();
    TransformP(u0 ^ v0, u1 ^ v1, u2 ^ v2, u3 ^ v3, K[3]);
}

// The mixing transform psi as a shift register over 16-bit words: word
// j + 16 = w[j] ^ w[j+1] ^ w[j+2] ^ w[j+3] ^ w[j+12] ^ w[j+15], so psi^n(Y)
// is words n .. n+15 of the sequence that starts with Y.
void PsiPower(uint16_t* w, int n) {
    for (int j = 0; j < n; ++j)
        w[j + 16] = static_cast<uint16_t>(w[j] ^ w[j + 1] ^ w[j + 2] ^ w[j + 3] ^ w[j + 12] ^ w[j + 15]);
}

// Sixteen 16-bit words side by side.
using MixWords = uint16_t __attribute__((vector_size(32)));

// A step's mixing, psi^61(H ^ psi(M ^ psi^12(S))), is linear over the words,
// so it is psi^61(H) ^ psi^62(M) ^ psi^74(S): each power a fixed 16 x 16
// matrix of 0 and 1 whose output word i is the XOR of the input words its row
// names. Run word by word, the 74 shifts are one long chain of dependent
// steps; as matrices, the 48 input words add in independently. Column j of
// the table (H's words, then M's, then S's) holds all ones in the lanes of
// the output words that input word j goes into.
struct SMixing {
    MixWords column[48];
    SMixing() {
        const int powers[3] = {61, 62, 74};
        for (int part = 0; part < 3; ++part)
            for (int j = 0; j < 16; ++j) {
                uint16_t w[16 + 74] = {};
                w[j] = 0xFFFF;
                PsiPower(w, powers[part]);
                MixWords c;
                for (int i = 0; i < 16; ++i)
                    c[i] = w[powers[part] + i];
                column[16 * part + j] = c;
            }
    }
};

const SMixing& Mixing() {
    static const SMixing mixing;
    return mixing;
}

// out ^= the 16 columns' matrix applied to the 32 bytes at words, in four
// independent sums.
[[gnu::always_inline]] inline void MixAdd(MixWords& out, const MixWords* column, const void* words) {
    uint16_t w[16];
    std::memcpy(w, words, 32);
    MixWords a = column[0] & w[0], b = column[1] & w[1], c = column[2] & w[2], d = column[3] & w[3];
    for (int j = 4; j < 16; j += 4) {
        a ^= column[j] & w[j];
        b ^= column[j + 1] & w[j + 1];
        c ^= column[j + 2] & w[j + 2];
        d ^= column[j + 3] & w[j + 3];
    }
    out ^= (a ^ b) ^ (c ^ d);
}

// One step: H = psi^61(H) ^ psi^62(M) ^ psi^74(S), S being H encrypted
// under the four keys made from H and M. The parts of H and M come first:
// they do not wait for the encryption, and the processor works them out
// while it runs.
[[gnu::always_inline]] inline void Step(const gost_ctx* c, const MixWords* column, uint64_t* H,
                                        const uint64_t* M) {
    MixWords mixed = {};
    MixAdd(mixed, column, H);
    MixAdd(mixed, column + 16, M);
    uint32_t K[4][8], in[8], S[8];
    MakeKeys(H, M, K);
    std::memcpy(in, H, 32);
    EncryptFour(c, K, in, S);
    MixAdd(mixed, column + 32, S);
    std::memcpy(H, &mixed, 32);
}

// Sum modulo 2^256 of little-endian numbers, a 64-bit word at a time.
[[gnu::always_inline]] inline void Add256(uint64_t* a, const uint64_t* b) {
    unsigned carry = 0;
    for (int i = 0; i < 4; ++i) {
        const uint64_t t = a[i] + b[i];
        const unsigned c1 = t < a[i];
        a[i] = t + carry;
        carry = c1 | (a[i] < t);
    }
}

// count blocks of 32 bytes through the steps, each added to the sum S when
// sum is set. H and S stay in locals over the blocks.
[[gnu::always_inline]] inline void RunBlocks(const gost_ctx* c, unsigned char* Hb, unsigned char* Sb,
                                             const unsigned char* data, std::size_t count, bool sum) {
    const MixWords* column = Mixing().column;
    uint64_t H[4], S[4];
    std::memcpy(H, Hb, 32);
    std::memcpy(S, Sb, 32);
    for (; count > 0; --count, data += 32) {
        uint64_t M[4];
        std::memcpy(M, data, 32);
        Step(c, column, H, M);
        if (sum)
            Add256(S, M);
    }
    std::memcpy(Hb, H, 32);
    std::memcpy(Sb, S, 32);
}

using BlocksFunction = void (*)(const gost_ctx*, unsigned char*, unsigned char*, const unsigned char*,
                                std::size_t, bool);

void BlocksPortable(const gost_ctx* c, unsigned char* H, unsigned char* S, const unsigned char* data,
                    std::size_t count, bool sum) {
    RunBlocks(c, H, S, data, count, sum);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define P9K_GOST_AVX2 1
// The same steps with three-operand shifts and bit-field extraction for the
// lookups' indices and the mixing on 256-bit vectors.
__attribute__((target("avx2,bmi,bmi2"))) void BlocksAvx2(const gost_ctx* c, unsigned char* H,
                                                         unsigned char* S, const unsigned char* data,
                                                         std::size_t count, bool sum) {
    RunBlocks(c, H, S, data, count, sum);
}
#endif

BlocksFunction Blocks(gost_hash_path path) {
#if defined(P9K_GOST_AVX2)
    if (path == GOST_HASH_AVX2)
        return BlocksAvx2;
#endif
    (void)path;
    return BlocksPortable;
}

gost_hash_path FastestPath() {
    return gost_hash_path_available(GOST_HASH_AVX2) ? GOST_HASH_AVX2 : GOST_HASH_PORTABLE;
}

} // namespace

void gost_init(gost_ctx* c, const gost_subst_block* b) {
    if (!b)
        b = &GostR3411_94_DefaultParamSet;
    for (uint32_t v = 0; v < 4096; ++v) {
        const uint32_t n0 = v & 15, n1 = (v >> 4) & 15, n2 = v >> 8;
        c->low[v] = Rotl11(static_cast<uint32_t>(b->k1[n0] | b->k2[n1] << 4 | b->k3[n2] << 8));
        c->middle[v] = Rotl11(static_cast<uint32_t>(b->k4[n0] | b->k5[n1] << 4 | b->k6[n2] << 8) << 12);
    }
    for (uint32_t v = 0; v < 256; ++v)
        c->top[v] = Rotl11(static_cast<uint32_t>(b->k7[v & 15] | b->k8[v >> 4] << 4) << 24);
}

void gost_enc_with_key(gost_ctx* c, const unsigned char* key, const unsigned char* in, unsigned char* out) {
    std::memcpy(c->k, key, sizeof c->k);
    EncryptBlock(c, in, out);
}

void gost_destroy(gost_ctx* c) {
    std::memset(c->k, 0, sizeof c->k);
}

bool gost_hash_path_available(gost_hash_path path) {
    switch (path) {
    case GOST_HASH_PORTABLE:
        return true;
    case GOST_HASH_AVX2:
#if defined(P9K_GOST_AVX2)
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
#else
        return false;
#endif
    }
    return false;
}

bool set_gost_hash_path(gost_hash_ctx* ctx, gost_hash_path path) {
    if (!gost_hash_path_available(path))
        return false;
    ctx->path = path;
    return true;
}

int init_gost_hash_ctx(gost_hash_ctx* ctx, const gost_subst_block* subst_block) {
    std::memset(ctx, 0, sizeof *ctx);
    ctx->path = FastestPath();
    ctx->cipher_ctx = static_cast<gost_ctx*>(std::malloc(sizeof(gost_ctx)));
    if (!ctx->cipher_ctx)
        return 0;
    std::memset(ctx->cipher_ctx->k, 0, sizeof ctx->cipher_ctx->k);
    gost_init(ctx->cipher_ctx, subst_block);
    return 1;
}

int start_hash(gost_hash_ctx* ctx) {
    if (!ctx->cipher_ctx)
        return 0;
    std::memset(ctx->H, 0, 32);
    std::memset(ctx->S, 0, 32);
    std::memset(ctx->remainder, 0, 32);
    ctx->len = 0;
    ctx->left = 0;
    return 1;
}

int hash_block(gost_hash_ctx* ctx, const unsigned char* block, unsigned int length) {
    if (ctx->left < 0 || ctx->left > 32)
        std::abort(); // corrupted context: cannot arise from any input
    if (length == 0)
        return 1; // nothing to add; block may be null then
    const BlocksFunction blocks = Blocks(ctx->path);
    if (ctx->left) {
        unsigned int add = 32 - static_cast<unsigned>(ctx->left);
        if (add > length)
            add = length;
        std::memcpy(ctx->remainder + ctx->left, block, add);
        ctx->left += static_cast<int>(add);
        block += add;
        length -= add;
        if (ctx->left < 32)
            return 1;
        blocks(ctx->cipher_ctx, ctx->H, ctx->S, ctx->remainder, 1, true);
        ctx->len += 32;
        ctx->left = 0;
    }
    const std::size_t whole = length / 32;
    if (whole > 0) {
        blocks(ctx->cipher_ctx, ctx->H, ctx->S, block, whole, true);
        ctx->len += static_cast<long long>(32 * whole);
        block += 32 * whole;
        length -= static_cast<unsigned>(32 * whole);
    }
    if (length) {
        std::memcpy(ctx->remainder, block, length);
        ctx->left = static_cast<int>(length);
    }
    return 1;
}

int finish_hash(gost_hash_ctx* ctx, unsigned char* hashval) {
    const BlocksFunction blocks = Blocks(ctx->path);
    unsigned char H[32], S[32], buf[32];
    std::memcpy(H, ctx->H, 32);
    std::memcpy(S, ctx->S, 32);
    long long bits = ctx->len;
    if (ctx->left > 0) {
        std::memset(buf, 0, 32);
        std::memcpy(buf, ctx->remainder, static_cast<size_t>(ctx->left));
        blocks(ctx->cipher_ctx, H, S, buf, 1, true);
        bits += ctx->left;
    }
    bits <<= 3;
    std::memset(buf, 0, 32);
    for (int i = 0; i < 8; ++i)
        buf[i] = static_cast<unsigned char>(static_cast<unsigned long long>(bits) >> (8 * i));
    unsigned char unused[32] = {};
    blocks(ctx->cipher_ctx, H, unused, buf, 1, false);
    blocks(ctx->cipher_ctx, H, unused, S, 1, false);
    std::memcpy(hashval, H, 32);
    return 1;
}

void done_gost_hash_ctx(gost_hash_ctx* ctx) {
    if (ctx->cipher_ctx) {
        gost_destroy(ctx->cipher_ctx);
        std::free(ctx->cipher_ctx);
    }
    ctx->cipher_ctx = nullptr;
}
