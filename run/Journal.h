#pragma once
// The journal: one record per unit, appended when the unit ends, to a .csv or .jsonl file
// (run/JournalFormat.h). Each record is one buffer written with one append under a lock that
// every ctflash holds while it appends, and is on the disk before Append returns; so two
// programs appending to one journal never mix their lines, and a CSV journal gets its header
// row once, also when two programs start on an empty file.
//
// A record cut short (a program killed while the system was still copying it in) is taken
// off again by the next program that opens or appends to the journal, under the lock, before
// it writes: no record ever follows a cut one. The cut is taken off only in a file that
// begins as a journal of ours does; in any other file the new record starts on a line of its
// own instead.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "protocol/FailureText.h"
#include "run/JournalFormat.h"
#include "run/UnitRecord.h"

namespace ctflash::run {

// The journal cannot be opened or written; message() names the file and the system's reason.
class JournalError : public FileError {
  public:
    using FileError::FileError;
};

class AppendFile;

class Journal {
  public:
    // Opens the journal at `path` (created when missing), its format by the extension, and
    // makes sure it can be written: a CSV journal that is empty gets its header row now.
    // Throws JournalError: an unknown extension, a folder, a missing folder, no permission.
    static std::unique_ptr<Journal> Open(const std::string& path);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Writes the record and waits until it is on the disk. Any thread (one at a time inside).
    // Throws JournalError when it was not recorded; the journal then stops: every later
    // Append throws the same error without writing, so nothing follows a failed record.
    void Append(const UnitRecord& record);

    const std::string& path() const { return path_; }
    JournalFormat format() const { return format_; }

  private:
    Journal(std::string path, JournalFormat format, std::unique_ptr<AppendFile> file);

    // Under the lock, the end of the last whole record: any cut tail is taken off. Returns
    // what must go before the next record (a line end after a cut tail left in place).
    std::string MendTail();
    bool BeginsAsJournal();
    void WriteLocked(const std::string& bytes);

    std::string path_;
    JournalFormat format_;
    std::unique_ptr<AppendFile> file_;
    std::mutex mutex_;
    std::optional<JournalError> failed_;
    // How far the file is known to hold whole records, and the scan that found it.
    std::uint64_t scanned_ = 0;
    std::uint64_t lastEnd_ = 0;
    bool quoted_ = false;
};

}  // namespace ctflash::run
