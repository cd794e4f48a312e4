/*
 * Keeps the configuration as one fixed-size byte block, filled from a file or from memory, and
 * decodes fields from it on each call, so a new load shows at once.
 */
#include "driver/bbs_config.h"

#include <algorithm>

#include "platform/files.h"

namespace zantoria {

bool BbsConfig::Read(std::string_view name) {
  block_.fill(0);
  BlockFile file;
  if (!file.Open(name)) return false;
  file.Read(block_.data(), block_.size());
  file.Close();
  return true;
}

void BbsConfig::SetBlock(std::string_view bytes) {
  block_.fill(0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), block_.size()), block_.begin());
}

std::string BbsConfig::CountedString(size_t offset, size_t max) const {
  size_t length = std::min<size_t>(block_[offset], max);
  // The byte at offset is the length: a stored 200 with max 30 gives 30. The offset must lie
  // inside the block, or this subtraction wraps.
  length = std::min(length, block_.size() - offset - 1);
  const char* start = reinterpret_cast<const char*>(block_.data()) + offset + 1;
  return std::string(start, length);
}

std::string BbsConfig::BbsName() const { return CountedString(kBbsNameOffset, 30); }

std::string BbsConfig::DatabaseDirectory() const { return CountedString(kDatabaseDirOffset, 255); }

std::string BbsConfig::DatabaseBaseName() const {
  std::string name = DatabaseDirectory();
  // Tested for empty first because back() needs a character; an empty directory gives \ALLFILES.
  if (name.empty() || name.back() != '\\') name.push_back('\\');
  return name + "ALLFILES";
}

int BbsConfig::StoredHighestArea() const {
  // Low byte first: E7 03 hex gives 999.
  return block_[kHighestAreaOffset] | (block_[kHighestAreaOffset + 1] << 8);
}

int BbsConfig::HighestArea() const { return std::min(StoredHighestArea(), kMaxAreas); }

}  // namespace zantoria
