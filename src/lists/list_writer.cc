/*
 * Writes the lists record by record and keeps the counters their totals come from. A record first
 * passes the area break, which ends the previous area and opens the next, and then each list's own
 * selection. With both lists on, the ASCII side drives the counters and moves previous_area_ on;
 * the colour side does so only when it is alone. Output goes through small helpers that skip a
 * list without a writer and then call CheckList, which keeps the first failure.
 */
#include "lists/list_writer.h"

#include <cstring>
#include <utility>

#include "lists/ascii_layout.h"
#include "lists/colour_layout.h"
#include "lists/entry_format.h"
#include "lists/include_file.h"
#include "pictures/pictures.h"
#include "platform/files.h"
#include "platform/today.h"

namespace zantoria {
namespace {

constexpr size_t kReplacementBytes = 75;

constexpr std::string_view kAreaBreakTopTenHeading = "Top Ten Downloads For This Area Are :";
constexpr std::string_view kEndTopTenHeading = "Top Ten Downloads For this Area Are : ";

// Include files, looked up in the current directory. The footers' presence
// is tested under one spelling and read under another; names match in any
// letter case, so both find the same file.
constexpr std::string_view kAsciiHeaderFile = "Ad.Hdr";
constexpr std::string_view kAsciiFooterTest = "End.HDR";
constexpr std::string_view kAsciiFooterFile = "End.Hdr";
constexpr std::string_view kColourHeaderFile = "Ad.Bul";
constexpr std::string_view kColourFooterTest = "End.BUl";
constexpr std::string_view kColourFooterFile = "End.Bul";

}  // namespace

// formatter_ is given the member copy s_, which is declared before it and lives as long as it
// does. The extra element lets an area number index the totals directly, up to 999.
ListWriter::ListWriter(const ListSettings& settings, const AreaInfo& areas, ListProgress& progress, Clock& clock,
                       ListOutputs outputs)
    : s_(settings),
      areas_(areas),
      progress_(progress),
      clock_(clock),
      out_(std::move(outputs)),
      formatter_(s_),
      area_totals_(kAreaCapacity + 1) {}

bool ListWriter::WriteListHeader() {
  // Read once, so both headers are given the same day even when midnight passes between them.
  const DayNumber today = TodayDayNumber(clock_);
  if (s_.writeColourList) {
    Write(ListKind::kColour, ColourHeaderLines(s_, today));
    if (s_.useIncludeFiles && FileExists(kColourHeaderFile)) {
      CopyFile(ListKind::kColour, kColourHeaderFile, kIncludeLineBytes);
    }
  }
  if (s_.writeAsciiList) {
    Write(ListKind::kAscii, AsciiHeaderLines(s_, today));
    if (s_.useIncludeFiles && FileExists(kAsciiHeaderFile)) {
      CopyFile(ListKind::kAscii, kAsciiHeaderFile, kIncludeLineBytes);
    }
  }
  return !failed();
}

bool ListWriter::WriteFileEntry(const FileRecord& record, int32_t size_in_kb) {
  std::string_view description = record.Description;
  if (s_.replaceDescriptions && areas_.IsReplaced(record.Area)) {
    // substr clamps, so a replacement shorter than 75 bytes is used whole. The view points into
    // s_, so it stays valid for both entries.
    description = std::string_view(s_.replacementDescription).substr(0, kReplacementBytes);
  }
  // Runs before the filters, so a selected area gets its header even when all its files are left
  // out. It must also come before Offer: the break prints and clears the top-ten table, which
  // would otherwise already hold this record.
  AreaBreak(record.Area);
  // What both lists show alike is formatted once.
  formatter_.Prepare(record, description);
  // Done ahead of the ASCII filters, whose early returns would otherwise drop the record from the
  // colour list too.
  if (s_.writeColourList) WriteColourEntry(record, size_in_kb);
  if (!s_.writeAsciiList) return !failed();

  if (record.IsBad() && !s_.listBadFiles) return !failed();
  // With passwordedOnly on, listPassworded is not consulted: passworded files are listed even when
  // it is off.
  if (s_.passwordedOnly) {
    if (!record.HasPassword()) return !failed();
  } else if (!s_.listPassworded && record.HasPassword()) {
    return !failed();
  }
  Count(record);
  progress_.ShowWriting(record.Name, ListKind::kAscii);
  if (s_.topTen) top_ten_.Offer(record.Name, record.Downloads);
  entry_.Clear();
  formatter_.AppendAscii(record, size_in_kb, entry_);
  WriteEntry(ListKind::kAscii);
  ++listed_files_;
  return !failed();
}

// With the ASCII list on as well, this only writes the entry. Counting and progress then follow
// the ASCII selection, which can differ, for example under passwordedOnly.
void ListWriter::WriteColourEntry(const FileRecord& r, int32_t size_in_kb) {
  if (s_.listing == ListingKind::kRecentUploads && !RecentForColourList(r)) return;
  if (r.IsBad() && !s_.listBadFiles) return;
  if (r.HasPassword() && !s_.listPassworded) return;
  if (!s_.writeAsciiList) {
    // The colour list alone: its selection decides what is counted.
    ++listed_files_;
    Count(r);
    progress_.ShowWriting(r.Name, ListKind::kColour);
  }
  entry_.Clear();
  formatter_.AppendColour(r, size_in_kb, entry_);
  WriteEntry(ListKind::kColour);
}

bool ListWriter::RecentForColourList(const FileRecord& r) {
  // The age is the exact number of days since the upload; a file with no
  // upload date is not a recent upload.
  if (r.UploadDate == kNoDate) return false;
  const DayNumber today = TodayDayNumber(clock_);
  if (today == kNoDate) return false;
  // Signed, so the difference may be negative. With recent_days at 7, an age of 7 is still listed
  // and 8 is not.
  const int age = static_cast<int>(today) - static_cast<int>(r.UploadDate);
  return age <= static_cast<int>(s_.recent_days);
}

void ListWriter::Count(const FileRecord& r) {
  // An area outside 1 to 999 has no slot of its own but still adds to the run's totals.
  if (r.Area >= 1 && r.Area <= kAreaCapacity) {
    area_totals_[r.Area].files += 1;
    area_totals_[r.Area].bytes += r.Size;
  }
  listed_bytes_ += r.Size;
  ++written_files_;
}

// Totals of the area being left are found through previous_area_, so it must keep the old area
// until both lists have written them.
void ListWriter::AreaBreak(int area) {
  if (s_.listing == ListingKind::kGlobal) return;
  // Only the last opened area is remembered, so records have to arrive grouped: an area that came
  // back after another would get a second header.
  if (previous_area_ == area || !areas_.IsSelected(area)) return;
  // The colour break goes first because it needs the old previous_area_, which the end of this
  // function overwrites.
  if (s_.writeColourList) ColourAreaBreak(area);
  if (!s_.writeAsciiList) return;

  // False at the first break, when there is no previous area, and for an area in which nothing was
  // counted.
  const bool leaving_listed_area = PreviousAreaSelected() && PreviousTotals().files > 0;
  if (leaving_listed_area && s_.areaTotals) {
    const AreaTotals t = PreviousTotals();
    Write(ListKind::kAscii, AsciiAreaTotalsLines(s_, t.files, t.bytes));
  }
  const std::string name = areas_.AreaName(area);
  progress_.ShowArea(area, name);
  Write(ListKind::kAscii, "");
  if (leaving_listed_area && s_.topTen && !top_ten_.empty()) {
    Write(ListKind::kAscii, top_ten_.BlockLines(kAreaBreakTopTenHeading));
    // Emptied so that the next area's ranking starts afresh.
    top_ten_.Clear();
  }
  Write(ListKind::kAscii, std::vector<std::string>(3));
  const std::string header_file = AreaHeaderFileName(area, "HDR");
  if (s_.useAreaHeaderFiles && FileExists(header_file)) {
    CopyFile(ListKind::kAscii, header_file, kAreaHeaderLineBytes);
  } else {
    Write(ListKind::kAscii, AsciiAreaHeaderLines(s_, name));
  }
  Write(ListKind::kAscii, "");
  previous_area_ = area;
}

void ListWriter::ColourAreaBreak(int area) {
  const std::string name = areas_.AreaName(area);
  // With both lists on, AreaBreak reports the area itself, so it is shown once.
  if (!s_.writeAsciiList) progress_.ShowArea(area, name);
  // The colour list shows the totals of every area it leaves, also of one
  // whose files were all left out.
  if (PreviousAreaSelected() && s_.areaTotals) {
    const AreaTotals t = PreviousTotals();
    Write(ListKind::kColour, ColourAreaTotalsLines(s_, t.files, t.bytes));
  }
  Write(ListKind::kColour, std::vector<std::string>(2));
  const std::string header_file = AreaHeaderFileName(area, "bul");
  if (s_.useAreaHeaderFiles && FileExists(header_file)) {
    CopyFile(ListKind::kColour, header_file, kAreaHeaderLineBytes);
  } else {
    Write(ListKind::kColour, ColourAreaHeaderLines(s_, name));
  }
  Write(ListKind::kColour, "");
  // With both lists on, the ASCII part of AreaBreak still needs the old area for its totals and
  // sets this afterwards.
  if (!s_.writeAsciiList) previous_area_ = area;
}

bool ListWriter::WriteListEnd(bool aborted) {
  const AreaTotals last = PreviousTotals();
  // The ASCII end totals, the run's figures included, need a selected last area; the colour ones
  // below depend on areaTotals alone.
  if (s_.writeAsciiList && PreviousAreaSelected()) {
    if (s_.areaTotals) {
      Write(ListKind::kAscii, AsciiEndTotalsLines(s_, last.files, last.bytes, listed_files_, listed_bytes_));
    }
    // The last area's top ten follows the same rule as at an area break,
    // whether or not totals are written.
    if (s_.topTen && last.files > 0 && !top_ten_.empty()) {
      Write(ListKind::kAscii, "");
      Write(ListKind::kAscii, top_ten_.BlockLines(kEndTopTenHeading));
      top_ten_.Clear();
    }
  }
  if (s_.writeColourList && s_.areaTotals) {
    Write(ListKind::kColour, ColourEndTotalsLines(s_, last.files, last.bytes, listed_files_, listed_bytes_));
  }
  if (s_.writeAsciiList) {
    if (!aborted && s_.useIncludeFiles && FileExists(kAsciiFooterTest)) {
      CopyFile(ListKind::kAscii, kAsciiFooterFile, kIncludeLineBytes);
    }
    CloseList(ListKind::kAscii);
  }
  if (s_.writeColourList) {
    if (!aborted && s_.useIncludeFiles && FileExists(kColourFooterTest)) {
      CopyFile(ListKind::kColour, kColourFooterFile, kIncludeLineBytes);
    } else {
      // Reached in three cases: an aborted run, include files switched off, or no footer file.
      Write(ListKind::kColour, kPauseLine);
    }
    CloseList(ListKind::kColour);
  }
  return !failed();
}

bool ListWriter::PreviousAreaSelected() const {
  return previous_area_.has_value() && areas_.IsSelected(*previous_area_);
}

// Without a previous area this asks for area 0, which area_totals answers with zeros.
AreaTotals ListWriter::PreviousTotals() const { return area_totals(previous_area_.value_or(0)); }

AreaTotals ListWriter::area_totals(int area) const {
  if (area < 1 || area > kAreaCapacity) return {};
  return area_totals_[static_cast<size_t>(area)];
}

// Can be null for a list that was not created, so the helpers below test the result before using
// it.
TextWriter* ListWriter::Writer(ListKind list) const {
  return list == ListKind::kAscii ? out_.ascii : out_.colour;
}

void ListWriter::Write(ListKind list, const std::vector<std::string>& lines) {
  TextWriter* w = Writer(list);
  if (w == nullptr) return;
  for (const std::string& line : lines) w->WriteLine(line);
  CheckList(list);
}

void ListWriter::WriteEntry(ListKind list) {
  TextWriter* w = Writer(list);
  if (w == nullptr) return;
  w->WriteText(entry_.bytes());
  CheckList(list);
}

void ListWriter::Write(ListKind list, std::string_view line) {
  TextWriter* w = Writer(list);
  if (w == nullptr) return;
  w->WriteLine(line);
  CheckList(list);
}

void ListWriter::CopyFile(ListKind list, std::string_view name, size_t max_line) {
  // A file that can no longer be opened gives an empty vector, so nothing is written and no
  // failure is recorded.
  Write(list, ReadIncludeLines(name, max_line));
}

void ListWriter::CloseList(ListKind list) {
  TextWriter* w = Writer(list);
  if (w == nullptr) return;
  w->Close();
  // Checked again after Close, since flushing the buffer may be what first brings an error to
  // light.
  CheckList(list);
}

void ListWriter::CheckList(ListKind list) {
  TextWriter* w = Writer(list);
  // Once a failure is stored, later ones on either list do not replace it. Writing is not stopped
  // here; callers learn of it through failed().
  if (failure_.has_value() || w == nullptr || w->ok()) return;
  ListWriteFailure f;
  f.list = list;
  f.name = list == ListKind::kAscii ? out_.ascii_name : out_.colour_name;
  f.error = w->error();
  f.dos_error = w->dos_error();
  failure_ = f;
}

std::string ListWriter::FailureMessage() const {
  const ListWriteFailure& f = *failure_;
  // The first operand is made a std::string because two character pointers cannot be joined with
  // +. The inner parentheses keep the conditional from taking in the rest of the chain.
  return std::string("Error Writing ") + (f.list == ListKind::kAscii ? "ASCII List : " : "Colour List : ") +
         f.name + " (" + std::strerror(f.error) + ", DOS Error # " + LongToText(f.dos_error) + ")";
}

}  // namespace zantoria
