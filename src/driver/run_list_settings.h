// The list writers' settings for one run, gathered from the list
// configuration, the bulletin configuration, MakeWild.Dat and the command
// line.
#ifndef ZANTORIA_DRIVER_RUN_LIST_SETTINGS_H_
#define ZANTORIA_DRIVER_RUN_LIST_SETTINGS_H_

#include "driver/bbs_config.h"
#include "driver/bulletin_config.h"
#include "driver/command_line.h"
#include "driver/list_config.h"
#include "lists/list_settings.h"

namespace zantoria {

// The global scan lists every file in one run without areas, so it turns
// the area totals and the top-ten tables off.
ListSettings RunListSettings(const ListConfig& config, const BulletinConfig& bulletin, const BbsConfig& bbs,
                             const CommandLine& command_line);

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_RUN_LIST_SETTINGS_H_
