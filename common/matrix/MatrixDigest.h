#pragma once
// The digest of a matrix file's "#CRC" line, shared by its writer and reader:
// GOST R 34.11-94 with the default block over the lines fed. Idle unless
// wanted, since only files with a "#CRC" line need it.
#include "hash/GostHash.h"
#include "matrix/MatrixFile.h"

#include <cstddef>
#include <string>

class CMatrixDigest {
public:
    // A GOST R 34.11-94 digest is 32 bytes, written as two digits each.
    static constexpr std::size_t kBytes = 32;
    static constexpr std::size_t kHexDigits = 2 * kBytes;

    explicit CMatrixDigest(bool wanted) : FActive(wanted) {
        if (FActive)
            FOk = init_gost_hash_ctx(&FCtx, nullptr) == 1 && start_hash(&FCtx) == 1;
    }
    ~CMatrixDigest() {
        if (FActive)
            done_gost_hash_ctx(&FCtx);
    }
    CMatrixDigest(const CMatrixDigest&) = delete;
    CMatrixDigest& operator=(const CMatrixDigest&) = delete;

    void Add(const char* p, std::size_t n) {
        if (FOk && n > 0)
            hash_block(&FCtx, reinterpret_cast<const unsigned char*>(p), static_cast<unsigned>(n));
    }
    void Add(const std::string& s) { Add(s.data(), s.size()); }
    // kHexDigits upper-case hexadecimal digits of the digest so far.
    std::string Hex() {
        unsigned char d[kBytes] = {};
        if (FOk)
            finish_hash(&FCtx, d);
        return BytesToHex(d, kBytes);
    }

private:
    gost_hash_ctx FCtx{};
    bool FActive = false;
    bool FOk = false;
};
