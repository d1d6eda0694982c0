/*
 * Serves the files of a zip held in memory by name, through libzip. Open copies the bytes and
 * opens a read-only archive over them, which Read and FileNames use until Close or the next Open.
 * libzip reads straight from data_, so that buffer must not change while archive_ is set; mutex_
 * guards both.
 */
#include "toolkit/resource_zip.h"

#include <zip.h>

namespace orvane {

CResourceZip::~CResourceZip() {
    Close();
}

bool CResourceZip::Open(const QByteArray& data) {
    std::lock_guard lock(mutex_);
    if (archive_ != nullptr) {
        // Discarded before data_ is replaced, because the old archive still refers to the old
        // bytes.
        zip_discard(archive_);
        archive_ = nullptr;
    }
    data_ = data;
    // Assigning a QByteArray only shares its bytes; detaching makes the copy this object owns.
    data_.detach();
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays with data_.
    zip_source_t* source = zip_source_buffer_create(data_.constData(), data_.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return false;
    }
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (archive_ == nullptr) {
        // An opened archive takes over the source; after a failure it is still ours to free.
        zip_source_free(source);
        data_.clear();
        return false;
    }
    return true;
}

void CResourceZip::Close() {
    std::lock_guard lock(mutex_);
    if (archive_ != nullptr)
        zip_discard(archive_);
    archive_ = nullptr;
    data_.clear();
}

bool CResourceZip::IsOpen() const {
    std::lock_guard lock(mutex_);
    return archive_ != nullptr;
}

std::optional<QByteArray> CResourceZip::Read(const QString& name) const {
    std::lock_guard lock(mutex_);
    if (archive_ == nullptr)
        return std::nullopt;
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive_, utf8.constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    zip_file_t* file = zip_fopen(archive_, utf8.constData(), 0);
    if (file == nullptr)
        return std::nullopt;
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    // A failed or short read gives nothing, so uninitialised bytes are not handed out.
    if (got < 0 || zip_uint64_t(got) != stat.size)
        return std::nullopt;
    return bytes;
}

QStringList CResourceZip::FileNames() const {
    std::lock_guard lock(mutex_);
    QStringList names;
    if (archive_ == nullptr)
        return names;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (const char* name = zip_get_name(archive_, zip_uint64_t(i), 0))
            names.append(QString::fromUtf8(name));
    }
    return names;
}

}  // namespace orvane
