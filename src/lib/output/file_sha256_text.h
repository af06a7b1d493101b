// The SHA-256 of the S-record file as the outputs print it. An output written while the hash
// is still being taken gets 64 blanks in its place, which are filled in once the hash is done,
// so that nothing waits for the hash but the last few bytes.
#pragma once

#include <cstdio>

// Writes the SHA-256 of the loaded file to stream, 64 lower-case hex digits: at once, waiting
// for the hash if need be, or, between StartLeavingSha256Blank and StopLeavingSha256Blank,
// as 64 blanks whose place in stream is kept (where stream can tell its position).
void WriteFileSha256(std::FILE* stream);

void StartLeavingSha256Blank();
void StopLeavingSha256Blank();

// Waits for the hash and writes it over every blank of stream; false when the stream could not
// be positioned at one of them.
bool FillSha256Blanks(std::FILE* stream);
