/*
 * Streams a file through the hash and folds the digest into a short printable code. CalcHash feeds
 * the data in chunks, takes the digest and frees the context, then leaves folding and digits to
 * CalcHashOfDigest. A failure returns before any digit is written.
 */
#include "hash/CalcHash.h"

#include "hash/GostHash.h"

#include <cstdio>

void CalcHashOfDigest(const unsigned char digest[32], char* output) {
    unsigned char f[8];
    for (int i = 0; i < 8; ++i)
        f[i] = static_cast<unsigned char>(digest[i] ^ digest[i + 8] ^ digest[i + 16] ^ digest[i + 24]);
    // 64 bits, most significant bit of f[0] first, and one zero bit: 13 groups of 5.
    unsigned long long bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | f[i];
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
    for (int g = 0; g < 13; ++g) {
        // Group 0 shifts right by 59 and takes bits 63..59; group 12 gets -1, so the last 4 bits
        // move left and a zero fills the lowest place.
        const int shift = 59 - 5 * g; // of the group's lowest bit within the 64 bits
        const unsigned v = shift >= 0 ? static_cast<unsigned>((bits >> shift) & 31)
                                      : static_cast<unsigned>((bits << -shift) & 31);
        output[g] = kDigits[v];
    }
    output[13] = '\0';
}

int CalcHash(const char* fileName, char* output) {
    output[0] = '\0';
    FILE* f = fileName ? std::fopen(fileName, "rb") : nullptr;
    if (!f)
        return -1;
    gost_hash_ctx ctx;
    if (!init_gost_hash_ctx(&ctx, nullptr) || !start_hash(&ctx)) {
        done_gost_hash_ctx(&ctx);
        std::fclose(f);
        return -1;
    }
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        hash_block(&ctx, buf, static_cast<unsigned>(n));
    // fread gives 0 both at the end and on an error; the stream must still be open to tell which.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    unsigned char digest[32];
    finish_hash(&ctx, digest);
    done_gost_hash_ctx(&ctx);
    if (failed)
        return -1;
    CalcHashOfDigest(digest, output);
    return 0;
}
