#pragma once
// The identification code of a file: its GOST R 34.11-94 digest (default
// substitution block) folded to 8 bytes and written as 13 base-32 digits
// "0".."9", "a".."v".

// Writes the 13 digits and a terminating zero into output (at least 14
// chars) and returns 0. A file that cannot be opened or read returns -1 and
// leaves output empty: the caller shows that no code is available instead
// of the code of an empty file.
[[nodiscard]] int CalcHash(const char* fileName, char* output);

// The code of bytes already in memory (same folding and digits).
void CalcHashOfDigest(const unsigned char digest[32], char* output);
