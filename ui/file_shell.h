// FileShell: what the files list asks of the desktop for a recording: play it, show it in the
// file manager, put it in the trash or remove it. Every call takes the file's path as one
// argument and never goes through a shell; tests replace it with their own.
#pragma once

#include <QString>

namespace orvane {

class FileShell {
  public:
    virtual ~FileShell() = default;
    // With the desktop's default program for the file.
    virtual bool Open(const QString& path) = 0;
    // The file manager with the file selected; the folder opened when there is none that
    // takes the request.
    virtual void ShowInFolder(const QString& path) = 0;
    // Whether deleting `path` can put it in a trash the user can take it back from.
    virtual bool HasTrash(const QString& path) = 0;
    virtual bool MoveToTrash(const QString& path) = 0;
    virtual bool Remove(const QString& path) = 0;
};

// The freedesktop services: the default applications through QDesktopServices, the file
// manager through org.freedesktop.FileManager1's ShowItems on the session bus, and the
// trash of the user's data folder.
class DesktopFileShell : public FileShell {
  public:
    bool Open(const QString& path) override;
    void ShowInFolder(const QString& path) override;
    bool HasTrash(const QString& path) override;
    bool MoveToTrash(const QString& path) override;
    bool Remove(const QString& path) override;
};

}  // namespace orvane
