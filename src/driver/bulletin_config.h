// The bulletin configuration file: where the colour list goes and the 19
// colour codes it puts in front of its fields.
//
// A plain text file of 20 positional lines; only the first word of each
// counts. Line 1 is the colour list's full name, lines 2 to 20 the colour
// codes 1 to 19, each written "@" + word + "@" and cut to 4 characters
// (an empty or missing line gives "@@").
#ifndef ZANTORIA_DRIVER_BULLETIN_CONFIG_H_
#define ZANTORIA_DRIVER_BULLETIN_CONFIG_H_

#include <array>
#include <string>
#include <string_view>

#include "driver/message_sink.h"
#include "driver/outcome.h"

namespace zantoria {

struct BulletinConfig {
  static constexpr int kColourCodes = 19;

  std::string colourListPath;  // line 1, first word as written
  // colour_codes[k - 1] is colour code k.
  std::array<std::string, kColourCodes> colour_codes;

  // Colour code k, 1 to 19 (empty for any other k).
  const std::string& ColourCode(int k) const;
};

// Reads the bulletin configuration file `name` (a DOS name) into `config`,
// writing its progress and error lines to `sink`. Stops (exit code 2) when
// the directory part of line 1 is not a valid directory.
Outcome ReadBulletinConfig(std::string_view name, BulletinConfig& config, MessageSink& sink);

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_BULLETIN_CONFIG_H_
