#include "hash/GostHash.h"

#include <bit>
#include <cstdlib>
#include <cstring>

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

inline uint32_t Rotl11(uint32_t x) {
    return (x << 11) | (x >> 21);
}

inline uint32_t Load32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void Store32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// 32 rounds: key words 0..7 three times, then 7..0. Each round adds the key
// word, substitutes through the four tables and rotates (the rotation is
// already in the tables).
struct Tables {
    const uint32_t *t87, *t65, *t43, *t21;
    inline void Round(uint32_t a, uint32_t& b, uint32_t k) const {
        const uint32_t x = a + k;
        b ^= t87[x >> 24] | t65[(x >> 16) & 255] | t43[(x >> 8) & 255] | t21[x & 255];
    }
};

void EncryptBlock(const gost_ctx* c, const unsigned char* in, unsigned char* out) {
    const Tables t{c->k87, c->k65, c->k43, c->k21};
    uint32_t k[8];
    std::memcpy(k, c->k, sizeof k);
    uint32_t n1 = Load32(in), n2 = Load32(in + 4);
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 8; i += 2) {
            t.Round(n1, n2, k[i]);
            t.Round(n2, n1, k[i + 1]);
        }
    for (int i = 7; i > 0; i -= 2) {
        t.Round(n1, n2, k[i]);
        t.Round(n2, n1, k[i - 1]);
    }
    Store32(out, n2);
    Store32(out + 4, n1);
}

// The four encryptions of a step are independent: run them side by side so
// the processor overlaps their table lookups. Each one's two halves stay in
// registers (kept in arrays, they went through memory at every round, and
// the store and reload sat in the chain of dependent steps).
void EncryptFour(const gost_ctx* c, const unsigned char keys[4][32], const unsigned char* in,
                 unsigned char* out) {
    const Tables t{c->k87, c->k65, c->k43, c->k21};
    uint32_t k[4][8];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 8; ++i)
            k[j][i] = Load32(keys[j] + 4 * i);
    uint32_t a0 = Load32(in), b0 = Load32(in + 4), a1 = Load32(in + 8), b1 = Load32(in + 12);
    uint32_t a2 = Load32(in + 16), b2 = Load32(in + 20), a3 = Load32(in + 24), b3 = Load32(in + 28);
    // The key words of the 32 rounds: 0..7 three times, then 7..0.
    static constexpr unsigned char kOrder[32] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                                                 0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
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
    Store32(out, b0);
    Store32(out + 4, a0);
    Store32(out + 8, b1);
    Store32(out + 12, a1);
    Store32(out + 16, b2);
    Store32(out + 20, a2);
    Store32(out + 24, b3);
    Store32(out + 28, a3);
    std::memset(k, 0, sizeof k);
}

void SetKey(gost_ctx* c, const unsigned char* key) {
    for (int i = 0; i < 8; ++i)
        c->k[i] = Load32(key + 4 * i);
}

// P: output byte i + 4k takes input byte 8i + k (i 0..3, k 0..7): the 4 x 8
// bytes transposed, by interleaving the rows (two unpack steps).
void TransformP(const unsigned char* in, unsigned char* out) {
#if defined(__SSE2__)
    const __m128i rows01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i rows23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i r01 = _mm_unpacklo_epi8(rows01, _mm_srli_si128(rows01, 8)); // r0k r1k, k = 0..7
    const __m128i r23 = _mm_unpacklo_epi8(rows23, _mm_srli_si128(rows23, 8)); // r2k r3k
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(r01, r23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(r01, r23));
#else
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 8; ++k)
            out[i + 4 * k] = in[8 * i + k];
#endif
}

// C3 of the key schedule as four little-endian 64-bit words.
const uint64_t kC3[4] = {0xff00ff00ff00ff00ull, 0x00ff00ff00ff00ffull, 0xff0000ff00ffff00ull,
                         0xff00ffff000000ffull};

// The words are little-endian in memory on every platform we build for.
static_assert(std::endian::native == std::endian::little);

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

// H = psi^61(H) ^ psi^62(M) ^ psi^74(S), on 256-bit vectors where the
// processor has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void Mix(const MixWords* column, unsigned char* H, const unsigned char* M, const unsigned char* S) {
    uint16_t in[48];
    std::memcpy(in, H, 32);
    std::memcpy(in + 16, M, 32);
    std::memcpy(in + 32, S, 32);
    MixWords out = {};
    for (int j = 0; j < 48; ++j)
        out ^= column[j] & in[j];
    std::memcpy(H, &out, 32);
}

// One step: H = psi^61(H ^ psi(M ^ psi^12(S))), S being H encrypted under
// the four keys made from H and M.
void Step(gost_ctx* c, unsigned char* H, const unsigned char* M) {
    uint64_t U[4], V[4], W[4];
    unsigned char K[4][32], S[32];
    std::memcpy(U, H, 32);
    std::memcpy(V, M, 32);
    for (int j = 0; j < 4; ++j) {
        if (j > 0) {
            // A(Y) = (y1 ^ y2) || y4 || y3 || y2, y1 the lowest word
            const uint64_t u0 = U[0];
            U[0] = U[1];
            U[1] = U[2];
            U[2] = U[3];
            U[3] = u0 ^ U[0];
            if (j == 2)
                for (int i = 0; i < 4; ++i)
                    U[i] ^= kC3[i];
            // A applied twice
            const uint64_t v0 = V[0], v1 = V[1];
            V[0] = V[2];
            V[1] = V[3];
            V[2] = v0 ^ v1;
            V[3] = v1 ^ V[0];
        }
        for (int i = 0; i < 4; ++i)
            W[i] = U[i] ^ V[i];
        TransformP(reinterpret_cast<const unsigned char*>(W), K[j]);
    }
    EncryptFour(c, K, H, S);
    Mix(Mixing().column, H, M, S);
    std::memset(K, 0, sizeof K);
}

// Sum modulo 2^256 of little-endian numbers, a 64-bit word at a time.
void Add256(unsigned char* sum, const unsigned char* x) {
    uint64_t a[4], b[4];
    std::memcpy(a, sum, 32);
    std::memcpy(b, x, 32);
    unsigned carry = 0;
    for (int i = 0; i < 4; ++i) {
        const uint64_t t = a[i] + b[i];
        const unsigned c1 = t < a[i];
        a[i] = t + carry;
        carry = c1 | (a[i] < t);
    }
    std::memcpy(sum, a, 32);
}

void ProcessBlock(gost_hash_ctx* ctx, const unsigned char* block) {
    Step(ctx->cipher_ctx, ctx->H, block);
    Add256(ctx->S, block);
    ctx->len += 32;
}

} // namespace

void gost_init(gost_ctx* c, const gost_subst_block* b) {
    if (!b)
        b = &GostR3411_94_DefaultParamSet;
    for (int i = 0; i < 256; ++i) {
        const int hi = i >> 4, lo = i & 15;
        c->k87[i] = Rotl11(static_cast<uint32_t>(b->k8[hi] << 4 | b->k7[lo]) << 24);
        c->k65[i] = Rotl11(static_cast<uint32_t>(b->k6[hi] << 4 | b->k5[lo]) << 16);
        c->k43[i] = Rotl11(static_cast<uint32_t>(b->k4[hi] << 4 | b->k3[lo]) << 8);
        c->k21[i] = Rotl11(static_cast<uint32_t>(b->k2[hi] << 4 | b->k1[lo]));
    }
}

void gost_enc_with_key(gost_ctx* c, const unsigned char* key, const unsigned char* in, unsigned char* out) {
    SetKey(c, key);
    EncryptBlock(c, in, out);
}

void gost_destroy(gost_ctx* c) {
    std::memset(c->k, 0, sizeof c->k);
}

int init_gost_hash_ctx(gost_hash_ctx* ctx, const gost_subst_block* subst_block) {
    std::memset(ctx, 0, sizeof *ctx);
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
        ProcessBlock(ctx, ctx->remainder);
        ctx->left = 0;
    }
    for (; length >= 32; block += 32, length -= 32)
        ProcessBlock(ctx, block);
    if (length) {
        std::memcpy(ctx->remainder, block, length);
        ctx->left = static_cast<int>(length);
    }
    return 1;
}

int finish_hash(gost_hash_ctx* ctx, unsigned char* hashval) {
    unsigned char H[32], S[32], buf[32];
    std::memcpy(H, ctx->H, 32);
    std::memcpy(S, ctx->S, 32);
    long long bits = ctx->len;
    if (ctx->left > 0) {
        std::memset(buf, 0, 32);
        std::memcpy(buf, ctx->remainder, static_cast<size_t>(ctx->left));
        Step(ctx->cipher_ctx, H, buf);
        Add256(S, buf);
        bits += ctx->left;
    }
    bits <<= 3;
    std::memset(buf, 0, 32);
    for (int i = 0; i < 8; ++i)
        buf[i] = static_cast<unsigned char>(static_cast<unsigned long long>(bits) >> (8 * i));
    Step(ctx->cipher_ctx, H, buf);
    Step(ctx->cipher_ctx, H, S);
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
