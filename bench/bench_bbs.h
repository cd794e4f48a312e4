// The bench BBS shared by the benchmarks of whole runs (scan_bench,
// writer_wait_bench): a BBS folder with MakeWild.Dat, FileArea.Dat (200
// areas), the list and bulletin configurations, and a file database of N
// files written through the engine as the BBS writes them. The files are
// added round-robin over the areas, so that the records of one area lie
// spread over the whole data file, as on a BBS whose uploads come in over
// the years; a third of them have an extended description of three lines.
#ifndef ZANTORIA_BENCH_BENCH_BBS_H_
#define ZANTORIA_BENCH_BENCH_BBS_H_

#include <random>
#include <string>

#include "filedb/file_record.h"

namespace zantoria::bench {

inline constexpr int kAreas = 200;
// The seed of the random source the bench BBS's files are drawn from.
inline constexpr unsigned kBenchSeed = 1995;

// The i-th file of the bench BBS (files are drawn in order 0, 1, 2 ... from
// one source seeded with kBenchSeed): in area 1 + i % kAreas, a name of at
// most 12 characters unique in its area, every third one with an extended
// description of three lines.
FileRecord BenchRecord(std::mt19937& random, int i);

// Writes MakeWild.Dat of the bench BBS in `folder` for `network_type`.
void WriteMakeWild(const std::string& folder, int network_type);

// Writes Files.cfg with entry style `style` (line 8: L long, S short, 2
// two-line): every area listed, area totals and top ten, both lists.
void WriteListConfig(const std::string& folder, const char* style);

// A new folder in the temporary directory named after `prefix`. With
// ZANTORIA_BENCH_KEEP set it is kept; otherwise it is removed when the
// process exits.
std::string TemporaryFolder(const std::string& prefix);

// A new bench BBS of `files` files in a new temporary folder named after
// `prefix`; its database is built in a child process, so that none of the
// build's memory stays with the calling process (the build time goes to
// standard error). With ZANTORIA_BENCH_KEEP set the folder is kept and
// printed; otherwise it is removed when the process exits.
std::string MakeBbs(int files, const std::string& prefix);

}  // namespace zantoria::bench

#endif  // ZANTORIA_BENCH_BENCH_BBS_H_
