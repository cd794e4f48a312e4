/*
 * Merges three configurations and the command line into one ListSettings value: plain copies come
 * first, then the scan mode picks the kind of listing and adjusts what depends on it.
 */
#include "driver/run_list_settings.h"

namespace zantoria {

ListSettings RunListSettings(const ListConfig& config, const BulletinConfig& bulletin, const BbsConfig& bbs,
                             const CommandLine& command_line) {
  ListSettings s;
  s.writeAsciiList = config.writeAsciiList;
  s.writeColourList = config.writeColourList;
  s.oneLineEntries = config.oneLineEntries;
  s.extendedDescriptions = config.extendedDescriptions;
  s.listBadFiles = config.listBadFiles;
  s.passwordedOnly = config.passwordedOnly;
  s.listPassworded = config.listPassworded;
  s.topTen = config.topTen;
  s.areaTotals = config.areaTotals;
  s.useIncludeFiles = config.useIncludeFiles;
  s.useAreaHeaderFiles = config.useAreaHeaderFiles;
  s.abbreviationIndex = config.abbreviationIndex;
  s.replaceDescriptions = config.replaceDescriptions;
  s.replacementDescription = config.replacementDescription;
  s.datePicture = config.datePicture;
  s.titleFillChar = config.titleFillChar;
  s.colour_codes = bulletin.colour_codes;
  s.bbs_title = bbs.BbsName();
  // Must follow the copies above, because a mode may override them: with topTen configured true, a
  // global scan still returns false, while `config` itself keeps true.
  switch (command_line.scan_mode) {
    case ScanMode::kArea:
      s.listing = ListingKind::kByArea;
      break;
    case ScanMode::kGlobal:
      s.listing = ListingKind::kGlobal;
      s.areaTotals = false;
      s.topTen = false;
      break;
    case ScanMode::kRecent:
      s.listing = ListingKind::kRecentUploads;
      // Set in this mode only; in the other modes the field keeps the value ListSettings starts
      // with.
      s.recent_days = command_line.recent_days;
      break;
  }
  return s;
}

}  // namespace zantoria
