// The skin archive: a zip held in memory (the one compiled into the program), from which
// layouts and images are read by name. Thread-safe.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

struct zip;

namespace orvane {

class CResourceZip {
  public:
    CResourceZip() = default;
    ~CResourceZip();
    CResourceZip(const CResourceZip&) = delete;
    CResourceZip& operator=(const CResourceZip&) = delete;

    // Keeps its own copy of `data`. False when it is not a zip archive.
    bool Open(const QByteArray& data);
    void Close();
    bool IsOpen() const;
    // The bytes of one file; nothing when there is no archive or no such file.
    std::optional<QByteArray> Read(const QString& name) const;
    // The names of the archive's files.
    QStringList FileNames() const;

  private:
    mutable std::mutex mutex_;
    QByteArray data_;
    ::zip* archive_ = nullptr;
};

}  // namespace orvane
