// Text files of the BBS: code-page-437 bytes, lines ended by CR LF.
//
// TextReader reads lines the way every configuration and include file is
// read: at most 255 bytes of a line are kept and the rest of a longer line
// is skipped; CR LF or a bare LF ends a line; a Ctrl-Z that ends the file
// is not text. TextWriter writes lines ended by CR LF and remembers the
// first failure, so that callers can check once at the end; a file it
// creates with CreateReplacing() takes the place of the old file of that
// name only when Publish() is called (see replacement_file.h).
#ifndef ZANTORIA_PLATFORM_TEXT_FILE_H_
#define ZANTORIA_PLATFORM_TEXT_FILE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zantoria {

class FileIo;

class TextReader {
 public:
  static constexpr size_t kMaxLine = 255;

  TextReader() = default;
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens `name` (a DOS name) for reading; false when it cannot be opened.
  bool Open(std::string_view name);

  // Reads the next line into `line`, keeping at most `max` bytes of it.
  // At the end of the file `line` is empty and the result is false.
  // A read error ends the file as well (see failed()).
  // REQUIRES: Open() succeeded.
  bool ReadLine(std::string& line, size_t max = kMaxLine);

  // True when a read error (not the end of the file) was met.
  bool failed() const { return failed_; }

  void Close();
  bool is_open() const { return file_ != nullptr; }

 private:
  int Next();  // next byte, or EOF (also at a final Ctrl-Z)

  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool at_end_ = false;
};

class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates `name`, replacing any file of that name; false on failure.
  bool Create(std::string_view name);

  // Creates a file that will replace `name` once complete: the lines go to
  // a new temporary file in the folder of `name` (a file of that name that
  // is not a regular file, such as a device, is written directly as by
  // Create), whose leftovers from killed processes are removed first. The
  // old file stays as it is until Publish(); Discard() or the destructor
  // removes the temporary file. False when the file cannot be made (a
  // folder that does not exist or cannot be written, a name that is a
  // folder, an unmapped drive).
  bool CreateReplacing(std::string_view name);

  // After a successful Close() of a file made by CreateReplacing(): renames
  // the temporary file over the old file. False (and error()) when the
  // rename fails; the temporary file is then removed. A file made any other
  // way: does nothing more than Close().
  bool Publish();

  // Removes the temporary file of CreateReplacing(), if there is one, so
  // that the old file stays as it was.
  void Discard();

  // The Linux path the file replaces or is (empty before a create).
  const std::string& linux_path() const { return linux_path_; }
  // The temporary file while one is written (empty otherwise).
  const std::string& temp_path() const { return temp_path_; }

  // Writes and syncs go through `io` instead of the system calls (tests
  // inject faults so); null: the system calls.
  void set_file_io(FileIo* io) { io_ = io; }

  // Opens `name` for appending, creating it when missing; false on failure.
  bool OpenAppend(std::string_view name);

  // Writes `text` and CR LF. False once any write has failed.
  bool WriteLine(std::string_view text);

  // Writes `bytes` as they are: lines that carry their own CR LF, as the
  // list writers build a whole entry at once. False once any write has
  // failed.
  bool WriteText(std::string_view bytes);

  // Writes and closes; false when anything failed since opening. A file
  // made by CreateReplacing() is also synced to disk, and its temporary
  // file stays (locked) until Publish() or Discard().
  bool Close();

  bool is_open() const { return fd_ >= 0 && !closed_; }
  bool ok() const { return error_ == 0; }
  // The errno of the first failure (0 when none).
  int error() const { return error_; }
  // The DOS error number of the first failure (0 when none).
  int dos_error() const;

 private:
  bool OpenWith(std::string_view name, int flags);
  // Appends `first` and `second` to the buffer, flushing it once full.
  bool Put(std::string_view first, std::string_view second);
  bool Flush();

  int fd_ = -1;
  int error_ = 0;
  std::string linux_path_;
  std::string temp_path_;       // set while a replacing file is pending
  bool closed_ = false;         // Close() done, the replacing file's fd kept
  int64_t offset_ = 0;          // bytes written
  int64_t writeback_from_ = 0;  // the first byte not yet handed to the disk
  FileIo* io_ = nullptr;
  std::string buffer_;
};

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_TEXT_FILE_H_
