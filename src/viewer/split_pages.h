// The pages of a list split by area (area_splitter.h) as files in one
// folder: index.html with the lines before the first area and a table of
// the areas (name, files, link), and area-0001.html, area-0002.html ... for
// the areas in the order they come, each with links to the index and to
// the areas before and after it. The names come from the numbers alone, so
// no byte of the list reaches a file name. See docs/colour-view.md.
//
// Every page is written under a temporary name and takes its place only
// when Commit succeeds, the index last, so that the index never links to a
// page that is not there. Pages named like area pages whose numbers are
// above the new count are left from an earlier run and are removed.
#ifndef ZANTORIA_VIEWER_SPLIT_PAGES_H_
#define ZANTORIA_VIEWER_SPLIT_PAGES_H_

#include <memory>
#include <string>
#include <vector>

#include "viewer/area_splitter.h"
#include "viewer/byte_output.h"
#include "viewer/html_renderer.h"
#include "viewer/replacing_file.h"

namespace zantoria {

// The file name of area `number` (from 1): "area-0001.html".
std::string AreaPageName(size_t number);

class SplitPages : public SplitTarget {
 public:
  // Makes `folder` (its parent must exist) unless it is there. `title` is
  // the index page's title and ends every area page's title.
  SplitPages(std::string folder, std::string title);
  ~SplitPages() override;
  SplitPages(const SplitPages&) = delete;
  SplitPages& operator=(const SplitPages&) = delete;

  // 0, or the errno of making the folder or the index page's file.
  int error() const { return error_; }

  BulletinSink& FrontPage() override;
  BulletinSink& AreaPage(const std::vector<SplitArea>& areas) override;
  void Finish(const std::vector<SplitArea>& areas, bool line_open) override;

  // Puts the pages in place. Returns 0, or the errno of the first failure
  // to write a page; `failed` is then that page's path.
  // REQUIRES: error() == 0 and Finish has been called.
  int Commit(std::string* failed);

 private:
  struct Page {
    std::unique_ptr<ReplacingFile> file;
    std::unique_ptr<FdOutput> out;
    std::unique_ptr<HtmlRenderer> renderer;
  };

  // Ends the current area page with links to its neighbours.
  void EndAreaPage(const std::vector<SplitArea>& areas, bool next, bool line_open);
  void Keep(int error, const std::string& path);
  void RemoveStalePages(size_t areas);

  std::string folder_;
  std::string title_;
  int error_ = 0;
  int write_error_ = 0;
  std::string write_failed_;
  Page index_;
  Page area_;                                            // the area page being written
  std::vector<std::unique_ptr<ReplacingFile>> written_;  // closed area pages
  size_t areas_ = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_VIEWER_SPLIT_PAGES_H_
