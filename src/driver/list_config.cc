#include "driver/list_config.h"

#include <optional>
#include <string>

#include "driver/config_text.h"
#include "driver/exit_codes.h"
#include "pictures/upper_case.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zantoria {
namespace {

constexpr size_t kLines = 23;
constexpr size_t kBbsConfigNameMax = 80;
constexpr size_t kDatePictureMax = 20;

std::string Bulleted(std::string_view text) {
  std::string line(1, kBullet);
  line.append(text);
  return line;
}

// A switch line: on only when the whole line, upper-cased, is `keyword`.
bool Is(std::string_view line, std::string_view keyword) { return UpperCase(line) == keyword; }

// `name` without directory and without extension (from the first point).
std::string BaseName(std::string_view name) {
  std::string file = DosPath::FileNamePart(name);
  size_t point = file.find('.');
  return point == std::string::npos ? file : file.substr(0, point);
}

// Reads line 2 or 3 (`number`): an AREA line names a file in an area's
// directory, any other line is the full name. Stops when the area is not
// one of the BBS's or the directory part is not a valid directory.
Outcome ReadListPath(std::string_view line, int number, std::string_view label, const AreaTable& areas,
                     ListConfig& config, std::string& path, MessageSink& sink) {
  std::string line_number = std::to_string(number);
  if (UpperCase(WordOf(line, 1)) == "AREA") {
    std::optional<uint32_t> area = ReadNumber(WordOf(line, 2));
    if (!area || *area < 1 || *area > static_cast<uint32_t>(areas.highest_area())) {
      sink.Line("Line Number " + line_number + " in the Cfg File has an Invalid Wildcat Area Number");
      sink.Line("Please Refer to the Zantoria.Doc File for more Information");
      return Outcome::Stop(kExitConfiguration);
    }
    int n = static_cast<int>(*area);
    path = UpperCase(DosPath::AddBackslash(areas.AreaDirectory(n))) + UpperCase(WordOf(line, 3));
    config.listArea = static_cast<uint16_t>(n);
  } else {
    path = UpperCase(TrimRightWhite(line));
  }
  sink.Line(Bulleted(std::string(label) + path));
  if (!IsValidDirectory(DosPath::DirectoryPart(path))) {
    sink.Line(Bulleted(" Line " + line_number + " of the Cfg Does Not Contain a Valid Drive/Directory Name."));
    return Outcome::Stop(kExitConfiguration);
  }
  return Outcome::Continue();
}

}  // namespace

std::string BbsConfigName(std::string_view bbs_dir) {
  std::string name = DosPath::AddBackslash(bbs_dir) + "MakeWild.Dat";
  if (name.size() > kBbsConfigNameMax) name.resize(kBbsConfigNameMax);
  return name;
}

std::string FileAreaName(std::string_view bbs_dir) { return DosPath::AddBackslash(bbs_dir) + "FileArea.Dat"; }

Outcome ReadListConfig(std::string_view name, ListConfig& config, AreaTable& areas, BbsConfig& bbs,
                       MessageSink& sink) {
  if (!FileExists(name)) {
    sink.Line(Bulleted(" You have specified an invalid  Cfg File on the Command Line"));
    return Outcome::Stop(kExitConfiguration);
  }
  sink.Line(Bulleted(" Reading config file"));

  // The file is read whole up front: lines beyond its end read as empty.
  // A file that cannot be opened after all reads as 23 empty lines.
  std::string lines[kLines + 1];
  {
    TextReader reader;
    if (reader.Open(name)) {
      for (size_t i = 1; i <= kLines && reader.ReadLine(lines[i]); ++i) {
      }
    }
  }

  // Line 1: the BBS directory and its configuration.
  config.bbsDir = UpperCase(TrimRightWhite(lines[1]));
  std::string bbs_config_name = BbsConfigName(config.bbsDir);
  if (!FileExists(bbs_config_name)) {
    sink.Line(Bulleted(" You have specified an invalid Path to Wildcat on Line 1 of the Cfg File"));
    return Outcome::Stop(kExitConfiguration);
  }
  bbs.Read(bbs_config_name);
  areas.SetSource(FileAreaName(config.bbsDir), bbs.HighestArea());

  // Lines 2 and 3: the ASCII list and the archived list.
  Outcome outcome = ReadListPath(lines[2], 2, " ASCII List Path : ", areas, config, config.asciiListPath, sink);
  if (!outcome.ok()) return outcome;
  config.listBaseName = BaseName(config.asciiListPath);
  outcome = ReadListPath(lines[3], 3, " Archived List Path : ", areas, config, config.archivePath, sink);
  if (!outcome.ok()) return outcome;

  // Lines 4 to 6: the archiver and the title fill.
  // Line 4 is kept as written: program names and switches are
  // case-sensitive here. Only the NONE test ignores case.
  config.archiverCommand = lines[4];
  config.archiveEnabled = UpperCase(lines[4]) != "NONE";
  config.archiverTail = lines[5];
  config.titleFillChar = lines[6].empty() ? ' ' : lines[6][0];

  // Line 7: the listed areas.
  areas.ApplySelection(lines[7]);

  // Lines 8 to 18: entry form and switches.
  config.oneLineEntries = Is(lines[8], "S") || Is(lines[8], "L");
  config.extendedDescriptions = Is(lines[8], "L");
  config.freshenList = Is(lines[9], "Y");
  config.useAreaHeaderFiles = Is(lines[10], "Y");
  config.areaTotals = Is(lines[11], "Y");
  config.topTen = Is(lines[12], "Y");
  config.useIncludeFiles = Is(lines[13], "Y");
  config.activityLog = UpperCase(WordOf(lines[14], 1)) == "Y";
  config.activityLogPath.clear();
  if (config.activityLog) {
    config.activityLogPath = DosPath::AddBackslash(config.bbsDir) + "Activity." + WordOf(lines[14], 2);
  }
  config.eraseListAfterArchive = Is(lines[15], "Y");
  config.passwordedOnly = Is(lines[16], "PW-ONLY");
  config.listPassworded = !config.passwordedOnly && Is(lines[16], "Y");
  config.listBadFiles = Is(lines[17], "Y");
  config.abbreviationIndex = Is(lines[18], "Y");

  // Line 19: which lists are written.
  std::string kind = UpperCase(WordOf(lines[19], 1));
  if (kind == "BULL" || kind == "BOTH") {
    config.writeColourList = true;
    config.writeAsciiList = kind == "BOTH";
    config.bulletinConfigPath = WordOf(lines[19], 2);
    if (!FileExists(config.bulletinConfigPath)) {
      sink.Line(Bulleted(" The Cfg Does Not Contain a Valid Bulletin Cfg Path/File."));
      return Outcome::Stop(kExitConfiguration);
    }
  } else {
    config.writeColourList = false;
    config.writeAsciiList = true;
    config.bulletinConfigPath.clear();
  }

  // Lines 20 to 23: description replacement and the date picture.
  config.replaceDescriptions = !lines[20].empty() && UpperCase(lines[20].substr(0, 1)) == "Y";
  config.replacementDescription = lines[21];
  areas.ApplyReplacement(lines[22]);
  config.datePicture = lines[23].empty() ? std::string("mm/dd/yy") : lines[23].substr(0, kDatePictureMax);

  sink.Line(Bulleted(" Closing config file"));
  return Outcome::Continue();
}

}  // namespace zantoria
