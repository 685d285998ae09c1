#pragma once
// GOST R 34.11-94 hash with its step cipher GOST 28147-89, incremental.
// The substitution block is a parameter; a null block stands for the
// default, the CryptoPro-C parameter set (OID 1.2.643.2.2.31.3).
// Byte order: blocks, the hash value and the digest are little-endian
// 256-bit numbers (byte 0 least significant), as digests are usually written.
// Reentrant: all work areas are local, so threads may hash concurrently with
// contexts of their own.
#include <cstdint>

// Eight rows of 16 four-bit entries, stored K8 first; K1 substitutes the
// least significant 4 bits of the round value.
struct gost_subst_block {
    unsigned char k8[16];
    unsigned char k7[16];
    unsigned char k6[16];
    unsigned char k5[16];
    unsigned char k4[16];
    unsigned char k3[16];
    unsigned char k2[16];
    unsigned char k1[16];
};

// The default block (CryptoPro-C) and the hash standard's test block.
extern const gost_subst_block GostR3411_94_DefaultParamSet;
extern const gost_subst_block GostR3411_94_TestParamSet;

struct gost_ctx {
    uint32_t k[8];
    // Round lookups with the 11-bit rotation applied: the low 12 bits of the
    // round value (K3, K2, K1), the next 12 (K6, K5, K4) and the top 8 (K8,
    // K7). Three lookups a round instead of four, for 33 KiB of tables
    // (a first-level data cache of 48 KiB holds them with room to spare).
    uint32_t low[4096], middle[4096], top[256];
};

// The ways a hash can run its steps: the portable code, and the same code
// built for x86-64 processors with AVX2 and BMI2 (which run it faster). Both
// give the same digest; a context takes the fastest the processor has.
enum gost_hash_path { GOST_HASH_PORTABLE = 0, GOST_HASH_AVX2 = 1 };

struct gost_hash_ctx {
    long long len;        // bytes in the whole blocks processed
    gost_ctx* cipher_ctx; // owned
    int left;             // bytes waiting in remainder (0..31)
    gost_hash_path path;
    unsigned char H[32];
    unsigned char S[32];
    unsigned char remainder[32];
};

void gost_init(gost_ctx* c, const gost_subst_block* b);
// Sets the key from 32 bytes and encrypts one 8-byte block.
void gost_enc_with_key(gost_ctx* c, const unsigned char* key, const unsigned char* in, unsigned char* out);
void gost_destroy(gost_ctx* c);

// 1, or 0 when the cipher context cannot be allocated.
[[nodiscard]] int init_gost_hash_ctx(gost_hash_ctx* ctx, const gost_subst_block* subst_block);
// Whether this processor can run the path.
[[nodiscard]] bool gost_hash_path_available(gost_hash_path path);
// Runs the context's steps on path from now on: false, and the context
// unchanged, when this processor cannot run it.
[[nodiscard]] bool set_gost_hash_path(gost_hash_ctx* ctx, gost_hash_path path);
// 1, or 0 when the context has no cipher context.
[[nodiscard]] int start_hash(gost_hash_ctx* ctx);
int hash_block(gost_hash_ctx* ctx, const unsigned char* block, unsigned int length);
// The digest of everything fed since start_hash; the context is unchanged.
int finish_hash(gost_hash_ctx* ctx, unsigned char* hashval);
void done_gost_hash_ctx(gost_hash_ctx* ctx);
