// The format version of the application data file a stream reads, kept
// with the stream (its iword slot), so that the readers of records whose
// form changed between versions (page trees) read the fields that version
// had.
#pragma once

#include <cstdint>
#include <iosfwd>

// The newest format: what a stream that was told nothing reads.
inline constexpr int32_t kNewestDataFileVersion = 34;

void SetDataFileVersion(std::ios_base& stream, int32_t version);
int32_t GetDataFileVersion(std::ios_base& stream);
