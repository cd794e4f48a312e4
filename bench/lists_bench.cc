// Throughput of the list writers: records handed to WriteFileEntry per
// second, for each entry style, with both lists written to /dev/null.
#include <benchmark/benchmark.h>

#include "lists/list_writer.h"
#include "pictures/calendar.h"

namespace zantoria {
namespace {

// Feeds made-up file records to a ListWriter whose two outputs discard the text, so that
// formatting is measured rather than disk speed. AllAreas accepts areas 1 to 999 and supplies
// their names, and BenchRecord derives a record from its index. The benchmark writes the list
// header, times one entry per iteration and then ends the list.
class AllAreas : public AreaInfo {
 public:
  bool IsSelected(int area) const override { return area >= 1 && area <= 999; }
  bool IsReplaced(int) const override { return false; }
  std::string AreaName(int area) const override { return "Area " + std::to_string(area); }
};

FileRecord BenchRecord(int i) {
  FileRecord r;
  // 200 records in a row share an area: indexes 0 to 199 fall in area 1, and index 3999 in area
  // 20.
  r.Area = static_cast<uint16_t>(1 + i / 200);
  r.Name = "FILE" + std::to_string(i % 10000) + ".ZIP";
  r.Size = 100000 + i * 37;
  r.Downloads = static_cast<uint16_t>(i % 500);
  r.UploadDate = DmyToDay(15, 3, 1993);
  r.LastDownloadDate = DmyToDay(20, 3, 1993);
  r.Description = "A useful program that does a great many things for the sysop and users";
  r.ExtDesc =
      "This archive holds every tool the operator needs to build lists\r"
      "and bulletins, with a manual of forty pages and examples.\r"
      "Registered version." +
      std::string(1, '\0');
  // The length counts the closing zero byte appended to the text above.
  r.ExtDescLength = static_cast<uint16_t>(r.ExtDesc.size());
  return r;
}

void BM_WriteFileEntry(benchmark::State& state) {
  ListSettings s;
  s.writeColourList = true;
  s.areaTotals = true;
  s.topTen = true;
  // Argument 0 leaves both switches off, 1 sets only this one, and 2 sets this one and the
  // extended descriptions.
  s.oneLineEntries = state.range(0) != 0;
  s.extendedDescriptions = state.range(0) == 2;
  for (auto& c : s.colour_codes) c = "@0F@";
  AllAreas areas;
  NoListProgress progress;
  FakeClock clock(CivilTime{1993, 3, 27, 0, 0, 0});
  TextWriter ascii, colour;
  ascii.Create("/dev/null");
  colour.Create("/dev/null");
  ListWriter writer(s, areas, progress, clock, ListOutputs{&ascii, "ascii", &colour, "colour"});
  writer.WriteListHeader();
  std::vector<FileRecord> records;
  for (int i = 0; i < 4000; ++i) records.push_back(BenchRecord(i));
  size_t i = 0;
  for (auto _ : state) {
    // The index wraps after 4000 records, so a long run goes from area 20 back to area 1.
    const FileRecord& r = records[i++ % records.size()];
    benchmark::DoNotOptimize(writer.WriteFileEntry(r, r.Size / 1024));
  }
  state.SetItemsProcessed(state.iterations());
  writer.WriteListEnd(false);
}
// 0 standard, 1 short, 2 long entries.
BENCHMARK(BM_WriteFileEntry)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace zantoria

BENCHMARK_MAIN();
