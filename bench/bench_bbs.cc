#include "bench_bbs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "filedb/database_engine.h"
#include "filedb/file_database.h"
#include "isam/engine.h"
#include "pictures/calendar.h"

namespace zantoria::bench {
namespace {

const char* const kStems[] = {"PKZ",   "ARJ",    "LHA",  "DOOM",  "WOLF",   "KEEN",    "QEDIT", "TELIX", "QMODEM",
                              "FRACT", "POVRAY", "VPIC", "CSHOW", "SCORCH", "NETHACK", "ZZT",   "LIST",  "4DOS",
                              "DSZ",   "GIFS",   "MODS", "FONTS", "TSR",    "SHELL",   "VIRUS"};
const char* const kExtensions[] = {".ZIP", ".ARJ", ".LZH", ".EXE", ".GIF", ".TXT"};
const char* const kWords[] = {"utility",   "for",     "the",        "sysop",   "game",   "with",
                              "sound",     "and",     "graphics",   "fast",    "viewer", "editor",
                              "shareware", "version", "new",        "archive", "of",     "pictures",
                              "door",      "program", "collection", "tool",    "update", "registered"};

std::string Words(std::mt19937& random, size_t max_bytes) {
  std::string text;
  for (;;) {
    std::string word = kWords[random() % std::size(kWords)];
    if (text.size() + word.size() + 1 > max_bytes) return text;
    if (!text.empty()) text += ' ';
    text += word;
  }
}

// A DOS file: the key table, the data file and the records, written through
// the engine as the BBS writes them.
void WriteDatabase(const std::string& folder, int files) {
  // Through drive C, as the BBS names it: the engine cuts a DOS name at 64
  // characters, which a Linux path to a deep folder (a mount) would exceed.
  ::setenv("ZANTORIA_DRIVE_C", folder.c_str(), 1);
  const std::string base = "C:\\WC\\FILEDB\\ALLFILES";
  Engine::Options options;
  options.resolve = DosNameResolver();
  options.heap_bytes = size_t{16} << 20;
  DatabaseEngine database_engine(std::make_unique<Engine>(options));
  if (database_engine.StartAlone() != EngineStart::kStarted) {
    std::fprintf(stderr, "the engine did not start: %d\n", database_engine.result().code());
    std::exit(1);
  }
  Engine& engine = database_engine.engine();
  if (const DbResult made = CreateFileDatabase(database_engine, base); !made.ok()) {
    std::fprintf(stderr, "creating the database %s failed: %d\n", base.c_str(), made.code());
    std::exit(1);
  }
  IsamFile* f = nullptr;
  if (!engine.OpenIsamFile(f, base, OpenOptions{false, false, false, false}).ok()) {
    std::fprintf(stderr, "opening the database %s failed: %d\n", base.c_str(), engine.EngineError());
    std::exit(1);
  }
  std::mt19937 random(kBenchSeed);
  std::vector<uint8_t> empty(kFileDataRecordLength, 0);
  for (int i = 0; i < files; ++i) {
    const FileRecord r = BenchRecord(random, i);
    int32_t ref = 0;
    (void)engine.AddRecord(f, ref, empty.data());
    const std::string bytes = EncodeFileRecord(r);
    (void)engine.WriteChainedRecord(f, ref, bytes.data(), static_cast<uint16_t>(bytes.size()));
    for (int k = 1; k <= 4; ++k) (void)engine.AddKey(f, k, ref, FileKey(r, k));
    if (!engine.EngineOk()) {
      std::fprintf(stderr, "building the database failed: %d\n", engine.EngineError());
      std::exit(1);
    }
  }
  (void)engine.CloseIsamFile(f);
  engine.EngineDone();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Counted(const std::string& text, size_t size) {
  std::string out(size, '\0');
  out[0] = static_cast<char>(text.size());
  out.replace(1, text.size(), text);
  return out;
}

// Builds the database in a child process, so that none of the build's
// memory stays with the bench process. It is built in a local folder and
// then moved (or, across file systems, copied) into `folder`'s WC/FILEDB:
// written record by record through a network file system's mount, a
// database of 20,000 files took 80 s.
void BuildDatabaseApart(const std::string& folder, int files) {
  const auto start = std::chrono::steady_clock::now();
  std::string scratch = "/tmp/zantoria-bench-build-XXXXXX";
  if (::mkdtemp(scratch.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  std::filesystem::create_directories(scratch + "/WC/FILEDB");
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (child == 0) {
    WriteDatabase(scratch, files);
    std::fflush(nullptr);
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "building the database of %d files failed\n", files);
    std::filesystem::remove_all(scratch);
    std::exit(1);
  }
  for (const char* name : {"ALLFILES.DAT", "ALLFILES.IX"}) {
    const std::filesystem::path from = scratch + "/WC/FILEDB/" + name, to = folder + "/WC/FILEDB/" + name;
    std::error_code moved;
    std::filesystem::rename(from, to, moved);
    if (moved) std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::remove_all(scratch);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "built the database of %d files in %.1f s\n", files, seconds);
}

}  // namespace

// The i-th file of the bench BBS, drawn from `random`.
FileRecord BenchRecord(std::mt19937& random, int i) {
  FileRecord r;
  r.Area = static_cast<uint16_t>(1 + i % kAreas);
  r.Name = std::string(kStems[random() % std::size(kStems)]) + std::to_string(i / kAreas) +
           kExtensions[random() % std::size(kExtensions)];
  r.Name.resize(std::min<size_t>(r.Name.size(), 12));
  r.Size = static_cast<int32_t>(1000 + random() % 3000000);
  r.UploadDate = static_cast<uint16_t>(DmyToDay(1, 1, 1993) + random() % 1200);
  r.UploadTime = static_cast<int32_t>(random() % 86400);
  r.LastDownloadDate = r.UploadDate;
  r.Downloads = static_cast<uint16_t>(random() % 2000);
  r.Description = Words(random, 75);
  if (i % 3 == 0) {
    r.ExtDesc = Words(random, 70) + "\r" + Words(random, 70) + "\r" + Words(random, 40) + "\r";
    r.ExtDescLength = static_cast<uint16_t>(r.ExtDesc.size());
  }
  return r;
}

// MakeWild.Dat of the bench BBS for `network_type`.
void WriteMakeWild(const std::string& folder, int network_type) {
  std::string block(4561, '\0');
  block.replace(99, 31, Counted("Bench BBS", 31));
  block.replace(130, 80, Counted("C:\\WC\\FILEDB", 80));
  block[687] = static_cast<char>(network_type);
  block[1105] = static_cast<char>(kAreas & 0xFF);
  block[1106] = static_cast<char>(kAreas >> 8);
  WriteFile(folder + "/WC/MakeWild.Dat", block);
}

// Files.cfg with entry style `style` (line 8: L long, S short, 2 two-line).
void WriteListConfig(const std::string& folder, const char* style) {
  // clang-format off
  const std::vector<std::string> config = {
      "C:\\WC", "C:\\FILES.TXT", "C:\\FILES.ZIP", "NONE", "", "=", "ALL", style, "N", "N", "Y", "Y",
      "N",      "N",             "N",             "N",    "N", "Y", "BOTH Bull.cfg", "N", "", "", "mm/dd/yy"};
  // clang-format on
  std::string text;
  for (const std::string& line : config) text += line + "\r\n";
  WriteFile(folder + "/Files.cfg", text);
}

std::string TemporaryFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  const char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  if (std::getenv("ZANTORIA_BENCH_KEEP") == nullptr) {
    // The paths outlive the static strings, which are destroyed before the
    // handler runs.
    static std::vector<std::string>* const doomed = new std::vector<std::string>;
    if (doomed->empty())
      std::atexit([] {
        for (const std::string& folder : *doomed) std::filesystem::remove_all(folder);
      });
    doomed->push_back(made);
  }
  return made;
}

// A bench BBS of `files` files, made once: C:\WC with its files, the
// database, the list and bulletin configurations.
std::string MakeBbs(int files, const std::string& prefix) {
  const std::string d = TemporaryFolder(prefix);
  std::filesystem::create_directories(d + "/WC/FILEDB");
  std::string areas;
  for (int a = 1; a <= kAreas; ++a) {
    std::string record(119, '\0');
    record.replace(0, 31, Counted("File Area " + std::to_string(a), 31));
    record.replace(31, 40, Counted("C:\\WC\\FILES\\", 40));
    areas += record;
  }
  WriteFile(d + "/WC/FileArea.Dat", areas);
  std::filesystem::create_directories(d + "/WC/FILES");
  WriteMakeWild(d, 0);
  WriteListConfig(d, "L");
  std::string text = "C:\\FILES.BBS\r\n";
  for (int k = 1; k <= 19; ++k) text += "0F\r\n";
  WriteFile(d + "/Bull.cfg", text);
  BuildDatabaseApart(d, files);
  if (std::getenv("ZANTORIA_BENCH_KEEP") != nullptr) {
    std::fprintf(stderr, "bench BBS of %d files kept in %s\n", files, d.c_str());
  }
  return d;
}

}  // namespace zantoria::bench
