// The BBS's main configuration, MakeWild.Dat.
//
// The file is read once as one block of 4561 bytes and carried whole; only
// a few fields are interpreted (BBS name, file database directory, network
// type, journal choice, highest area number). A shorter file leaves zeros
// after the bytes read, so missing fields read as 0 or as empty strings.
// The system never writes this file.
#ifndef ZANTORIA_DRIVER_BBS_CONFIG_H_
#define ZANTORIA_DRIVER_BBS_CONFIG_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zantoria {

class BbsConfig {
 public:
  static constexpr size_t kBlockSize = 4561;
  // The per-area tables hold this many areas; a BBS that says it has more
  // is treated as having this many.
  static constexpr int kMaxAreas = 999;

  // Field offsets in the block.
  static constexpr size_t kBbsNameOffset = 99;        // length byte + up to 30
  static constexpr size_t kDatabaseDirOffset = 130;   // length byte + text
  static constexpr size_t kNetworkTypeOffset = 687;   // one byte
  static constexpr size_t kJournalOffset = 688;       // one byte
  static constexpr size_t kHighestAreaOffset = 1105;  // unsigned 16-bit LE

  BbsConfig() { block_.fill(0); }

  // Reads the block from the file `name` (a DOS name), opened with no
  // sharing restriction and closed at once. The block is zero-filled first;
  // a short file or one that cannot be opened leaves zeros. False when the
  // file could not be opened.
  bool Read(std::string_view name);

  // Replaces the block (for tests and tools); bytes beyond `bytes` are 0.
  void SetBlock(std::string_view bytes);

  // The BBS name: at most 30 characters.
  std::string BbsName() const;
  // The directory holding the file database ALLFILES.
  std::string DatabaseDirectory() const;
  // The database directory, a backslash appended unless it ends in one,
  // then "ALLFILES".
  std::string DatabaseBaseName() const;
  // 0 no network, 1 Novell, 2 DOS file sharing (other values are kept).
  int NetworkType() const { return block_[kNetworkTypeOffset]; }
  // The value 2 asks for the engine's journal.
  int JournalChoice() const { return block_[kJournalOffset]; }
  bool UsesJournal() const { return JournalChoice() == 2; }
  // The number of file areas as stored in the file.
  int StoredHighestArea() const;
  // The number of file areas, at most kMaxAreas.
  int HighestArea() const;

  const std::array<uint8_t, kBlockSize>& block() const { return block_; }

 private:
  // The counted string at `offset`, at most `max` characters, never
  // reaching past the block.
  std::string CountedString(size_t offset, size_t max) const;

  std::array<uint8_t, kBlockSize> block_;
};

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_BBS_CONFIG_H_
