#include "run/Journal.h"

#include <vector>

#include "run/AppendFile.h"

namespace ctflash::run {

namespace {

class Locked {
  public:
    explicit Locked(AppendFile& file) : file_(file) { file_.Lock(); }
    ~Locked() { file_.Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    AppendFile& file_;
};

// How a journal of ours begins: its header row, or the first key of a JSON record.
std::string JournalStart(JournalFormat format) {
    return format == JournalFormat::Csv ? CsvHeader() : std::string("{\"start\":\"");
}

}  // namespace

Journal::Journal(std::string path, JournalFormat format, std::unique_ptr<AppendFile> file)
    : path_(std::move(path)), format_(format), file_(std::move(file)) {}

Journal::~Journal() = default;

std::unique_ptr<Journal> Journal::Open(const std::string& path) {
    const std::optional<JournalFormat> format = JournalFormatOf(path);
    if (!format) throw JournalError({TextId::JournalUnknownKind, {path}});
    std::unique_ptr<AppendFile> file;
    try {
        file = std::make_unique<AppendFile>(path);
    } catch (const AppendFileError& e) {
        throw JournalError({TextId::JournalCannotOpen, {path, e.reason()}});
    }
    std::unique_ptr<Journal> journal(new Journal(path, *format, std::move(file)));
    try {
        Locked locked(*journal->file_);
        std::string first = journal->MendTail();
        if (*format == JournalFormat::Csv && journal->file_->Size() == 0) first += CsvHeader();
        if (!first.empty()) journal->WriteLocked(first);
        journal->file_->Sync();
    } catch (const AppendFileError& e) {
        throw JournalError({TextId::JournalCannotWrite, {path, e.reason()}});
    }
    return journal;
}

void Journal::Append(const UnitRecord& record) {
    const std::string line = FormatRecord(format_, record);
    std::lock_guard<std::mutex> serial(mutex_);
    if (failed_) throw *failed_;
    try {
        Locked locked(*file_);
        std::string bytes = MendTail();
        // A journal emptied while in use starts again with its header.
        if (format_ == JournalFormat::Csv && file_->Size() == 0) bytes += CsvHeader();
        bytes += line;
        WriteLocked(bytes);
        file_->Sync();
    } catch (const AppendFileError& e) {
        failed_.emplace(Message(TextId::JournalCannotWrite, {path_, e.reason()}));
        throw *failed_;
    }
}

std::string Journal::MendTail() {
    const std::uint64_t size = file_->Size();
    if (size < scanned_) {
        // Shortened behind our back: read it again from its start.
        scanned_ = lastEnd_ = 0;
        quoted_ = false;
    }
    std::vector<char> piece(1 << 16);
    while (scanned_ < size) {
        const std::size_t got = file_->ReadAt(scanned_, piece.data(), piece.size());
        if (got == 0) break;
        ScanRecordEnds(format_, piece.data(), got, scanned_, quoted_, lastEnd_);
        scanned_ += got;
    }
    if (lastEnd_ == size) return {};
    if (!BeginsAsJournal()) {
        // Not a journal of ours (or one changed by hand): nothing is taken off it.
        lastEnd_ = scanned_ = size;
        quoted_ = false;
        return format_ == JournalFormat::Csv ? "\r\n" : "\n";
    }
    file_->Truncate(lastEnd_);
    scanned_ = lastEnd_;
    quoted_ = false;
    return {};
}

bool Journal::BeginsAsJournal() {
    const std::string start = JournalStart(format_);
    std::string head(start.size(), '\0');
    return file_->ReadAt(0, head.data(), head.size()) == head.size() && head == start;
}

void Journal::WriteLocked(const std::string& bytes) {
    const std::uint64_t before = file_->Size();
    std::size_t done = 0;
    try {
        // A short write's rest goes straight after it: the lock keeps every other ctflash out.
        while (done < bytes.size()) {
            const std::size_t n = file_->Append(bytes.data() + done, bytes.size() - done);
            if (n == 0) throw AppendFileError(TextId::ErrDiskFull);
            done += n;
        }
    } catch (const AppendFileError&) {
        // Take the part that went in off again, so that no cut record stays in the journal;
        // should that fail too, the next program to open the journal takes it off.
        if (done > 0) {
            try {
                file_->Truncate(before);
            } catch (const AppendFileError&) {
            }
        }
        throw;
    }
    scanned_ = lastEnd_ = before + bytes.size();
    quoted_ = false;
}

}  // namespace ctflash::run
