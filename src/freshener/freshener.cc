#include "freshener/freshener.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "filedb/file_record.h"
#include "pictures/calendar.h"
#include "pictures/number_picture.h"
#include "pictures/text_fields.h"
#include "pictures/upper_case.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/text_file.h"
#include "platform/today.h"

namespace zantoria {
namespace {

// How long the window stays up once the work is done: shorter when the
// activity log keeps the outcome for the operator.
constexpr int64_t kPauseWithLogMs = 2'000;
constexpr int64_t kPauseMs = 5'000;

const std::string kIndent(8, ' ');

// The " File Freshener " window and its lines.
class FreshenerWindow {
 public:
  explicit FreshenerWindow(Screen& screen) : screen_(screen) {
    id_ = screen_.OpenWindow(kFreshenerWindow, FramedWindow(kFreshenerTitle, kFreshenerFillAttr));
  }
  ~FreshenerWindow() { screen_.CloseWindow(id_); }
  FreshenerWindow(const FreshenerWindow&) = delete;
  FreshenerWindow& operator=(const FreshenerWindow&) = delete;

  void Show(int row, std::string_view text, std::uint8_t attr = kFreshenerTextAttr) {
    screen_.WriteAt(row, kFreshenerTextColumn, Centre(text, kFreshenerTextWidth), attr);
  }

  void ShowStatistics(const RunFigures& figures) {
    std::array<std::string, 3> lines = StatisticsLines(figures);
    for (int i = 0; i < 3; ++i) Show(kFreshenerStatisticsRow + i, lines[i], kFreshenerStatisticsAttr);
  }

 private:
  Screen& screen_;
  WindowId id_ = 0;
};

// The activity log while the freshener writes to it. A log that cannot be
// opened or written is passed over, as the time statistics do.
class FreshenerLog {
 public:
  explicit FreshenerLog(const FreshenSettings& settings) {
    if (settings.activityLog) open_ = OpenActivityLog(settings.activityLogPath, log_);
  }
  void Line(std::string_view text) {
    if (open_) log_.WriteLine(text);
  }
  void Close() {
    if (open_) log_.Close();
    open_ = false;
  }

 private:
  TextWriter log_;
  bool open_ = false;
};

// The size of the file `full_name`, opened with read/write access and no
// sharing restriction only to learn it. nullopt when there is no such file
// or it cannot be opened, or its length does not fit the record's field.
std::optional<int32_t> FileSize(const std::string& full_name) {
  // An empty name would open the current directory.
  if (full_name.empty()) return std::nullopt;
  BlockFile file;
  if (!file.Open(full_name)) return std::nullopt;
  int64_t size = file.Size();
  file.Close();
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(size);
}

// Writes the fixed part of `record` over the first bytes of `buffer`; the
// extended description in the buffer stays exactly as it was read.
void StoreFixedPart(const FileRecord& record, RecordBuffer& buffer) {
  std::array<uint8_t, kFixedPartSize> fixed = EncodeFixedPart(record);
  std::copy(fixed.begin(), fixed.end(), buffer.begin());
}

}  // namespace

std::string ArchiveRecordName(std::string_view archive_path) {
  return UpperCase(DosPath::FileNamePart(archive_path));
}

std::string AreaFileName(std::string_view area_directory, std::string_view name) {
  return DosPath::AddBackslash(area_directory) + std::string(name);
}

FreshenOutcome FreshenArchive(const FreshenSettings& settings, const RunFigures& figures,
                              const AreaDirectoryLookup& area_directory, FileDatabase& db, Screen& screen,
                              Clock& clock, const MessageLine& message) {
  auto tell = [&](std::string_view line) {
    if (message) {
      message(line);
    } else {
      screen.WriteLine(line);
    }
  };
  if (!settings.freshenList) {
    showTimeStatistics(screen, clock, figures, StatisticsOutput{settings.activityLog, settings.activityLogPath});
    return FreshenOutcome::kStatisticsOnly;
  }

  FreshenerWindow window(screen);
  const std::string name = ArchiveRecordName(settings.archivePath);
  FreshenerLog log(settings);
  for (const std::string& line : ActivityLogLines(figures, SecondsNow(clock))) log.Line(line);

  int32_t ref = 0;
  if (!db.FindFile(name, settings.listArea, ref)) {
    tell("Error Finding File :" + name + "   In Area : " + LongToText(settings.listArea));
    tell("Change Line 3 on your .cfg file to :   Area # Filename");
    tell("See Zantoria.new for more details");
    log.Close();
    if (!screen.headless()) clock.SleepMs(kPauseMs);
    return FreshenOutcome::kNotFound;
  }

  window.Show(kFreshenerFoundRow, "Found : " + name + " ...  Processing !");
  RecordBuffer buffer;
  buffer.fill(0);
  db.ReadFileRecord(ref, buffer);
  // A record that could not be read has no file to measure and is never
  // written back.
  const bool read = db.result().ok();
  FileRecord record = DecodeFileRecord(buffer);

  std::string full_name;
  if (read) full_name = AreaFileName(area_directory ? area_directory(record.Area) : "", record.Name);
  if (read && FileExists(full_name)) {
    window.Show(kFreshenerInfoRow, "Getting File Info from " + UpperCase(full_name));
  } else {
    full_name.clear();
  }

  FreshenOutcome outcome;
  std::optional<int32_t> size = FileSize(full_name);
  if (!size) {
    // The size was not learned: the record keeps the one it has.
    const std::string unable = "Unable to Open  " + full_name + " !";
    window.Show(kFreshenerFoundRow, unable);
    log.Line(kIndent + unable);
    window.ShowStatistics(figures);
    outcome = FreshenOutcome::kUnableToOpen;
  } else {
    const std::string size_line = "The New File Size for " + name + " is : " + LongToText(*size) + " Bytes";
    log.Line(kIndent + size_line);
    window.Show(kFreshenerSizeRow, size_line);
    window.ShowStatistics(figures);

    // Date and time from one reading of the clock, so that they agree
    // across midnight.
    const CivilTime now = clock.Now();
    record.Size = *size;
    record.UploadDate = DmyToDay(now.day, now.month, now.year);
    record.UploadTime = SecondsOf(now.hour, now.minute, now.second);
    StoreFixedPart(record, buffer);
    // An update that reports success while the engine's result says
    // otherwise (a journalled change that was undone) did not happen.
    const bool updated = db.UpdateFileRecord(buffer, name, settings.listArea);
    if (updated && db.result().code() == 0) {
      log.Line(kIndent + name + " was freshened in the Wildcat Database!");
      window.Show(kFreshenerUpdatedRow, "Wildcat Database Updated Successfully.");
      outcome = FreshenOutcome::kFreshened;
    } else {
      tell(std::to_string(db.result().code()));
      outcome = FreshenOutcome::kUpdateFailed;
    }
  }

  log.Close();
  if (!screen.headless()) clock.SleepMs(settings.activityLog ? kPauseWithLogMs : kPauseMs);
  return outcome;
}

}  // namespace zantoria
