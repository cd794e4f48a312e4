/*
 * Reads the positional bulletin configuration through one line reader, checks the colour list's
 * directory, then fills the codes that ColourCode looks up by number.
 */
#include "driver/bulletin_config.h"

#include "driver/config_text.h"
#include "driver/exit_codes.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zantoria {

const std::string& BulletinConfig::ColourCode(int k) const {
  // Static, so the returned reference stays valid after the call.
  static const std::string kNone;
  if (k < 1 || k > kColourCodes) return kNone;
  return colour_codes[static_cast<size_t>(k - 1)];
}

Outcome ReadBulletinConfig(std::string_view name, BulletinConfig& config, MessageSink& sink) {
  sink.Line(std::string(1, kBullet) + " Reading Bulletin Config. File : " + std::string(name));
  TextReader reader;
  bool open = reader.Open(name);
  // Lines beyond the end of the file (or of a file that cannot be opened)
  // read as empty.
  auto next_line = [&]() {
    // Each call takes the next line, so the order of calls decides which line fills which field.
    std::string line;
    if (open) reader.ReadLine(line);
    return line;
  };

  config.colourListPath = WordOf(next_line(), 1);
  // A stop here leaves colourListPath set, so the caller can still report it, and the colour codes
  // untouched.
  if (!IsValidDirectory(DosPath::DirectoryPart(config.colourListPath))) {
    sink.Line(std::string(1, kBullet) +
              " Line 1 Of the Bulletin Cfg File Does Not Contain a Valid Drive/Directory.");
    return Outcome::Stop(kExitConfiguration);
  }
  for (std::string& code : config.colour_codes) {
    code = "@" + WordOf(next_line(), 1) + "@";
    // The word 0F gives @0F@, but ABC gives @ABC without the closing @.
    if (code.size() > 4) code.resize(4);
  }
  reader.Close();
  sink.Line(std::string(1, kBullet) + " Closing Bulletin Config File");
  return Outcome::Continue();
}

}  // namespace zantoria
