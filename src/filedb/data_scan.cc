#include "filedb/data_scan.h"

#include <cstdio>

namespace zantoria {
namespace {

int32_t I32(const std::string& b, size_t off) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<uint8_t>(b[off + static_cast<size_t>(i)]);
  return static_cast<int32_t>(u);
}

uint16_t U16(const std::string& b, size_t off) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[off]) | (static_cast<uint8_t>(b[off + 1]) << 8));
}

std::string Num(int64_t n) { return std::to_string(n); }

enum class Slot : uint8_t { kUnknown, kFree, kMain, kContinuation, kClaimed };

}  // namespace

std::string Printable(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  }
  return out;
}

DataScan ScanDataFile(const std::string& bytes) {
  DataScan scan;
  if (bytes.size() < 21) {
    scan.problems.push_back("data file shorter than its header");
    return scan;
  }
  const int32_t s = I32(bytes, 12);
  scan.record_length = s;
  if (s < 21) {
    scan.problems.push_back("record length " + Num(s) + " below 21");
    return scan;
  }
  const auto slot_size = static_cast<size_t>(s);
  int64_t in_file = static_cast<int64_t>(bytes.size() / slot_size) - 1;
  int32_t in_use = I32(bytes, 8);
  if (in_use < 0 || in_use > in_file) {
    scan.problems.push_back("data header counts " + Num(in_use) + " slots, the file holds " + Num(in_file));
    in_use = static_cast<int32_t>(std::max<int64_t>(in_file, 0));
  }
  scan.slots_in_use = in_use;
  scan.header_ok = true;
  auto at = [&](int32_t slot) { return static_cast<size_t>(slot) * slot_size; };

  std::vector<Slot> kind(static_cast<size_t>(in_use) + 1, Slot::kUnknown);
  // The free list.
  for (int32_t f = I32(bytes, 0), n = 0; f != -1; ++n) {
    if (f < 1 || f > in_use || kind[static_cast<size_t>(f)] == Slot::kFree || I32(bytes, at(f)) == 0) {
      scan.problems.push_back("free list broken at link " + Num(f));
      break;
    }
    kind[static_cast<size_t>(f)] = Slot::kFree;
    f = I32(bytes, at(f));
  }
  for (int32_t r = 1; r <= in_use; ++r) {
    if (kind[static_cast<size_t>(r)] == Slot::kFree) continue;
    int32_t first = I32(bytes, at(r));
    kind[static_cast<size_t>(r)] = first == 0 ? Slot::kMain
                                   : static_cast<uint8_t>(bytes[at(r)]) == 1 ? Slot::kContinuation
                                                                             : Slot::kUnknown;
  }

  const size_t main_room = slot_size - 6;
  const size_t cont_room = slot_size - 7;
  for (int32_t r = 1; r <= in_use; ++r) {
    if (kind[static_cast<size_t>(r)] != Slot::kMain) continue;
    std::string record;
    std::string why;
    std::vector<int32_t> chain;
    size_t count = U16(bytes, at(r) + slot_size - 6);
    if (count > main_room) {
      why = "main slot count " + Num(static_cast<int64_t>(count)) + " above " + Num(static_cast<int64_t>(main_room));
      record.assign(bytes, at(r), main_room);
    } else {
      record.assign(bytes, at(r), count);
      for (int32_t next = I32(bytes, at(r) + slot_size - 4); next != 0;) {
        if (next < 1 || next > in_use) {
          why = "continuation " + Num(next) + " out of range";
          break;
        }
        if (kind[static_cast<size_t>(next)] == Slot::kFree && static_cast<uint8_t>(bytes[at(next)]) == 1) {
          // A free list left behind by a crash: the record's chain is taken
          // for the truth.
          scan.problems.push_back("slot " + Num(next) + ": on the free list, but the record at slot " + Num(r) +
                                  " continues there");
          kind[static_cast<size_t>(next)] = Slot::kContinuation;
        }
        if (kind[static_cast<size_t>(next)] != Slot::kContinuation) {
          why = "continuation " + Num(next) + (kind[static_cast<size_t>(next)] == Slot::kClaimed
                                                    ? " already used by another record"
                                                    : " is not a continuation slot");
          break;
        }
        size_t c = U16(bytes, at(next) + slot_size - 6);
        if (c > cont_room) {
          why = "continuation " + Num(next) + " count " + Num(static_cast<int64_t>(c)) + " too large";
          break;
        }
        kind[static_cast<size_t>(next)] = Slot::kClaimed;
        chain.push_back(next);
        record.append(bytes, at(next) + 1, c);
        if (record.size() > 0xFFFF) {
          why = "chain longer than a record can be";
          break;
        }
        next = I32(bytes, at(next) + slot_size - 4);
      }
    }
    if (why.empty() && record.size() < kFixedPartSize) {
      why = "record of " + Num(static_cast<int64_t>(record.size())) + " bytes, shorter than the 310-byte fixed part";
    }
    if (!why.empty()) {
      // Give the slots back so that another chain claiming them is not blamed.
      for (int32_t c : chain) kind[static_cast<size_t>(c)] = Slot::kContinuation;
      std::string name = record.size() >= 21 ? DecodeFileRecord(std::span(
                                                   reinterpret_cast<const uint8_t*>(record.data()), record.size()))
                                                   .Name
                                             : std::string();
      scan.problems.push_back("record at slot " + Num(r) + (name.empty() ? "" : " (" + Printable(name) + ")") +
                              " unreadable: " + why);
      scan.unreadable.push_back({r, std::move(record), why});
      continue;
    }
    ScannedRecord sr;
    sr.ref = r;
    sr.record = DecodeFileRecord(std::span(reinterpret_cast<const uint8_t*>(record.data()), record.size()));
    sr.length_mismatch = record.size() != kFixedPartSize + sr.record.ExtDescLength;
    sr.bytes = std::move(record);
    scan.records.push_back(std::move(sr));
  }
  for (int32_t r = 1; r <= in_use; ++r) {
    Slot k = kind[static_cast<size_t>(r)];
    if (k == Slot::kContinuation) {
      scan.problems.push_back("slot " + Num(r) + ": continuation slot that no record uses");
    } else if (k == Slot::kUnknown) {
      scan.problems.push_back("slot " + Num(r) + ": neither free, a record, nor a continuation (starts with " +
                              Num(I32(bytes, at(r))) + ")");
    }
  }
  return scan;
}

}  // namespace zantoria
