/*
 * Writes a folder of linked HTML pages: one for each area, and an index with the lines before the
 * first area and a table of file counts. The calls come in the order FrontPage, AreaPage for each
 * area, Finish, Commit. An area's page is ended only when the next area begins or the list ends,
 * because its bottom links depend on whether another area follows. Pages keep temporary names
 * until Commit, which renames the area pages first and the index last, so the new index appears
 * after the pages it links to.
 */
#include "viewer/split_pages.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace zantoria {
namespace {

constexpr char kIndexName[] = "index.html";

// The links and the table are in the list's font and colours.
constexpr char kSplitStyle[] =
    "nav,table{font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",\"Courier New\",monospace;"
    "font-size:16px;color:#AAAAAA}\n"
    "nav{padding:8px}\n"
    "table{margin:0 8px 8px;border-collapse:collapse}th,td{padding:0 2em 0 "
    "0;text-align:left}.n{text-align:right}\n"
    "a{color:#55FFFF}\n";

// Lines of the list go nowhere once a page could not be made.
class DiscardSink : public BulletinSink {
 public:
  void Text(std::string_view) override {}
  void Attribute(DosAttribute) override {}
  void LineEnd() override {}
  void End(bool) override {}
};

// Can be shared, as it holds no state.
DiscardSink g_discard;

// Only the text is escaped. The href is written as it is: callers pass the index name or an
// AreaPageName, which have no special characters.
std::string Link(const std::string& href, std::string_view text) {
  return "<a href=\"" + href + "\">" + HtmlText(text) + "</a>";
}

}  // namespace

// Numbers start at 1 and are padded to at least four digits: 12 gives area-0012.html, 12345 gives
// area-12345.html.
std::string AreaPageName(size_t number) {
  char name[32];
  snprintf(name, sizeof name, "area-%04zu.html", number);
  return name;
}

SplitPages::SplitPages(std::string folder, std::string title)
    : folder_(std::move(folder)), title_(std::move(title)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  // A folder that already exists is used again; something else of that name is reported as
  // ENOTDIR.
  if (::mkdir(folder_.c_str(), 0777) != 0) {
    struct stat st;
    if (errno != EEXIST || ::stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      error_ = errno == EEXIST ? ENOTDIR : errno;
      return;
    }
  }
  index_.file = std::make_unique<ReplacingFile>(folder_ + "/" + kIndexName);
  error_ = index_.file->error();
}

SplitPages::~SplitPages() = default;

// Keeps the first failure and its path for Commit to report; later ones are ignored.
void SplitPages::Keep(int error, const std::string& path) {
  if (error != 0 && write_error_ == 0) {
    write_error_ = error;
    write_failed_ = path;
  }
}

BulletinSink& SplitPages::FrontPage() {
  index_.out = std::make_unique<FdOutput>(index_.file->fd());
  index_.renderer = std::make_unique<HtmlRenderer>(*index_.out, title_, HtmlPageParts{kSplitStyle, ""});
  return *index_.renderer;
}

BulletinSink& SplitPages::AreaPage(const std::vector<SplitArea>& areas) {
  // Must run before areas_ changes, since areas_ still numbers the page being ended, while
  // areas.back() is already the area after it.
  if (areas.size() > 1) EndAreaPage(areas, true, false);
  areas_ = areas.size();
  const SplitArea& area = areas.back();
  const std::string path = folder_ + "/" + AreaPageName(areas_);
  area_.file = std::make_unique<ReplacingFile>(path);
  if (area_.file->error() != 0) {
    Keep(area_.file->error(), path);
    // Leaves no renderer, which makes EndAreaPage skip this area.
    area_ = Page{};
    return g_discard;
  }
  std::string nav = "<nav>" + Link(kIndexName, "Index");
  if (areas_ > 1) nav += " | " + Link(AreaPageName(areas_ - 1), "Previous: " + areas[areas_ - 2].name);
  nav += "</nav>\n";
  area_.out = std::make_unique<FdOutput>(area_.file->fd());
  area_.renderer =
      std::make_unique<HtmlRenderer>(*area_.out, area.name + " - " + title_, HtmlPageParts{kSplitStyle, nav});
  return *area_.renderer;
}

void SplitPages::EndAreaPage(const std::vector<SplitArea>& areas, bool next, bool line_open) {
  if (!area_.renderer) return;
  std::string nav = "<nav>" + Link(kIndexName, "Index");
  if (areas_ > 1) nav += " | " + Link(AreaPageName(areas_ - 1), "Previous: " + areas[areas_ - 2].name);
  // Page numbers count from 1 and the vector from 0, so areas[areas_] is the area after this one:
  // on page 2 it is areas[2], the third.
  if (next) nav += " | " + Link(AreaPageName(areas_ + 1), "Next: " + areas[areas_].name);
  nav += "</nav>\n";
  area_.renderer->SetAfterPre(nav);
  area_.renderer->End(line_open);
  Keep(area_.out->Flush(), area_.file->path());
  // Closed now rather than at Commit, so that a list with many areas does not keep a descriptor
  // open for each.
  Keep(area_.file->Close(), area_.file->path());
  written_.push_back(std::move(area_.file));
  // Flush has emptied the buffer, so destroying the output here writes nothing to the closed
  // descriptor.
  area_ = Page{};
}

void SplitPages::Finish(const std::vector<SplitArea>& areas, bool line_open) {
  if (!areas.empty()) EndAreaPage(areas, false, line_open);
  std::string table;
  if (areas.empty()) {
    table = "<nav>No area headers were found: the whole list is above.</nav>\n";
  } else {
    int64_t total = 0;
    table = "<table>\n<tr><th>Area</th><th class=\"n\">Files</th></tr>\n";
    for (size_t i = 0; i < areas.size(); ++i) {
      table += "<tr><td>" + Link(AreaPageName(i + 1), areas[i].name) + "</td><td class=\"n\">" +
               std::to_string(areas[i].files) + "</td></tr>\n";
      total += areas[i].files;
    }
    table += "<tr><td>" + std::to_string(areas.size()) + (areas.size() == 1 ? " area" : " areas") +
             "</td><td class=\"n\">" + std::to_string(total) + "</td></tr>\n</table>\n";
  }
  index_.renderer->SetAfterPre(table);
  // The lines before the first area end with a line end, unless there was
  // no area and the list's last line had none.
  index_.renderer->End(areas.empty() && line_open);
  Keep(index_.out->Flush(), index_.file->path());
}

int SplitPages::Commit(std::string* failed) {
  // Checked before any rename: after a failed write the pages from an earlier run stay as they
  // were.
  if (write_error_ != 0) {
    *failed = write_failed_;
    return write_error_;
  }
  for (const auto& file : written_) {
    if (int e = file->Commit(); e != 0) {
      *failed = file->path();
      return e;
    }
  }
  if (int e = index_.file->Commit(); e != 0) {
    *failed = index_.file->path();
    return e;
  }
  // Runs last, when the index that could link to the surplus pages has been replaced.
  RemoveStalePages(written_.size());
  return 0;
}

void SplitPages::RemoveStalePages(size_t areas) {
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // "area-" digits ".html", as AreaPageName writes them.
    if (name.size() < 14 || name.compare(0, 5, "area-") != 0 || name.compare(name.size() - 5, 5, ".html") != 0)
      continue;
    const std::string digits = name.substr(5, name.size() - 10);
    // Nine digits at most, so the value fits an unsigned long of 32 bits.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const size_t number = std::strtoul(digits.c_str(), nullptr, 10);
    // Making the name again from the number spares files such as area-00012.html, which
    // AreaPageName would not write. With three areas, area-0004.html goes and area-0003.html
    // stays.
    if (number > areas && name == AreaPageName(number)) ::unlink((folder_ + "/" + name).c_str());
  }
  ::closedir(dir);
}

}  // namespace zantoria
